// Memory for the viewer's buffers, through a seam a test can swap.
//
// The viewer works in a few fixed buffers (the strip buffer, the colour
// table, the run-length read buffer) and shrinks them by halving when
// memory is short, so an allocation that fails is an ordinary result here,
// not an exception. Tests pass an allocator that refuses sizes above a
// limit to drive the halving and the "not enough memory" paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace seq {

class Allocator {
public:
    virtual ~Allocator() = default;
    // nullptr when the memory cannot be had.
    virtual std::uint8_t* allocate(std::size_t size) = 0;
    virtual void release(std::uint8_t* block, std::size_t size) = 0;
};

// The process heap. Blocks of a page or more are page-aligned, which makes
// the kernel's copy of a large read into them several times cheaper.
Allocator& heap_allocator();

// One block owned from allocation to destruction.
class Buffer {
public:
    Buffer() = default;
    Buffer(Buffer&& other) noexcept;
    Buffer& operator=(Buffer&& other) noexcept;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() { reset(); }

    // An empty Buffer when the allocator refuses.
    static Buffer allocate(Allocator& allocator, std::size_t size);

    explicit operator bool() const { return data_ != nullptr; }
    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::span<std::uint8_t> bytes() const { return {data_, size_}; }
    void reset();

private:
    Allocator* allocator_ = nullptr;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace seq
