#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/console/key_decoder.h"

namespace {

using seq::ByteSource;
using seq::Key;
using seq::KeyEvent;

// Bytes in bursts: within a burst they are there at once; between bursts a
// waiting read times out, as when a person presses Esc and then a key.
class Bursts final : public ByteSource {
public:
    explicit Bursts(std::vector<std::string> bursts) {
        for (auto& b : bursts) bursts_.emplace_back(b.begin(), b.end());
    }
    Result next(std::chrono::milliseconds timeout) override {
        while (!bursts_.empty() && bursts_.front().empty()) {
            if (timeout.count() >= 0 && !fresh_) {
                fresh_ = true;
                return {Status::timeout, 0};
            }
            bursts_.pop_front();
            fresh_ = false;
        }
        if (bursts_.empty()) return {Status::closed, 0};
        fresh_ = false;
        const unsigned char b = bursts_.front().front();
        bursts_.front().pop_front();
        return {Status::byte, b};
    }
    void push_back(unsigned char byte) override { bursts_.front().push_front(byte); }

private:
    std::deque<std::deque<unsigned char>> bursts_;
    bool fresh_ = false;  // the gap after this burst has been seen once
};

std::vector<Key> keys_of(std::vector<std::string> bursts) {
    Bursts input(std::move(bursts));
    std::vector<Key> keys;
    for (;;) {
        const KeyEvent k = seq::decode_key(input);
        if (k.key == Key::end_of_input) return keys;
        keys.push_back(k.key);
    }
}

struct SequenceCase {
    const char* bytes;
    Key key;
};

void PrintTo(const SequenceCase& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.bytes)); }

class KeySequences : public testing::TestWithParam<SequenceCase> {};

TEST_P(KeySequences, DecodeToOneKey) {
    // Each sequence followed by a typed "x", which must come out clean.
    const auto keys = keys_of({std::string(GetParam().bytes) + "x"});
    ASSERT_EQ(keys.size(), 2u) << "bytes " << testing::PrintToString(GetParam().bytes);
    EXPECT_EQ(keys[0], GetParam().key) << "bytes " << testing::PrintToString(GetParam().bytes);
    EXPECT_EQ(keys[1], Key::character);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, KeySequences,
    testing::Values(
        SequenceCase{"\x1b[D", Key::left}, SequenceCase{"\x1bOD", Key::left}, SequenceCase{"\x1b[C", Key::right},
        SequenceCase{"\x1bOC", Key::right}, SequenceCase{"\x1b[1;5D", Key::word_left},
        SequenceCase{"\x1b[5D", Key::word_left}, SequenceCase{"\x1bOd", Key::word_left},
        SequenceCase{"\x1b[1;5C", Key::word_right}, SequenceCase{"\x1b[5C", Key::word_right},
        SequenceCase{"\x1bOc", Key::word_right}, SequenceCase{"\x1b[1;2D", Key::left},
        SequenceCase{"\x1b[H", Key::home}, SequenceCase{"\x1bOH", Key::home}, SequenceCase{"\x1b[1~", Key::home},
        SequenceCase{"\x1b[7~", Key::home}, SequenceCase{"\x1b[F", Key::end}, SequenceCase{"\x1bOF", Key::end},
        SequenceCase{"\x1b[4~", Key::end}, SequenceCase{"\x1b[8~", Key::end},
        SequenceCase{"\x1b[1;5F", Key::erase_to_end}, SequenceCase{"\x1b[4;5~", Key::erase_to_end},
        SequenceCase{"\x1b[8;5~", Key::erase_to_end}, SequenceCase{"\x1b[8^", Key::erase_to_end},
        SequenceCase{"\x1b[4^", Key::erase_to_end}, SequenceCase{"\x1bO5F", Key::erase_to_end},
        SequenceCase{"\x1b[2~", Key::insert}, SequenceCase{"\x1b[3~", Key::del},
        SequenceCase{"\x7f", Key::backspace}, SequenceCase{"\x08", Key::backspace}, SequenceCase{"\r", Key::enter},
        SequenceCase{"\n", Key::enter}, SequenceCase{"\x03", Key::ctrl_c}, SequenceCase{"\t", Key::other},
        // Keys of no use in an answer, read whole.
        SequenceCase{"\x1b[A", Key::other}, SequenceCase{"\x1b[15~", Key::other},
        SequenceCase{"\x1b[1;2P", Key::other}, SequenceCase{"\x1bOP", Key::other},
        SequenceCase{"\x1b[[A", Key::other},
        SequenceCase{"\xc3\xa9", Key::other}, SequenceCase{"\xe2\x82\xac", Key::other},
        SequenceCase{"\xf0\x9f\x98\x80", Key::other}));

