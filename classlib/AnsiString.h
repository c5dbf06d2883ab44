// AnsiString: the text type of the whole system, a thin std::string.
// Positions in the helpers below are 1-based, as the rest of the code expects.
#pragma once

#include <string>

class AnsiString : public std::string {
public:
    using std::string::string;
    AnsiString() = default;
    AnsiString(const std::string& s) : std::string(s) {}
    AnsiString(std::string&& s) : std::string(std::move(s)) {}

    int Length() const { return static_cast<int>(size()); }
    bool IsEmpty() const { return empty(); }

    // 1-based index of the first occurrence of sub, 0 when absent.
    int Pos(const AnsiString& sub) const;
    // Up to count characters starting at 1-based index; out-of-range parts are cut off.
    AnsiString SubString(int index, int count) const;
    AnsiString UpperCase() const;
    AnsiString LowerCase() const;
    AnsiString Trim() const;
    // Strict decimal conversion; raises EConvertError.
    int ToInt() const;
};

// Case-insensitive comparison (ASCII letters only, bytes treated as unsigned).
int CompareText(const AnsiString& a, const AnsiString& b);
bool SameText(const AnsiString& a, const AnsiString& b);
