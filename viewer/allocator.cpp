/*
 * Supplies heap blocks and the Buffer that owns one. Buffer::allocate() records which allocator
 * gave the block, and reset() hands it back to that same one. Moving empties the source, so a
 * block is released once.
 */
#include "viewer/allocator.h"

#include <cstdlib>
#include <utility>

namespace seq {

namespace {

constexpr std::size_t page_size = 4096;

class HeapAllocator final : public Allocator {
public:
    std::uint8_t* allocate(std::size_t size) override {
        // malloc(0) may return null, which Buffer would take for a refusal.
        if (size == 0) size = 1;
        if (size < page_size) return static_cast<std::uint8_t*>(std::malloc(size));
        // aligned_alloc expects a multiple of the alignment: 5000 becomes 8192.
        std::size_t rounded = (size + page_size - 1) / page_size * page_size;
        return static_cast<std::uint8_t*>(std::aligned_alloc(page_size, rounded));
    }
    void release(std::uint8_t* block, std::size_t) override { std::free(block); }
};

}  // namespace

Allocator& heap_allocator() {
    static HeapAllocator heap;
    return heap;
}

Buffer::Buffer(Buffer&& other) noexcept
    : allocator_(std::exchange(other.allocator_, nullptr)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

Buffer& Buffer::operator=(Buffer&& other) noexcept {
    if (this != &other) {
        // Frees the block held so far, which the next lines would otherwise leak.
        reset();
        allocator_ = std::exchange(other.allocator_, nullptr);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

Buffer Buffer::allocate(Allocator& allocator, std::size_t size) {
    Buffer buffer;
    buffer.data_ = allocator.allocate(size);
    if (buffer.data_ != nullptr) {
        // Set only on success, so a refused Buffer keeps size 0.
        buffer.allocator_ = &allocator;
        buffer.size_ = size;
    }
    return buffer;
}

void Buffer::reset() {
    if (data_ != nullptr) allocator_->release(data_, size_);
    allocator_ = nullptr;
    data_ = nullptr;
    size_ = 0;
}

}  // namespace seq
