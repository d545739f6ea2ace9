// Read-only access to one image file: the only place in the viewer that
// touches file descriptors and errno.
//
// The viewer never reports a read error as such: a read hands back what the
// file supplied and the caller fills the rest with zeros, so a short or
// unreadable file shows as zero pixels, not as stale memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace seq {

// Where a decoder gets its bytes from.
class ByteReader {
public:
    virtual ~ByteReader() = default;
    // Up to into.size() bytes; fewer only at the end of the data or on a
    // read error. Returns how many were stored.
    virtual std::size_t read(std::span<std::uint8_t> into) = 0;
};

// Bytes already in memory, read like a file: the whole of them, then short
// reads at the end. The bytes must outlive the reader.
class MemoryReader final : public ByteReader {
public:
    explicit MemoryReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t read(std::span<std::uint8_t> into) override;

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

class ImageFile final : public ByteReader {
public:
    // A name that names an existing entry exactly (any host path, long names
    // included) is taken as it stands; otherwise it is looked up ignoring
    // case, so that ABCD0007.tga finds ABCD0007.TGA. Only regular files are
    // opened, and only for reading. Nothing when no such file can be opened.
    static std::optional<ImageFile> open(std::string_view name);

    ImageFile(ImageFile&& other) noexcept;
    ImageFile& operator=(ImageFile&& other) noexcept;
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;
    ~ImageFile();

    // The size found when the file was opened.
    std::uint64_t size() const { return size_; }
    std::size_t read(std::span<std::uint8_t> into) override;
    // Moves to `offset` from the start; false when the system refuses.
    bool seek(std::uint64_t offset);
    // Moves forward by `count` bytes.
    bool skip(std::uint64_t count);

private:
    ImageFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace seq
