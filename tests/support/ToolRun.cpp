#include "support/ToolRun.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrova::test {

namespace {

std::string Quote(const std::string& arg)
{
    std::string quoted = "'";
    for (const char c : arg)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

ToolRun RunTool(const std::string& tool, const std::vector<std::string>& args)
{
    static int runs = 0;
    const std::string errFile = (std::filesystem::temp_directory_path()
                                 / ("kestrova-tool-stderr-" + std::to_string(getpid()) + "-" + std::to_string(++runs)))
                                    .string();
    // The tools choose their language from the locale: they run in the C
    // locale, so their pages are in the program's own Chinese wherever the
    // tests run; a test that wants another language passes --lang.
    std::string command = "env -u LANGUAGE LC_ALL=C.UTF-8 " + Quote(tool);
    for (const auto& arg : args)
        command += " " + Quote(arg);
    command += " 2>" + Quote(errFile);
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.out.append(buffer.data(), n);
    const int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream err(errFile);
    std::ostringstream text;
    text << err.rdbuf();
    run.err = text.str();
    std::filesystem::remove(errFile);
    return run;
}

} // namespace kestrova::test
