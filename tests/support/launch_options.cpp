/*
 * Turns program names into paths, without checking that they exist.
 */
#include "tests/support/launch_options.h"

namespace seq::test {

std::filesystem::path program(std::string_view name) {
    // An absolute `name` would replace the folder.
    return std::filesystem::path(SEQ_BIN_DIR) / name;
}

}  // namespace seq::test
