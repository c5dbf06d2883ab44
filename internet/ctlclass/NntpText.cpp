/*
 * Text helpers for the NNTP core. They build the trail text of a command with the password masked
 * and the result capped, split LIST, NEWGROUPS and XOVER lines, read the numbers of a GROUP reply,
 * recognise a 401 MODE-READER reply, and tell block lines from the ending "." through DotLines.
 * Every line parser splits at one separator with a field limit, so the last field keeps the rest
 * of the line, and missing fields read as empty or 0.
 */
#include "internet/ctlclass/NntpText.h"

#include "internet/ctlclass/DynStr.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace {

// The cap is applied after masking.
constexpr size_t kTrailLimit = 512;

// verb names AUTHINFO PASS, or is a raw command line that begins with it.
bool IsPasswordCommand(const char* verb) {
    const char kPass[] = "AUTHINFO PASS";
    const size_t n = sizeof kPass - 1;
    for (size_t i = 0; i < n; ++i) {
        const char c = verb[i];
        if (c == '\0') return false;
        // Lowercase ASCII letters are raised before comparing, so "authinfo pass x" is masked too.
        // The 13 characters must match, then the text must end or a blank must follow, so
        // "AUTHINFO PASSWORD" is not masked.
        const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        if (upper != kPass[i]) return false;
    }
    return verb[n] == '\0' || verb[n] == ' ';
}

// The fields of line split at sep; the last one takes the rest when limit is reached.
std::vector<AnsiString> Fields(const char* line, uint32_t length, char sep, size_t limit) {
    std::vector<AnsiString> out;
    const char* p = line;
    const char* end = line + length;
    // Stops once limit - 1 fields are taken. For example, "a b c d e" with limit 4 gives "a", "b",
    // "c" and "d e". Adjacent separators make empty fields, and an empty line gives one empty
    // field.
    while (out.size() + 1 < limit) {
        const char* s = static_cast<const char*>(std::memchr(p, sep, static_cast<size_t>(end - p)));
        if (!s) break;
        out.emplace_back(std::string(p, s));
        p = s + 1;
    }
    out.emplace_back(std::string(p, end));
    return out;
}

// An absent field reads as 0 or as an empty string.
long Number(const std::vector<AnsiString>& f, size_t i) { return i < f.size() ? DigitsToLong(f[i].c_str()) : 0; }
AnsiString Text(const std::vector<AnsiString>& f, size_t i) { return i < f.size() ? f[i] : AnsiString(); }

}  // namespace

AnsiString NntpTrailText(const char* verb, const char* argument) {
    if (!verb) return AnsiString();
    AnsiString text;
    if (IsPasswordCommand(verb)) {
        text = "AUTHINFO PASS ****";
    } else {
        text = verb;
        if (argument && *argument) {
            text += ' ';
            text += argument;
        }
    }
    if (text.size() > kTrailLimit) text.resize(kTrailLimit);
    return text;
}

GroupLine ParseGroupLine(const char* line, uint32_t length) {
    // The number fields come in the order last, then first. For example, "misc.test 120 100 y"
    // gives last 120, first 100 and posting allowed.
    const auto f = Fields(line, length, ' ', 4);
    GroupLine g;
    g.group = Text(f, 0);
    g.last = Number(f, 1);
    g.first = Number(f, 2);
    const AnsiString flag = Text(f, 3);
    // Only the flag's first character counts: "yes" allows posting, "m" does not.
    g.canPost = !flag.empty() && (flag[0] == 'y' || flag[0] == 'Y');
    return g;
}

OverviewLine ParseOverviewLine(const char* line, uint32_t length) {
    // The ninth field keeps any further tabs.
    const auto f = Fields(line, length, '\t', 9);
    OverviewLine o;
    o.number = Number(f, 0);
    o.subject = Text(f, 1);
    o.from = Text(f, 2);
    o.date = Text(f, 3);
    o.messageId = Text(f, 4);
    o.references = Text(f, 5);
    o.size = Number(f, 6);
    o.lines = Number(f, 7);
    o.otherHeaders = Text(f, 8);
    return o;
}

bool ParseGroupReply(const char* line, long& count, long& first, long& last) {
    // For example, "211 42 3 44 misc.test" gives count 42, first 3 and last 44. Four fields are
    // enough, so the group name may be absent.
    const auto f = Fields(line, static_cast<uint32_t>(std::strlen(line)), ' ', 5);
    if (f.size() < 4) return false;
    count = Number(f, 1);
    first = Number(f, 2);
    last = Number(f, 3);
    return true;
}

DotLines::Kind DotLines::Take(const char*& data, uint32_t& length, bool eol) {
    const bool lineStart = m_atLineStart;
    // The next call's line-start state follows this piece's eol, whatever kind is returned.
    m_atLineStart = eol;
    if (!lineStart) return Continue;
    // Only a complete line "." ends the block. A "." piece without eol begins a longer line: it
    // becomes an empty Line, and the rest of that line arrives as Continue.
    if (eol && length == 1 && data[0] == '.') return End;
    if (length && data[0] == '.') {
        // One stuffed dot is removed, so "..foo" is delivered as ".foo".
        ++data;
        --length;
    }
    return Line;
}

bool AsksForReaderMode(const char* line, unsigned length) {
    static const char kLabel[] = "MODE-READER";
    const unsigned labelLength = sizeof kLabel - 1;
    // At least 15 characters are needed: "401", one or more blanks or tabs, and the label.
    if (!line || length < 4 + labelLength || std::strncmp(line, "401", 3) != 0) return false;
    unsigned at = 3;
    if (line[at] != ' ' && line[at] != '\t') return false;
    while (at < length && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (length - at < labelLength) return false;
    // Capability labels are compared without regard to case.
    for (unsigned i = 0; i < labelLength; ++i)
        if (std::toupper(static_cast<unsigned char>(line[at + i])) != kLabel[i]) return false;
    at += labelLength;
    // The label must end the line or be followed by a blank or tab, so "401 mode-reader please"
    // matches but "401 MODE-READERS" does not.
    return at == length || line[at] == ' ' || line[at] == '\t';
}
