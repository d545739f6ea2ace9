// Fuzz target: the file name check, for create, rename and erase.
//
// Input: byte 0 picks the use (value % 3), the rest is the name.
//
// Invariants: the only errors are "Bad file name" and "Device
// unavailable", the latter exactly for a letter other than C followed by a
// colon; a forbidden character anywhere (the drive's colon aside) is
// refused; an accepted name is a path of parts separated by '/', absolute
// exactly when the name was, each folder part ".." (leading, in a relative
// name only) or a non-empty part as typed, the last an upper-case 8.3 name
// of allowed characters; wildcards only in the last part, '?' only and
// only for erase (a wildcard typed anywhere marks the name); at most 129
// characters with "C:\" counted; the case of the letters typed changes
// acceptance in nothing and the path in case only; and a checked path
// checks to itself.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "shared/file_name_check.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using namespace seq;

bool forbidden(char c) {
    return static_cast<unsigned char>(c) < 32 || std::strchr("\"+,:;<=>[]|", c) != nullptr;
}

bool lower_letter(char c) { return c >= 'a' && c <= 'z'; }

std::string upper_cased(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (lower_letter(c)) c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool letter(char c) { return lower_letter(c) || (c >= 'A' && c <= 'Z'); }

void check_folder_part(std::string_view part) {
    FUZZ_CHECK(!part.empty(), "empty folder part");
    for (char c : part)
        FUZZ_CHECK(!forbidden(c) && c != '\\' && c != '*' && c != '?', "character %d in a folder part",
                   static_cast<unsigned char>(c));
}

void check_file_part(std::string_view part, bool wildcard_allowed) {
    FUZZ_CHECK(!part.empty(), "empty part");
    const std::size_t dot = part.find('.');
    const std::string_view name = part.substr(0, dot);
    FUZZ_CHECK(!name.empty() && name.size() <= 8, "name of %zu characters", name.size());
    if (dot != std::string_view::npos) {
        const std::string_view extension = part.substr(dot + 1);
        FUZZ_CHECK(!extension.empty() && extension.size() <= 3, "extension of %zu characters", extension.size());
        FUZZ_CHECK(extension.find('.') == std::string_view::npos, "a second dot");
    }
    for (char c : part) {
        FUZZ_CHECK(!forbidden(c) && !lower_letter(c) && c != '/' && c != '\\' && c != '*',
                   "character %d in a part", static_cast<unsigned char>(c));
        if (c == '?') FUZZ_CHECK(wildcard_allowed, "a wildcard where none may be");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const NameUse use = static_cast<NameUse>(data[0] % 3);
    const std::string_view name(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto result = check_file_name(name, use);

    const bool drive = name.size() >= 2 && name[1] == ':' && letter(name[0]);
    const bool other_drive = drive && name[0] != 'C' && name[0] != 'c';
    std::string_view rest = drive ? name.substr(2) : name;
    bool has_forbidden = false;
    for (char c : rest) has_forbidden = has_forbidden || forbidden(c);

    // Upper-casing what was typed changes nothing.
    const auto upper = check_file_name(upper_cased(name), use);
    FUZZ_CHECK(upper.ok() == result.ok(), "upper-casing the name changes acceptance");

    if (!result) {
        const DosError* error = &result.error();
        FUZZ_CHECK(*error == DosError::bad_file_name || *error == DosError::device_unavailable, "error %d",
                   error_number(*error));
        FUZZ_CHECK((*error == DosError::device_unavailable) == other_drive, "drive error %d for this name",
                   error_number(*error));
        FUZZ_CHECK(upper.error() == *error, "upper-cased name gives another error");
        return 0;
    }
    FUZZ_CHECK(!other_drive, "a drive other than C: accepted");
    FUZZ_CHECK(!has_forbidden, "a forbidden character accepted");

    const CheckedName& checked = *result;
    FUZZ_CHECK(upper_cased(upper->path) == upper_cased(checked.path),
               "upper-cased name checks to another path");
    const bool absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
    const std::string& path = checked.path;
    FUZZ_CHECK(!path.empty(), "empty path");
    FUZZ_CHECK((path[0] == '/') == absolute, "path '%s' for a name %s absolute", path.c_str(), absolute ? "" : "not");
    std::string_view parts(path);
    if (absolute) parts.remove_prefix(1);
    FUZZ_CHECK(parts.size() + 3 <= 129, "a full name of %zu characters", parts.size() + 3);

    bool leading = true;
    bool wildcard = false;
    while (true) {
        const std::size_t slash = parts.find('/');
        const std::string_view part = parts.substr(0, slash);
        const bool last = slash == std::string_view::npos;
        if (part == ".." && leading && !absolute) {
            FUZZ_CHECK(!last, "a path that ends in ..");
        } else {
            leading = false;
            if (last) check_file_part(part, use == NameUse::erase);
            else check_folder_part(part);
            wildcard = wildcard || part.find_first_of("*?") != std::string_view::npos;
        }
        if (last) break;
        parts.remove_prefix(slash + 1);
    }
    // A wildcard typed among extension characters that are dropped still
    // marks the name: the flag follows what was typed.
    const bool typed_wildcard = rest.find_first_of("*?") != std::string_view::npos;
    FUZZ_CHECK(!wildcard || checked.wildcard, "a wildcard in '%s' without the flag", path.c_str());
    FUZZ_CHECK(checked.wildcard == typed_wildcard, "wildcard flag %d for a name %s wildcards", checked.wildcard,
               typed_wildcard ? "with" : "without");

    // The checked form is a fixed point of the check.
    const auto again = check_file_name(path, use);
    FUZZ_CHECK(again.ok(), "'%s' does not check again", path.c_str());
    FUZZ_CHECK(again->path == path, "'%s' checks to '%s'", path.c_str(),
               again->path.c_str());
    return 0;
}
