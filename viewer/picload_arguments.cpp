/*
 * Turns picload's arguments into a file name and an optional position. Both coordinates go through
 * one lenient number reader that reports no errors, so text without digits simply counts as 0.
 */
#include "viewer/picload_arguments.h"

namespace seq {

std::int16_t parse_coordinate(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::uint16_t value = 0;  // unsigned, so that overflow wraps without harm
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(text[i] - '0'));
    // Negation stays in unsigned 16-bit arithmetic: "-1" reads 1, becomes 65535, and the final
    // cast gives -1.
    if (negative) value = static_cast<std::uint16_t>(0u - value);
    return static_cast<std::int16_t>(value);
}

PicloadArguments parse_picload_arguments(int argc, const char* const* argv) {
    PicloadArguments args;
    // This is a view into argv's string, so argv must outlive the result.
    args.file_name = argv[1];
    if (argc >= 4) {
        args.use_position = true;
        args.x = parse_coordinate(argv[2]);
        args.y = parse_coordinate(argv[3]);
    }
    return args;
}

}  // namespace seq
