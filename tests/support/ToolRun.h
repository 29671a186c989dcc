#pragma once

#include <string>
#include <vector>

namespace kestrova::test {

// What a command-line tool did: its exit status and both output streams.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a tool with the arguments (each passed as one word) and collects its
// output; standard error goes through a file of this run's own, so test
// processes may run side by side.
ToolRun RunTool(const std::string& tool, const std::vector<std::string>& args);

} // namespace kestrova::test
