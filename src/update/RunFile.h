#pragma once

#include <string>

namespace kestrova {

// Starts the program behind the open descriptor as a new process, in the
// folder of fileName (which is also its command line), not waited for. The
// descriptor itself is executed, so a file put in the program's place by
// name is never started. The new process gets no descriptor of this
// program, except for a script the one its interpreter reads it through.
// False when it could not be started (a missing or unreadable program, a
// noexec mount, a file that is not a program).
bool RunFile(int programFd, const std::string& fileName);

} // namespace kestrova
