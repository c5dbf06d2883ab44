#include "AnsiString.h"

#include "SysUtils.h"

#include <cstdint>

namespace {

// char is signed here: a byte above 127 must never reach a <cctype> function, so the case
// mapping is done on unsigned bytes and touches ASCII letters only.
inline unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
inline unsigned char Upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }

}  // namespace

int AnsiString::Pos(const AnsiString& sub) const {
    if (sub.empty()) return 0;
    size_type at = find(sub);
    return at == npos ? 0 : static_cast<int>(at) + 1;
}

AnsiString AnsiString::SubString(int index, int count) const {
    // Intersect [index, index + count) with [1, Length()]; 64 bits so that huge counts such
    // as INT_MAX do not overflow.
    int64_t first = index;
    int64_t last = first + count;  // one past the end
    if (first < 1) first = 1;
    if (last > static_cast<int64_t>(size()) + 1) last = static_cast<int64_t>(size()) + 1;
    if (last <= first) return AnsiString();
    return AnsiString(substr(static_cast<size_type>(first - 1), static_cast<size_type>(last - first)));
}

AnsiString AnsiString::UpperCase() const {
    AnsiString r(*this);
    for (char& c : r) c = static_cast<char>(Upper(static_cast<unsigned char>(c)));
    return r;
}

AnsiString AnsiString::LowerCase() const {
    AnsiString r(*this);
    for (char& c : r) c = static_cast<char>(Lower(static_cast<unsigned char>(c)));
    return r;
}

AnsiString AnsiString::Trim() const {
    // Blanks and control characters on both ends; bytes above 127 are text.
    size_type b = 0, e = size();
    while (b < e && static_cast<unsigned char>((*this)[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>((*this)[e - 1]) <= ' ') --e;
    return AnsiString(substr(b, e - b));
}

int AnsiString::ToInt() const { return StrToInt(*this); }

int CompareText(const AnsiString& a, const AnsiString& b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        int ca = Lower(static_cast<unsigned char>(a[i]));
        int cb = Lower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca - cb;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool SameText(const AnsiString& a, const AnsiString& b) {
    return a.size() == b.size() && CompareText(a, b) == 0;
}
