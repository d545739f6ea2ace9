// The file services when the kernel fails them, the faults put in through
// the system-call table so that they run as any user, without mounting
// anything: a full disk, a read-only medium, a device error, another disk,
// interrupted calls and short writes, in the copy, the list (create, write,
// close), the rename and the erase. Each case checks the error value, what
// is left in the folder, and for the tools' own file work the message the
// user then reads. The same faults on real file systems are in
// tests/e2e/faults (as root).
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/dosfs/copy_temporary.h"
#include "platform/dosfs/dosfs.h"
#include "shared/errors.h"
#include "shared/frame_files.h"
#include "shared/frame_names.h"
#include "tests/unit/dosfs/fault_table.h"
#include "tests/unit/dosfs/temp_folder.h"

namespace seq::dosfs {
namespace {

using End = CopyResult::End;
using test::faults;

// A frame larger than one buffer of the copy's own loop (64 KiB), with
// bytes that show a mix-up.
std::string frame_bytes() {
    std::string bytes(200000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + i / 251);
    return bytes;
}

// The reserved hidden names and the process's own ones all start so.
bool has_temporary(const std::set<std::string>& names) {
    for (const std::string& name : names)
        if (name.rfind(".seqcmd-copy-", 0) == 0) return true;
    return false;
}

struct CopyFaultCase {
    const char* name;
    std::function<void()> inject;
    DosError expected;  // none: the copy is made all the same, whole
};
void PrintTo(const CopyFaultCase& c, std::ostream* os) { *os << c.name; }

void no_unnamed_files() { faults.open_unnamed = {EOPNOTSUPP}; }

// Bytes through the copy's own buffer: the kernel cannot copy between
// these files (another file system).
void through_the_buffer() { faults.copy_range = {EXDEV}; }

const CopyFaultCase copy_faults[] = {
    {"DiskFullInTheKernelCopy", [] { faults.copy_budget = 70000; faults.copy_range = {ENOSPC}; },
     DosError::disk_full},
    {"DiskFullThroughTheBuffer", [] { through_the_buffer(); faults.write_budget = 70000; faults.write = {ENOSPC}; },
     DosError::disk_full},
    {"AWriteThatTakesNothingIsADiskFull", [] { through_the_buffer(); faults.write_budget = 1000; },
     DosError::disk_full},
    {"QuotaExceeded", [] { faults.copy_range = {EDQUOT}; }, DosError::disk_full},
    {"DeviceErrorInTheCopy", [] { faults.copy_range = {EIO}; }, DosError::device_io_error},
    {"DelayedWriteErrorAtTheClose", [] { faults.close = {EIO}; }, DosError::device_io_error},
    {"DiskFullOnlyAtTheClose", [] { faults.close = {ENOSPC}; }, DosError::disk_full},
    {"ReadOnlyMedium", [] { faults.open = {EROFS}; faults.open_flags = O_WRONLY; }, DosError::permission_denied},
    {"FolderGoneBeforeTheTemporary", [] { faults.open = {ENOENT}; faults.open_flags = O_WRONLY; },
     DosError::path_not_found},
    {"TooManyOpenFiles", [] { faults.open = {EMFILE}; faults.open_flags = O_WRONLY; }, DosError::too_many_files},
    {"DeviceErrorAtTheFinalLink", [] { faults.link = {EIO}; faults.rename = {EIO}; }, DosError::device_io_error},
    {"InterruptedKernelCopy", [] { faults.copy_range = {EINTR, 3}; }, DosError::none},
    {"InterruptedShortWritesThroughTheBuffer",
     [] { through_the_buffer(); faults.most_per_write = 1000; faults.interrupt_writes = true; }, DosError::none},
};

// Each fault, for a new target and for one replaced (/Y), with the bytes
// waiting in an unnamed file and in a hidden named one.
class CopyFaults : public test::TempFolderTest,
                   public ::testing::WithParamInterface<std::tuple<CopyFaultCase, bool>> {};

TEST_P(CopyFaults, AFailedCopyLeavesNoPartialTargetAndTheOldTargetAsItWas) {
    const auto& [c, unnamed] = GetParam();
    const std::string frame = frame_bytes();
    make_file("SRC.TGA", frame);
    make_file("OLD.TGA", "the old frame");
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replacing OLD.TGA" : "to NEW.TGA");
        const std::string target = replace ? "OLD.TGA" : "NEW.TGA";
        const auto place = resolve_new(at(target));
        ASSERT_TRUE(place);
        CopyResult r;
        {
            test::InjectedFaults injected;
            if (!unnamed) no_unnamed_files();
            c.inject();
            r = copy_file(at("SRC.TGA"), *place, {replace, nullptr});
        }
        EXPECT_FALSE(has_temporary(listing())) << "a temporary file was left";
        if (c.expected == DosError::none) {
            EXPECT_EQ(r.end, End::copied);
            EXPECT_EQ(contents(target), frame);
            continue;
        }
        EXPECT_EQ(r.end, End::failed);
        EXPECT_EQ(r.error, c.expected);
        EXPECT_EQ(listing(), (std::set<std::string>{"OLD.TGA", "SRC.TGA"})) << "a partial copy was left";
        EXPECT_EQ(contents("OLD.TGA"), "the old frame");
    }
    EXPECT_EQ(contents("SRC.TGA"), frame);
}

INSTANTIATE_TEST_SUITE_P(Injected, CopyFaults, ::testing::Combine(::testing::ValuesIn(copy_faults), ::testing::Bool()),
                         [](const auto& test_info) {
                             return std::string(std::get<0>(test_info.param).name) +
                                    (std::get<1>(test_info.param) ? "Unnamed" : "Named");
                         });

// ---- The tools' own file work: names relative to the folder they run in.

class ToolFileFaults : public test::TempFolderTest {
protected:
    void SetUp() override {
        test::TempFolderTest::SetUp();
        saved_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override { std::filesystem::current_path(saved_); }

    // What the error stop shows, and the exit code it gives.
    static std::string shown(DosError error) { return std::string(error_message(error)); }

private:
    std::filesystem::path saved_;
};

std::string list_of(int frames) {
    std::string whole;
    for (int n = 1; n <= frames; ++n) whole += frame_name("ABCD", static_cast<Number>(n)) + "\r\n";
    return whole;
}

// LISTSEQ on a full disk: the line whose write finds the disk full stops
// the run with "Disk full", once, and the list keeps what fitted, the
// start of the list.
TEST_F(ToolFileFaults, ListOnAFullDiskStopsWithDiskFullAndKeepsItsStart) {
    test::InjectedFaults injected;
    faults.write_budget = 8192 + 100;
    faults.write = {ENOSPC};
    OutputFile list;
    ASSERT_EQ(create_list("ANIM.IFL", list), DosError::none);
    DosError stop = DosError::none;
    int n = 1;
    for (; n <= 3000 && !failed(stop); ++n) stop = list.write(frame_name("ABCD", static_cast<Number>(n)) + "\r\n");
    EXPECT_EQ(stop, DosError::disk_full);
    EXPECT_EQ(shown(stop), "Disk full");
    EXPECT_EQ(error_number(stop), 61);
    EXPECT_LT(n, 3000);
    EXPECT_EQ(list.close(), DosError::none) << "the full disk was reported twice";
    const std::string kept = contents("ANIM.IFL");
    EXPECT_EQ(kept.size(), 8192u + 100u);
    EXPECT_EQ(kept, list_of(3000).substr(0, kept.size()));
}

// The same in the buffer's terms: a flush that does not fit says so, and
// closing does not say it again; what is still buffered when the disk
// fills shows at the next flush.
TEST_F(ToolFileFaults, OutputFileReportsDiskFullOnceAndKeepsWhatFitted) {
    test::InjectedFaults injected;
    faults.write_budget = 100;
    faults.write = {ENOSPC};
    OutputFile file;
    ASSERT_EQ(file.create("ANIM.IFL"), DosError::none);
    EXPECT_EQ(file.write(std::string(OutputFile::buffer_size, 'x')), DosError::disk_full);
    EXPECT_EQ(file.close(), DosError::none);
    EXPECT_EQ(contents("ANIM.IFL"), std::string(100, 'x'));

    faults.write_budget = 100;
    ASSERT_EQ(file.create("ANIM.IFL"), DosError::none);
    EXPECT_EQ(file.write(std::string(300, 'y')), DosError::none);
    EXPECT_EQ(file.write(std::string(300, 'y')), DosError::disk_full);
    EXPECT_EQ(file.close(), DosError::none);
    EXPECT_EQ(contents("ANIM.IFL"), std::string(100, 'y'));
}

// Writes that the kernel interrupts or takes in part lose no byte.
TEST_F(ToolFileFaults, InterruptedAndShortWritesKeepEveryByte) {
    test::InjectedFaults injected;
    faults.most_per_write = 7;
    faults.interrupt_writes = true;
    OutputFile list;
    ASSERT_EQ(create_list("ANIM.IFL", list), DosError::none);
    for (int n = 1; n <= 100; ++n) ASSERT_EQ(list.write(frame_name("ABCD", static_cast<Number>(n)) + "\r\n"), DosError::none);
    EXPECT_EQ(list.close(), DosError::none);
    EXPECT_EQ(contents("ANIM.IFL"), list_of(100));
}

struct ListFaultCase {
    const char* name;
    std::function<void()> inject;
    DosError at_create;  // none: the create works and the fault comes later
    DosError at_close;
};
void PrintTo(const ListFaultCase& c, std::ostream* os) { *os << c.name; }

const ListFaultCase list_faults[] = {
    {"ReadOnlyMedium", [] { faults.open = {EROFS}; }, DosError::permission_denied, DosError::none},
    {"FullDirectory", [] { faults.open = {ENOSPC}; faults.open_flags = O_CREAT; }, DosError::disk_full,
     DosError::none},
    {"NoWriteAccessToTheFolder", [] { faults.open = {EACCES}; }, DosError::path_file_access_error, DosError::none},
    {"TooManyOpenFiles", [] { faults.open = {EMFILE}; }, DosError::too_many_files, DosError::none},
    {"InterruptedOpen", [] { faults.open = {EINTR, 2}; }, DosError::none, DosError::none},
    {"DeviceErrorOfAWrite", [] { faults.write = {EIO}; }, DosError::none, DosError::device_io_error},
    {"DelayedWriteErrorAtTheClose", [] { faults.close = {EIO}; }, DosError::none, DosError::device_io_error},
    {"InterruptedClose", [] { faults.close = {EINTR}; }, DosError::none, DosError::none},
};

class ListFaults : public ToolFileFaults, public ::testing::WithParamInterface<ListFaultCase> {};

// LISTSEQ's list: its create, its lines and its close, each failing in
// turn; an existing list is not cut by a create that fails.
TEST_P(ListFaults, EachFaultGivesItsErrorAndMessage) {
    const ListFaultCase& c = GetParam();
    make_file("ANIM.IFL", "the list as it was\r\n");
    test::InjectedFaults injected;
    c.inject();
    OutputFile list;
    const DosError created = create_list("ANIM.IFL", list);
    EXPECT_EQ(created, c.at_create);
    if (failed(created)) {
        EXPECT_FALSE(list.is_open());
        EXPECT_EQ(contents("ANIM.IFL"), "the list as it was\r\n");
        return;
    }
    ASSERT_EQ(list.write(list_of(3)), DosError::none);  // still in the buffer
    const DosError closed = list.close();
    EXPECT_EQ(closed, c.at_close);
    if (!failed(closed)) {
        EXPECT_EQ(contents("ANIM.IFL"), list_of(3));
    }
}

INSTANTIATE_TEST_SUITE_P(Injected, ListFaults, ::testing::ValuesIn(list_faults),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

struct RenameFaultCase {
    const char* name;
    std::function<void()> inject;
    DosError expected;
    const char* message;
};
void PrintTo(const RenameFaultCase& c, std::ostream* os) { *os << c.name; }

const RenameFaultCase rename_faults[] = {
    {"ReadOnlyMedium", [] { faults.rename = {EROFS}; }, DosError::permission_denied, "Permission denied"},
    {"AnotherMount", [] { faults.rename = {EXDEV}; }, DosError::rename_across_disks, "Rename across disks"},
    {"AnotherMountWithoutRenameNoreplace", [] { faults.rename = {EINVAL}; faults.link = {EXDEV}; },
     DosError::rename_across_disks, "Rename across disks"},
    {"ReadOnlyMediumWithoutRenameNoreplace", [] { faults.rename = {ENOSYS}; faults.link = {EROFS}; },
     DosError::permission_denied, "Permission denied"},
    {"DeviceError", [] { faults.rename = {EIO}; }, DosError::device_io_error, "Device I/O error"},
    // A rename DOS would not do for a reason of the host's own: the
    // rename's table has no other entry for it.
    {"NoWriteAccessToTheFolder", [] { faults.rename = {EACCES}; }, DosError::illegal_function_call,
     "Illegal function call"},
    {"FullDirectory", [] { faults.rename = {ENOSPC}; }, DosError::illegal_function_call, "Illegal function call"},
};

class RenameFaults : public ToolFileFaults, public ::testing::WithParamInterface<RenameFaultCase> {};

// UNPADSEQ's and PADSEQ's rename: the frame keeps its one name.
TEST_P(RenameFaults, TheFrameKeepsItsNameAndTheUserReadsWhy) {
    const RenameFaultCase& c = GetParam();
    make_file("ABCD0001.TGA", "frame one");
    test::InjectedFaults injected;
    c.inject();
    const DosError error = rename_frame("ABCD0001.TGA", "ABCD1.TGA");
    EXPECT_EQ(error, c.expected);
    EXPECT_EQ(shown(error), c.message);
    EXPECT_EQ(listing(), std::set<std::string>{"ABCD0001.TGA"});
    EXPECT_EQ(contents("ABCD0001.TGA"), "frame one");
}

INSTANTIATE_TEST_SUITE_P(Injected, RenameFaults, ::testing::ValuesIn(rename_faults),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// Where the link of the fallback worked but its unlink fails, the new name
// is taken back: the frame never has two names.
TEST_F(ToolFileFaults, AFailedUnlinkOfTheFallbackTakesTheNewNameBack) {
    make_file("ABCD0001.TGA", "frame one");
    test::InjectedFaults injected;
    faults.rename = {EINVAL};
    faults.unlink = {EROFS, 1};
    EXPECT_EQ(rename_frame("ABCD0001.TGA", "ABCD1.TGA"), DosError::permission_denied);
    EXPECT_EQ(listing(), std::set<std::string>{"ABCD0001.TGA"});
}

struct EraseFaultCase {
    const char* name;
    int error;
    DosError expected;
    const char* message;
};
void PrintTo(const EraseFaultCase& c, std::ostream* os) { *os << c.name; }

const EraseFaultCase erase_faults[] = {
    {"ReadOnlyMedium", EROFS, DosError::permission_denied, "Permission denied"},
    {"NoWriteAccessToTheFolder", EACCES, DosError::path_file_access_error, "Path/File access error"},
    {"NotPermitted", EPERM, DosError::path_file_access_error, "Path/File access error"},
    {"DeviceError", EIO, DosError::device_io_error, "Device I/O error"},
    // Any other refusal is the erase's default.
    {"Busy", EBUSY, DosError::file_not_found, "File not found"},
};

class EraseFaults : public ToolFileFaults, public ::testing::WithParamInterface<EraseFaultCase> {};

// WIPESEQ's erase: the first refusal stops it, the frames after it stay.
TEST_P(EraseFaults, TheFirstRefusalStopsTheErase) {
    const EraseFaultCase& c = GetParam();
    make_file("ABCD0001.TGA", "one");
    make_file("ABCD0002.TGA", "two");
    make_file("ABCD0003.TGA", "three");
    test::InjectedFaults injected;
    faults.unlink = {.error = c.error, .after = 1};  // the first erase goes through
    const DosError error = erase_frame("ABCD000?.TGA");
    EXPECT_EQ(error, c.expected);
    EXPECT_EQ(shown(error), c.message);
    EXPECT_EQ(listing(), (std::set<std::string>{"ABCD0002.TGA", "ABCD0003.TGA"}));
}

INSTANTIATE_TEST_SUITE_P(Injected, EraseFaults, ::testing::ValuesIn(erase_faults),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

}  // namespace
}  // namespace seq::dosfs
