// The file tools and the interpreter when the file system fails them: full,
// read-only, another mount, no RENAME_NOREPLACE, names that differ only in
// case, and a run interrupted in the middle of its frame loop. Nothing that
// was there is lost, nothing half-made is left. The mounted file systems
// need root; the same faults also come here from a filter on the calls
// (FailingCall), and through the system-call table in
// tests/unit/dosfs/injected_faults_test.cpp and
// tests/unit/seqcmd/command_faults_test.cpp, as any user.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dosfs/dosfs.h"
#include "tests/e2e/faults/fault_support.h"
#include "platform/dosfs/move_noreplace.h"
#include "tests/unit/dosfs/fault_table.h"
#include "tests/support/report_line.h"
#include "tests/support/launch_options.h"
#include "tests/support/other_user.h"
#include "tests/support/piped_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace seq::test {
namespace {

namespace fs = std::filesystem;

// Frame `n` of a sequence: its own bytes, so a mixed-up copy shows.
std::string frame_bytes(int n, std::size_t size) {
    std::string out;
    const std::string mark = "frame " + std::to_string(n) + ";";
    while (out.size() < size) out += mark;
    // The last mark is cut to reach exactly `size` bytes: frame 1 at 10 bytes is "frame 1;fr", and
    // a size of 0 gives an empty frame.
    out.resize(size);
    return out;
}

std::string frame_file(const std::string& prefix, int n) {
    char name[32];
    // Numbers are padded to at least four digits: "ABCD" and 7 give ABCD0007.TGA, 12 characters. A
    // name of more than 31 characters would be cut to fit the buffer.
    std::snprintf(name, sizeof name, "%s%04d.TGA", prefix.c_str(), n);
    return name;
}

LaunchOptions in(const fs::path& dir) {
    LaunchOptions o;
    o.cwd = dir;
    // In DOS, COPYCMD holds default switches for COPY and COMSPEC names the interpreter. Values
    // inherited from the caller's shell could change the results of a run.
    o.unset_env = {"COPYCMD", "COMSPEC"};
    return o;
}

PipedRun seqcmd(const fs::path& dir, const std::string& line) {
    LaunchOptions o = in(dir);
    o.args = {"/C", line};
    // The input is empty, so a question such as COPY's before it overwrites finds no answer there.
    return run_piped(program("seqcmd"), o, "");
}

// Temporary copies are looked for by their leading dot. This relies on all_entries listing dot
// files too, and a directory entry's name is never empty, so front() has a character to read.
bool has_dot_file(const fs::path& dir) {
    for (const std::string& name : all_entries(dir))
        if (name.front() == '.') return true;
    return false;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: inside a
// helper it would leave only the helper, and the test would go on without its disk. The do/while
// makes it one statement that takes a semicolon.
#define MOUNT_OR_SKIP(fsys)                                  \
    do {                                                     \
        if (!(fsys).mounted()) GTEST_SKIP() << (fsys).why_not(); \
    } while (0)

// ---- A full disk.

TEST(DiskFull, ListseqStopsWithDiskFullAndKeepsWhatItWrote) {
    TempDir dir;
    // Declared after `dir`, so it is destroyed first: the disk is unmounted before the temporary
    // folder around it goes.
    SmallFileSystem disk(dir / "DISK", "16k");
    MOUNT_OR_SKIP(disk);
    // 3,000 lines of 14 bytes do not fit in 16 KiB.
    const PipedRun run = run_piped(program("listseq"), in(dir / "DISK"), "ANIM\nABCD\n1\n3000\n");
    EXPECT_EQ(run.exit_code, 61) << run.output;
    EXPECT_TRUE(has_report_line(run.output, "Disk full", "LISTSEQ")) << run.output;

    std::string whole;
    // A line is a 12-character name and CR LF, so the whole list comes to 42,000 bytes against the
    // disk's 16,384.
    for (int n = 1; n <= 3000; ++n) whole += frame_file("ABCD", n) + "\r\n";
    const std::string kept = read_file(dir / "DISK" / "ANIM.IFL");
    // At least half of the disk must have been used. The two checks after it ask for a proper
    // beginning of the list: a cut in the middle of a line passes, a gap or a changed order does
    // not.
    EXPECT_GE(kept.size(), 8192u) << "what fitted was not kept";
    EXPECT_LT(kept.size(), whole.size());
    EXPECT_EQ(kept, whole.substr(0, kept.size())) << "the list kept is not the start of the list";
}

TEST(DiskFull, OutputFileReportsDiskFullOnceAndKeepsWhatFitted) {
    TempDir dir;
    SmallFileSystem disk(dir / "DISK", "16k");
    MOUNT_OR_SKIP(disk);
    disk.fill_leaving(100);
    const std::string list = (dir / "DISK" / "ANIM.IFL").string();
    dosfs::OutputFile file;
    ASSERT_EQ(file.create(list), DosError::none);
    // A buffer's worth that does not fit: the write that empties the buffer
    // says so, and closing does not say it again.
    EXPECT_EQ(file.write(std::string(dosfs::OutputFile::buffer_size, 'x')), DosError::disk_full);
    EXPECT_EQ(file.close(), DosError::none);
    // What is still in the buffer when the disk fills shows at closing.
    ASSERT_EQ(file.create(list), DosError::none);
    // These 300 bytes are accepted although at most 100 fit on the disk, so they can only be
    // waiting in the buffer. The next 300 force a write to the disk, and that is where the error
    // shows.
    EXPECT_EQ(file.write(std::string(300, 'y')), DosError::none);
    EXPECT_EQ(file.write(std::string(300, 'y')), DosError::disk_full);
    EXPECT_EQ(file.close(), DosError::none);
    const std::string kept = read_file(list);
    // The 100 is what fill_leaving gave back. How much of it can really be used is left open; an
    // empty file passes too.
    EXPECT_LE(kept.size(), 100u);
    EXPECT_EQ(kept, std::string(kept.size(), 'y'));
}

TEST(DiskFull, CopyLeavesNoPartialTargetAndTheOldTargetIntact) {
    TempDir dir;
    SmallFileSystem disk(dir / "DISK", "32k");
    MOUNT_OR_SKIP(disk);
    // The source is eight times the size of the disk, so the copy must fail however little room
    // OLD.TGA takes.
    write_file(dir / "SRC.TGA", frame_bytes(1, 256 * 1024));
    write_file(dir / "DISK" / "OLD.TGA", "the old frame");

    const PipedRun fresh = seqcmd(dir.path(), "COPY SRC.TGA DISK\\NEW.TGA");
    EXPECT_EQ(fresh.exit_code, 1);
    EXPECT_NE(fresh.output.find("Insufficient disk space"), std::string::npos) << fresh.output;
    EXPECT_NE(fresh.output.find("0 file(s) copied"), std::string::npos) << fresh.output;

    // /Y replaces without asking, so this run gets as far as moving bytes. It fails the test if
    // the old target is emptied or overwritten before the new bytes are all there.
    const PipedRun over = seqcmd(dir.path(), "COPY /Y SRC.TGA DISK\\OLD.TGA");
    EXPECT_EQ(over.exit_code, 1);
    EXPECT_NE(over.output.find("Insufficient disk space"), std::string::npos) << over.output;

    // The whole listing is compared, dot files included, so a temporary file under a hidden name
    // would show as well.
    EXPECT_EQ(all_entries(dir / "DISK"), std::vector<std::string>{"OLD.TGA"}) << "a partial copy was left";
    EXPECT_EQ(read_file(dir / "DISK" / "OLD.TGA"), "the old frame");
}

// ---- A read-only file system.

class ReadOnly : public ::testing::Test {
protected:
    // The frame has to be written before the remount, since nothing can be added afterwards. A
    // skip or a failed ASSERT in SetUp keeps the test's body from running.
    void SetUp() override {
        if (!disk_.mounted()) GTEST_SKIP() << disk_.why_not();
        write_file(dir_ / "RO" / "ABCD0001.TGA", "frame one");
        ASSERT_TRUE(disk_.make_read_only());
    }
    void expect_untouched() { EXPECT_EQ(all_entries(dir_ / "RO"), std::vector<std::string>{"ABCD0001.TGA"}); }

    TempDir dir_;
    // Members are built in the order of declaration and destroyed in reverse: dir_ must stay above
    // disk_, so that the folder exists before the mount and outlasts it.
    SmallFileSystem disk_{dir_ / "RO", "64k"};
};

TEST_F(ReadOnly, ListseqStopsWithPermissionDenied) {
    const PipedRun run = run_piped(program("listseq"), in(dir_ / "RO"), "ANIM\nABCD\n1\n3\n");
    EXPECT_EQ(run.exit_code, 70) << run.output;
    EXPECT_TRUE(has_report_line(run.output, "Permission denied", "LISTSEQ")) << run.output;
    expect_untouched();
}

TEST_F(ReadOnly, UnpadseqStopsWithPermissionDeniedAndRenamesNothing) {
    // The answers are the prefix, the first number and the last. On a writable disk this would
    // rename ABCD0001.TGA to ABCD1.TGA.
    const PipedRun run = run_piped(program("unpadseq"), in(dir_ / "RO"), "ABCD\n1\n1\n");
    EXPECT_EQ(run.exit_code, 70) << run.output;
    EXPECT_TRUE(has_report_line(run.output, "Permission denied", "UNPADSEQ")) << run.output;
    expect_untouched();
    EXPECT_EQ(read_file(dir_ / "RO" / "ABCD0001.TGA"), "frame one");
}

TEST_F(ReadOnly, CopyIntoItCopiesNothing) {
    // The source lies beside the mount in a writable folder, so only the target's side can refuse
    // the copy.
    write_file(dir_ / "SRC.TGA", "a frame");
    const PipedRun run = seqcmd(dir_.path(), "COPY SRC.TGA RO\\NEW.TGA");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.output.find("0 file(s) copied"), std::string::npos) << run.output;
    expect_untouched();
}

// ---- Another file system.

TEST(AcrossDisks, RenameOntoAnotherMountIsRenameAcrossDisks) {
    TempDir dir;
    SmallFileSystem other(dir / "OTHER", "64k");
    MOUNT_OR_SKIP(other);
    write_file(dir / "ABCD0001.TGA", "frame one");
    const std::string from = (dir / "ABCD0001.TGA").string();
    const std::string to = (dir / "OTHER" / "ABCD1.TGA").string();
    EXPECT_EQ(dosfs::rename_file(from, to), DosError::rename_across_disks);
    {
        // The link + unlink way meets the same boundary.
        InjectedFaults no_flag;
        // EINVAL is what renameat2 returns where the file system does not know its flag. It sends
        // rename_file down the link + unlink path, where link itself meets the other mount.
        faults.rename = {EINVAL};
        EXPECT_EQ(dosfs::rename_file(from, to), DosError::rename_across_disks);
    }
    // Checked after both attempts: neither may have removed the source or left a second name on
    // the other disk.
    EXPECT_EQ(read_file(dir / "ABCD0001.TGA"), "frame one");
    EXPECT_TRUE(all_entries(dir / "OTHER").empty());
}

// ---- The same faults put in by a filter on the calls: the whole programs,
// as any user, no file system mounted.

class FailingCall : public ::testing::Test {
protected:
    // The wrapper first tries its filter on itself. Exit code 3 means that no filter can be
    // installed here, which skips the test; another nonzero code means that the filter is there
    // but does not work, which fails it.
    void SetUp() override {
        LaunchOptions o;
        o.args = {"--check"};
        const PipedRun check = run_piped(test_program("with_failing_call"), o, "");
        if (check.exit_code == 3) GTEST_SKIP() << "no seccomp filter here: " << check.output;
        ASSERT_EQ(check.exit_code, 0) << "the filter does not fail the call: " << check.output;
        write_file(dir_ / "ABCD0001.TGA", "frame one");
    }
    // `name` run with every `call` failing with `error`.
    PipedRun run(const std::string& call, const std::string& error, const std::string& name,
                 std::vector<std::string> args, const std::string& input) {
        LaunchOptions o = in(dir_.path());
        // The wrapper's arguments are the call, the error and the program's path, followed by the
        // program's own arguments, for example: rename, EXDEV, the path of seqcmd, /C and the REN
        // line.
        o.args = {call, error, program(name).string()};
        o.args.insert(o.args.end(), args.begin(), args.end());
        return run_piped(test_program("with_failing_call"), o, input);
    }
    TempDir dir_;
};

TEST_F(FailingCall, ListseqOnAFullDiskStopsWithDiskFull) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's runtime writes to descriptors of its own, which the
    // filter cannot tell from the list's: the normal build runs this case.
    GTEST_SKIP() << "writes to files cannot be failed under the sanitizer";
#endif
    const PipedRun r = run("file-write", "ENOSPC", "listseq", {}, "ANIM\nABCD\n1\n3000\n");
    EXPECT_EQ(r.exit_code, 61) << r.output;
    EXPECT_TRUE(has_report_line(r.output, "Disk full", "LISTSEQ")) << r.output;
    // Only writes fail here, not the opening, so the list is created and stays empty.
    EXPECT_EQ(read_file(dir_ / "ANIM.IFL"), "") << "nothing fitted, so nothing is in the list";
}

