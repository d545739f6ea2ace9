// COPY and REN when the kernel fails them, the faults put in through the
// system-call table and the commands run in this process, so that they run
// as any user without mounting anything: what the user reads, the exit
// status, and what is left in the folder. The same on real file systems
// is in tests/e2e/faults (as root).
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string_view>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/dosfs/followed_folders.h"
#include "platform/seqcmd/commands.h"
#include "platform/seqcmd/resident_loop.h"
#include "platform/sys/calls.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"
#include "tests/unit/dosfs/fault_table.h"

namespace seq::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class CommandFaults : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = fs::current_path();
        fs::current_path(dir_.path());
        ::unsetenv("COPYCMD");
        fs::create_directory(dir_ / "DISK");
        write_file(dir_ / "SRC.TGA", std::string(200000, 's'));
        write_file(dir_ / "DISK" / "OLD.TGA", "the old frame");
    }
    void TearDown() override { fs::current_path(saved_); }

    // The exit status; what the command said is in faults.output.
    int copy(seqcmd::Words args, const std::function<void()>& inject) {
        InjectedFaults injected;
        inject();
        return seqcmd::copy_command(args);
    }
    int rename(seqcmd::Words args, const std::function<void()>& inject) {
        InjectedFaults injected;
        inject();
        return seqcmd::rename_command(args);
    }
    void expect_disk_as_it_was() const {
        EXPECT_EQ(list_dir(dir_ / "DISK"), std::vector<std::string>{"OLD.TGA"}) << "a partial copy was left";
        EXPECT_EQ(read_file(dir_ / "DISK" / "OLD.TGA"), "the old frame");
    }

    TempDir dir_;

private:
    fs::path saved_;
};

void disk_full() {
    faults.copy_budget = 32 * 1024;
    faults.copy_range = {ENOSPC};
}

TEST_F(CommandFaults, CopyOnAFullDiskCopiesNothingAndKeepsTheOldTarget) {
    EXPECT_EQ(copy({"SRC.TGA", "DISK\\NEW.TGA"}, disk_full), 1);
    EXPECT_THAT(faults.output, HasSubstr("Insufficient disk space - DISK\\NEW.TGA\n"));
    EXPECT_THAT(faults.output, HasSubstr("        0 file(s) copied\n"));

    EXPECT_EQ(copy({"/Y", "SRC.TGA", "DISK\\OLD.TGA"}, disk_full), 1);
    EXPECT_THAT(faults.output, HasSubstr("Insufficient disk space - DISK\\OLD.TGA\n"));
    expect_disk_as_it_was();
}

// A read-only medium refuses the temporary file, named or not.
TEST_F(CommandFaults, CopyIntoAReadOnlyMediumCopiesNothing) {
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed temporary" : "named temporary");
        const auto read_only = [&] {
            if (!unnamed) faults.open_unnamed = {EOPNOTSUPP};
            faults.open = {EROFS};
            faults.open_flags = O_WRONLY;
        };
        EXPECT_EQ(copy({"SRC.TGA", "DISK\\NEW.TGA"}, read_only), 1);
        EXPECT_THAT(faults.output, HasSubstr("Write protect error - DISK\\NEW.TGA\n"));
        EXPECT_THAT(faults.output, HasSubstr("        0 file(s) copied\n"));
        expect_disk_as_it_was();
    }
}

TEST_F(CommandFaults, ADeviceErrorAtTheCloseIsNoCopy) {
    EXPECT_EQ(copy({"SRC.TGA", "DISK\\NEW.TGA"}, [] { faults.close = {EIO}; }), 1);
    EXPECT_THAT(faults.output, HasSubstr("General failure - DISK\\NEW.TGA\n"));
    expect_disk_as_it_was();
}

// Interrupted calls and writes that take part of what they are given are
// waited through: the copy is whole.
TEST_F(CommandFaults, InterruptedAndShortWritesStillCopyEveryByte) {
    const auto interrupted = [] {
        faults.copy_range = {EXDEV};  // through the copy's own buffer
        faults.most_per_write = 4000;
        faults.interrupt_writes = true;
    };
    EXPECT_EQ(copy({"SRC.TGA", "DISK\\NEW.TGA"}, interrupted), 0);
    EXPECT_THAT(faults.output, HasSubstr("        1 file(s) copied\n"));
    EXPECT_EQ(read_file(dir_ / "DISK" / "NEW.TGA"), std::string(200000, 's'));
}

// ---- What one COPY looks at, counted through the call table: each name
// once, and none of the hidden names a replace would need.

struct Looks {
    std::map<std::string, int> by_name;  // stat and open calls, by the path they name
    int hidden = 0;                      // calls of any kind on a hidden name of ours
};
Looks looks;
const sys::Calls* below = nullptr;

