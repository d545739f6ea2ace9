/*
 * Routes system calls through one table of function pointers, so that a test can put its own
 * functions in their place. calls() hands out the table in use, which is the real one until a
 * ScopedCalls swaps in another for its lifetime. The pointer to that table is shared by the whole
 * process, so a swap reaches every thread.
 */
#include "platform/sys/calls.h"

#include <pthread.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>

#include <atomic>

namespace seq::sys {

namespace {

// syscall() reports failure as -1 with errno set, as a wrapper would, so callers need no special
// case.
int real_renameat2(int old_dir, const char* old_path, int new_dir, const char* new_path, unsigned flags) {
    // Called through syscall(): older C libraries have no wrapper for it.
    return static_cast<int>(::syscall(SYS_renameat2, old_dir, old_path, new_dir, new_path, flags));
}

// openat is variadic in C; this gives it the fixed parameters that a plain function pointer needs.
int real_openat(int dir, const char* path, int flags, mode_t mode) { return ::openat(dir, path, flags, mode); }

ssize_t real_copy_file_range(int in, off_t* in_offset, int out, off_t* out_offset, size_t count,
                             unsigned flags) {
    return ::copy_file_range(in, in_offset, out, out_offset, count, flags);
}

// Variadic as well. The third argument is an int here, so commands that take a pointer, such as
// F_SETLK, do not fit through this entry.
int real_fcntl(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }

int real_ioctl(int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); }

// Filled by name, so that two entries of one type can never be swapped
// unseen.
const Calls real{
    .openat = real_openat,
    .read = ::read,
    .write = ::write,
    .close = ::close,
    .lseek = ::lseek,
    .fstat = ::fstat,
    .fstatat = ::fstatat,
    .fstatfs = ::fstatfs,
    .ftruncate = ::ftruncate,
    .fchmod = ::fchmod,
    .copy_file_range = real_copy_file_range,
    .renameat = ::renameat,
    .renameat2 = real_renameat2,
    .linkat = ::linkat,
    .unlinkat = ::unlinkat,
    .mkdirat = ::mkdirat,
    .readlinkat = ::readlinkat,
    .faccessat = ::faccessat,
    .fdopendir = ::fdopendir,
    .socket = ::socket,
    .connect = ::connect,
    .bind = ::bind,
    .listen = ::listen,
    .accept4 = ::accept4,
    .getsockopt = ::getsockopt,
    .setsockopt = ::setsockopt,
    .send = ::send,
    .recv = ::recv,
    .shutdown = ::shutdown,
    .poll = ::poll,
    .waitpid = ::waitpid,
    .execve = ::execve,
    .getsockname = ::getsockname,
    .fcntl = real_fcntl,
    .umask = ::umask,
    .sigaction = ::sigaction,
    .pthread_sigmask = ::pthread_sigmask,
    .signalfd = ::signalfd,
    .getrandom = ::getrandom,
    .getuid = ::getuid,
    .geteuid = ::geteuid,
    .getpid = ::getpid,
    .flock = ::flock,
    .inotify_init1 = ::inotify_init1,
    .inotify_add_watch = ::inotify_add_watch,
    .ioctl = real_ioctl,
    .tcgetattr = ::tcgetattr,
    .tcsetattr = ::tcsetattr,
    .tcflush = ::tcflush,
    .posix_spawn = ::posix_spawn,
    .getpeername = ::getpeername,
    .sigpending = ::sigpending,
    .readdir = ::readdir,
    .sched_getaffinity = ::sched_getaffinity,
    .sched_setaffinity = ::sched_setaffinity,
    .sched_getcpu = ::sched_getcpu,
};

// Swapped only by tests; read by every thread that makes a call.
std::atomic<const Calls*> in_use{&real};

}  // namespace

// The acquire load makes the entries of a table filled before its swap visible to the thread that
// picks it up.
const Calls& calls() { return *in_use.load(std::memory_order_acquire); }
// Stays the real table during a swap, so a replacement can pass calls on without reaching itself.
const Calls& real_calls() { return real; }

// Only the address is kept: the replacement must outlive this object.
ScopedCalls::ScopedCalls(const Calls& replacement) : saved_(in_use.exchange(&replacement)) {}
// Puts back the table found at construction, not always the real one, so nested swaps must end in
// reverse order.
ScopedCalls::~ScopedCalls() { in_use.store(saved_); }

}  // namespace seq::sys
