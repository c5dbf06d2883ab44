// ICMP messages as the ICMP port component sends and receives them: type, code, the Internet
// checksum (RFC 1071) and the data; and where a received message starts when a raw socket
// hands it over behind its IPv4 header. Pure code: no Windows header.
#pragma once

#include <cstdint>
#include <string>

// The RFC 1071 checksum of count bytes: the sum of the 16-bit words in memory order (an odd
// last byte as a word with a zero high byte), carries folded back, complemented. Stored back
// in memory order it is the checksum field in network order.
uint16_t InternetChecksum(const uint8_t* bytes, uint32_t count);

// The message of type, code and data, its checksum filled in.
std::string BuildIcmpMessage(uint8_t type, uint8_t code, const char* data, uint32_t length);

// How many bytes of IPv4 header stand before the ICMP message: the header's length from its
// first byte when that byte says version 4 and the length fits, else 0 (a socket that hands
// over the message alone).
uint32_t IcmpHeaderOffset(const uint8_t* bytes, uint32_t count);

// The largest IPv4 header (15 words): room a receive buffer keeps beyond the message.
constexpr uint32_t kMaxIpHeader = 60;

// Whether the checksum field of a received message matches its bytes.
bool IcmpChecksumOk(const uint8_t* message, uint32_t count);
