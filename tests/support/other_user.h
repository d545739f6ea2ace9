// Running a built program as another user of this machine, for tests that
// run as root and must see what an ordinary user sees (the read-only rules
// hold for root and user alike; a board refuses a viewer of another user).
//
// The build tree often sits in a folder no other user may enter: a home
// folder, a clone under `mktemp -d` (mode 700). The programs such a test
// starts are therefore put, once per test process, into a folder of their
// own that every user can reach, and started from there. Where that cannot
// be had (no root to become another user, no folder the other user can
// reach), the test skips and says why.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/sys/result.h"
#include "tests/support/launch_options.h"

namespace seq::test {

// The other user: nobody, whom root can become on any Linux machine.
inline constexpr uid_t other_uid = 65534;
inline constexpr gid_t other_gid = 65534;

// The built program `name` (a program of the project, or a test program
// such as as_user), where the other user can start it; seqcmd stands
// beside it, as beside an installed tool. Or why there is no such place.
Result<std::filesystem::path, std::string> program_for_other_user(std::string_view name);

// The launch of a program as the other user, made to need nothing the
// other user cannot reach: where the run names another interpreter for the
// tools (SEQ_TEST_OTHER_INTERPRETER, the per-line runs) and the launch
// names none, a copy of it (with picload beside it) that the other user
// can start. Or why there is none.
Result<void, std::string> reachable_for_other_user(LaunchOptions& options);

// Whether the other user can enter `folder` (every folder on the way
// searchable): asked as that user. Nothing when it can, else why not.
Result<void, std::string> other_user_can_enter(const std::filesystem::path& folder);

}  // namespace seq::test