TEST_F(FailingCall, ListseqOnAReadOnlyMediumStopsWithPermissionDenied) {
    const PipedRun r = run("write-open", "EROFS", "listseq", {}, "ANIM\nABCD\n1\n3\n");
    EXPECT_EQ(r.exit_code, 70) << r.output;
    EXPECT_TRUE(has_report_line(r.output, "Permission denied", "LISTSEQ")) << r.output;
    // Here the opening itself fails, so there must not even be an empty ANIM.IFL.
    EXPECT_EQ(all_entries(dir_.path()), std::vector<std::string>{"ABCD0001.TGA"});
}

TEST_F(FailingCall, UnpadseqOnAReadOnlyMediumRenamesNothing) {
    const PipedRun r = run("rename", "EROFS", "unpadseq", {}, "ABCD\n1\n1\n");
    EXPECT_EQ(r.exit_code, 70) << r.output;
    EXPECT_TRUE(has_report_line(r.output, "Permission denied", "UNPADSEQ")) << r.output;
    EXPECT_EQ(all_entries(dir_.path()), std::vector<std::string>{"ABCD0001.TGA"});
    EXPECT_EQ(read_file(dir_ / "ABCD0001.TGA"), "frame one");
}

TEST_F(FailingCall, RenameAcrossDisksKeepsTheName) {
    // One error is seen through two programs: unpadseq stops with a report line and code 74, while
    // the interpreter's REN prints its own message with the file's name and ends with 1. Both must
    // leave the frame under its old name.
    const PipedRun tool = run("rename", "EXDEV", "unpadseq", {}, "ABCD\n1\n1\n");
    EXPECT_EQ(tool.exit_code, 74) << tool.output;
    EXPECT_TRUE(has_report_line(tool.output, "Rename across disks", "UNPADSEQ")) << tool.output;
    const PipedRun ren = run("rename", "EXDEV", "seqcmd", {"/C", "REN ABCD0001.TGA ABCD1.TGA"}, "");
    EXPECT_EQ(ren.exit_code, 1);
    EXPECT_NE(ren.output.find("Not same device - ABCD0001.TGA"), std::string::npos) << ren.output;
    EXPECT_EQ(all_entries(dir_.path()), std::vector<std::string>{"ABCD0001.TGA"});
}

