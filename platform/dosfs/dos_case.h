// The case rule of DOS names: letters a to z and A to Z are the same letter;
// no other byte has a case. Every case-blind comparison and every
// upper-casing of a name in the project goes through here.
#pragma once

#include <string>
#include <string_view>

namespace seq::dosfs {

constexpr bool is_dos_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr char dos_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char dos_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string dos_upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = dos_upper(c);
    return upper;
}

inline std::string dos_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = dos_lower(c);
    return lower;
}

constexpr bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (dos_upper(a[i]) != dos_upper(b[i])) return false;
    return true;
}

}  // namespace seq::dosfs
