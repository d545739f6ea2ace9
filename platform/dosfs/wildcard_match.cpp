#include <array>
#include <cstring>

#include "platform/dosfs/dos_case.h"
#include "platform/dosfs/dosfs.h"
#include "platform/dosfs/host_lookup.h"

namespace seq::dosfs {

namespace {

constexpr std::size_t name_width = 8;
constexpr std::size_t extension_width = 3;

// DOS kept a name as 8 + 3 characters padded with blanks; a pattern was
// brought to the same form with '*' written out as '?' up to the end of its
// half. Matching is then position by position, '?' taking any character or
// a pad blank, which gives DOS's rules for '*' and for a trailing '?'.
using Fixed = std::array<char, name_width + extension_width>;

void fill_half(std::string_view half, char* out, std::size_t width) {
    std::size_t i = 0;
    for (char c : half) {
        if (i == width) break;
        if (c == '*') {
            while (i < width) out[i++] = '?';
            break;
        }
        out[i++] = dos_upper(c);
    }
    while (i < width) out[i++] = ' ';
}

Fixed fixed_form(std::string_view name) {
    Fixed fixed;
    const auto dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    fill_half(base, fixed.data(), name_width);
    fill_half(extension, fixed.data() + name_width, extension_width);
    return fixed;
}

bool valid_name_character(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32) return false;
    return std::strchr("\"+,:;<=>[]|*?/\\. ", c) == nullptr;
}

bool valid_half(std::string_view half, std::size_t min, std::size_t max) {
    if (half.size() < min || half.size() > max) return false;
    for (char c : half)
        if (!valid_name_character(c)) return false;
    return true;
}

// A name the file name check could have produced, in any case: 1 to 8
// characters, then optionally a dot and 1 to 3 more.
bool valid_short_name(std::string_view name) {
    const auto dot = name.find('.');
    if (dot == std::string_view::npos) return valid_half(name, 1, name_width);
    return valid_half(name.substr(0, dot), 1, name_width) &&
           valid_half(name.substr(dot + 1), 1, extension_width);
}

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view name) {
    if (!valid_short_name(name)) return false;
    const Fixed want = fixed_form(pattern);
    const Fixed have = fixed_form(name);
    for (std::size_t i = 0; i < want.size(); ++i)
        if (want[i] != '?' && want[i] != have[i]) return false;
    return true;
}

}  // namespace seq::dosfs