TEST_F(FailingCall, CopyOnAFullDiskLeavesNoPartialTargetAndTheOldTargetIntact) {
    write_file(dir_ / "OLD.TGA", "the old frame");
    // The first line makes a new target, the second replaces one. The frame has only 9 bytes, so
    // the failure comes from the filter and not from a lack of room.
    for (const char* line : {"COPY ABCD0001.TGA NEW.TGA", "COPY /Y ABCD0001.TGA OLD.TGA"}) {
        SCOPED_TRACE(line);
        const PipedRun r = run("kernel-copy", "ENOSPC", "seqcmd", {"/C", line}, "");
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.output.find("Insufficient disk space"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("0 file(s) copied"), std::string::npos) << r.output;
    }
    // The parentheses around the vector keep the preprocessor from splitting the macro's arguments
    // at the comma inside the braces. Lists with a single name do without them.
    EXPECT_EQ(all_entries(dir_.path()), (std::vector<std::string>{"ABCD0001.TGA", "OLD.TGA"}));
    EXPECT_EQ(read_file(dir_ / "OLD.TGA"), "the old frame");
}

TEST_F(FailingCall, CopyIntoAReadOnlyMediumCopiesNothing) {
    const PipedRun r = run("write-open", "EROFS", "seqcmd", {"/C", "COPY ABCD0001.TGA NEW.TGA"}, "");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find("Write protect error - NEW.TGA"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("0 file(s) copied"), std::string::npos) << r.output;
    EXPECT_EQ(all_entries(dir_.path()), std::vector<std::string>{"ABCD0001.TGA"});
}

