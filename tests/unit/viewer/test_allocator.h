// An allocator for tests: refuses the sizes a rule names, records every
// request, counts what is still held, and fills fresh blocks with a marker
// byte so that a test sees stale memory where it would leak into output.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "viewer/allocator.h"

namespace seq::test {

class TestAllocator final : public Allocator {
public:
    static constexpr std::uint8_t stale = 0xA5;

    TestAllocator() = default;
    explicit TestAllocator(std::function<bool(std::size_t)> refuse) : refuse_(std::move(refuse)) {}
    ~TestAllocator() override { EXPECT_EQ(held_, 0u) << "blocks not released"; }

    std::uint8_t* allocate(std::size_t size) override {
        requests.push_back(size);
        if (refuse_ && refuse_(size)) return nullptr;
        auto* block = static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : size));
        std::memset(block, stale, size);
        ++held_;
        return block;
    }
    void release(std::uint8_t* block, std::size_t) override {
        std::free(block);
        --held_;
    }
    std::size_t held() const { return held_; }

    std::vector<std::size_t> requests;

private:
    std::function<bool(std::size_t)> refuse_;
    std::size_t held_ = 0;
};

// Refuses every block larger than `limit` bytes.
inline std::function<bool(std::size_t)> larger_than(std::size_t limit) {
    return [limit](std::size_t size) { return size > limit; };
}

}  // namespace seq::test
