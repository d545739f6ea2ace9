/*
 * Settles the spelling of a new entry's name: a last path part that passes the 8.3 length and
 * character tests is upper-cased, one that fails either is returned byte for byte.
 */
#include "platform/dosfs/new_name.h"

#include "platform/dosfs/dos_case.h"

namespace seq::dosfs {

namespace {

// Characters DOS accepts in a file name besides letters and digits.
bool is_dos_name_char(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 128) return true;
    if (is_dos_letter(c) || (c >= '0' && c <= '9')) return true;
    static constexpr std::string_view extra = "!#$%&'()-@^_`{}~";
    return extra.find(c) != std::string_view::npos;
}

bool is_plain_dos_name(std::string_view name) {
    const auto dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext =
        dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    // The split is at the first dot, so "a.b.c" has the extension "b.c", which passes this length
    // test and fails in the loop below.
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    for (char c : base)
        if (!is_dos_name_char(c)) return false;
    for (char c : ext)
        if (!is_dos_name_char(c)) return false;  // a second dot included
    return true;
}

}  // namespace

std::string new_name_form(std::string_view last) {
    return is_plain_dos_name(last) ? dos_upper(last) : std::string(last);
}

}  // namespace seq::dosfs
