/*
 * Turns passwords into hex digits between fixed head and tail markers and back. Decoding is
 * all-or-nothing: a field whose markers or digits are malformed comes back exactly as given. This
 * lets plain passwords typed into a step line pass through unchanged.
 */
#include "taskmodel/Password.h"

namespace {

const char kDigits[] = "0123456789ABCDEF";
const char kHead[] = "~\b";
const char kTail[] = "0\b0";
const size_t kHeadLen = sizeof kHead - 1;
const size_t kTailLen = sizeof kTail - 1;

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool TryHexDecode(const AnsiString& digits, AnsiString& out) {
    // An odd length is refused before the loop, so digits[i + 1] is always in range. Lower-case
    // digits are refused too, since DigitValue knows only upper case.
    if (digits.size() % 2 != 0) return false;
    out.clear();
    out.reserve(digits.size() / 2);
    for (size_t i = 0; i < digits.size(); i += 2) {
        int hi = DigitValue(digits[i]);
        int lo = DigitValue(digits[i + 1]);
        if (hi < 0 || lo < 0) return false;
        // High nibble first: "4" and "1" give 4 * 16 + 1 = 65.
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

}  // namespace

AnsiString HexEncode(const AnsiString& bytes) {
    AnsiString out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        unsigned char b = static_cast<unsigned char>(c);
        out += kDigits[b / 16];
        out += kDigits[b % 16];
    }
    return out;
}

AnsiString HexDecode(const AnsiString& digits) {
    AnsiString out;
    // out may hold a partial decode when TryHexDecode fails, so the input is returned instead.
    return TryHexDecode(digits, out) ? out : digits;
}

AnsiString EncodePassword(const AnsiString& password) {
    return AnsiString(kHead) + HexEncode(password) + kTail;
}

AnsiString DecodePassword(const AnsiString& field) {
    // A field shorter than both markers together cannot hold both; that check also keeps the tail
    // compare's start from going below zero.
    if (field.size() < kHeadLen + kTailLen || field.compare(0, kHeadLen, kHead) != 0 ||
        field.compare(field.size() - kTailLen, kTailLen, kTail) != 0)
        return field;
    // Markers around digits the encoder cannot have written: treat the whole field as a
    // password typed in clear rather than guess at part of it.
    AnsiString out;
    // EncodePassword("ab") gives head + "6162" + tail; the middle "6162" decodes back to "ab".
    if (!TryHexDecode(field.substr(kHeadLen, field.size() - kHeadLen - kTailLen), out)) return field;
    return out;
}
