#include "shared/shift_order.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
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
    const auto typed = dosfs::read_typed_name(prefix);
    if (typed) return dosfs::dos_upper(typed->host_path());
    return dosfs::dos_upper(prefix);
}

// The name starts of both prefixes as the interpreter will find them:
// their folders' own case-blind identity where both can be found, else
// the names as they will be written.
struct NameStarts {
    std::string from;
    std::string to;
    bool same() const { return from == to; }
};

// Where both prefixes land: names in different folders never meet, so
// nothing is compared. Where that cannot be told (another drive, a folder
// missing now), both are taken to be in one folder and their names
// compared as they will be written, so that a copy is never run forwards
// on the guess that two names are apart.
std::optional<NameStarts> name_starts(std::string_view old_prefix, std::string_view new_prefix) {
    const auto from = dosfs::landing_of(old_prefix);
    const auto to = dosfs::landing_of(new_prefix);
    if (!from || !to) return NameStarts{written_form(old_prefix), written_form(new_prefix)};
    if (from->folder_id != to->folder_id) return std::nullopt;
    return NameStarts{dosfs::dos_upper(from->name), dosfs::dos_upper(to->name)};
}

// The usual case, decided by arithmetic. With one name start, a name stands
// for an interval of frame numbers that grows with the number, and so do
// the sums: a shift that is not positive only writes onto frames already
// copied (or onto the frame itself, which the interpreter refuses), and for
// a positive one last frame first is always safe; only whether it is needed
// is in question. Nothing when the names must be compared.
std::optional<ShiftOrder> by_arithmetic(const NameStarts& starts, const FrameRange& range, Number shift) {
    if (!starts.same()) return std::nullopt;
    if (!(shift > 0)) return ShiftOrder{};
    if (!is_whole(shift) || !is_whole(range.first) || range.step != 1) return std::nullopt;
    const double first = range.first;
    const double last = std::floor(static_cast<double>(range.last));
    if (first > last) return ShiftOrder{};  // no pass
    if (!within_exact_names(first) || !within_exact_names(last + shift)) return std::nullopt;
    // Frame n's copy lands on source n + shift, which the ascending loop
    // reaches later when it lies within the range.
    ShiftOrder order;
    order.backwards = shift <= last - first;
    return order;
}

// How many passes the range has; nothing when there are more than can be
// compared.
std::optional<std::size_t> passes_to_compare(const FrameRange& range) {
    std::size_t passes = 0;
    bool too_long = false;
    for_each_frame(range.first, range.last, range.step, [&](Number) {
        too_long = ++passes > max_compared_frames;
        return !too_long;
    });
    if (too_long) return std::nullopt;
    return passes;
}

// A range too long to compare: one name start with a positive shift runs
// last frame first, which is safe for it; two are out of memory.
ShiftOrder without_comparing(const NameStarts& starts) {
    ShiftOrder order;
    if (starts.same())
        order.backwards = true;
    else
        order.error = DosError::out_of_memory;
    return order;
}

struct Compared {
    std::uint64_t hash;
    std::uint32_t pass;
    Number n;
};

constexpr std::uint32_t check_every = 4096;

// Names compared one by one: every source name's hash with its pass,
// sorted; each target looked up and confirmed by its full name. Some pass
// that writes a name a later pass reads makes forwards unsafe; one that
// writes a name an earlier pass read makes backwards unsafe.
class NameComparison {
public:
    NameComparison(const NameStarts& starts, Number shift) : starts_(starts), shift_(shift) {}

    ShiftOrder decide(const FrameRange& range, std::size_t passes, const std::function<bool()>& alive) {
        ShiftOrder order;
        try {
            sources_.reserve(passes);
        } catch (const std::bad_alloc&) {
            order.error = DosError::out_of_memory;
            return order;
        }
        if (!walk(range, alive, [&](Number n, std::uint32_t pass) {
                sources_.push_back({hash_(source_name(n)), pass, n});
            })) {
            order.broken_off = true;
            return order;
        }
        std::sort(sources_.begin(), sources_.end(), [](const Compared& a, const Compared& b) { return a.hash < b.hash; });
        if (!walk(range, alive, [&](Number n, std::uint32_t pass) { look_up_target(n, pass); })) {
            order.broken_off = true;
            return order;
        }
        if (!forwards_unsafe_) return order;
        if (backwards_unsafe_)
            order.error = DosError::illegal_function_call;
        else
            order.backwards = true;
        return order;
    }

private:
    std::string source_name(Number n) const { return starts_.from + dosfs::dos_upper(number_part(n)); }
    std::string target_name(Number n) const {
        return starts_.to + dosfs::dos_upper(number_part(shifted(n, shift_)));
    }

    // Every pass of the range given to `step` with its number; false when
    // alive() said stop.
    template <class Step>
    static bool walk(const FrameRange& range, const std::function<bool()>& alive, Step step) {
        bool broken_off = false;
        std::uint32_t pass = 0;
        for_each_frame(range.first, range.last, range.step, [&](Number n) {
            if (pass % check_every == 0 && !alive()) {
                broken_off = true;
                return false;
            }
            step(n, pass++);
            return true;
        });
        return !broken_off;
    }

    void look_up_target(Number n, std::uint32_t pass) {
        const std::string target = target_name(n);
        const std::uint64_t h = hash_(target);
        auto match = std::lower_bound(sources_.begin(), sources_.end(), h,
                                      [](const Compared& c, std::uint64_t value) { return c.hash < value; });
        for (; match != sources_.end() && match->hash == h; ++match) {
            if (match->pass == pass || source_name(match->n) != target) continue;
            if (match->pass > pass)
                forwards_unsafe_ = true;
            else
                backwards_unsafe_ = true;
        }
    }

    const NameStarts& starts_;
    Number shift_;
    std::hash<std::string> hash_;
    std::vector<Compared> sources_;
    bool forwards_unsafe_ = false;
    bool backwards_unsafe_ = false;
};

}  // namespace

Number shifted(Number n, Number shift) {
    const volatile Number sum = n + shift;
    return sum;
}

ShiftOrder decide_shift_order(std::string_view old_prefix, std::string_view new_prefix,
                              const FrameRange& range, Number shift,
                              const std::function<bool()>& alive) {
    const auto starts = name_starts(old_prefix, new_prefix);
    if (!starts) return {};
    if (const auto decided = by_arithmetic(*starts, range, shift)) return *decided;
    const auto passes = passes_to_compare(range);
    if (!passes) return without_comparing(*starts);
    return NameComparison(*starts, shift).decide(range, *passes, alive);
}

}  // namespace seq
