/*
 * Reading the typed name can fail, and the caller then gets nothing instead of a path.
 */
#include "platform/seqcmd/dos_names.h"

#include "platform/dosfs/typed_name.h"

namespace seq::seqcmd {

std::optional<std::string> host_form(std::string_view typed) {
    const auto read = dosfs::read_typed_name(typed);
    if (!read) return std::nullopt;
    return read->host_path();
}

}  // namespace seq::seqcmd
