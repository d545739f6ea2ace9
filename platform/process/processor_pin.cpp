/*
 * Narrows the process to one processor and later gives back the set it had. The first hold() saves
 * that set in before_, where it stays, so release() and hold_again() can take turns. held_ tells
 * whether there is anything to give back.
 */
#include "platform/process/processor_pin.h"

#include <cstddef>
#include <utility>

#include "platform/sys/processors.h"

namespace seq {

// The source is left not held, so its destructor does not undo the pin that moved here.
ProcessorPin::ProcessorPin(ProcessorPin&& other) noexcept
    : before_(std::exchange(other.before_, std::nullopt)),
      processor_(std::exchange(other.processor_, -1)),
      held_(std::exchange(other.held_, false)) {}

ProcessorPin& ProcessorPin::operator=(ProcessorPin&& other) noexcept {
    if (this != &other) {
        // Must come before before_ is overwritten, which is what it restores.
        release();
        before_ = std::exchange(other.before_, std::nullopt);
        processor_ = std::exchange(other.processor_, -1);
        held_ = std::exchange(other.held_, false);
    }
    return *this;
}

bool ProcessorPin::hold(int processor) {
    if (processor < 0 || processor >= CPU_SETSIZE) return false;
    // Asked only once: during a hold the answer would be the one processor.
    if (!before_) {
        const auto allowed = sys::allowed_processors();
        if (!allowed || CPU_COUNT(&*allowed) < 2) return false;
        before_ = *allowed;
    }
    const auto number = static_cast<std::size_t>(processor);
    if (!CPU_ISSET(number, &*before_)) return false;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(number, &one);
    if (!sys::allow_processors(one)) return false;
    processor_ = processor;
    held_ = true;
    return true;
}

void ProcessorPin::hold_again() {
    if (!held_ && processor_ >= 0) (void)hold(processor_);
}

void ProcessorPin::release() {
    if (!held_) return;
    // Should it fail, the process stays where it is: slower to share, no
    // worse.
    (void)sys::allow_processors(*before_);
    held_ = false;
}

}  // namespace seq
