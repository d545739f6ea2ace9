// The seam between the project and the kernel: every system call of the
// project goes through this table, which holds the real calls except while
// a test has put its own in (ScopedCalls), to inject ENOSPC, EXDEV, EIO,
// EINTR or a short write without root and without mounting anything.
//
// The entries take and give exactly what the system calls do (-1 and errno
// on failure); the wrappers in files.h and sockets.h make Results of them.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <stdint.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace seq::sys {

struct Calls {
    int (*openat)(int dir, const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* buffer, size_t count);
    ssize_t (*write)(int fd, const void* buffer, size_t count);
    int (*close)(int fd);
    off_t (*lseek)(int fd, off_t offset, int whence);
    int (*fstat)(int fd, struct stat* st);
    int (*fstatat)(int dir, const char* path, struct stat* st, int flags);
    int (*fstatfs)(int fd, struct statfs* st);
    int (*ftruncate)(int fd, off_t length);
    int (*fchmod)(int fd, mode_t mode);
    ssize_t (*copy_file_range)(int in, off_t* in_offset, int out, off_t* out_offset, size_t count,
                               unsigned flags);
    int (*renameat)(int old_dir, const char* old_path, int new_dir, const char* new_path);
    int (*renameat2)(int old_dir, const char* old_path, int new_dir, const char* new_path,
                     unsigned flags);
    int (*linkat)(int old_dir, const char* old_path, int new_dir, const char* new_path, int flags);
    int (*unlinkat)(int dir, const char* path, int flags);
    int (*mkdirat)(int dir, const char* path, mode_t mode);
    ssize_t (*readlinkat)(int dir, const char* path, char* buffer, size_t size);
    int (*faccessat)(int dir, const char* path, int mode, int flags);
    DIR* (*fdopendir)(int fd);
    int (*socket)(int domain, int type, int protocol);
    int (*connect)(int fd, const sockaddr* address, socklen_t length);
    int (*bind)(int fd, const sockaddr* address, socklen_t length);
    int (*listen)(int fd, int backlog);
    int (*accept4)(int fd, sockaddr* address, socklen_t* length, int flags);
    int (*getsockopt)(int fd, int level, int name, void* value, socklen_t* length);
    int (*setsockopt)(int fd, int level, int name, const void* value, socklen_t length);
    ssize_t (*send)(int fd, const void* buffer, size_t count, int flags);
    ssize_t (*recv)(int fd, void* buffer, size_t count, int flags);
    int (*shutdown)(int fd, int how);
    int (*poll)(pollfd* fds, nfds_t count, int timeout_ms);
    pid_t (*waitpid)(pid_t pid, int* status, int options);
    int (*execve)(const char* path, char* const argv[], char* const envp[]);
    int (*getsockname)(int fd, sockaddr* address, socklen_t* length);
    // fcntl with an int argument: F_DUPFD_CLOEXEC, F_GETFL, F_SETFL.
    int (*fcntl)(int fd, int command, int argument);
    mode_t (*umask)(mode_t mask);
    int (*sigaction)(int signal, const struct sigaction* action, struct sigaction* old);
    // Gives the error number as its result, as pthread calls do.
    int (*pthread_sigmask)(int how, const sigset_t* set, sigset_t* old);
    int (*signalfd)(int fd, const sigset_t* mask, int flags);
    ssize_t (*getrandom)(void* buffer, size_t length, unsigned flags);
    uid_t (*getuid)();
    uid_t (*geteuid)();
    pid_t (*getpid)();
    int (*flock)(int fd, int operation);
    int (*inotify_init1)(int flags);
    int (*inotify_add_watch)(int fd, const char* path, uint32_t mask);
    // ioctl with a pointer argument: FS_IOC_GETFLAGS, TCGETS, TIOCGWINSZ,
    // SIOCOUTQ.
    int (*ioctl)(int fd, unsigned long request, void* argument);
    int (*tcgetattr)(int fd, termios* mode);
    int (*tcsetattr)(int fd, int when, const termios* mode);
    int (*tcflush)(int fd, int queue);
    // Gives the error number as its result, as posix_spawn does.
    int (*posix_spawn)(pid_t* child, const char* path, const posix_spawn_file_actions_t* actions,
                       const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]);
    int (*getpeername)(int fd, sockaddr* address, socklen_t* length);
    int (*sigpending)(sigset_t* set);
    // Reads the next entry of a directory stream (getdents underneath):
    // null and errno unchanged at the end, null and errno set on failure.
    dirent* (*readdir)(DIR* dir);
    int (*sched_getaffinity)(pid_t pid, size_t size, cpu_set_t* set);
    int (*sched_setaffinity)(pid_t pid, size_t size, const cpu_set_t* set);
    // The processor the caller runs on (getcpu underneath).
    int (*sched_getcpu)();
};

// The table in use.
const Calls& calls();
// The real system calls.
const Calls& real_calls();

// Puts a table in place for the lifetime of this object (tests only; one
// thread).
class ScopedCalls {
public:
    explicit ScopedCalls(const Calls& replacement);
    ~ScopedCalls();
    ScopedCalls(const ScopedCalls&) = delete;
    ScopedCalls& operator=(const ScopedCalls&) = delete;

private:
    const Calls* saved_;
};

}  // namespace seq::sys
