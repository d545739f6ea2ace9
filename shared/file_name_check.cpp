#include "shared/file_name_check.h"

#include "platform/dosfs/dos_case.h"
#include "platform/dosfs/host_path.h"
#include "platform/dosfs/typed_name.h"

#include <algorithm>
#include <cstring>

namespace seq {

namespace {

constexpr std::size_t longest_full_name = 129;
constexpr std::size_t name_width = 8;
constexpr std::size_t extension_width = 3;
// What "C:\" adds in front of every full name.
constexpr std::size_t drive_and_root = 3;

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
Result<ShortPart, DosError> short_part(std::string_view raw) {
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

Result<CheckedName, DosError> check_file_name(std::string_view name, NameUse use) {
    // Where the name lands is read as every program here reads it; the
    // rules below are the ones a tool's own file work adds.
    const auto read = dosfs::read_typed_name(name);
    if (!read) return read.error();
    const dosfs::TypedName& typed = *read;
    if (typed.drive) name.remove_prefix(2);

    for (char c : name)
        if (forbidden(c)) return DosError::bad_file_name;
    if (typed.empty_part) return DosError::bad_file_name;
    // Wildcards belong to the file part; no folder is searched (nor one
    // that a ".." takes back).
    const auto last_separator = name.find_last_of("\\/");
    if (last_separator != std::string_view::npos &&
        std::any_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(last_separator), is_wildcard))
        return DosError::bad_file_name;
    // A name must end in a file part: "FRAMES\", "." or "A\.." name none.
    if (typed.last.empty()) return DosError::bad_file_name;

    // The 8.3 rules shape the file's own name only: a folder is the one
    // typed, never a shortened one that may be another folder.
    const auto part = short_part(typed.last);
    if (!part) return part.error();
    const ShortPart& file = *part;
    if (file.wildcard && use != NameUse::erase) return DosError::bad_file_name;
    // A '*' fills the rest of its half of the name, so in a frame name it
    // would swallow the frame number and reach every frame: an erase takes
    // '?' (one character each, the number stays in place) and no '*'.
    if (typed.last.find('*') != std::string::npos) return DosError::bad_file_name;

    CheckedName result;
    result.path = dosfs::join_path(typed.folder_path(), file.text);
    // "C:\" plus the name's own parts.
    const std::size_t own_length = drive_and_root + result.path.size() - (typed.absolute ? 1 : 0);
    if (own_length > longest_full_name) return DosError::bad_file_name;
    result.wildcard = file.wildcard;
    return result;
}

}  // namespace seq
