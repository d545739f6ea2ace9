#include "shared/file_name_check.h"

#include "platform/dosfs/dos_case.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace seq {

namespace {

constexpr std::size_t longest_full_name = 129;
constexpr std::size_t name_width = 8;
constexpr std::size_t extension_width = 3;
// What "C:\" adds in front of every full name.
constexpr std::size_t drive_and_root = 3;

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_wildcard(char c) { return c == '*' || c == '?'; }

bool forbidden(char c) {
    return static_cast<unsigned char>(c) < 32 || std::strchr("\"+,:;<=>[]|", c) != nullptr;
}

struct ShortPart {
    std::string text;
    bool wildcard = false;
};

// One part brought to 8.3 form: upper-cased, a ninth character before any
// dot starting the extension, the extension cut to three. Empty parts,
// parts opening with a dot and parts with a second dot are refused.
std::variant<ShortPart, DosError> short_part(std::string_view raw) {
    if (raw.empty() || raw.front() == '.') return DosError::bad_file_name;
    ShortPart part;
    std::size_t name_length = 0;
    std::size_t extension_length = 0;
    bool in_extension = false;
    for (char c : raw) {
        if (is_wildcard(c)) part.wildcard = true;
        if (c == '.') {
            if (in_extension) return DosError::bad_file_name;
            in_extension = true;
            part.text += '.';
            continue;
        }
        if (!in_extension) {
            if (name_length < name_width) {
                part.text += dosfs::dos_upper(c);
                ++name_length;
                continue;
            }
            in_extension = true;
            part.text += '.';
        }
        if (extension_length < extension_width) {
            part.text += dosfs::dos_upper(c);
            ++extension_length;
        }
    }
    // "NAME." is the name NAME: DOS kept no empty extension.
    if (part.text.back() == '.') part.text.pop_back();
    return part;
}

}  // namespace

std::variant<CheckedName, DosError> check_file_name(std::string_view name, NameUse use) {
    if (name.size() >= 2 && name[1] == ':') {
        if (dosfs::dos_upper(name[0]) != 'C') return DosError::device_unavailable;
        name.remove_prefix(2);
    }
    const bool absolute = !name.empty() && is_separator(name.front());
    if (absolute) name.remove_prefix(1);

    for (char c : name)
        if (forbidden(c)) return DosError::bad_file_name;

    // The name's own parts after "." and ".." are resolved. A ".." that
    // finds no part of the name's own before it stays in a relative name,
    // where it climbs above the current directory; at the root it stays
    // at the root.
    std::vector<std::string> parts;
    std::size_t leading_ups = 0;
    bool wildcard = false;
    bool ends_in_directory = false;
    while (true) {
        const auto end = std::find_if(name.begin(), name.end(), is_separator);
        const std::string_view raw(name.data(), static_cast<std::size_t>(end - name.begin()));
        const bool last = end == name.end();
        ends_in_directory = raw == "." || raw == "..";
        if (raw == ".") {
            // nothing: the same directory
        } else if (raw == "..") {
            if (parts.size() > leading_ups) {
                parts.pop_back();
            } else if (!absolute) {
                parts.emplace_back("..");
                ++leading_ups;
            }
        } else {
            auto part = short_part(raw);
            if (auto* error = std::get_if<DosError>(&part)) return *error;
            auto& checked = std::get<ShortPart>(part);
            // Wildcards belong to the file part; no directory is searched.
            if (checked.wildcard && !last) return DosError::bad_file_name;
            wildcard = wildcard || checked.wildcard;
            parts.push_back(std::move(checked.text));
        }
        if (last) break;
        name.remove_prefix(raw.size() + 1);
    }
    // A name must end in a file part: "FRAMES\", "." or "A\.." name none.
    if (ends_in_directory || parts.size() == leading_ups) return DosError::bad_file_name;
    if (wildcard && use != NameUse::erase) return DosError::bad_file_name;

    CheckedName result;
    if (absolute) result.path = "/";
    std::size_t own_length = drive_and_root;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            result.path += '/';
            ++own_length;
        }
        result.path += parts[i];
        own_length += parts[i].size();
    }
    if (own_length > longest_full_name) return DosError::bad_file_name;
    result.wildcard = wildcard;
    return result;
}

}  // namespace seq