void seen(const char* path) {
    const std::string name = path;
    if (name.empty()) return;  // a call on a descriptor (AT_EMPTY_PATH)
    ++looks.by_name[name];
    if (name.find(".seqcmd-copy-") != std::string::npos) ++looks.hidden;
}
int counted_openat(int dir, const char* path, int flags, mode_t mode) {
    // The folder itself, opened to read it or for an unnamed file, is no name of the copy's.
    if (std::string_view(path) != "." && (flags & O_DIRECTORY) == 0) seen(path);
    return below->openat(dir, path, flags, mode);
}
int counted_fstatat(int dir, const char* path, struct stat* st, int flags) {
    seen(path);
    return below->fstatat(dir, path, st, flags);
}
int counted_linkat(int old_dir, const char* old_path, int new_dir, const char* new_path, int flags) {
    if (std::string_view(new_path).find(".seqcmd-copy-") != std::string_view::npos) ++looks.hidden;
    return below->linkat(old_dir, old_path, new_dir, new_path, flags);
}

// Runs one COPY with the calls counted; its exit status.
int counted_copy(const seqcmd::Words& args) {
    InjectedFaults injected;  // no terminal, and the messages kept
    below = &sys::calls();
    sys::Calls table = sys::calls();
    table.openat = counted_openat;
    table.fstatat = counted_fstatat;
    table.linkat = counted_linkat;
    sys::ScopedCalls counting(table);
    looks = {};
    return seqcmd::copy_command(args);
}

TEST_F(CommandFaults, OneCopyLooksAtEachNameOnceAndAtNoHiddenName) {
    EXPECT_EQ(counted_copy({"SRC.TGA", "NEW.TGA"}), 0);
    EXPECT_EQ(looks.by_name, (std::map<std::string, int>{{"SRC.TGA", 2}, {"NEW.TGA", 1}}))
        << "the source: its lookup and its open; the new name: its lookup";
    EXPECT_EQ(looks.hidden, 0);

    // An existing target without leave is kept: no byte copied, no
    // temporary made, and still one look at each name.
    EXPECT_EQ(counted_copy({"SRC.TGA", "NEW.TGA"}), 3);
    EXPECT_EQ(looks.by_name, (std::map<std::string, int>{{"SRC.TGA", 2}, {"NEW.TGA", 1}}));
    EXPECT_EQ(looks.hidden, 0);

    // A replace needs a hidden name, and only then are they looked at.
    EXPECT_EQ(counted_copy({"/Y", "SRC.TGA", "NEW.TGA"}), 0);
    EXPECT_GT(looks.hidden, 0);
    EXPECT_EQ(read_file(dir_ / "NEW.TGA"), std::string(200000, 's'));
}

// ---- A resident interpreter's COPY in the folder it follows: what the
// folder is and which names it holds come from its view, so that a frame
// costs the calls of the copy itself and no look at the folder or at
// either name before the copy opens the source.

struct FolderCalls {
    int folder_opens = 0;  // the folder opened to be looked at or read
    int file_system_looks = 0;
    int flag_looks = 0;
    int stop_looks = 0;
};
FolderCalls folder_calls;

int folder_counted_openat(int dir, const char* path, int flags, mode_t mode) {
    // An unnamed file is made with O_DIRECTORY among its flags: no look.
    if ((flags & O_DIRECTORY) && (flags & O_TMPFILE) != O_TMPFILE) ++folder_calls.folder_opens;
    return counted_openat(dir, path, flags, mode);
}
int counted_fstatfs(int fd, struct statfs* st) {
    ++folder_calls.file_system_looks;
    return below->fstatfs(fd, st);
}
int counted_ioctl(int fd, unsigned long request, void* argument) {
    ++folder_calls.flag_looks;
    return below->ioctl(fd, request, argument);
}
int counted_sigpending(sigset_t* set) {
    ++folder_calls.stop_looks;
    return below->sigpending(set);
}

int followed_copy(const seqcmd::Words& args) {
    InjectedFaults injected;
    below = &sys::calls();
    sys::Calls table = sys::calls();
    table.openat = folder_counted_openat;
    table.fstatat = counted_fstatat;
    table.linkat = counted_linkat;
    table.fstatfs = counted_fstatfs;
    table.ioctl = counted_ioctl;
    table.sigpending = counted_sigpending;
    sys::ScopedCalls counting(table);
    looks = {};
    folder_calls = {};
    return seqcmd::copy_command(args);
}

