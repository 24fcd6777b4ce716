// Folder permissions mean nothing to root. Tests of what a folder that takes
// no new file does therefore run the code under test as the user "nobody"
// when they are run as root (as in CI), in a child process.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

namespace unprivileged {

constexpr uid_t kNobody = 65534;

// In a child process: gives up root for the user and group 65534. Returns
// false when this process is root and cannot give it up. A process that is
// not root keeps its user.
inline bool becomeNobody() {
    if (::geteuid() != 0) {
        return true;
    }
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 &&
           ::geteuid() == kNobody;
}

} // namespace unprivileged
