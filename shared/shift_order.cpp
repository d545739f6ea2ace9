#include "shared/shift_order.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/dosfs/dos_case.h"
#include "platform/dosfs/typed_name.h"

namespace seq {

namespace {

// Whole numbers up to seven digits print exactly and each to a name of its
// own; single precision holds them, and their sums with a whole shift,
// exactly.
constexpr double exact_limit = 9'999'999;

bool is_whole(Number x) { return std::isfinite(x) && x == std::trunc(x); }

bool within_exact_names(double x) { return x >= -exact_limit && x <= exact_limit; }

// The name part after the prefix's own: zero pad and frame number text
// (".TGA" is the same on both sides).
std::string number_part(Number n) { return frame_base_name("", n); }

// The typed name as the interpreter writes it, folder text included, for
// names whose folder cannot be found.
std::string written_form(std::string_view prefix) {
    const auto read = dosfs::read_typed_name(prefix);
    if (const auto* typed = std::get_if<dosfs::TypedName>(&read)) return dosfs::dos_upper(typed->host_path());
    return dosfs::dos_upper(prefix);
}

struct Compared {
    std::uint64_t hash;
    std::uint32_t pass;
    Number n;
};

}  // namespace

Number shifted(Number n, Number shift) {
    const volatile Number sum = n + shift;
    return sum;
}

ShiftOrder decide_shift_order(std::string_view old_prefix, std::string_view new_prefix,
                              const FrameRange& range, Number shift,
                              const std::function<bool()>& alive) {
    ShiftOrder order;
    // Where both prefixes land, as the interpreter will find them: names in
    // different folders never meet. Where that cannot be told (another
    // drive, a folder missing now), both are taken to be in one folder and
    // their names compared as they will be written, so that a copy is never
    // run forwards on the guess that two names are apart.
    const auto from = dosfs::landing_of(old_prefix);
    const auto to = dosfs::landing_of(new_prefix);
    const auto* from_landing = std::get_if<dosfs::Landing>(&from);
    const auto* to_landing = std::get_if<dosfs::Landing>(&to);
    std::string from_start;
    std::string to_start;
    if (from_landing && to_landing) {
        if (from_landing->folder_id != to_landing->folder_id) return order;
        from_start = dosfs::dos_upper(from_landing->name);
        to_start = dosfs::dos_upper(to_landing->name);
    } else {
        from_start = written_form(old_prefix);
        to_start = written_form(new_prefix);
    }

    // With one name start, a name stands for an interval of frame numbers
    // that grows with the number, and so do the sums: a shift that is not
    // positive only writes onto frames already copied (or onto the frame
    // itself, which the interpreter refuses), and for a positive one last
    // frame first is always safe. Only whether it is needed is in question.
    const bool same_start = from_start == to_start;
    if (same_start) {
        if (!(shift > 0)) return order;
        if (is_whole(shift) && is_whole(range.first) && range.step == 1) {
            const double first = range.first;
            const double last = std::floor(static_cast<double>(range.last));
            if (first > last) return order;  // no pass
            if (within_exact_names(first) && within_exact_names(last + shift)) {
                // Frame n's copy lands on source n + shift, which the
                // ascending loop reaches later when it lies within the range.
                order.backwards = shift <= last - first;
                return order;
            }
        }
    }

    std::size_t passes = 0;
    bool too_long = false;
    for_each_frame(range.first, range.last, range.step, [&](Number) {
        too_long = ++passes > max_compared_frames;
        return !too_long;
    });
    if (too_long) {
        if (same_start) order.backwards = true;
        else order.error = DosError::out_of_memory;
        return order;
    }

    // Names compared one by one: every source name's hash with its pass,
    // sorted; each target looked up and confirmed by its full name.
    const auto source_name = [&](Number n) { return from_start + dosfs::dos_upper(number_part(n)); };
    const auto target_name = [&](Number n) {
        return to_start + dosfs::dos_upper(number_part(shifted(n, shift)));
    };
    const std::hash<std::string> hash;
    std::vector<Compared> sources;
    try {
        sources.reserve(passes);
    } catch (const std::bad_alloc&) {
        order.error = DosError::out_of_memory;
        return order;
    }
    constexpr std::uint32_t check_every = 4096;
    std::uint32_t pass = 0;
    for_each_frame(range.first, range.last, range.step, [&](Number n) {
        if (pass % check_every == 0 && !alive()) {
            order.broken_off = true;
            return false;
        }
        sources.push_back({hash(source_name(n)), pass++, n});
        return true;
    });
    if (order.broken_off) return order;
    std::sort(sources.begin(), sources.end(),
              [](const Compared& a, const Compared& b) { return a.hash < b.hash; });

    bool forwards_unsafe = false;
    bool backwards_unsafe = false;
    pass = 0;
    for_each_frame(range.first, range.last, range.step, [&](Number n) {
        if (pass % check_every == 0 && !alive()) {
            order.broken_off = true;
            return false;
        }
        const std::string target = target_name(n);
        const std::uint64_t h = hash(target);
        auto match = std::lower_bound(sources.begin(), sources.end(), h,
                                      [](const Compared& c, std::uint64_t value) { return c.hash < value; });
        for (; match != sources.end() && match->hash == h; ++match) {
            if (match->pass == pass || source_name(match->n) != target) continue;
            if (match->pass > pass) forwards_unsafe = true;
            else backwards_unsafe = true;
        }
        ++pass;
        return true;
    });
    if (order.broken_off || !forwards_unsafe) return order;
    if (backwards_unsafe) {
        order.error = DosError::illegal_function_call;
        return order;
    }
    order.backwards = true;
    return order;
}

}  // namespace seq
