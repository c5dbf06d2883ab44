// TStringList: an ordered list of text lines.
//
// Splitting (SetText) breaks on CR, LF or CRLF and keeps empty lines; a break at
// the very end of the text does not start another line ("a\r\n\r\n" is two lines: "a" and "").
// Joining (Text) writes every line followed by CRLF.
#pragma once

#include "AnsiString.h"
#include <vector>

class TStringList {
public:
    TStringList() = default;

    int Count() const { return static_cast<int>(Items.size()); }
    // Raise EStringListError "List index out of bounds (%d)" for a bad index.
    const AnsiString& Get(int index) const;
    void Put(int index, const AnsiString& s);
    const AnsiString& operator[](int index) const { return Get(index); }

    int Add(AnsiString s);
    // Room for n lines without moving them again (a reader that knows the count up front).
    void SetCapacity(int n) { if (n > 0) Items.reserve(static_cast<size_t>(n)); }
    void Insert(int index, const AnsiString& s);   // index may be Count()
    void Delete(int index);
    void Clear() { Items.clear(); }
    // Exact, case-sensitive; -1 when absent.
    int IndexOf(const AnsiString& s) const;

    AnsiString Text() const;
    void SetText(const AnsiString& text);
    void Assign(const TStringList& other) { Items = other.Items; }

    bool operator==(const TStringList& o) const { return Items == o.Items; }
    bool operator!=(const TStringList& o) const { return Items != o.Items; }

    std::vector<AnsiString>::const_iterator begin() const { return Items.begin(); }
    std::vector<AnsiString>::const_iterator end() const { return Items.end(); }

private:
    void CheckIndex(int index) const;
    std::vector<AnsiString> Items;
};
