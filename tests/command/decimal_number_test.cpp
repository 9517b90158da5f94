// The quick decimal reader of data files against the standard library's correctly
// rounded std::from_chars: the same double, bit for bit, and the same end of the
// number, wherever it answers; where it declines, from_chars reads the text.
#include <charconv>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "command/decimal_number.h"

namespace {

uint64_t bits_of(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// Reads `text` both ways; returns whether the quick reader answered.
bool agrees_with_from_chars(const std::string& text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    double quick = 0.0;
    const char* quick_end = korcmd::read_plain_decimal(begin, end, &quick);
    if (quick_end == nullptr) return false;
    double reference = 0.0;
    const auto [reference_end, error] = std::from_chars(begin, end, reference, std::chars_format::general);
    EXPECT_EQ(error, std::errc()) << text;
    EXPECT_EQ(quick_end - begin, reference_end - begin) << text;
    EXPECT_EQ(bits_of(quick), bits_of(reference)) << text << ": " << quick << " against " << reference;
    return true;
}

TEST(DecimalNumber, EdgeCasesMatchFromCharsOrAreDeclined) {
    struct Case {
        const char* text;
        bool quick;  // whether the quick reader answers
    };
    const Case cases[] = {
        {"0", true}, {"-0", true}, {"-0.000", true}, {"5.", true}, {".5", true}, {"-.25", true},
        {"12.345678901", true}, {"0.1", true}, {"0.3", true}, {"100", true},
        {"000012.5", true}, {"0000000000000000000000012.5", false},  // leading zeros count
        {"9007199254740992", true},                 // 2^53
        {"9007199254740993", false},                // 2^53 + 1: not exact
        {"1234567890123456789", false},             // 19 digits above 2^53
        {"12345678901234567890", false},            // 20 digits
        {"0.000000000000000001", true},             // 19 digits
        {".0000000000000000000001", false},         // 22 digits
        {"1.7976931348623157", false},              // 17 digits above 2^53
        {"8.999999999999999", true}, {"0.1000000000000001", true},
        {"4.940656458412465", true},
        {"1e5", false}, {"2.5E-3", false}, {"1.5e", false},
        {"1,5", true},                              // stops at the comma
        {"3.25;x", true}, {"7 ", true},
        {"", false}, {".", false}, {"-", false}, {"-.", false}, {"inf", false}, {"nan", false},
        {"+1", false}, {"x1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(agrees_with_from_chars(c.text), c.quick) << c.text;
    }
}

// Random decimals of every length the quick reader takes and a little beyond, among
// them the close-to-halfway quotients where a wrong rounding would show.
TEST(DecimalNumber, RandomDecimalsMatchFromCharsBitForBit) {
    std::mt19937_64 random(20261217);
    int answered = 0;
    for (int trial = 0; trial < 200000; ++trial) {
        const int whole = static_cast<int>(random() % 12);
        const int fraction = static_cast<int>(random() % 16);
        std::string text = random() % 2 ? "-" : "";
        for (int k = 0; k < whole; ++k) text += static_cast<char>('0' + random() % 10);
        if (fraction > 0 || whole == 0) text += '.';
        for (int k = 0; k < fraction; ++k) text += static_cast<char>('0' + random() % 10);
        if (whole == 0 && fraction == 0) text += '7';
        if (agrees_with_from_chars(text)) ++answered;
    }
    // Those of 15 digits or fewer (about two in three) are all answered quickly.
    EXPECT_GT(answered, 100000);
}

}  // namespace
