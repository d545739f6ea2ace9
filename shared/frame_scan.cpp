#include "shared/frame_scan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <utility>

#include "platform/dosfs/dos_case.h"
#include "platform/dosfs/dosfs.h"
#include "platform/options/program_options.h"
#include "shared/frame_names.h"

namespace seq {

namespace {

constexpr std::size_t most_digits = 18;  // 10^18 - 1 fits a signed 64-bit number
constexpr std::string_view extension = ".TGA";
constexpr std::string_view negative_pad = "000";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t digits_before(std::string_view text, std::size_t end) {
    std::size_t start = end;
    while (start > 0 && is_digit(text[start - 1])) --start;
    return start;
}

// The number of whole and fraction digits as a name holds them, leading
// zeros (the pad) and trailing zeros of the fraction dropped.
std::optional<ScanNumber> make_number(bool negative, std::string_view whole, std::string_view fraction) {
    while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
    if (whole.size() > most_digits || fraction.size() > most_digits) return std::nullopt;
    ScanNumber number;
    for (char c : whole) number.whole = number.whole * 10 + static_cast<unsigned>(c - '0');
    number.fraction = std::string(fraction);
    number.negative = negative && (number.whole != 0 || !number.fraction.empty());
    return number;
}

// Where the frame number of a name's base (the name without ".TGA")
// begins, with its parts; nothing when the base ends in no digit.
struct NumberAtEnd {
    std::size_t start;  // the prefix is base[0, start)
    bool negative;
    std::string_view whole;
    std::string_view fraction;
};

std::optional<NumberAtEnd> number_at_end(std::string_view base, bool whole_text = false) {
    const std::size_t end = base.size();
    std::size_t start = digits_before(base, end);
    if (start == end) return std::nullopt;
    NumberAtEnd at{start, false, base.substr(start), {}};
    // A fraction has digits before its point ("0002.5"), or stands right
    // behind the sign or at the start of a number text alone (".5" and
    // "-.5": number texts below 1 have no 0 before the point).
    if (start > 0 && base[start - 1] == '.') {
        const std::size_t point = start - 1;
        const std::size_t whole_start = digits_before(base, point);
        if (whole_start < point || (point > 0 && base[point - 1] == '-') || (whole_text && point == 0)) {
            at.fraction = at.whole;
            at.whole = base.substr(whole_start, point - whole_start);
            at.start = whole_start;
        }
    }
    // A number text never starts with a 0 after its sign, so "AB-0007" is
    // the prefix "AB-" and frame 7; the pad of a negative number stands
    // before the sign.
    if (at.start > 0 && base[at.start - 1] == '-' && !(at.whole.starts_with('0'))) {
        at.negative = true;
        at.start -= 1;
        if (at.start >= negative_pad.size() &&
            base.substr(at.start - negative_pad.size(), negative_pad.size()) == negative_pad)
            at.start -= negative_pad.size();
    }
    return at;
}

// The number as found ignoring the pad, for comparing with a typed one.
std::optional<ScanNumber> scan_number_of(Number n) { return parse_scan_number(frame_number_text(n)); }

// The first frame not below `number`.
std::vector<ScannedFrame>::const_iterator first_not_below(const FrameSequence& sequence,
                                                          const ScanNumber& number) {
    return std::lower_bound(sequence.frames.begin(), sequence.frames.end(), number,
                            [](const ScannedFrame& frame, const ScanNumber& n) { return frame.number < n; });
}

std::vector<ScannedFrame>::const_iterator first_not_below(const FrameSequence& sequence, Number n) {
    if (const auto number = scan_number_of(n)) return first_not_below(sequence, *number);
    // An exponent form: compared by value.
    return std::lower_bound(sequence.frames.begin(), sequence.frames.end(), static_cast<double>(n),
                            [](const ScannedFrame& frame, double v) { return frame.number.value() < v; });
}

std::int64_t floor_of(const ScanNumber& n) {
    const auto whole = static_cast<std::int64_t>(n.whole);
    if (!n.negative) return whole;
    return n.is_whole() ? -whole : -whole - 1;
}

std::int64_t ceil_of(const ScanNumber& n) {
    const auto whole = static_cast<std::int64_t>(n.whole);
    if (n.negative) return -whole;
    return n.is_whole() ? whole : whole + 1;
}

void add_range(std::string& text, std::int64_t from, std::int64_t to) {
    if (!text.empty()) text += ", ";
    text += std::to_string(from);
    if (to != from) {
        text += " to ";
        text += std::to_string(to);
    }
}

// The numbers as a list, runs of whole numbers one after the other given
// as ranges.
std::string number_list(const std::vector<const ScanNumber*>& numbers) {
    std::string text;
    for (std::size_t i = 0; i < numbers.size();) {
        const ScanNumber& n = *numbers[i];
        if (!n.is_whole()) {
            if (!text.empty()) text += ", ";
            text += scan_number_text(n);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < numbers.size() && numbers[j]->is_whole() &&
               numbers[j]->integer() == numbers[j - 1]->integer() + 1)
            ++j;
        add_range(text, n.integer(), numbers[j - 1]->integer());
        i = j;
    }
    return text;
}

std::string missing_frames(const FrameSequence& sequence) {
    std::string text;
    std::int64_t next = ceil_of(sequence.frames.front().number);
    for (const ScannedFrame& frame : sequence.frames) {
        if (!frame.number.is_whole()) continue;
        const std::int64_t k = frame.number.integer();
        if (k > next) add_range(text, next, k - 1);
        if (k >= next) next = k + 1;
    }
    const std::int64_t last = floor_of(sequence.frames.back().number);
    if (next <= last) add_range(text, next, last);
    return text;
}

}  // namespace

std::int64_t ScanNumber::integer() const {
    const auto n = static_cast<std::int64_t>(whole);
    return negative ? -n : n;
}

double ScanNumber::value() const {
    double v = static_cast<double>(whole);
    if (!fraction.empty()) v += std::strtod(("0." + fraction).c_str(), nullptr);
    return negative ? -v : v;
}

std::strong_ordering operator<=>(const ScanNumber& a, const ScanNumber& b) {
    if (a.negative != b.negative) return a.negative ? std::strong_ordering::less : std::strong_ordering::greater;
    // Without trailing zeros, fractions compare as their digit strings.
    auto magnitude = a.whole <=> b.whole;
    if (magnitude == 0) magnitude = a.fraction.compare(b.fraction) <=> 0;
    if (!a.negative) return magnitude;
    return 0 <=> magnitude;
}

std::string scan_number_text(const ScanNumber& number) {
    std::string text = number.negative ? "-" : "";
    text += std::to_string(number.whole);
    if (!number.fraction.empty()) {
        text += '.';
        text += number.fraction;
    }
    return text;
}

std::optional<ScanNumber> parse_scan_number(std::string_view text) {
    // Read as the end of a name with nothing before it; a number text
    // below 1 has no 0 before its point (".5", "-.5"), which a name's
    // zero pad would give it.
    const auto at = number_at_end(text, true);
    if (!at || at->start != 0) return std::nullopt;
    return make_number(at->negative, at->whole, at->fraction);
}

std::optional<FrameNameParts> parse_frame_name(std::string_view name) {
    if (name.size() <= extension.size()) return std::nullopt;
    const std::string_view base = name.substr(0, name.size() - extension.size());
    if (!dosfs::equal_ignoring_case(name.substr(base.size()), extension)) return std::nullopt;
    const auto at = number_at_end(base);
    if (!at) return std::nullopt;
    auto number = make_number(at->negative, at->whole, at->fraction);
    if (!number) return std::nullopt;
    return FrameNameParts{base.substr(0, at->start), std::move(*number)};
}

std::vector<FrameSequence> group_frame_sequences(std::vector<std::string> names) {
    // Sorted first, so that each frame's names, and the spelling of a
    // prefix taken from its first name, come in byte order.
    std::sort(names.begin(), names.end());
    struct Found {
        ScanNumber number;
        std::string name;
    };
    std::vector<FrameSequence> sequences;
    std::vector<std::vector<Found>> found;
    std::vector<std::string> keys;
    std::unordered_map<std::string, std::size_t> by_key;
    for (std::string& name : names) {
        auto parts = parse_frame_name(name);
        if (!parts) continue;
        std::string key = dosfs::dos_upper(parts->prefix);
        auto [at, added] = by_key.try_emplace(key, sequences.size());
        if (added) {
            sequences.push_back({std::string(parts->prefix), {}});
            found.emplace_back();
            keys.push_back(std::move(key));
        }
        found[at->second].push_back({std::move(parts->number), std::move(name)});
    }
    for (std::size_t i = 0; i < sequences.size(); ++i) {
        std::vector<Found>& frames = found[i];
        std::stable_sort(frames.begin(), frames.end(),
                         [](const Found& a, const Found& b) { return a.number < b.number; });
        for (Found& f : frames) {
            std::vector<ScannedFrame>& out = sequences[i].frames;
            if (out.empty() || out.back().number != f.number) out.push_back({std::move(f.number), {}});
            out.back().names.push_back(std::move(f.name));
        }
    }
    std::vector<std::size_t> order(sequences.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<FrameSequence> sorted;
    sorted.reserve(sequences.size());
    for (std::size_t i : order) sorted.push_back(std::move(sequences[i]));
    return sorted;
}

DosError scan_folder(std::string_view folder, std::vector<FrameSequence>& sequences, dosfs::DotFiles dot_files) {
    std::vector<std::string> names;
    if (DosError error = dosfs::ordinary_file_names(folder, names, dot_files); failed(error)) return error;
    sequences = group_frame_sequences(std::move(names));
    return DosError::none;
}

const FrameSequence* find_sequence(const std::vector<FrameSequence>& sequences, std::string_view prefix) {
    for (const FrameSequence& sequence : sequences)
        if (dosfs::equal_ignoring_case(sequence.prefix, prefix)) return &sequence;
    return nullptr;
}

bool has_frame(const FrameSequence& sequence, Number n) {
    const auto number = scan_number_of(n);
    if (!number) return false;
    const auto at = first_not_below(sequence, *number);
    return at != sequence.frames.end() && at->number == *number;
}

const ScannedFrame* frame_before(const FrameSequence& sequence, Number n) {
    const auto at = first_not_below(sequence, n);
    return at == sequence.frames.begin() ? nullptr : &*std::prev(at);
}

std::string sequence_line(const FrameSequence& sequence) {
    std::string line = sequence.prefix.empty() ? "(no prefix)" : printable_argument(sequence.prefix);
    if (sequence.frames.empty()) return line;
    line += ": ";
    line += scan_number_text(sequence.frames.front().number);
    line += " to ";
    line += scan_number_text(sequence.frames.back().number);
    line += ", ";
    line += std::to_string(sequence.frames.size());
    line += sequence.frames.size() == 1 ? " frame, " : " frames, ";
    const std::string missing = missing_frames(sequence);
    line += missing.empty() ? "none missing" : "missing " + missing;
    std::vector<const ScanNumber*> twice;
    for (const ScannedFrame& frame : sequence.frames)
        if (frame.names.size() > 1) twice.push_back(&frame.number);
    if (!twice.empty()) {
        line += "; more than one file for ";
        line += number_list(twice);
    }
    return line;
}

}  // namespace seq
