/*
 * Checks the dump text helpers: FormatDumpText lays bytes out as lines of an upper-case hex
 * address, a colon, three blanks and up to sixteen "XX, " entries closed by CR LF, and
 * ParseDumpText reads such text back into an address and at most max bytes. The round-trip tests
 * feed one straight into the other, so a layout change must reach both sides. The number parsers
 * are held to strtoul and atol clamped to 32 bits.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "text/dump_text.h"

namespace {

// Expected texts are written as the dump is read: · for a blank, ¶ for CR LF.
std::string Visible(std::string_view shown) {
    std::string text;
    // · and ¶ are the two-byte UTF-8 sequences C2 B7 and C2 B6, so a match advances two places and
    // any other byte is copied alone.
    for (std::size_t i = 0; i < shown.size();) {
        if (shown.substr(i, 2) == "\xC2\xB7") {
            text += ' ';
            i += 2;
        } else if (shown.substr(i, 2) == "\xC2\xB6") {
            text += "\r\n";
            i += 2;
        } else {
            text += shown[i++];
        }
    }
    return text;
}

// Bytes counting up from first, cut to 8 bits: Sequence(15, 1) holds 1 to 15.
std::vector<std::uint8_t> Sequence(int count, int first = 0) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < count; ++i) bytes.push_back(static_cast<std::uint8_t>(first + i));
    return bytes;
}

struct FormatCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::uint32_t base;
    std::int32_t count;
    const char* shown;
};

TEST(FormatDumpText, GivesTheDocumentedLines) {
    // Addresses take at least four digits and grow as needed: 0xFFFF plus 16 prints as 1000F, but
    // 0xFFFFFFF0 plus 16 wraps in 32 bits to 0000. Counts of zero or below, even the most
    // negative, yield nothing, and only count bytes are read when more are held.
    const FormatCase cases[] = {
        {"count 0 is empty", Sequence(4), 0x10, 0, ""},
        {"negative count is empty", Sequence(4), 0x10, -1, ""},
        {"most negative count is empty", Sequence(4), 0x10, std::numeric_limits<std::int32_t>::min(), ""},
        {"one byte", {0x5A}, 0x1F, 1, "001F:···5A,·¶"},
        {"twenty bytes", Sequence(20), 0x0100, 20,
         "0100:···00,·01,·02,·03,·04,·05,·06,·07,·08,·09,·0A,·0B,·0C,·0D,·0E,·0F,·¶"
         "0110:···10,·11,·12,·13,·¶"},
        {"an I2C read", Sequence(8), 0x10, 8, "0010:···00,·01,·02,·03,·04,·05,·06,·07,·¶"},
        {"sixteen bytes at 0", Sequence(16), 0, 16,
         "0000:···00,·01,·02,·03,·04,·05,·06,·07,·08,·09,·0A,·0B,·0C,·0D,·0E,·0F,·¶"},
        {"seventeen bytes carry past 16 bits", Sequence(17), 0xFFFF, 17,
         "FFFF:···00,·01,·02,·03,·04,·05,·06,·07,·08,·09,·0A,·0B,·0C,·0D,·0E,·0F,·¶"
         "1000F:···10,·¶"},
        {"the address wraps in 32 bits", Sequence(17), 0xFFFFFFF0, 17,
         "FFFFFFF0:···00,·01,·02,·03,·04,·05,·06,·07,·08,·09,·0A,·0B,·0C,·0D,·0E,·0F,·¶"
         "0000:···10,·¶"},
        {"upper-case two-digit bytes", {0x00, 0x0A, 0xFF}, 0xABC, 3, "0ABC:···00,·0A,·FF,·¶"},
        {"a count below the bytes held", Sequence(8), 0x20, 2, "0020:···00,·01,·¶"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatDumpText(c.bytes.data(), c.base, c.count), Visible(c.shown)) << c.name;
    }
}

TEST(FormatDumpText, LineLengthsFollowTheByteCount) {
    const auto bytes = Sequence(64);
    for (int count = 1; count <= 64; ++count) {
        const std::string text = FormatDumpText(bytes.data(), 0x1234, count);
        // A line costs 10 characters (four address digits, colon, three blanks, CR LF) and 4 per
        // byte: 20 bytes from 0x1234 take two lines, 2 * 10 + 80 = 100.
        const int lines = (count + 15) / 16;
        EXPECT_EQ(text.size(), static_cast<std::size_t>(lines * 10 + count * 4)) << count;
        EXPECT_EQ(text.substr(text.size() - 4), ", \r\n") << count;
    }
}

// The room asked of the string, under the string limit of this 64-bit build
// and under that of a 32-bit one (max_size 0x7FFFFFFF): computed in 64 bits,
// never wrapped; past the limit one more than it, which the string refuses
// with std::length_error. 881,018,944 bytes once wrapped to 56 bytes there.
TEST(FormatDumpText, AsksForItsRoomWithoutWrapping) {
    const std::size_t limit64 = std::string().max_size();
    constexpr std::size_t kLimit32 = 0x7FFFFFFF;
    constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();
    struct RoomCase {
        std::int32_t count;
        std::size_t maxSize;
        std::uint64_t room;
    };
    // The room is 78 characters per started line of sixteen bytes, enough for an eight-digit
    // address: 17 bytes take two lines, 156. 440509456 bytes make 27531841 lines, 2147483598
    // characters; one byte more starts a line that passes 0x7FFFFFFF, so the limit plus one comes
    // back.
    const RoomCase cases[] = {
        {0, kLimit32, 0},
        {-5, kLimit32, 0},
        {1, kLimit32, 78},
        {16, kLimit32, 78},
        {17, kLimit32, 156},
        {440509456, kLimit32, 2147483598},  // the longest text that fits
        {440509457, kLimit32, 0x80000000},
        {881018944, kLimit32, 0x80000000},
        {kMost, kLimit32, 0x80000000},
        {881018944, limit64, 4294967352},
        {kMost, limit64, 10468982784},
    };
    for (const RoomCase& c : cases)
        EXPECT_EQ(std::uint64_t{DumpTextReserve(c.count, c.maxSize)}, c.room) << c.count << " under " << c.maxSize;
}

struct ParseCase {
    const char* shown;
    std::int32_t max;
    bool hasAddress;
    std::uint32_t address;
    std::vector<std::uint8_t> bytes;
};

TEST(ParseDumpText, ReadsAddressAndDataTokens) {
    // After sixteen data bytes the next run is skipped as a line address: here 20 follows sixteen
    // bytes and is dropped, while in the two-byte line below 0110 is read as the byte 10.
    std::vector<std::uint8_t> ramp = Sequence(15, 1);
    ramp.push_back(0x10);
    ramp.push_back(0x30);
    // The address is the hex number at the start of the text, read as ParseHexNumber does; data
    // are runs of hex digits split by any other character, the first run standing for the address.
    // So 0x1F:AB yields runs 0, 1F and AB and keeps 1F. Each run keeps its low byte, and at most
    // max bytes are kept.
    const ParseCase cases[] = {
        {"", 1, false, 0, {}},
        {"001F", 1, true, 0x1F, {}},
        {"001F:···5A,·¶", 1, true, 0x1F, {0x5A}},
        {"001F:···5A,·6B,·¶", 1, true, 0x1F, {0x5A}},
        {"1f·ab", 1, true, 0x1F, {0xAB}},
        {"··1F··AB", 1, true, 0x1F, {0xAB}},
        {"0010:·1FF", 1, true, 0x10, {0xFF}},
        {"0100:···00,·01,·¶0110:···10,·¶", 8, true, 0x0100, {0x00, 0x01, 0x10, 0x10}},
        {"0x1F:·AB", 1, true, 0x1F, {0x1F}},
        {"0x0100:·AB", 1, true, 0x0100, {0x00}},
        {"G1·22", 8, true, 0, {0x22}},
        {"-10:·AB", 1, true, 0xFFFFFFF0, {0xAB}},
        {"10000:·01", 1, true, 0x10000, {0x01}},
        {"FFFFFFFFF:·01", 1, true, 0xFFFFFFFF, {0x01}},
        {"·,·;·", 8, true, 0, {}},
        {"10:AB", 0, true, 0x10, {}},
        {"10:AB", -5, true, 0x10, {}},
        {"10·1·2·3·4·5·6·7·8·9·a·b·c·d·e·f·10·20·30", 32, true, 0x10, ramp},
        {"20·1·2·3", 8, true, 0x20, {1, 2, 3}},
        {"10000·7F", 1, true, 0x10000, {0x7F}},
    };
    for (const auto& c : cases) {
        const ParsedDump parsed = ParseDumpText(Visible(c.shown), c.max);
        EXPECT_EQ(parsed.hasAddress, c.hasAddress) << c.shown;
        EXPECT_EQ(parsed.address, c.address) << c.shown;
        EXPECT_EQ(parsed.bytes, c.bytes) << c.shown;
    }
}

TEST(ParseDumpText, ReadsTheTwentyByteDumpUpToItsMaximum) {
    const auto bytes = Sequence(20);
    // Max 32 reads all twenty, skipping the second line's 0110 after sixteen bytes; max 8 stops
    // within the first line yet still reads the address.
    const std::string text = FormatDumpText(bytes.data(), 0x0100, 20);
    EXPECT_EQ(ParseDumpText(text, 32).bytes, bytes);
    EXPECT_EQ(ParseDumpText(text, 8).bytes, Sequence(8));
    EXPECT_EQ(ParseDumpText(text, 8).address, 0x0100u);
}

TEST(ParseDumpText, TreatsNulAndHighBytesAsSeparators) {
    // The length 12 keeps the NUL inside the string; NUL, 0xFF, 0x80 and the pair C3 A9 split runs
    // as blanks do, leaving 10, 12, 34 and 5.
    const std::string text(
        "10\0"
        "12\xFF"
        "34\x80\xC3\xA9"
        "5",
        12);
    const ParsedDump parsed = ParseDumpText(text, 8);
    EXPECT_EQ(parsed.address, 0x10u);
    EXPECT_EQ(parsed.bytes, (std::vector<std::uint8_t>{0x12, 0x34, 0x05}));
}

TEST(ParseDumpText, KeepsOnlyTheLowByteOfLongTokens) {
    // The run 123456789ABCDEF keeps only its last two digits, EF.
    const ParsedDump parsed = ParseDumpText("0 123456789ABCDEF 7", 8);
    EXPECT_EQ(parsed.bytes, (std::vector<std::uint8_t>{0xEF, 0x07}));
}

TEST(DumpText, RoundTripsRandomBytes) {
    std::mt19937 random(20261216);
    for (int trial = 0; trial < 500; ++trial) {
        const std::int32_t count = std::uniform_int_distribution<std::int32_t>(1, 400)(random);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        // Every fourth base is 0xFFFFFF00 plus the trial number, wrapping in 32 bits, so the early
        // ones make line addresses roll past zero; max is never below count, so no byte is cut.
        const std::uint32_t base = trial % 4 == 0 ? 0xFFFFFF00u + trial : static_cast<std::uint32_t>(random());
        const std::int32_t max = count + std::uniform_int_distribution<std::int32_t>(0, 20)(random);
        const ParsedDump parsed = ParseDumpText(FormatDumpText(bytes.data(), base, count), max);
        ASSERT_TRUE(parsed.hasAddress);
        ASSERT_EQ(parsed.address, base) << "trial " << trial;
        ASSERT_EQ(parsed.bytes, bytes) << "trial " << trial;
    }
}

TEST(DumpText, AnyByteStringParsesWithinItsMaximum) {
    std::mt19937 random(7);
    for (int trial = 0; trial < 2000; ++trial) {
        // Up to 300 random bytes of any value with max from -3 to 40: the parser must report an
        // address for non-empty text and keep no more than max bytes, none when max is below one.
        std::string text(std::uniform_int_distribution<std::size_t>(0, 300)(random), '\0');
        for (auto& c : text) c = static_cast<char>(random());
        const std::int32_t max = std::uniform_int_distribution<std::int32_t>(-3, 40)(random);
        const ParsedDump parsed = ParseDumpText(text, max);
        EXPECT_EQ(parsed.hasAddress, !text.empty());
        EXPECT_LE(parsed.bytes.size(), static_cast<std::size_t>(std::max(max, 0)));
    }
}

struct HexCase {
    const char* text;
    std::uint32_t value;
};

TEST(ParseHexNumber, FollowsStrtoulIn32Bits) {
    // Whitespace and one sign are skipped, an optional 0x or 0X taken, and reading stops at the
    // first non-hex character; a minus negates in 32 bits, any magnitude past 32 bits clamps to
    // FFFFFFFF whatever the sign, and text with no leading digit gives 0.
    const HexCase cases[] = {
        {"", 0},
        {"1a", 0x1A},
        {"1A", 0x1A},
        {"0x1A", 0x1A},
        {"0X1a", 0x1A},
        {" \t\n\v\f\r1F", 0x1F},
        {"+1F", 0x1F},
        {"-1", 0xFFFFFFFF},
        {"-0x10", 0xFFFFFFF0},
        {"F0001", 0xF0001},
        {"FFFFFFFF", 0xFFFFFFFF},
        {"100000000", 0xFFFFFFFF},
        {"-100000000", 0xFFFFFFFF},
        {"123456789ABCDEF0123", 0xFFFFFFFF},
        {"000000000000000000001", 1},
        {"1FZ", 0x1F},
        {"g1", 0},
        {"0x", 0},
        {"0xg", 0},
        {"- 1", 0},
        {"+-1", 0},
        {"\x80"
         "1",
         0},
        {"\xA0"
         "1",
         0},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseHexNumber(c.text), c.value) << '"' << c.text << '"';
}

struct DecimalCase {
    const char* text;
    std::int32_t value;
};

TEST(ParseDecimalNumber, FollowsAtolIn32Bits) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    // Decimal digits after whitespace and one sign, stopping at the first other character (8K
    // gives 8, 1e3 gives 1, 0x10 gives 0); values past the int32 range clamp to its ends.
    const DecimalCase cases[] = {
        {"", 0},
        {"8192", 8192},
        {"8K", 8},
        {"-1", -1},
        {"  +12", 12},
        {"\t\r\n-7x", -7},
        {"2147483647", kMax},
        {"2147483648", kMax},
        {"99999999999999999999", kMax},
        {"-2147483648", kMin},
        {"-2147483649", kMin},
        {"-99999999999999999999", kMin},
        {"0x10", 0},
        {"abc", 0},
        {"-", 0},
        {"1e3", 1},
        {"\xB2"
         "5",
         0},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseDecimalNumber(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
