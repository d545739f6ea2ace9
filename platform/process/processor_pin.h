// Keeping a process on one processor while it takes turns with another.
//
// A tool and its resident interpreter never work at the same time: one
// hands a line over and waits for the other's answer. On two processors
// every hand-over wakes a sleeping one, which on the virtual machines
// people render on costs several times the work of a small frame; on one
// processor it is a switch between two processes. So both keep to the
// processor the tool runs on for the run, and whatever either starts gets
// the processors they were allowed before (release() around the start).
#pragma once

#include <sched.h>

#include <optional>

namespace seq {

class ProcessorPin {
public:
    ProcessorPin() = default;
    ProcessorPin(ProcessorPin&& other) noexcept;
    ProcessorPin& operator=(ProcessorPin&& other) noexcept;
    ProcessorPin(const ProcessorPin&) = delete;
    ProcessorPin& operator=(const ProcessorPin&) = delete;
    ~ProcessorPin() { release(); }

    // Keeps this process on `processor` from now on. False (and nothing
    // changed) where it may not run there or has only one processor
    // anyway; the processors allowed before the first hold are kept for
    // release().
    bool hold(int processor);
    // Holds the processor of the last hold() again (after a release()).
    void hold_again();
    // Back to the processors allowed before the first hold.
    void release();

    bool held() const { return held_; }
    int processor() const { return processor_; }

private:
    std::optional<cpu_set_t> before_;
    int processor_ = -1;
    bool held_ = false;
};

}  // namespace seq