// ---- No RENAME_NOREPLACE: every rename goes through link + unlink.

class WithoutRenameat2 : public ::testing::Test {
protected:
    // The check works as in FailingCall: 3 skips, and another nonzero code fails, because the
    // tests below would otherwise pass without having left the ordinary rename.
    void SetUp() override {
        LaunchOptions o;
        o.args = {"--check"};
        const PipedRun check = run_piped(test_program("without_renameat2"), o, "");
        if (check.exit_code == 3) GTEST_SKIP() << check.output;
        ASSERT_EQ(check.exit_code, 0) << "renameat2 is not refused: " << check.output;
    }
    PipedRun run(const std::string& name, std::vector<std::string> args, const std::string& input) {
        LaunchOptions o = in(dir_.path());
        // This wrapper always refuses the same call, so its arguments start with the program's
        // path.
        o.args = {program(name).string()};
        o.args.insert(o.args.end(), args.begin(), args.end());
        return run_piped(test_program("without_renameat2"), o, input);
    }
    TempDir dir_;
};

TEST_F(WithoutRenameat2, UnpadseqRenamesAndStillNeverReplaces) {
    write_file(dir_ / "ABCD0001.TGA", "one");
    write_file(dir_ / "ABCD0002.TGA", "two");
    write_file(dir_ / "ABCD2.TGA", "kept");
    // Frame 1 is renamed to ABCD1.TGA; frame 2 meets the ABCD2.TGA that is already there, and the
    // run stops with 58. The rename already done stays, so the folder ends up half converted but
    // with every frame's bytes intact.
    const PipedRun r = run("unpadseq", {}, "ABCD\n1\n2\n");
    EXPECT_EQ(r.exit_code, 58) << r.output;
    EXPECT_TRUE(has_report_line(r.output, "File already exists", "UNPADSEQ")) << r.output;
    EXPECT_EQ(all_entries(dir_.path()), (std::vector<std::string>{"ABCD0002.TGA", "ABCD1.TGA", "ABCD2.TGA"}));
    EXPECT_EQ(read_file(dir_ / "ABCD1.TGA"), "one");
    EXPECT_EQ(read_file(dir_ / "ABCD0002.TGA"), "two");
    EXPECT_EQ(read_file(dir_ / "ABCD2.TGA"), "kept");
}

