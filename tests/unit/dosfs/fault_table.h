// Faults of the kernel for the file services, put in through the
// system-call table: a test says which calls fail and how, then holds an
// InjectedFaults while it runs the operation. Every call it does not name
// is the real one, so the files in the test's folder show what was left.
//
// Writes to standard output and standard error are not made but kept in
// `output`, so that a test can read the messages a command gave.
#pragma once

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/sys/calls.h"

namespace seq::test {

// One kind of failure: the errno, how many calls it strikes (-1: every
// call), and how many it lets through first.
struct Fault {
    int error = 0;
    int times = -1;
    int after = 0;
    int struck = 0;  // how many calls it failed

    bool strikes() {
        if (error == 0 || times == 0) return false;
        if (after > 0) {
            --after;
            return false;
        }
        if (times > 0) --times;
        ++struck;
        return true;
    }
};

struct Faults {
    // Opens of unnamed files (O_TMPFILE) fail with `open_unnamed`; other
    // opens whose flags hold all of `open_flags` (0: every open) fail with
    // `open`.
    Fault open_unnamed;
    Fault open;
    int open_flags = 0;
    // Writes to a file (not the console): `write_budget` bytes (-1: no end)
    // go through, then each write fails with `write.error`, or takes
    // nothing when that is 0. Each write takes at most `most_per_write`
    // bytes (0: all it is given); with `interrupt_writes` every other one
    // is interrupted before it takes any.
    Fault write;
    long write_budget = -1;
    std::size_t most_per_write = 0;
    bool interrupt_writes = false;
    // copy_file_range: `copy_budget` bytes (-1: no end) are copied, then
    // each call fails with `copy_range.error`.
    Fault copy_range;
    long copy_budget = -1;
    // The close of the file opened last for writing: the descriptor is
    // released, as Linux does, and the close reports the error.
    Fault close;
    Fault rename;  // renameat2 and renameat
    Fault link;    // linkat
    Fault unlink;  // unlinkat

    std::string output;  // what was written to standard output and error

    int last_written_open = -1;
    int write_calls = 0;
};

inline Faults faults;

namespace injected {

inline const sys::Calls& real() { return sys::real_calls(); }

inline int openat(int dir, const char* path, int flags, mode_t mode) {
    if ((flags & O_TMPFILE) == O_TMPFILE && faults.open_unnamed.strikes()) {
        errno = faults.open_unnamed.error;
        return -1;
    }
    if ((flags & faults.open_flags) == faults.open_flags && faults.open.strikes()) {
        errno = faults.open.error;
        return -1;
    }
    const int fd = real().openat(dir, path, flags, mode);
    if (fd >= 0 && (flags & O_ACCMODE) != O_RDONLY) faults.last_written_open = fd;
    return fd;
}

inline ssize_t write(int fd, const void* buffer, size_t count) {
    if (fd == STDOUT_FILENO || fd == STDERR_FILENO) {
        faults.output.append(static_cast<const char*>(buffer), count);
        return static_cast<ssize_t>(count);
    }
    if (faults.interrupt_writes && ++faults.write_calls % 2 == 1) {
        errno = EINTR;
        return -1;
    }
    std::size_t n = count;
    if (faults.most_per_write != 0) n = std::min(n, faults.most_per_write);
    if (faults.write_budget >= 0) {
        if (faults.write_budget == 0) {
            if (faults.write.error == 0) return 0;
            errno = faults.write.error;
            return -1;
        }
        n = std::min(n, static_cast<std::size_t>(faults.write_budget));
    } else if (faults.write.strikes()) {
        errno = faults.write.error;
        return -1;
    }
    const ssize_t written = real().write(fd, buffer, n);
    if (written > 0 && faults.write_budget > 0) faults.write_budget -= written;
    return written;
}

inline ssize_t copy_file_range(int in, off_t* in_offset, int out, off_t* out_offset, size_t count, unsigned flags) {
    if (faults.copy_budget >= 0) {
        if (faults.copy_budget == 0) {
            errno = faults.copy_range.error;
            return -1;
        }
        count = std::min(count, static_cast<std::size_t>(faults.copy_budget));
        const ssize_t copied = real().copy_file_range(in, in_offset, out, out_offset, count, flags);
        if (copied > 0) faults.copy_budget -= copied;
        return copied;
    }
    if (faults.copy_range.strikes()) {
        errno = faults.copy_range.error;
        return -1;
    }
    return real().copy_file_range(in, in_offset, out, out_offset, count, flags);
}

inline int close(int fd) {
    if (fd == faults.last_written_open) {
        faults.last_written_open = -1;
        if (faults.close.strikes()) {
            (void)real().close(fd);
            errno = faults.close.error;
            return -1;
        }
    }
    return real().close(fd);
}

inline int renameat2(int old_dir, const char* old_path, int new_dir, const char* new_path, unsigned flags) {
    if (faults.rename.strikes()) {
        errno = faults.rename.error;
        return -1;
    }
    return real().renameat2(old_dir, old_path, new_dir, new_path, flags);
}

inline int renameat(int old_dir, const char* old_path, int new_dir, const char* new_path) {
    if (faults.rename.strikes()) {
        errno = faults.rename.error;
        return -1;
    }
    return real().renameat(old_dir, old_path, new_dir, new_path);
}

inline int linkat(int old_dir, const char* old_path, int new_dir, const char* new_path, int flags) {
    if (faults.link.strikes()) {
        errno = faults.link.error;
        return -1;
    }
    return real().linkat(old_dir, old_path, new_dir, new_path, flags);
}

inline int unlinkat(int dir, const char* path, int flags) {
    if (faults.unlink.strikes()) {
        errno = faults.unlink.error;
        return -1;
    }
    return real().unlinkat(dir, path, flags);
}

// No terminal: a command never waits for an answer in a test.
inline int ioctl(int fd, unsigned long request, void* argument) {
    if (request == TCGETS) {
        errno = ENOTTY;
        return -1;
    }
    return real().ioctl(fd, request, argument);
}

}  // namespace injected

// The table with the injected calls, in place for its lifetime. Set
// `faults` after it is made (it starts them afresh).
class InjectedFaults {
public:
    InjectedFaults() : table_(make_table()), scoped_(table_) {}

private:
    static sys::Calls make_table() {
        faults = Faults{};
        sys::Calls table = sys::real_calls();
        table.openat = injected::openat;
        table.write = injected::write;
        table.copy_file_range = injected::copy_file_range;
        table.close = injected::close;
        table.renameat2 = injected::renameat2;
        table.renameat = injected::renameat;
        table.linkat = injected::linkat;
        table.unlinkat = injected::unlinkat;
        table.ioctl = injected::ioctl;
        return table;
    }
    sys::Calls table_;
    sys::ScopedCalls scoped_;
};

}  // namespace seq::test
