// Runs a program as an ordinary user, for tests that run as root and must
// see what a user without root's rights sees:
//
//   as_user UID GID PROGRAM [ARG...]
#include <grp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: as_user UID GID PROGRAM [ARG...]\n");
        return 2;
    }
    const auto uid = static_cast<uid_t>(std::strtoul(argv[1], nullptr, 10));
    const auto gid = static_cast<gid_t>(std::strtoul(argv[2], nullptr, 10));
    // Groups first, then the group, then the user: after setuid the rest
    // could no longer be dropped.
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
        std::perror("as_user");
        return 3;
    }
    ::execv(argv[3], argv + 3);
    std::perror("as_user: exec");
    return 127;
}
