/*
 * Builds ICMP messages with their checksum, checks received ones, and finds where a message starts
 * behind an IPv4 header. The checksum is computed with its field zero and stored low byte first,
 * so the sum over a whole intact message comes out zero.
 */
#include "internet/ctlclass/IcmpMessage.h"

uint16_t InternetChecksum(const uint8_t* bytes, uint32_t count) {
    uint32_t sum = 0;
    uint32_t i = 0;
    // Bytes pair in memory order, the first as the low byte: 01 02 adds 0x0201.
    for (; i + 1 < count; i += 2) sum += static_cast<uint32_t>(bytes[i]) | (static_cast<uint32_t>(bytes[i + 1]) << 8);
    if (i < count) sum += bytes[i];
    // Two folds suffice: the first leaves at most 0x1FFFE, the second takes in its one carry.
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    return static_cast<uint16_t>(~sum & 0xFFFF);
}

std::string BuildIcmpMessage(uint8_t type, uint8_t code, const char* data, uint32_t length) {
    // Bytes 2 and 3 start as zero, as the checksum must be summed over a zero field.
    std::string message(4 + static_cast<size_t>(length), '\0');
    message[0] = static_cast<char>(type);
    message[1] = static_cast<char>(code);
    for (uint32_t i = 0; i < length; ++i) message[4 + i] = data[i];
    const uint16_t sum = InternetChecksum(reinterpret_cast<const uint8_t*>(message.data()),
                                          static_cast<uint32_t>(message.size()));
    message[2] = static_cast<char>(sum & 0xFF);
    message[3] = static_cast<char>(sum >> 8);
    return message;
}

uint32_t IcmpHeaderOffset(const uint8_t* bytes, uint32_t count) {
    if (count < 20 || (bytes[0] >> 4) != 4) return 0;
    // The length is in 32-bit words: first byte 0x45 gives 20 bytes.
    const uint32_t length = static_cast<uint32_t>(bytes[0] & 0x0F) * 4;
    return length >= 20 && length <= count ? length : 0;
}

bool IcmpChecksumOk(const uint8_t* message, uint32_t count) {
    if (count < 4) return false;
    // The sum over the whole message, its own checksum included, folds to all ones.
    return InternetChecksum(message, count) == 0;
}
