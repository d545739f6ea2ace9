// The file tools and the interpreter when the file system fails them: full,
// read-only, another mount, no RENAME_NOREPLACE, names that differ only in
// case, and a run interrupted in the middle of its frame loop. Nothing that
// was there is lost, nothing half-made is left.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dosfs/dosfs.h"
#include "tests/e2e/faults/fault_support.h"
#include "platform/dosfs/move_noreplace.h"
#include "tests/support/pty_session.h"

namespace seq::test {
namespace {

namespace fs = std::filesystem;

// Frame `n` of a sequence: its own bytes, so a mixed-up copy shows.
std::string frame_bytes(int n, std::size_t size) {
    std::string out;
    const std::string mark = "frame " + std::to_string(n) + ";";
    while (out.size() < size) out += mark;
    out.resize(size);
    return out;
}

std::string frame_file(const std::string& prefix, int n) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%04d.TGA", prefix.c_str(), n);
    return name;
}

LaunchOptions in(const fs::path& dir) {
    LaunchOptions o;
    o.cwd = dir;
    o.unset_env = {"COPYCMD", "COMSPEC"};
    return o;
}

PipedRun seqcmd(const fs::path& dir, const std::string& line) {
    LaunchOptions o = in(dir);
    o.args = {"/C", line};
    return run_piped(program("seqcmd"), o, "");
}

bool has_dot_file(const fs::path& dir) {
    for (const std::string& name : all_entries(dir))
        if (name.front() == '.') return true;
    return false;
}

#define MOUNT_OR_SKIP(fsys)                                  \
    do {                                                     \
        if (!(fsys).mounted()) GTEST_SKIP() << (fsys).why_not(); \
    } while (0)

// ---- A full disk.

TEST(DiskFull, ListseqStopsWithDiskFullAndKeepsWhatItWrote) {
    TempDir dir;
    SmallFileSystem disk(dir / "DISK", "16k");
    MOUNT_OR_SKIP(disk);
    // 3,000 lines of 14 bytes do not fit in 16 KiB.
    const PipedRun run = run_piped(program("listseq"), in(dir / "DISK"), "ANIM\nABCD\n1\n3000\n");
    EXPECT_EQ(run.exit_code, 61) << run.output;
    EXPECT_NE(run.output.find("Disk full in line No line number in module LISTSEQ  at address "), std::string::npos)
        << run.output;

    std::string whole;
    for (int n = 1; n <= 3000; ++n) whole += frame_file("ABCD", n) + "\r\n";
    const std::string kept = read_file(dir / "DISK" / "ANIM.IFL");
    EXPECT_GE(kept.size(), 8192u) << "what fitted was not kept";
    EXPECT_LT(kept.size(), whole.size());
    EXPECT_EQ(kept, whole.substr(0, kept.size())) << "the list kept is not the start of the list";
}

TEST(DiskFull, OutputFileOnDevFullReportsDiskFull) {
    // Where nothing can be mounted, /dev/full still fails every write.
    dosfs::OutputFile file;
    ASSERT_EQ(file.create("/dev/full"), DosError::none);
    const DosError written = file.write(std::string(2 * dosfs::OutputFile::buffer_size, 'x'));
    const DosError closed = file.close();
    EXPECT_TRUE(written == DosError::disk_full || closed == DosError::disk_full);
}

TEST(DiskFull, CopyLeavesNoPartialTargetAndTheOldTargetIntact) {
    TempDir dir;
    SmallFileSystem disk(dir / "DISK", "32k");
    MOUNT_OR_SKIP(disk);
    write_file(dir / "SRC.TGA", frame_bytes(1, 256 * 1024));
    write_file(dir / "DISK" / "OLD.TGA", "the old frame");

    const PipedRun fresh = seqcmd(dir.path(), "COPY SRC.TGA DISK\\NEW.TGA");
    EXPECT_EQ(fresh.exit_code, 1);
    EXPECT_NE(fresh.output.find("Insufficient disk space"), std::string::npos) << fresh.output;
    EXPECT_NE(fresh.output.find("0 file(s) copied"), std::string::npos) << fresh.output;

    const PipedRun over = seqcmd(dir.path(), "COPY /Y SRC.TGA DISK\\OLD.TGA");
    EXPECT_EQ(over.exit_code, 1);
    EXPECT_NE(over.output.find("Insufficient disk space"), std::string::npos) << over.output;

    EXPECT_EQ(all_entries(dir / "DISK"), std::vector<std::string>{"OLD.TGA"}) << "a partial copy was left";
    EXPECT_EQ(read_file(dir / "DISK" / "OLD.TGA"), "the old frame");
}

// ---- A read-only file system.

class ReadOnly : public ::testing::Test {
protected:
    void SetUp() override {
        if (!disk_.mounted()) GTEST_SKIP() << disk_.why_not();
        write_file(dir_ / "RO" / "ABCD0001.TGA", "frame one");
        ASSERT_TRUE(disk_.make_read_only());
    }
    void expect_untouched() { EXPECT_EQ(all_entries(dir_ / "RO"), std::vector<std::string>{"ABCD0001.TGA"}); }

