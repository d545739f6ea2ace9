#include "shared/frame_names.h"

namespace seq {

std::string_view zero_pad(Number n) {
    // Four tests, not an if-else chain: a later test that holds wins, which
    // is what gives 9.5 "00" and 999.5 "".
    std::string_view pad;
    if (n < 10) pad = "000";
    if (n < 100 && n > 9) pad = "00";
    if (n < 1000 && n > 99) pad = "0";
    if (n > 999) pad = "";
    return pad;
}

std::string frame_number_text(Number n) { return std::string(trim_left(number_text(n))); }

std::string frame_base_name(std::string_view prefix, Number n) {
    std::string name(prefix);
    name += zero_pad(n);
    name += frame_number_text(n);
    return name;
}

std::string frame_name(std::string_view prefix, Number n) { return frame_base_name(prefix, n) + ".TGA"; }

std::string unpadded_frame_name(std::string_view prefix, Number n) {
    std::string name(prefix);
    name += frame_number_text(n);
    name += ".TGA";
    return name;
}

}  // namespace seq