TEST_F(WithoutRenameat2, InterpreterRenameAndCopyNeverReplace) {
    write_file(dir_ / "A.TGA", "a");
    write_file(dir_ / "B.TGA", "b");
    const PipedRun ren = run("seqcmd", {"/C", "REN A.TGA B.TGA"}, "");
    EXPECT_EQ(ren.exit_code, 1);
    EXPECT_NE(ren.output.find("Duplicate file name"), std::string::npos) << ren.output;
    // A copy's temporary file moves into place by link + unlink.
    const PipedRun copy = run("seqcmd", {"/C", "COPY A.TGA C.TGA"}, "");
    EXPECT_EQ(copy.exit_code, 0) << copy.output;
    EXPECT_EQ(all_entries(dir_.path()), (std::vector<std::string>{"A.TGA", "B.TGA", "C.TGA"}));
    EXPECT_EQ(read_file(dir_ / "A.TGA"), "a");
    EXPECT_EQ(read_file(dir_ / "B.TGA"), "b");
    // A copy must leave its source in place, so both names hold "a" afterwards.
    EXPECT_EQ(read_file(dir_ / "C.TGA"), "a");
}

TEST_F(WithoutRenameat2, ChangeOfCaseOnlyIsAllowed) {
    write_file(dir_ / "abcd0005.tga", "five");
    // With case ignored, the target's name matches the source itself. The check for an existing
    // target must not take that for a duplicate.
    const PipedRun r = run("seqcmd", {"/C", "REN abcd0005.tga ABCD0005.TGA"}, "");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(all_entries(dir_.path()), std::vector<std::string>{"ABCD0005.TGA"});
    EXPECT_EQ(read_file(dir_ / "ABCD0005.TGA"), "five");
}

TEST(MoveNoreplace, LinkAndUnlinkRefuseATargetThatAppearedAfterTheCheck) {
    TempDir dir;
    write_file(dir / "FROM.TGA", "new");
    write_file(dir / "TO.TGA", "there first");
    InjectedFaults no_flag;
    faults.rename = {EINVAL};
    // Called directly, below rename_file, so no earlier look at the target gets in the way: TO.TGA
    // plays a file that appeared after such a look. link refuses an existing name in the same step
    // that would create the new one, hence EEXIST.
    const auto moved = dosfs::detail::move_noreplace((dir / "FROM.TGA").string(), (dir / "TO.TGA").string());
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().code(), EEXIST);
    EXPECT_EQ(read_file(dir / "FROM.TGA"), "new");
    EXPECT_EQ(read_file(dir / "TO.TGA"), "there first");
}

// ---- Names that differ only in case.

TEST(Case, TheExactNameIsRenamedAndItsCaseTwinKept) {
    TempDir dir;
    write_file(dir / "ABCD0001.TGA", "upper");
    write_file(dir / "abcd0001.tga", "lower");
    // Both files would match if case were ignored. The tool has to take the exact name built from
    // its answers, ABCD0001.TGA, and leave the other alone.
    const PipedRun r = run_piped(program("unpadseq"), in(dir.path()), "ABCD\n1\n1\n");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    // The listing is sorted by byte value, so capitals come before small letters.
    EXPECT_EQ(all_entries(dir.path()), (std::vector<std::string>{"ABCD1.TGA", "abcd0001.tga"}));
    EXPECT_EQ(read_file(dir / "ABCD1.TGA"), "upper");
    EXPECT_EQ(read_file(dir / "abcd0001.tga"), "lower");
}

TEST(Case, ATargetThatExistsInAnotherCaseIsNotReplaced) {
    TempDir dir;
    write_file(dir / "ABCD0001.TGA", "frame");
    write_file(dir / "abcd1.tga", "other");
    // ABCD1.TGA does not exist byte for byte, so the file system alone would allow this rename.
    // The refusal has to come from a search that ignores case and finds abcd1.tga.
    const PipedRun r = run_piped(program("unpadseq"), in(dir.path()), "ABCD\n1\n1\n");
    EXPECT_EQ(r.exit_code, 58) << r.output;
    EXPECT_EQ(all_entries(dir.path()), (std::vector<std::string>{"ABCD0001.TGA", "abcd1.tga"}));
    EXPECT_EQ(read_file(dir / "abcd1.tga"), "other");
}