    TempDir dir_;
    SmallFileSystem disk_{dir_ / "RO", "64k"};
};

TEST_F(ReadOnly, ListseqStopsWithPermissionDenied) {
    const PipedRun run = run_piped(program("listseq"), in(dir_ / "RO"), "ANIM\nABCD\n1\n3\n");
    EXPECT_EQ(run.exit_code, 70) << run.output;
    EXPECT_NE(run.output.find("Permission denied in line"), std::string::npos) << run.output;
    expect_untouched();
}

TEST_F(ReadOnly, UnpadseqStopsWithPermissionDeniedAndRenamesNothing) {
    const PipedRun run = run_piped(program("unpadseq"), in(dir_ / "RO"), "ABCD\n1\n1\n");
    EXPECT_EQ(run.exit_code, 70) << run.output;
    EXPECT_NE(run.output.find("Permission denied in line"), std::string::npos) << run.output;
    expect_untouched();
    EXPECT_EQ(read_file(dir_ / "RO" / "ABCD0001.TGA"), "frame one");
}

TEST_F(ReadOnly, CopyIntoItCopiesNothing) {
    write_file(dir_ / "SRC.TGA", "a frame");
    const PipedRun run = seqcmd(dir_.path(), "COPY SRC.TGA RO\\NEW.TGA");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.output.find("0 file(s) copied"), std::string::npos) << run.output;
    expect_untouched();
}

// ---- Another file system.

int refuse_flag(const char*, const char*) {
    errno = EINVAL;
    return -1;
}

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
        dosfs::detail::ScopedRenameNoreplace no_flag(&refuse_flag);
        EXPECT_EQ(dosfs::rename_file(from, to), DosError::rename_across_disks);
    }
    EXPECT_EQ(read_file(dir / "ABCD0001.TGA"), "frame one");
    EXPECT_TRUE(all_entries(dir / "OTHER").empty());
}

// ---- No RENAME_NOREPLACE: every rename goes through link + unlink.

