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
            if (auto put = put_beside(built(needed), folder_->path() / needed); !put) return put.error();
        }
        return runnable(folder_->path() / name);
    }

    // A copy of `interpreter` in a folder of its own, with picload beside
    // it, where the interpreter looks for its programs.
    Result<fs::path, std::string> place_interpreter(const fs::path& interpreter) {
        if (!why_not_.empty()) return why_not_;
        const fs::path folder = folder_->path() / "other-interpreter";
        std::error_code ec;
        fs::create_directory(folder, ec);
        if (ec || chmod(folder.c_str(), 0755) != 0) return "cannot make " + folder.string();
        if (auto put = put_beside(interpreter, folder / "seqcmd"); !put) return put.error();
        if (auto put = put_beside(built("picload"), folder / "picload"); !put) return put.error();
        return runnable(folder / "seqcmd");
    }

private:
    // A hard link costs nothing where both are on one file system; links
    // are followed, so that the copy is the file itself.
    static Result<void, std::string> put_beside(const fs::path& from, const fs::path& copy) {
        std::error_code ec;
        if (fs::exists(copy, ec)) return {};
        const fs::path file = fs::canonical(from, ec);
        if (ec) return "cannot find " + from.string() + ": " + ec.message();
        fs::create_hard_link(file, copy, ec);
        if (ec) fs::copy_file(file, copy, ec);
        if (ec) return "cannot copy " + file.string() + " to " + copy.string() + ": " + ec.message();
        return {};
    }

    static Result<fs::path, std::string> runnable(const fs::path& path) {
        if (!other_user_may(path, X_OK)) return "user " + std::to_string(other_uid) + " cannot run " + path.string();
        return path;
    }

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

Result<void, std::string> reachable_for_other_user(LaunchOptions& options) {
    const char* other = std::getenv("SEQ_TEST_OTHER_INTERPRETER");
    if (!other || !*other || options.env.contains("COMSPEC")) return {};
    const auto placed = SharedPrograms::get().place_interpreter(other);
    if (!placed) return placed.error();
    options.env["COMSPEC"] = placed->string();
    return {};
}

Result<void, std::string> other_user_can_enter(const fs::path& folder) {
    if (geteuid() != 0) return std::string("only root can run a program as another user");
    if (other_user_may(folder, X_OK)) return {};
    return "user " + std::to_string(other_uid) + " cannot enter " + folder.string() +
           " (a folder on the way is private to its owner)";
}

}  // namespace seq::test