TEST(Case, ChangeOfCaseOnlyThroughTheInterpreter) {
    TempDir dir;
    write_file(dir / "abcd0005.tga", "five");
    const PipedRun r = seqcmd(dir.path(), "REN abcd0005.tga ABCD0005.TGA");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(all_entries(dir.path()), std::vector<std::string>{"ABCD0005.TGA"});
    EXPECT_EQ(read_file(dir / "ABCD0005.TGA"), "five");
}

// ---- Read-only frames and lists, for root and for an ordinary user.

// The parameter: run as an ordinary user (true) or as whoever runs the
// tests (root in CI). The user works in a folder of its own.
class ReadOnlyFiles : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        folder_ = dir_ / "work";
        fs::create_directory(folder_);
        // Without the ordinary user nothing needs preparing: the folder belongs to whoever runs
        // the tests.
        if (!GetParam()) return;
        ::chmod(dir_.path().c_str(), 0755);
        // The user has to pass through the folders above `work` to reach it, which the mode set
        // just before allows for dir_ alone.
        if (const auto reachable = other_user_can_enter(folder_); !reachable) GTEST_SKIP() << reachable.error();
        // These are the programs that the tests of this class start. A test that starts another
        // one needs its name here, because run() uses the result of program_for_other_user without
        // checking it.
        for (const char* name : {"as_user", "listseq", "seqcmd"}) {
            const auto placed = program_for_other_user(name);
            if (!placed) GTEST_SKIP() << placed.error();
        }
        ASSERT_EQ(::chown(folder_.c_str(), other_uid, other_gid), 0);
    }
    void make(const std::string& name, const std::string& bytes, mode_t mode) {
        // The bytes are written before the mode is set, since 0444 could stop the writing. The
        // file then goes to the ordinary user, so that its mode and not a foreign owner is what
        // forbids changes.
        write_file(folder_ / name, bytes);
        ::chmod((folder_ / name).c_str(), mode);
        if (GetParam()) {
            ASSERT_EQ(::chown((folder_ / name).c_str(), other_uid, other_gid), 0);
        }
    }
    PipedRun run(const std::string& name, std::vector<std::string> args, const std::string& input) {
        LaunchOptions o = in(folder_);
        if (!GetParam()) {
            o.args = std::move(args);
            return run_piped(program(name), o, input);
        }
        // as_user takes UID, GID and PROGRAM, then the program's arguments.
        o.args = {std::to_string(other_uid), std::to_string(other_gid), program_for_other_user(name)->string()};
        o.args.insert(o.args.end(), args.begin(), args.end());
        return run_piped(*program_for_other_user("as_user"), o, input);
    }
    TempDir dir_;
    fs::path folder_;
};

// The parameter false is named Root even where the tests themselves run as an ordinary user.
INSTANTIATE_TEST_SUITE_P(Users, ReadOnlyFiles, ::testing::Bool(),
                         [](const auto& test_info) { return test_info.param ? "OrdinaryUser" : "Root"; });

TEST_P(ReadOnlyFiles, ListseqStopsAndTheListKeepsItsContents) {
    // Root may open a file for writing whatever its mode says, so in the Root case the system does
    // not stop the tool: it has to look at the mode itself. Both users must see the same error.
    make("ANIM.IFL", "the list as it was\r\n", 0444);
    const PipedRun r = run("listseq", {}, "ANIM\nABCD\n1\n3\n");
    EXPECT_EQ(r.exit_code, 75) << r.output;
    EXPECT_TRUE(has_report_line(r.output, "Path/File access error", "LISTSEQ")) << r.output;
    EXPECT_EQ(read_file(folder_ / "ANIM.IFL"), "the list as it was\r\n");
}

TEST_P(ReadOnlyFiles, CopyKeepsAReadOnlyFrame) {
    make("ABCD0001.TGA", "new frame", 0644);
    make("WXYZ0001.TGA", "kept frame", 0444);
    // The two runs differ only in /Y and must end with different codes, 4 here and 3 below.
    // Neither may change the frame or leave a temporary file.
    const PipedRun replace = run("seqcmd", {"/C", "COPY /Y ABCD0001.TGA WXYZ0001.TGA"}, "");
    EXPECT_EQ(replace.exit_code, 4) << replace.output;
    EXPECT_NE(replace.output.find("read-only"), std::string::npos) << replace.output;
    const PipedRun keep = run("seqcmd", {"/C", "COPY ABCD0001.TGA WXYZ0001.TGA"}, "");
    EXPECT_EQ(keep.exit_code, 3) << keep.output;
    EXPECT_EQ(read_file(folder_ / "WXYZ0001.TGA"), "kept frame");
    EXPECT_EQ(all_entries(folder_), (std::vector<std::string>{"ABCD0001.TGA", "WXYZ0001.TGA"}));
}

