/*
 * Builds the report line a test expects, masks the address digits in text, and searches output for
 * report lines. A line is recognised in two ways: against a given message and module, by comparing
 * the words and then the form of the address, or for any message and module, by masking the line
 * first and looking for its fixed parts. Both ways rest on the same check of the address form.
 */
#include "tests/support/report_line.h"

#include <algorithm>

namespace seq::test {

namespace {

constexpr std::string_view at_address = " at address ";
constexpr std::string_view masked_address = "####:####";

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Whether `text` holds an address (XXXX:XXXX) at `at`.
bool address_at(std::string_view text, std::size_t at) {
    // The length is tested first, so that the colon at offset 4 and the digits up to offset 8 can
    // be read.
    if (at + masked_address.size() > text.size() || text[at + 4] != ':') return false;
    return std::all_of(text.begin() + at, text.begin() + at + 4, is_hex_digit) &&
           std::all_of(text.begin() + at + 5, text.begin() + at + 9, is_hex_digit);
}

std::vector<std::string_view> lines_in(std::string_view output) {
    std::vector<std::string_view> lines;
    while (!output.empty()) {
        const auto end = output.find('\n');
        lines.push_back(output.substr(0, end));
        // Without this break the npos + 1 below would wrap to 0, remove nothing and loop forever.
        // Output ending in '\n' yields no extra empty line.
        if (end == std::string_view::npos) break;
        output.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

std::string report_words(std::string_view message, std::string_view module) {
    std::string padded(module);
    // Only short names are resized, since a longer one would be cut: "MAIN" gains four blanks.
    if (padded.size() < 8) padded.resize(8, ' ');
    return std::string(message) + " in line No line number in module " + padded + std::string(at_address);
}

std::string masked_report_line(std::string_view message, std::string_view module) {
    return report_words(message, module) + std::string(masked_address);
}

std::string mask_report_addresses(std::string text) {
    // Mask and address are both nine characters long, so a replacement shifts nothing after it.
    for (auto at = text.find(at_address); at != std::string::npos; at = text.find(at_address, at + 1)) {
        const std::size_t digits = at + at_address.size();
        if (address_at(text, digits)) text.replace(digits, masked_address.size(), masked_address);
    }
    return text;
}

bool is_report_line(std::string_view line, std::string_view message, std::string_view module) {
    const std::string words = report_words(message, module);
    // The exact length rules out anything after the address, even a single blank.
    return line.size() == words.size() + masked_address.size() && line.starts_with(words) &&
           address_at(line, words.size());
}

bool has_report_line(std::string_view output, std::string_view message, std::string_view module) {
    const auto lines = lines_in(output);
    return std::any_of(lines.begin(), lines.end(),
                       [&](std::string_view line) { return is_report_line(line, message, module); });
}

std::string report_line_of(std::string_view output) {
    constexpr std::string_view middle = " in line No line number in module ";
    for (const std::string_view line : lines_in(output)) {
        const std::string masked = mask_report_addresses(std::string(line));
        if (masked.find(middle) != std::string::npos && masked.ends_with(std::string(at_address) + std::string(masked_address)))
            return masked;
    }
    return "no report line";
}

}  // namespace seq::test
