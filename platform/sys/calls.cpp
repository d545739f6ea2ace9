#include "platform/sys/calls.h"

#include <pthread.h>
#include <sys/random.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>

#include <atomic>

namespace seq::sys {

namespace {

int real_renameat2(int old_dir, const char* old_path, int new_dir, const char* new_path, unsigned flags) {
    // Called through syscall(): older C libraries have no wrapper for it.
    return static_cast<int>(::syscall(SYS_renameat2, old_dir, old_path, new_dir, new_path, flags));
}

int real_openat(int dir, const char* path, int flags, mode_t mode) { return ::openat(dir, path, flags, mode); }

ssize_t real_copy_file_range(int in, off_t* in_offset, int out, off_t* out_offset, size_t count,
                             unsigned flags) {
    return ::copy_file_range(in, in_offset, out, out_offset, count, flags);
}

int real_fcntl(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }

const Calls real{
    real_openat,      ::read,       ::write,      ::close,        ::lseek,    ::fstat,
    ::fstatat,        ::fstatfs,    ::ftruncate,  ::fchmod,       real_copy_file_range,
    ::renameat,       real_renameat2, ::linkat,   ::unlinkat,     ::mkdirat,  ::readlinkat,
    ::faccessat,      ::fdopendir,  ::socket,     ::connect,      ::bind,     ::listen,
    ::accept4,        ::getsockopt, ::setsockopt, ::send,         ::recv,     ::shutdown,
    ::poll,           ::waitpid,    ::execve,     ::getsockname,  real_fcntl, ::umask,
    ::sigaction,      ::pthread_sigmask, ::signalfd, ::getrandom,   ::getuid,   ::geteuid,
};

// Swapped only by tests; read by every thread that makes a call.
std::atomic<const Calls*> in_use{&real};

}  // namespace

const Calls& calls() { return *in_use.load(std::memory_order_acquire); }
const Calls& real_calls() { return real; }

ScopedCalls::ScopedCalls(const Calls& replacement) : saved_(in_use.exchange(&replacement)) {}
ScopedCalls::~ScopedCalls() { in_use.store(saved_); }

}  // namespace seq::sys
