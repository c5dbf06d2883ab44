#include "taskmodel/Password.h"

#include <gtest/gtest.h>

namespace {

const std::string kHead("~\b", 2);
const std::string kTail("0\b0", 3);

AnsiString Field(const std::string& digits) { return AnsiString(kHead + digits + kTail); }

struct KnownCase {
    const char* what;
    std::string password;
    std::string digits;
};

TEST(Password, KnownEncodingsAndBack) {
    const KnownCase cases[] = {
        {"empty", "", ""},
        {"letters", "abc", "616263"},
        {"high byte", "\xE9", "E9"},
        {"nul and 0xFF", std::string("\0\xFF", 2), "00FF"},
        {"blank and digits", "p 09", "70203039"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HexEncode(c.password), c.digits);
        EXPECT_EQ(HexDecode(c.digits), c.password);
        EXPECT_EQ(EncodePassword(c.password), Field(c.digits));
        EXPECT_EQ(DecodePassword(Field(c.digits)), c.password);
    }
}

TEST(Password, EveryByteValueRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const AnsiString encoded = EncodePassword(all);
    ASSERT_EQ(encoded.size(), 5u + 512u);
    // Only marker bytes and upper-case digits, so nothing the step line reader would split on.
    EXPECT_EQ(encoded.substr(2, 512).find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(DecodePassword(encoded), all);
}

// Fields the encoder never writes: a plain password, or markers around damaged digits. Each
// comes back as it is, to be used as a password typed in clear.
TEST(Password, FieldsNotFromTheEncoderComeBackUnchanged) {
    const std::string cases[] = {
        "",
        "secret",
        "~",                        // shorter than the markers
        kHead,                      // head only
        kTail,                      // tail only
        kHead + "616263",           // tail missing
        "616263" + kTail,           // head missing
        "~" + std::string("616263") + kTail,  // head without its backspace
        kHead + "61626" + kTail,    // odd number of digits
        kHead + "6" + kTail,
        kHead + "61G3" + kTail,     // not a digit
        kHead + "6162 3" + kTail,
        kHead + "616263" + "0\b" ,  // tail cut short
        kHead + "abcdef" + kTail,   // lower case is not what the encoder writes
    };
    for (const auto& field : cases) {
        SCOPED_TRACE(HexEncode(field));
        EXPECT_EQ(DecodePassword(field), field);
    }
}

TEST(Password, HexDecodeOfDamagedDigitsGivesTheInput) {
    const char* cases[] = {"A", "ABC", "0G", "G0", "12 4", "-1", "ab"};
    for (const char* digits : cases) {
        SCOPED_TRACE(digits);
        EXPECT_EQ(HexDecode(digits), digits);
    }
}

}  // namespace
