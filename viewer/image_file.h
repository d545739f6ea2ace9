// Read-only access to one image file: the only place in the viewer that
// holds a file descriptor. Every call on it goes through platform/sys.
//
// A read hands back what the file supplied and the caller fills the rest
// with zeros, so a short or unreadable file shows as zero pixels, not as
// stale memory; the caller then tells the user what was missing, and why
// (read_error).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/sys/fd.h"
#include "platform/sys/result.h"

namespace seq {

// Where the viewer gets an image's bytes from: a file on disk, or bytes
// already in memory (tests, the fuzz target, benchmarks), read alike.
// Positions beyond the end are allowed, as with a file: reads there give
// nothing.
class SeekableReader {
public:
    virtual ~SeekableReader() = default;
    // Up to into.size() bytes; fewer only at the end of the data or on a
    // read error. Returns how many were stored.
    virtual std::size_t read(std::span<std::uint8_t> into) = 0;
    // The size in bytes (for a file, as found when it was opened).
    virtual std::uint64_t size() const = 0;
    // Moves to `offset` from the start; false when that cannot be done.
    virtual bool seek(std::uint64_t offset) = 0;
    // Moves forward by `count` bytes; false when that cannot be done.
    virtual bool skip(std::uint64_t count) = 0;
    // The error of the last read that failed, if one did (code 0: none).
    // The data end there, as at the end of the file, until the next seek.
    virtual sys::Error read_error() const { return sys::Error(0); }
};

// Bytes already in memory, read like a file: the whole of them, then short
// reads at the end. The bytes must outlive the reader.
class MemoryReader final : public SeekableReader {
public:
    explicit MemoryReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t read(std::span<std::uint8_t> into) override;
    std::uint64_t size() const override { return bytes_.size(); }
    bool seek(std::uint64_t offset) override;
    bool skip(std::uint64_t count) override;

private:
    std::span<const std::uint8_t> bytes_;
    std::uint64_t at_ = 0;
};

// An image file opened, or why not, in a few words for the user: "no such
// file", "not an ordinary file", or the system's reason.
struct ImageOpening;

class ImageFile final : public SeekableReader {
public:
    // A name that names an existing entry exactly (any host path, long names
    // included) is taken as it stands; otherwise it is looked up ignoring
    // case, so that ABCD0007.tga finds ABCD0007.TGA. Only regular files are
    // opened, and only for reading. Nothing when no such file can be opened.
    static std::optional<ImageFile> open(std::string_view name);
    static ImageOpening open_explained(std::string_view name);

    std::uint64_t size() const override { return size_; }
    // The name it was opened by: as given, or as found on disk when the
    // given one was looked up ignoring case (ABCD0007.TGA for ABCD0007.tga).
    const std::string& name() const { return name_; }
    std::size_t read(std::span<std::uint8_t> into) override;
    bool seek(std::uint64_t offset) override;
    bool skip(std::uint64_t count) override;
    sys::Error read_error() const override { return read_error_; }

private:
    ImageFile(sys::Fd fd, std::uint64_t size, std::string name)
        : fd_(std::move(fd)), size_(size), name_(std::move(name)) {}
    sys::Fd fd_;
    std::uint64_t size_ = 0;
    std::string name_;
    sys::Error read_error_{0};
    bool stopped_ = false;  // by a read error, until the next seek
};

struct ImageOpening {
    std::optional<ImageFile> file;
    std::string failure;  // when there is no file
};

}  // namespace seq
