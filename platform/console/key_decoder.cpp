#include "platform/console/key_decoder.h"

#include <vector>

namespace seq {

namespace {

using Status = ByteSource::Status;

constexpr unsigned char esc = 0x1b;
// A sequence longer than this is no key of ours; it is still read to its end.
constexpr std::size_t max_parameter_bytes = 32;

KeyEvent key(Key k) { return {k, 0}; }

// xterm's modifier parameter is 1 + a bit set: 1 Shift, 2 Alt, 4 Ctrl.
bool has_ctrl(int modifier) { return modifier >= 2 && ((modifier - 1) & 4) != 0; }

std::vector<int> parameters(const std::string& text) {
    std::vector<int> values{0};
    for (char c : text) {
        if (c == ';') {
            values.push_back(0);
        } else if (c >= '0' && c <= '9') {
            values.back() = std::min(values.back() * 10 + (c - '0'), 9999);
        }
    }
    return values;
}

// Cursor keys carry their modifier second (ESC[1;5D) or, in older xterms,
// alone (ESC[5D).
int cursor_modifier(const std::vector<int>& p) {
    if (p.size() >= 2) return p[1];
    return p[0] > 1 ? p[0] : 1;
}

KeyEvent cursor_key(char final_byte, int modifier) {
    const bool ctrl = has_ctrl(modifier);
    switch (final_byte) {
    case 'C': return key(ctrl ? Key::word_right : Key::right);
    case 'D': return key(ctrl ? Key::word_left : Key::left);
    case 'H': return key(Key::home);
    case 'F': return key(ctrl ? Key::erase_to_end : Key::end);
    case 'c': return key(Key::word_right);  // rxvt Ctrl+Right
    case 'd': return key(Key::word_left);   // rxvt Ctrl+Left
    default: return key(Key::other);
    }
}

// ESC [ n ~ (VT220 editing keys), and rxvt's ESC [ n ^ for the same keys
// with Ctrl.
KeyEvent editing_key(int number, bool ctrl) {
    switch (number) {
    case 1:
    case 7: return key(Key::home);
    case 4:
    case 8: return key(ctrl ? Key::erase_to_end : Key::end);
    case 2: return key(Key::insert);
    case 3: return key(Key::del);
    default: return key(Key::other);
    }
}

bool is_parameter_byte(unsigned char b) { return b >= 0x20 && b <= 0x3f; }
bool is_final_byte(unsigned char b) { return b >= 0x40 && b <= 0x7e; }

KeyEvent control_sequence(ByteSource& input) {
    std::string parameter_text;
    for (;;) {
        const auto r = input.next(escape_wait);
        if (r.status != Status::byte) return key(Key::other);
        if (parameter_text.empty() && r.byte == '[') {
            // Linux console function keys: ESC [ [ A and so on.
            (void)input.next(escape_wait);
            return key(Key::other);
        }
        if (is_parameter_byte(r.byte)) {
            if (parameter_text.size() < max_parameter_bytes) parameter_text.push_back(static_cast<char>(r.byte));
            continue;
        }
        if (!is_final_byte(r.byte)) {
            // Not a sequence after all: the byte is a key of its own.
            input.push_back(r.byte);
            return key(Key::other);
        }
        if (parameter_text.size() >= max_parameter_bytes) return key(Key::other);
        const auto p = parameters(parameter_text);
        const char final_byte = static_cast<char>(r.byte);
        switch (final_byte) {
        case 'C':
        case 'D':
        case 'H':
        case 'F': return cursor_key(final_byte, cursor_modifier(p));
        case '~': return editing_key(p[0], p.size() >= 2 && has_ctrl(p[1]));
        case '^': return editing_key(p[0], true);
        default: return key(Key::other);
        }
    }
}

KeyEvent single_shift_sequence(ByteSource& input) {
    int modifier = 1;
    for (std::size_t n = 0; n < max_parameter_bytes; ++n) {
        const auto r = input.next(escape_wait);
        if (r.status != Status::byte) return key(Key::other);
        if (r.byte >= '0' && r.byte <= '9') {
            modifier = r.byte - '0';
            continue;
        }
        return cursor_key(static_cast<char>(r.byte), modifier);
    }
    return key(Key::other);
}

KeyEvent escape_key(ByteSource& input) {
    const auto r = input.next(escape_wait);
    if (r.status != Status::byte) return key(Key::escape);
    if (r.byte == '[') return control_sequence(input);
    if (r.byte == 'O') return single_shift_sequence(input);
    // Only ESC [ and ESC O start a key sequence: anything else typed right
    // after an Esc (another Esc, a letter) is a key of its own.
    input.push_back(r.byte);
    return key(Key::escape);
}

// The rest of a UTF-8 character: continuation bytes that follow at once.
void skip_continuation_bytes(ByteSource& input, unsigned char lead) {
    int count = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : 0;
    for (; count > 0; --count) {
        const auto r = input.next(escape_wait);
        if (r.status != Status::byte) return;
        if ((r.byte & 0xc0) != 0x80) {
            input.push_back(r.byte);
            return;
        }
    }
}

}  // namespace

KeyEvent decode_key(ByteSource& input) {
    const auto r = input.next(std::chrono::milliseconds{-1});
    switch (r.status) {
    case Status::closed: return key(Key::end_of_input);
    case Status::interrupted: return key(Key::ctrl_c);
    case Status::timeout: return key(Key::other);
    case Status::byte: break;
    }
    const unsigned char b = r.byte;
    if (b == esc) return escape_key(input);
    if (b == '\r' || b == '\n') return key(Key::enter);
    if (b == 0x7f || b == 0x08) return key(Key::backspace);
    if (b == 0x03) return key(Key::ctrl_c);
    if (b >= 0x20 && b < 0x7f) return {Key::character, static_cast<char>(b)};
    if (b >= 0x80) skip_continuation_bytes(input, b);
    return key(Key::other);
}

std::optional<CursorPosition> take_cursor_report(std::string& input) {
    for (std::size_t start = input.find('\x1b'); start != std::string::npos;
         start = input.find('\x1b', start + 1)) {
        std::size_t i = start + 1;
        if (i >= input.size() || input[i] != '[') continue;
        int numbers[2] = {0, 0};
        bool ok = true;
        for (int n = 0; n < 2 && ok; ++n) {
            const std::size_t first = ++i;
            while (i < input.size() && input[i] >= '0' && input[i] <= '9' && i - first < 5)
                numbers[n] = numbers[n] * 10 + (input[i++] - '0');
            const char expected = n == 0 ? ';' : 'R';
            ok = i > first && i < input.size() && input[i] == expected;
        }
        if (!ok) continue;
        input.erase(start, i + 1 - start);
        return CursorPosition{numbers[0], numbers[1]};
    }
    return std::nullopt;
}

}  // namespace seq
