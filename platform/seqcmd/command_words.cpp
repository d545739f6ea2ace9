/*
 * Cuts a line into words in one pass from left to right, and tells switches from names by length
 * and slashes.
 */
#include "platform/seqcmd/command_words.h"

#include "platform/dosfs/dos_case.h"

namespace seq::seqcmd {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> split_words(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i])) ++i;
        // Blanks at the end of the line must not add an empty word.
        if (i == line.size()) break;
        std::string word;
        bool quoted = false;
        // A quoted group may be empty ("") and still make a word.
        for (; i < line.size() && (quoted || !is_blank(line[i])); ++i) {
            // A quote may stand inside a word: A" B"C gives A BC. One left open runs to the end of
            // the line.
            if (line[i] == '"')
                quoted = !quoted;
            else
                word += line[i];
        }
        words.push_back(std::move(word));
    }
    return words;
}

bool same_word(std::string_view a, std::string_view b) { return dosfs::equal_ignoring_case(a, b); }

bool is_switch(std::string_view word) {
    if (word.size() < 2 || word[0] != '/') return false;
    // "//" is a name, while "/-" is a switch.
    if (word.size() == 2) return word[1] != '/';
    return word.size() == 3 && word[1] == '-' && word[2] != '/';
}

}  // namespace seq::seqcmd
