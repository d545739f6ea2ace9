// The frame sequences of a folder, read from the names of its files: which
// prefixes it holds, from which frame to which, and which frames are missing.
//
// A frame name is a prefix, a frame number and ".TGA" in any case. The frame
// number is read from the end of the name before ".TGA", the way the tools
// spell it (zero pad + frame number text): the run of digits right before
// the dot; with a point and digits before it, a fraction (ABCD0002.5.TGA,
// ABCD000.5.TGA); after a "-" that starts no zero, a negative number
// (ABCD000-3.TGA, ABCD-3.TGA), whose zero pad "000" stands before the "-".
// The prefix is what stands before the number, so the leading zeros of the
// padded spelling belong to the number and ABCD0007.TGA and ABCD7.TGA are
// one frame, 7. Names differing only in case are one frame too, and
// prefixes differing only in case one sequence, since the tools find their
// frames ignoring case.
//
// Names the tools cannot make from a typed number are no frames here: an
// exponent form (1.234568E+07), a point without digits before it (.5 reads
// as the prefix "ABCD." and frame 5), more than 18 digits on either side of
// the point.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dosfs/dos_error.h"
#include "platform/dosfs/dosfs.h"
#include "shared/number.h"

namespace seq {

// A frame number exactly as its name gives it, so that 0002.5 and 2.5 are
// one number and 2.5 and 2.50000001 two.
struct ScanNumber {
    bool negative = false;     // never for zero
    std::uint64_t whole = 0;   // the digits before the point
    std::string fraction;      // the digits after it, no trailing zero

    bool is_whole() const { return fraction.empty(); }
    // The whole number, for is_whole() numbers.
    std::int64_t integer() const;
    double value() const;

    friend bool operator==(const ScanNumber&, const ScanNumber&) = default;
    friend std::strong_ordering operator<=>(const ScanNumber& a, const ScanNumber& b);
};

// "7", "-3", "2.5", "0.5", "-0.5".
std::string scan_number_text(const ScanNumber& number);

// A frame number text as the tools write it, optionally zero padded: an
// optional "-", digits, optionally a point and digits ("0007", "-3",
// "0002.5", "-.5"). Nothing for any other text.
std::optional<ScanNumber> parse_scan_number(std::string_view text);

struct FrameNameParts {
    std::string_view prefix;
    ScanNumber number;
};
// The prefix and frame number of a frame name; nothing for a name that is
// no frame name.
std::optional<FrameNameParts> parse_frame_name(std::string_view name);

struct ScannedFrame {
    ScanNumber number;
    std::vector<std::string> names;  // every file of this frame, in byte order
};

struct FrameSequence {
    std::string prefix;               // as the first of its names in byte order spells it
    std::vector<ScannedFrame> frames;  // rising frame numbers
};

// The sequences the names make, ordered by their prefixes ignoring case;
// names of no frame are left out.
std::vector<FrameSequence> group_frame_sequences(std::vector<std::string> names);

// The sequences of the ordinary files of `folder` (a path found ignoring
// case; empty for the current folder), hidden (dot) files left out unless
// asked for. A folder that is not there is path_not_found.
DosError scan_folder(std::string_view folder, std::vector<FrameSequence>& sequences,
                     dosfs::DotFiles dot_files = dosfs::DotFiles::left_out);

// The sequence of `prefix` (ignoring case), or null.
const FrameSequence* find_sequence(const std::vector<FrameSequence>& sequences, std::string_view prefix);

// Whether the sequence has a frame of number n (under any of its names).
bool has_frame(const FrameSequence& sequence, Number n);

// The frame that holds a gap at n: the existing frame with the highest
// number below n, or null when no frame lies below it.
const ScannedFrame* frame_before(const FrameSequence& sequence, Number n);

// One line for a sequence: the prefix, its first and last frame, how many
// frames it has and the whole frame numbers missing between them, as
// ranges; then the frames that have more than one file (padded and
// unpadded spellings, or case twins):
//   ABCD: 1 to 240, 230 frames, missing 5, 17 to 19, 100
//   WXYZ: 1 to 10, 10 frames, none missing; more than one file for 7
// A prefix's control bytes are written as \xNN, an empty prefix as
// "(no prefix)".
std::string sequence_line(const FrameSequence& sequence);

}  // namespace seq
