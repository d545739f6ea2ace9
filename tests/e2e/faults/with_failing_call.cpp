// Runs a program as on a file system that fails one kind of call, in the
// program and in everything it starts, without root and without mounting
// anything (a seccomp filter makes the kernel answer with the error):
//
//   with_failing_call CALL ERROR PROGRAM [ARG...]
//   with_failing_call --check     exit 0 when a filter can be set here
//
// CALL is one of
//   file-write     write() to a descriptor above 2 (the console's stay)
//   write-open     openat() for writing or creating (a read-only medium)
//   rename         renameat2(), renameat() and linkat() (so the link +
//                  unlink way meets the same refusal)
//   kernel-copy    copy_file_range()
// ERROR is ENOSPC, EROFS, EXDEV or EIO. Exit 3 where no filter can be set.
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

#if defined(__x86_64__)
constexpr unsigned arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned arch = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned arch = 0;
#endif

struct Named {
    const char* name;
    int value;
};
constexpr Named errors[] = {{"ENOSPC", ENOSPC}, {"EROFS", EROFS}, {"EXDEV", EXDEV}, {"EIO", EIO}};

// The low half of argument `n` (both processors are little-endian).
constexpr unsigned argument(int n) { return offsetof(seccomp_data, args) + 8 * static_cast<unsigned>(n); }

using Program = std::vector<sock_filter>;

// Fails `nr` with `error` when the test on argument `arg` holds (`test`
// BPF_JGE or BPF_JSET against `value`); every call when `arg` is -1.
void fail_call(Program& p, int nr, int error, int arg = -1, unsigned short test = 0, unsigned value = 0) {
    const sock_filter fail = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA));
    p.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    if (arg < 0) {
        p.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(nr), 0, 1));
        p.push_back(fail);
        return;
    }
    p.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(nr), 0, 3));
    p.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argument(arg)));
    p.push_back(BPF_JUMP(BPF_JMP | test | BPF_K, value, 0, 1));
    p.push_back(fail);
}

bool build(std::string_view call, int error, Program& p) {
    p.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    p.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0));
    p.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    if (call == "file-write") {
        fail_call(p, __NR_write, error, 0, BPF_JGE, 3);
    } else if (call == "write-open") {
        fail_call(p, __NR_openat, error, 2, BPF_JSET, O_WRONLY | O_RDWR | O_CREAT);
    } else if (call == "rename") {
        fail_call(p, __NR_renameat2, error);
#ifdef __NR_renameat
        fail_call(p, __NR_renameat, error);
#endif
        fail_call(p, __NR_linkat, error);
    } else if (call == "kernel-copy") {
        fail_call(p, __NR_copy_file_range, error);
    } else {
        return false;
    }
    p.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    return true;
}

bool install(Program& p) {
    sock_fprog program{static_cast<unsigned short>(p.size()), p.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (arch == 0) {
        std::fprintf(stderr, "with_failing_call: no filter for this processor\n");
        return 3;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--check") {
        Program p;
        build("kernel-copy", EIO, p);
        if (!install(p)) return 3;
        const long copied = syscall(__NR_copy_file_range, -1, nullptr, -1, nullptr, 1, 0);
        return copied == -1 && errno == EIO ? 0 : 1;
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: with_failing_call CALL ERROR PROGRAM [ARG...]\n");
        return 2;
    }
    int error = 0;
    for (const Named& e : errors)
        if (std::string_view(argv[2]) == e.name) error = e.value;
    Program p;
    if (error == 0 || !build(argv[1], error, p)) {
        std::fprintf(stderr, "with_failing_call: unknown call or error: %s %s\n", argv[1], argv[2]);
        return 2;
    }
    if (!install(p)) {
        std::perror("with_failing_call: seccomp");
        return 3;
    }
    execv(argv[3], argv + 3);
    std::perror("with_failing_call: exec");
    return 127;
}
