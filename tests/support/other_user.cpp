#include "tests/support/other_user.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <system_error>

#include "tests/support/launch_options.h"
#include "tests/support/temp_dir.h"

namespace seq::test {

namespace fs = std::filesystem;

namespace {

// True when the other user can do `mode` (access(2) bits) on `path`,
// asked in a child that has become that user.
bool other_user_may(const fs::path& path, int mode) {
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(other_gid) != 0 || setuid(other_uid) != 0) _exit(2);
        _exit(access(path.c_str(), mode) == 0 ? 0 : 1);
    }
    if (child < 0) return false;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Where the built programs are: the project's, then the test programs.
fs::path built(std::string_view name) {
    const fs::path own = program(name);
    if (fs::exists(own)) return own;
    return fs::path(SEQ_TESTS_BIN_DIR) / name;
}

// The folder every user can reach, made on first use: under the temporary
// folder, or /tmp where that is private; nothing with the reason when
// neither is reachable.
class SharedPrograms {
public:
    static SharedPrograms& get() {
        static SharedPrograms shared;
        return shared;
    }

    Result<fs::path, std::string> place(std::string_view name) {
        if (!why_not_.empty()) return why_not_;
        for (const std::string_view needed : {name, std::string_view("seqcmd")}) {
            const fs::path copy = folder_->path() / needed;
            std::error_code ec;
            if (fs::exists(copy, ec)) continue;
            const fs::path from = built(needed);
            // A hard link costs nothing where both are on one file system.
            fs::create_hard_link(from, copy, ec);
            if (ec) fs::copy_file(from, copy, ec);
            if (ec) return "cannot copy " + from.string() + " to " + copy.string() + ": " + ec.message();
        }
        const fs::path path = folder_->path() / name;
        if (!other_user_may(path, X_OK)) return "user " + std::to_string(other_uid) + " cannot run " + path.string();
        return path;
    }

private:
    SharedPrograms() {
        if (geteuid() != 0) {
            why_not_ = "only root can run a program as another user";
            return;
        }
        const char* base = std::getenv("TMPDIR");
        for (const fs::path& parent : {fs::path(base && *base ? base : "/tmp"), fs::path("/tmp")}) {
            if (!other_user_may(parent, X_OK)) continue;
            folder_ = std::make_unique<TempDir>(parent);
            if (!folder_->path().empty() && chmod(folder_->path().c_str(), 0755) == 0) return;
        }
        why_not_ = "no folder user " + std::to_string(other_uid) + " can reach for the programs it runs";
    }

    std::unique_ptr<TempDir> folder_;
    std::string why_not_;
};

}  // namespace

Result<fs::path, std::string> program_for_other_user(std::string_view name) {
    return SharedPrograms::get().place(name);
}

Result<void, std::string> other_user_can_enter(const fs::path& folder) {
    if (geteuid() != 0) return std::string("only root can run a program as another user");
    if (other_user_may(folder, X_OK)) return {};
    return "user " + std::to_string(other_uid) + " cannot enter " + folder.string() +
           " (a folder on the way is private to its owner)";
}

}  // namespace seq::test
