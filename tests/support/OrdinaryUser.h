#pragma once

#include <cstdlib>
#include <stdexcept>
#include <string>

#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

namespace kestrova::test {

// Read-only files and folders only hold against a user who is not root, and
// test machines (CI, containers) often run as root. Tests of what a user
// cannot write run as this user: a root test process drops to it before it
// does anything else.
struct OrdinaryUser {
    uid_t uid = 0;
    gid_t gid = 0;
};

inline constexpr const char* OrdinaryUserName = "kestrova-tester";

// The account the tests run as; made (a system account without a home) when
// the machine has none. Only root can make it.
inline OrdinaryUser FindOrMakeOrdinaryUser()
{
    const auto find = []() -> const passwd* { return ::getpwnam(OrdinaryUserName); };
    if (find() == nullptr) {
        // Two test processes may try at once; the loser's failure is fine.
        const std::string command = std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") +
                                    OrdinaryUserName + " >/dev/null 2>&1";
        [[maybe_unused]] const int status = std::system(command.c_str());
    }
    const passwd* entry = find();
    if (entry == nullptr)
        throw std::runtime_error(std::string("cannot make the test user ") + OrdinaryUserName);
    return {entry->pw_uid, entry->pw_gid};
}

// Becomes the user for good: groups, group and user, in that order.
inline void BecomeUser(const OrdinaryUser& user)
{
    if (::setgroups(0, nullptr) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0 ||
        ::setresuid(user.uid, user.uid, user.uid) != 0)
        throw std::runtime_error("cannot drop root privileges");
    // A changed identity makes the process undumpable, which the leak
    // checker (it attaches to its own threads) cannot work with.
    ::prctl(PR_SET_DUMPABLE, 1);
}

} // namespace kestrova::test
