// A terminal screen kept current by libvterm: bytes from the program go in,
// rows and the cursor come out, and whatever the terminal itself answers
// (the cursor position report for ESC[6n, device attributes) is collected
// for writing back to the program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace seq::test {

class ScreenModel {
public:
    ScreenModel(int rows, int columns);
    ~ScreenModel();
    ScreenModel(const ScreenModel&) = delete;
    ScreenModel& operator=(const ScreenModel&) = delete;

    void feed(std::string_view bytes);
    // The terminal's answers produced since the last call.
    std::string take_replies();

    // Each cell's characters in UTF-8, so that what the program wrote in
    // ASCII or UTF-8 reads back byte for byte; trailing blanks off.
    std::vector<std::string> rows() const;
    // 1-based.
    int cursor_row() const;
    int cursor_column() const;

private:
    static void collect_reply(const char* bytes, size_t length, void* self);

    VTerm* vt_;
    VTermScreen* screen_;
    int rows_;
    int columns_;
    std::string replies_;
};

}  // namespace seq::test
