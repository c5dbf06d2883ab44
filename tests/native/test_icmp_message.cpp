// ICMP messages: the checksum, building a message, and finding it behind an IPv4 header.
#include "internet/ctlclass/IcmpMessage.h"

#include <gtest/gtest.h>

namespace {

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

}  // namespace

TEST(IcmpMessage, ChecksumMakesTheWholeMessageSumToZero) {
    const std::string m = BuildIcmpMessage(8, 0, "\x12\x34\x00\x01", 4);
    ASSERT_EQ(m.size(), 8u);
    EXPECT_EQ(m[0], 8);
    EXPECT_EQ(InternetChecksum(Bytes(m), 8), 0);
    EXPECT_TRUE(IcmpChecksumOk(Bytes(m), 8));
    // An odd length counts its last byte as a word with a zero high byte.
    const std::string odd = BuildIcmpMessage(0, 0, "abc", 3);
    EXPECT_TRUE(IcmpChecksumOk(Bytes(odd), 7));
    std::string spoilt = m;
    spoilt[3] ^= 1;
    EXPECT_FALSE(IcmpChecksumOk(Bytes(spoilt), 8));
    EXPECT_FALSE(IcmpChecksumOk(Bytes(m), 3));
    // RFC 1071's example words 0001 f203 f4f5 f6f7 sum to ddf2 (one's complement 220d).
    const uint8_t words[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    const uint16_t sum = InternetChecksum(words, 8);
    EXPECT_EQ(((sum & 0xFF) << 8) | (sum >> 8), 0x220d);
}

TEST(IcmpMessage, HeaderBeforeTheMessage) {
    std::string plain(28, '\0');
    plain[0] = 0x45;
    EXPECT_EQ(IcmpHeaderOffset(Bytes(plain), 28), 20u);
    std::string kernel = plain;
    kernel[1] = static_cast<char>(0xC0);  // the kernel's error reports
    EXPECT_EQ(IcmpHeaderOffset(Bytes(kernel), 28), 20u);
    std::string options(40, '\0');
    options[0] = 0x47;  // 28 bytes of header with options
    EXPECT_EQ(IcmpHeaderOffset(Bytes(options), 40), 28u);
    std::string bare(28, '\0');  // a message without header: echo reply, type 0
    EXPECT_EQ(IcmpHeaderOffset(Bytes(bare), 28), 0u);
    std::string lying(24, '\0');
    lying[0] = 0x4F;  // claims 60 bytes in 24
    EXPECT_EQ(IcmpHeaderOffset(Bytes(lying), 24), 0u);
    EXPECT_EQ(IcmpHeaderOffset(Bytes(plain), 19), 0u);
}