TEST_F(CommandFaults, ACopyInAFollowedFolderLooksOnlyAtWhatItCopies) {
    const dosfs::FollowedFolders followed;
    EXPECT_EQ(followed_copy({"SRC.TGA", "FIRST.TGA"}), 0);  // the view is made
    EXPECT_GT(folder_calls.folder_opens, 0);

    EXPECT_EQ(followed_copy({"SRC.TGA", "NEW.TGA"}), 0);
    EXPECT_EQ(looks.by_name, (std::map<std::string, int>{{"SRC.TGA", 1}})) << "the source's open, nothing else";
    EXPECT_EQ(folder_calls.folder_opens, 0);
    EXPECT_EQ(folder_calls.file_system_looks, 0);
    EXPECT_EQ(folder_calls.flag_looks, 0);
    EXPECT_EQ(folder_calls.stop_looks, 1) << "a frame is copied in one call";
    EXPECT_EQ(read_file(dir_ / "NEW.TGA"), std::string(200000, 's'));

    // An existing target, found in the view, is looked at for its status
    // and kept.
    EXPECT_EQ(followed_copy({"SRC.TGA", "new.tga"}), 3);
    EXPECT_EQ(looks.by_name, (std::map<std::string, int>{{"SRC.TGA", 1}, {"NEW.TGA", 1}}));
    EXPECT_THAT(faults.output, HasSubstr("File already exists - new.tga"));
}

// A REN there: the old name found and the new one found free in the view,
// so that the rename itself is the line's only look at either name.
TEST_F(CommandFaults, ARenInAFollowedFolderLooksAtNoNameBeforeTheRename) {
    const dosfs::FollowedFolders followed;
    EXPECT_EQ(followed_copy({"SRC.TGA", "FIRST.TGA"}), 0);  // the view is made
    sys::Calls table = sys::calls();
    below = &sys::calls();
    table.openat = folder_counted_openat;
    table.fstatat = counted_fstatat;
    table.fstatfs = counted_fstatfs;
    table.ioctl = counted_ioctl;
    {
        sys::ScopedCalls counting(table);
        looks = {};
        folder_calls = {};
        EXPECT_EQ(seqcmd::rename_command({"FIRST.TGA", "SECOND.TGA"}), 0);
    }
    EXPECT_EQ(looks.by_name, (std::map<std::string, int>{})) << "no look at FIRST.TGA or SECOND.TGA";
    EXPECT_EQ(folder_calls.folder_opens, 0);
    EXPECT_EQ(folder_calls.file_system_looks, 0);
    EXPECT_EQ(list_dir(dir_.path()), (std::vector<std::string>{"DISK", "SECOND.TGA", "SRC.TGA"}));

    // A twin made meanwhile by another program is seen: the name is taken.
    write_file(dir_ / "third.tga", "another program's");
    EXPECT_EQ(rename({"SECOND.TGA", "THIRD.TGA"}, [] {}), 1);
    EXPECT_THAT(faults.output, HasSubstr("Duplicate file name - THIRD.TGA"));
}

// seqcmd /R given the two ends of its channel the wrong way round reads
// from an end made for writing: no channel, not a run that ended well.
TEST(ResidentLoop, DescriptorsTheWrongWayRoundAreNoChannel) {
    int lines[2], statuses[2];
    ASSERT_EQ(::pipe(lines), 0);
    ASSERT_EQ(::pipe(statuses), 0);
    sigset_t before;
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &before), 0);
    EXPECT_EQ(seqcmd::serve_lines(lines[1], statuses[0]), 2);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::close(lines[1]);  // the tool's end closed: the run is over
    EXPECT_EQ(seqcmd::serve_lines(lines[0], statuses[1]), 0);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    for (int fd : {lines[0], statuses[0], statuses[1]}) ::close(fd);
}

struct RenameCase {
    const char* name;
    std::function<void()> inject;
    const char* message;
};
void PrintTo(const RenameCase& c, std::ostream* os) { *os << c.name; }

const RenameCase rename_cases[] = {
    {"ReadOnlyMedium", [] { faults.rename = {EROFS}; }, "Write protect error - DISK\\OLD.TGA\n"},
    {"AnotherMount", [] { faults.rename = {EXDEV}; }, "Not same device - DISK\\OLD.TGA\n"},
    {"AnotherMountWithoutRenameNoreplace", [] { faults.rename = {EINVAL}; faults.link = {EXDEV}; },
     "Not same device - DISK\\OLD.TGA\n"},
    {"DeviceError", [] { faults.rename = {EIO}; }, "General failure - DISK\\OLD.TGA\n"},
};

class RenameFaults : public CommandFaults, public ::testing::WithParamInterface<RenameCase> {};

TEST_P(RenameFaults, RenKeepsTheNameAndSaysWhy) {
    EXPECT_EQ(rename({"DISK\\OLD.TGA", "NEW.TGA"}, GetParam().inject), 1);
    EXPECT_EQ(faults.output, GetParam().message);
    expect_disk_as_it_was();
}

INSTANTIATE_TEST_SUITE_P(Injected, RenameFaults, ::testing::ValuesIn(rename_cases),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

}  // namespace
}  // namespace seq::test
