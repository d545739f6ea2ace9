// COPY and REN when the kernel fails them, the faults put in through the
// system-call table and the commands run in this process, so that they run
// as any user without mounting anything: what the user reads, the exit
// status, and what is left in the folder. The same on real file systems
// is in tests/e2e/faults (as root).
#include <fcntl.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string_view>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/seqcmd/commands.h"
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
