// The text codecs: uuencode, Base64 and quoted-printable (RFC 2045) and URL escapes, one
// routine per format and direction, each reading one stream and writing another so that the
// same routine serves files, part files and strings. Each returns 0 or an error code
// (EncoderStreams.h); the streams' own errors are collected at the end. Pure code.
#pragma once

#include "internet/ctlclass/EncoderStreams.h"

#include <cstdint>
#include <string>

bool IsHexDigit(char c);
// The byte of two hexadecimal digits (either case), or -1.
int HexPairValue(char high, char low);
// Writes the byte as two uppercase hexadecimal digits.
void PutHexByte(MyStream& stream, uint8_t byte);
// Every character is a line feed or lies between the blank and the grave accent.
bool IsUUEncodedLine(const char* text);

// fileName: the output's name field (null: the name of the "begin" line), at most 259
// characters; empty takes the "begin" line's name, one ending in a backslash is the folder
// for it. The "begin" line's name is reduced to its base name: it must not place the file.
// checkLines: only lines that look like uuencoded data are decoded. mode: receives the mode
// digits of the "begin" line.
int UUDecode(MyStream& in, MyStream& out, std::string* fileName, bool checkLines, std::string& mode);
// partCount 0: no part headers. maxPartSize 0: one output.
int UUEncode(MyStream& in, MyStream& out, const std::string& fileName, const std::string& mode,
             unsigned partCount, uint32_t maxPartSize);
// The number of parts UUEncode writes for inputBytes with maxPartSize (not 0), the total its
// part lines announce. lineEnd: the bytes a line end takes in the output (2 in text mode).
unsigned UUPartCount(uint64_t inputBytes, const std::string& fileName, const std::string& mode,
                     uint32_t maxPartSize, unsigned lineEnd);
int Base64Encode(MyStream& in, MyStream& out, uint32_t maxPartSize);
int Base64Decode(MyStream& in, MyStream& out);
int QPEncode(MyStream& in, MyStream& out, uint32_t maxPartSize);
int QPDecode(MyStream& in, MyStream& out);
int URLEncode(MyStream& in, MyStream& out);
int URLDecode(MyStream& in, MyStream& out);

// Buffer sizes for the outputs, from the input's size. Worked in 64 bits and held to 32:
// the 32-bit products wrapped for inputs of a few dozen megabytes.
uint32_t UUDecodedSize(uint32_t n);
// name: null for no name.
uint32_t UUEncodedSize(uint32_t n, const char* name);
uint32_t Base64DecodedSize(uint32_t n);
uint32_t Base64EncodedSize(uint32_t n);
uint32_t EscapedEncodedSize(uint32_t n);
uint32_t EscapedDecodedSize(uint32_t n);
