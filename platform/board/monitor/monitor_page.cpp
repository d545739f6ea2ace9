#include "platform/board/monitor/monitor_page.h"

#include <string_view>

#include "platform/board/monitor/page_files.h"

namespace seq {

namespace {

void fill(std::string& page, std::string_view field, const std::string& value) {
    for (std::size_t at = page.find(field); at != std::string::npos; at = page.find(field, at + value.size()))
        page.replace(at, field.size(), value);
}

}  // namespace

std::string monitor_page(const std::string& token, const std::string& nonce, const BoardMode& mode) {
    // The style and the script go in first, so that the fields they hold
    // are filled in with the page's. {{TOKEN}}, {{NONCE}}, {{WIDTH}},
    // {{HEIGHT}} and {{MODE}} are ours: the token and the nonce are hex
    // digits, safe in HTML and in a script.
    std::string page(page_files::html);
    fill(page, "{{STYLE}}", std::string(page_files::style));
    fill(page, "{{SCRIPT}}", std::string(page_files::script));
    fill(page, "{{TOKEN}}", token);
    fill(page, "{{NONCE}}", nonce);
    fill(page, "{{WIDTH}}", std::to_string(mode.width));
    fill(page, "{{HEIGHT}}", std::to_string(mode.height));
    fill(page, "{{MODE}}", std::to_string(mode.width) + " x " + std::to_string(mode.height) + ", " +
                               std::to_string(mode.bits) + " bits per pixel");
    return page;
}

}  // namespace seq
