/*
 * Keeps the lines in a vector, and every indexed read, write and delete is checked first. A bad
 * index raises EStringListError instead of touching the vector. Text joins the lines with CRLF,
 * and SetText splits text back into lines. The round trip keeps the lines unless a line itself
 * holds CR or LF.
 */
#include "StringList.h"

#include "SysUtils.h"

void TStringList::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) throw EStringListError(Format("List index out of bounds (%d)", index));
}

const AnsiString& TStringList::Get(int index) const {
    CheckIndex(index);
    return Items[static_cast<size_t>(index)];
}

void TStringList::Put(int index, const AnsiString& s) {
    CheckIndex(index);
    Items[static_cast<size_t>(index)] = s;
}

int TStringList::Add(AnsiString s) {
    Items.push_back(std::move(s));
    return Count() - 1;
}

void TStringList::Insert(int index, const AnsiString& s) {
    // Index Count() would fail CheckIndex, so it is let through here to append.
    if (index != Count()) CheckIndex(index);  // appending at Count() is allowed
    Items.insert(Items.begin() + index, s);
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    Items.erase(Items.begin() + index);
}

// Linear scan; with duplicates, the first match is returned.
int TStringList::IndexOf(const AnsiString& s) const {
    for (size_t i = 0; i < Items.size(); ++i)
        if (Items[i] == s) return static_cast<int>(i);
    return -1;
}

AnsiString TStringList::Text() const {
    AnsiString out;
    for (const AnsiString& line : Items) {
        out += line;
        out += "\r\n";
    }
    return out;
}

void TStringList::SetText(const AnsiString& text) {
    std::vector<AnsiString> lines;
    size_t start = 0, i = 0;
    const size_t n = text.size();
    while (i < n) {
        char c = text[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        // Example: "a\nb\r\n" gives "a" at the LF and "b" at the CRLF, and nothing after.
        lines.emplace_back(text.substr(start, i - start));
        // CR LF is one break; LF CR is two.
        i += (c == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
        start = i;
    }
    // Text after the last break is a line; a break at the very end starts none.
    if (start < n) lines.emplace_back(text.substr(start));
    // The list changes only once the whole text is split, and then all at once.
    Items.swap(lines);
}