class WithoutRenameat2 : public ::testing::Test {
protected:
    void SetUp() override {
        LaunchOptions o;
        o.args = {"--check"};
        const PipedRun check = run_piped(test_program("without_renameat2"), o, "");
        if (check.exit_code == 3) GTEST_SKIP() << check.output;
        ASSERT_EQ(check.exit_code, 0) << "renameat2 is not refused: " << check.output;
    }
    PipedRun run(const std::string& name, std::vector<std::string> args, const std::string& input) {
        LaunchOptions o = in(dir_.path());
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
    const PipedRun r = run("unpadseq", {}, "ABCD\n1\n2\n");
    EXPECT_EQ(r.exit_code, 58) << r.output;
    EXPECT_NE(r.output.find("File already exists in line"), std::string::npos) << r.output;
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
    EXPECT_EQ(read_file(dir_ / "C.TGA"), "a");
}

TEST_F(WithoutRenameat2, ChangeOfCaseOnlyIsAllowed) {
    write_file(dir_ / "abcd0005.tga", "five");
    const PipedRun r = run("seqcmd", {"/C", "REN abcd0005.tga ABCD0005.TGA"}, "");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(all_entries(dir_.path()), std::vector<std::string>{"ABCD0005.TGA"});
    EXPECT_EQ(read_file(dir_ / "ABCD0005.TGA"), "five");
}

TEST(MoveNoreplace, LinkAndUnlinkRefuseATargetThatAppearedAfterTheCheck) {
    TempDir dir;
    write_file(dir / "FROM.TGA", "new");
    write_file(dir / "TO.TGA", "there first");
    dosfs::detail::ScopedRenameNoreplace no_flag(&refuse_flag);
    EXPECT_EQ(dosfs::detail::move_noreplace((dir / "FROM.TGA").string(), (dir / "TO.TGA").string()), EEXIST);
    EXPECT_EQ(read_file(dir / "FROM.TGA"), "new");
    EXPECT_EQ(read_file(dir / "TO.TGA"), "there first");
}

// ---- Names that differ only in case.

TEST(Case, TheExactNameIsRenamedAndItsCaseTwinKept) {
    TempDir dir;
    write_file(dir / "ABCD0001.TGA", "upper");
    write_file(dir / "abcd0001.tga", "lower");
    const PipedRun r = run_piped(program("unpadseq"), in(dir.path()), "ABCD\n1\n1\n");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(all_entries(dir.path()), (std::vector<std::string>{"ABCD1.TGA", "abcd0001.tga"}));
    EXPECT_EQ(read_file(dir / "ABCD1.TGA"), "upper");
    EXPECT_EQ(read_file(dir / "abcd0001.tga"), "lower");
}

TEST(Case, ATargetThatExistsInAnotherCaseIsNotReplaced) {
    TempDir dir;
    write_file(dir / "ABCD0001.TGA", "frame");
    write_file(dir / "abcd1.tga", "other");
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

// ---- Interrupted in the middle of the frame loop.

constexpr int frames = 300;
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
    BackgroundRun run(program("dupeseq"), in(dir_.path()), "ABCD\nWXYZ\n1\n" + std::to_string(frames) + "\n");
    ASSERT_TRUE(eventually([&] { return count_existing("WXYZ") >= 10; })) << run.output();
    run.signal_group(GetParam());
    ASSERT_TRUE(run.wait_for_exit()) << run.output();

    int copied = 0;
    for (int n = 1; n <= frames; ++n) {
        SCOPED_TRACE("frame " + std::to_string(n));
        EXPECT_EQ(read_file(dir_ / frame_file("ABCD", n)), frame_bytes(n, frame_size));
        const fs::path copy = dir_ / frame_file("WXYZ", n);
        if (!fs::exists(copy)) continue;
        ++copied;
        EXPECT_EQ(read_file(copy), frame_bytes(n, frame_size)) << "a half copy";
    }
    EXPECT_GE(copied, 10);
    EXPECT_FALSE(has_dot_file(dir_.path())) << "a temporary copy was left behind";
}

TEST_P(Interrupted, UnpadseqLeavesEveryFrameUnderExactlyOneName) {
    make_frames("ABCD");
    BackgroundRun run(program("unpadseq"), in(dir_.path()), "ABCD\n1\n" + std::to_string(frames) + "\n");
    // Renamed frames have names of fewer than 12 characters.
    ASSERT_TRUE(eventually([&] {
        int renamed = 0;
        for (const std::string& name : all_entries(dir_.path())) renamed += name.size() < 12;
        return renamed >= 10;
    })) << run.output();
    run.signal_group(GetParam());
    ASSERT_TRUE(run.wait_for_exit()) << run.output();

    for (int n = 1; n <= frames; ++n) {
        SCOPED_TRACE("frame " + std::to_string(n));
        const fs::path padded = dir_ / frame_file("ABCD", n);
        const fs::path unpadded = dir_ / ("ABCD" + std::to_string(n) + ".TGA");
        ASSERT_NE(fs::exists(padded), fs::exists(unpadded)) << "a frame under two names or none";
        EXPECT_EQ(read_file(fs::exists(padded) ? padded : unpadded), frame_bytes(n, frame_size));
    }
    EXPECT_EQ(all_entries(dir_.path()).size(), static_cast<std::size_t>(frames));
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return info.param == SIGINT ? "SIGINT" : "SIGTERM"; });

}  // namespace
}  // namespace seq::test