TEST(KeyDecoder, PrintableBytesAreCharacters) {
    Bursts input({" ~A"});
    EXPECT_EQ(seq::decode_key(input).ch, ' ');
    EXPECT_EQ(seq::decode_key(input).ch, '~');
    const KeyEvent a = seq::decode_key(input);
    EXPECT_EQ(a.key, Key::character);
    EXPECT_EQ(a.ch, 'A');
}

TEST(KeyDecoder, EscAloneIsToldFromASequenceByThePauseAfterIt) {
    EXPECT_EQ(keys_of({"\x1b", "[D"}), (std::vector<Key>{Key::escape, Key::character, Key::character}));
    EXPECT_EQ(keys_of({"\x1b"}), (std::vector<Key>{Key::escape}));
    EXPECT_EQ(keys_of({"\x1b\x1b[D"}), (std::vector<Key>{Key::escape, Key::left}));
    // Typed at once after an Esc, a key that starts no sequence is Esc and
    // then that key, never an unknown sequence that swallows it.
    EXPECT_EQ(keys_of({"\x1bx"}), (std::vector<Key>{Key::escape, Key::character}));
    EXPECT_EQ(keys_of({"\x1b\r"}), (std::vector<Key>{Key::escape, Key::enter}));
}

TEST(KeyDecoder, BrokenAndOverlongSequencesDoNotLeakCharacters) {
    // Cut off in the middle: the sequence is dropped, what follows is a key.
    EXPECT_EQ(keys_of({"\x1b[1;5", "A"}), (std::vector<Key>{Key::other, Key::character}));
    EXPECT_EQ(keys_of({"\x1b[" + std::string(500, '1') + "~A"}), (std::vector<Key>{Key::other, Key::character}));
    // A control byte inside a sequence ends it and counts as itself.
    EXPECT_EQ(keys_of({"\x1b[1\r"}), (std::vector<Key>{Key::other, Key::enter}));
    // A UTF-8 lead byte without its continuation leaves the next key alone.
    EXPECT_EQ(keys_of({"\xc3" "A"}), (std::vector<Key>{Key::other, Key::character}));
}

class Interrupted final : public ByteSource {
public:
    Result next(std::chrono::milliseconds) override { return {Status::interrupted, 0}; }
    void push_back(unsigned char) override {}
};

TEST(KeyDecoder, APendingBreakReadsAsCtrlC) {
    Interrupted input;
    EXPECT_EQ(seq::decode_key(input).key, Key::ctrl_c);
}

TEST(CursorReport, IsTakenOutOfTheKeysAroundIt) {
    std::string input = "ab\x1b[12;34Rcd";
    const auto position = seq::take_cursor_report(input);
    ASSERT_TRUE(position);
    EXPECT_EQ(position->row, 12);
    EXPECT_EQ(position->column, 34);
    EXPECT_EQ(input, "abcd");

    input = "\x1b[D\x1b[5;6R";
    ASSERT_TRUE(seq::take_cursor_report(input));
    EXPECT_EQ(input, "\x1b[D");
}

TEST(CursorReport, IsNotConfusedWithKeysOrHalfAReport) {
    for (std::string input : {"\x1b[1;5D", "\x1b[12;", "\x1b[12;R", "\x1b[;3R", "12;34R", "\x1b[123456;1R"}) {
        const std::string before = input;
        EXPECT_FALSE(seq::take_cursor_report(input)) << testing::PrintToString(before);
        EXPECT_EQ(input, before);
    }
}

}  // namespace
