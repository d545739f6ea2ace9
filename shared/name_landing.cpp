#include "shared/name_landing.h"

#include "platform/dosfs/dos_case.h"
#include "platform/dosfs/dosfs.h"

namespace seq {

std::optional<Landing> landing_of(std::string_view prefix) {
    // As the interpreter reads a name: "C:" is the current drive, any other
    // drive none; '\' separates parts as '/' does.
    if (prefix.size() >= 2 && prefix[1] == ':') {
        if (prefix[0] != 'C' && prefix[0] != 'c') return std::nullopt;
        prefix.remove_prefix(2);
    }
    std::string path(prefix);
    for (char& c : path)
        if (c == '\\') c = '/';
    const auto slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string{} : path.substr(0, slash == 0 ? 1 : slash);
    const std::string name_start = slash == std::string::npos ? path : path.substr(slash + 1);

    std::optional<dosfs::FileIdentity> identity;
    if (folder.empty()) {
        identity = dosfs::directory_identity("");
    } else if (const auto found = dosfs::resolve(folder)) {
        identity = dosfs::directory_identity(*found);
    }
    if (!identity) return std::nullopt;
    return Landing{*identity, dosfs::dos_upper(name_start)};
}

}  // namespace seq