// ---- What is no ordinary file at the list's name.

TEST(NotAFile, ListseqRefusesALinkAFifoOrADirectoryAtTheListsName) {
    TempDir dir;
    fs::create_directory(dir / "frames");
    fs::create_directory(dir / "frames" / "SUB");
    write_file(dir / "outside.txt", "not the list's");
    // Each case puts one obstacle at the path where the list would be created: a link to a file, a
    // link to nothing, a link to a folder, or a FIFO.
    struct Case {
        std::string list;
        std::function<void(const fs::path&)> plant;
    };
    const std::vector<Case> cases = {
        {"LINKED", [&](const fs::path& at) { fs::create_symlink(dir / "outside.txt", at); }},
        {"DANGLING", [&](const fs::path& at) { fs::create_symlink(dir / "nothing.txt", at); }},
        {"TODIR", [&](const fs::path& at) { fs::create_directory_symlink(dir / "frames" / "SUB", at); }},
        {"FIFO", [&](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        c.plant(dir / "frames" / (c.list + ".IFL"));
        // Opening a FIFO for writing waits until somebody reads from it. The limit of 10 seconds
        // keeps a tool that does so from hanging the tests.
        const PipedRun r = run_piped(program("listseq"), in(dir / "frames"), c.list + "\nABCD\n1\n3\n", 10s);
        EXPECT_EQ(r.exit_code, 75) << r.output;
        EXPECT_TRUE(has_report_line(r.output, "Path/File access error", "LISTSEQ")) << r.output;
    }
    // Following the first link would overwrite outside.txt, and following the dangling one would
    // create nothing.txt. These checks look at the far ends of the links, which the exit code says
    // nothing about.
    EXPECT_EQ(read_file(dir / "outside.txt"), "not the list's");
    EXPECT_FALSE(fs::exists(dir / "nothing.txt"));
    EXPECT_TRUE(all_entries(dir / "frames" / "SUB").empty());
}

// ---- A copy interrupted while its bytes move.

// True once `pid` holds an unnamed file of more than a few megabytes open:
// the copy is under way.
bool copy_under_way(pid_t pid) {
    std::error_code ignored;
    // The process may end or close a descriptor while the folder is read; the error codes turn a
    // failed opening or link into "nothing found" instead of an exception.
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored)) {
        const std::string target = fs::read_symlink(fd.path(), ignored).string();
        struct stat st;
        // Linux adds "(deleted)" to the link of an open file that has no name. The mark is needed
        // because BIG.TGA is open as well and far larger than the limit. stat follows the link to
        // the open file itself, so its size can be read without a name.
        if (target.find("(deleted)") != std::string::npos && ::stat(fd.path().c_str(), &st) == 0 &&
            st.st_size > (4 << 20))
            return true;
    }
    return false;
}

// The parameter is the signal that is sent to the copy.
class CopyInterrupted : public ::testing::TestWithParam<int> {};

// Whatever ends it, a copy leaves the target whole or as it was and no
// temporary file; a signal it may act on ends it by that signal.
TEST_P(CopyInterrupted, LeavesTheTargetAsItWasAndNothingBehind) {
    const int signal = GetParam();
    TempDir dir;
    {
        std::ofstream(dir / "BIG.TGA");
    }
    // Extending the empty file gives 256 MiB that read as zeros, without writing them here. The
    // size keeps the copy busy long enough for the poll below to find it.
    fs::resize_file(dir / "BIG.TGA", std::uintmax_t{256} << 20);
    write_file(dir / "OLD.TGA", "the old frame");
    for (const char* line : {"COPY BIG.TGA NEW.TGA", "COPY /Y BIG.TGA OLD.TGA"}) {
        SCOPED_TRACE(line);
        LaunchOptions o = in(dir.path());
        o.args = {"/C", line};
        BackgroundRun run(program("seqcmd"), o, "");
        // The signal must arrive while bytes are moving; sent earlier, it would only test the
        // start of the program. A copy that was too quick proves nothing, so the test is skipped
        // and not failed.
        if (!eventually([&] { return copy_under_way(run.pid()); }, 10s)) {
            GTEST_SKIP() << "the copy ended before it could be caught: " << run.output();
        }
        run.signal_group(signal);
        ASSERT_TRUE(run.wait_for_exit()) << run.output();
        // Gives 130 for SIGINT, 143 for SIGTERM and 137 for SIGKILL.
        EXPECT_EQ(run.exit_code(), 128 + signal) << run.output();
        EXPECT_EQ(all_entries(dir.path()), (std::vector<std::string>{"BIG.TGA", "OLD.TGA"}));
        EXPECT_EQ(read_file(dir / "OLD.TGA"), "the old frame");
    }
}

// SIGKILL cannot be caught, so no code of the program cleans up in that case. It passes because a
// file without a name disappears with its last descriptor.
INSTANTIATE_TEST_SUITE_P(Signals, CopyInterrupted, ::testing::Values(SIGINT, SIGTERM, SIGKILL),
                         [](const auto& test_info) {
                             return test_info.param == SIGINT    ? "SIGINT"
                                    : test_info.param == SIGTERM ? "SIGTERM"
                                                                 : "SIGKILL";
                         });

// ---- Interrupted in the middle of the frame loop.

constexpr int frames = 300;
// 300 frames of 48 KiB make about 14 MiB, enough work for the loop to be still running when a test
// sees its tenth result.
constexpr std::size_t frame_size = 48 * 1024;

class Interrupted : public ::testing::TestWithParam<int> {
protected:
    void make_frames(const std::string& prefix) {
        for (int n = 1; n <= frames; ++n) write_file(dir_ / frame_file(prefix, n), frame_bytes(n, frame_size));
    }
    int count_existing(const std::string& name_prefix) {
        int count = 0;
        for (const std::string& name : all_entries(dir_.path()))
            if (name.rfind(name_prefix, 0) == 0) ++count;
        return count;
    }
    TempDir dir_;
};

TEST_P(Interrupted, DupeseqLeavesEveryCopyWholeOrAbsent) {
    make_frames("ABCD");
    // The answers are the source prefix, the new prefix, the first number and the last.
    BackgroundRun run(program("dupeseq"), in(dir_.path()), "ABCD\nWXYZ\n1\n" + std::to_string(frames) + "\n");
    ASSERT_TRUE(eventually([&] { return count_existing("WXYZ") >= 10; })) << run.output();
    run.signal_group(GetParam());
    // Only the end is awaited and no exit code is checked, so a run that finished just before the
    // signal passes as well.
    ASSERT_TRUE(run.wait_for_exit()) << run.output();

    int copied = 0;
    for (int n = 1; n <= frames; ++n) {
        SCOPED_TRACE("frame " + std::to_string(n));
        EXPECT_EQ(read_file(dir_ / frame_file("ABCD", n)), frame_bytes(n, frame_size));
        const fs::path copy = dir_ / frame_file("WXYZ", n);
        // A missing copy is fine, since the loop was cut short. One that exists under its final
        // name must be complete.
        if (!fs::exists(copy)) continue;
        ++copied;
        EXPECT_EQ(read_file(copy), frame_bytes(n, frame_size)) << "a half copy";
    }
    // The ten copies seen before the signal must still be there.
    EXPECT_GE(copied, 10);
    EXPECT_FALSE(has_dot_file(dir_.path())) << "a temporary copy was left behind";
}

TEST_P(Interrupted, UnpadseqLeavesEveryFrameUnderExactlyOneName) {
    make_frames("ABCD");
    BackgroundRun run(program("unpadseq"), in(dir_.path()), "ABCD\n1\n" + std::to_string(frames) + "\n");
    // Renamed frames have names of fewer than 12 characters.
    ASSERT_TRUE(eventually([&] {
        int renamed = 0;
        // Adds 1 for each short name: ABCD0010.TGA has 12 characters, ABCD10.TGA has 10 and
        // ABCD300.TGA, the longest renamed one, has 11.
        for (const std::string& name : all_entries(dir_.path())) renamed += name.size() < 12;
        return renamed >= 10;
    })) << run.output();
    run.signal_group(GetParam());
    ASSERT_TRUE(run.wait_for_exit()) << run.output();

    for (int n = 1; n <= frames; ++n) {
        SCOPED_TRACE("frame " + std::to_string(n));
        const fs::path padded = dir_ / frame_file("ABCD", n);
        const fs::path unpadded = dir_ / ("ABCD" + std::to_string(n) + ".TGA");
        // Comparing the two answers for inequality is an exclusive or: it fails when both names
        // exist, as between a link and its unlink, and when neither does. The read below relies on
        // exactly one being there.
        ASSERT_NE(fs::exists(padded), fs::exists(unpadded)) << "a frame under two names or none";
        EXPECT_EQ(read_file(fs::exists(padded) ? padded : unpadded), frame_bytes(n, frame_size));
    }
    // Every frame has one name by now, so a larger count would mean a stray file.
    EXPECT_EQ(all_entries(dir_.path()).size(), static_cast<std::size_t>(frames));
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& test_info) { return test_info.param == SIGINT ? "SIGINT" : "SIGTERM"; });

}  // namespace
}  // namespace seq::test
