// Format's formats (Format.h). A format is a named one, or codes read piece by piece: date
// and time codes (d dd ddd dddd m mm mmm mmmm yy yyyy h hh n nn s ss AM/PM), or number codes
// (0 # . , % and up to four sections split by ';'), with quoted "text", \c and the signs
// that stand for themselves between them. ParseDate reads dates back, with the same names.
#include "basic/Format.h"

#include "basic/Basic.h"
#include "basic/Values.h"
#include "classlib/DateTime.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace basic {

namespace {

const char* const DayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                "Thursday", "Friday", "Saturday"};
const char* const MonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};

char Low(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// A named format: its name in any letter case, the whole format.
bool Is(const std::string& format, const char* name) {
    if (format.size() != std::strlen(name)) return false;
    for (size_t i = 0; i < format.size(); ++i)
        if (Low(format[i]) != name[i]) return false;
    return true;
}

const struct {
    const char* Name;
    FormatKind Kind;
} NamedFormats[] = {
    {"general date", FormatKind::Date},     {"long date", FormatKind::Date},
    {"short date", FormatKind::Date},       {"long time", FormatKind::Date},
    {"short time", FormatKind::Date},       {"general number", FormatKind::Number},
    {"currency", FormatKind::Number},       {"fixed", FormatKind::Number},
    {"standard", FormatKind::Number},       {"percent", FormatKind::Number},
    {"yes/no", FormatKind::Number},         {"true/false", FormatKind::Number},
    {"on/off", FormatKind::Number},
};

[[noreturn]] void Unknown(const std::string& format) { IllegalCall("Format \"" + format + "\""); }

struct Piece {
    enum Kind { Literal, Code, Digit, Point, Comma, Percent, Section } K;
    std::string Text;  // Literal: its characters; Code: in lower case ("dddd", "am/pm"), else
                       // as written ("0" or "#" for a Digit, the marker's letters for AM/PM)
};

std::vector<Piece> Pieces(const std::string& f) {
    std::vector<Piece> out;
    auto literal = [&](const std::string& s) {
        if (!out.empty() && out.back().K == Piece::Literal) out.back().Text += s;
        else out.push_back({Piece::Literal, s});
    };
    for (size_t i = 0; i < f.size();) {
        const char c = f[i], l = Low(c);
        if (c == '"') {
            const size_t close = f.find('"', i + 1);
            if (close == std::string::npos) Unknown(f);
            literal(f.substr(i + 1, close - i - 1));
            i = close + 1;
        } else if (c == '\\') {
            if (i + 1 >= f.size()) Unknown(f);
            literal(f.substr(i + 1, 1));
            i += 2;
        } else if (l == 'a' && Lower(f.substr(i, 5)) == "am/pm") {
            out.push_back({Piece::Code, f.substr(i, 5)});
            i += 5;
        } else if (l == 'd' || l == 'm' || l == 'y' || l == 'h' || l == 'n' || l == 's') {
            size_t j = i;
            while (j < f.size() && Low(f[j]) == l) ++j;
            const size_t run = j - i;
            if (l == 'y' ? run != 2 && run != 4 : run > (l == 'd' || l == 'm' ? 4u : 2u)) Unknown(f);
            out.push_back({Piece::Code, std::string(run, l)});
            i = j;
        } else {
            Piece::Kind k;
            switch (c) {
            case '0':
            case '#': k = Piece::Digit; break;
            case '.': k = Piece::Point; break;
            case ',': k = Piece::Comma; break;
            case '%': k = Piece::Percent; break;
            case ';': k = Piece::Section; break;
            case ' ': case '-': case '+': case '$': case '(': case ')': case '/': case ':':
                literal(std::string(1, c));
                ++i;
                continue;
            default: Unknown(f);
            }
            out.push_back({k, std::string(1, c)});
            ++i;
        }
    }
    return out;
}

bool IsAmPm(const Piece& p) { return p.K == Piece::Code && Low(p.Text[0]) == 'a'; }

FormatKind KindOf(const std::vector<Piece>& pieces, const std::string& f) {
    bool date = false, number = false;
    int sections = 1;
    for (const Piece& p : pieces) {
        if (p.K == Piece::Code) date = true;
        if (p.K == Piece::Digit || p.K == Piece::Percent || p.K == Piece::Section) number = true;
        if (p.K == Piece::Section) ++sections;
    }
    if ((date && number) || sections > 4) Unknown(f);
    return date ? FormatKind::Date : FormatKind::Number;
}

void Pad(std::string& out, int value, size_t width) {
    const std::string digits = std::to_string(value);
    if (digits.size() < width) out.append(width - digits.size(), '0');
    out += digits;
}

std::string Dates(double d, const std::string& f) {
    const std::vector<Piece> pieces = Pieces(f);
    if (KindOf(pieces, f) != FormatKind::Date) Unknown(f);
    const TDateTime dt(d);
    int year, month, day, hour, minute, second, ms;
    DecodeDate(dt, year, month, day);
    DecodeTime(dt, hour, minute, second, ms);
    bool twelve = false;
    for (const Piece& p : pieces) twelve = twelve || IsAmPm(p);
    const int clock = twelve ? (hour % 12 == 0 ? 12 : hour % 12) : hour;
    std::string out;
    const Piece* before = nullptr;  // the code before this one
    for (const Piece& p : pieces) {
        if (p.K != Piece::Code) {
            out += p.Text;  // literals, and '.' and ',' which stand for themselves here
            continue;
        }
        const std::string& c = p.Text;
        const size_t n = c.size();
        switch (c[0]) {
        case 'd':
            if (n <= 2) Pad(out, day, n);
            else out += std::string(DayNames[DayOfWeek(dt) - 1]).substr(0, n == 3 ? 3 : std::string::npos);
            break;
        case 'm':
            // Right after an hour, m and mm are the minutes.
            if (n <= 2 && before && before->Text[0] == 'h') Pad(out, minute, n);
            else if (n <= 2) Pad(out, month, n);
            else out += std::string(MonthNames[month - 1]).substr(0, n == 3 ? 3 : std::string::npos);
            break;
        case 'y': Pad(out, n == 2 ? year % 100 : year, n); break;
        case 'h': Pad(out, clock, n); break;
        case 'n': Pad(out, minute, n); break;
        case 's': Pad(out, second, n); break;
        default: out += hour < 12 ? c.substr(0, 2) : c.substr(3, 2); break;  // AM/PM as written
        }
        before = &p;
    }
    return out;
}

// x (not negative) in decimal to `decimals` places, half away from zero, from the 15 digits
// a double holds for sure (so 1.005 is 1.01, as the number the script wrote): the whole part
// without leading zeros (empty for none) and exactly `decimals` digits of fraction.
void Decimal(double x, size_t decimals, std::string& whole, std::string& fraction) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", x);  // d.dddddddddddddde+xx
    std::string all(1, buf[0]);
    all.append(buf + 2, 14);
    long point = std::strtol(std::strchr(buf, 'e') + 1, nullptr, 10) + 1;
    if (point < 0) {
        all.insert(0, static_cast<size_t>(-point), '0');
        point = 0;
    }
    if (static_cast<size_t>(point) > all.size()) all.append(static_cast<size_t>(point) - all.size(), '0');
    if (all.size() < static_cast<size_t>(point) + decimals + 1)
        all.append(static_cast<size_t>(point) + decimals + 1 - all.size(), '0');
    const bool up = all[static_cast<size_t>(point) + decimals] >= '5';
    all.resize(static_cast<size_t>(point) + decimals);
    if (up) {
        size_t k = all.size();
        while (k > 0 && all[k - 1] == '9') all[--k] = '0';
        if (k == 0) {
            all.insert(0, "1");
            ++point;
        } else {
            ++all[k - 1];
        }
    }
    whole = all.substr(0, static_cast<size_t>(point));
    fraction = all.substr(static_cast<size_t>(point));
    const size_t first = whole.find_first_not_of('0');
    whole = first == std::string::npos ? "" : whole.substr(first);
}

// One section of a number format for x (not negative); a minus sign first when asked and the
// number shown is not zero.
std::string NumberSection(double x, const std::vector<Piece>& pieces, bool minus) {
    size_t ints = 0, fracs = 0, minInts = 0, minFracs = 0;
    bool point = false, group = false, percent = false;
    for (const Piece& p : pieces) {
        if (p.K == Piece::Digit && !point) {
            ++ints;
            if (p.Text == "0" && minInts == 0) minInts = 1;
            else if (minInts) ++minInts;  // every place from the first 0 on is shown
        } else if (p.K == Piece::Digit) {
            ++fracs;
            if (p.Text == "0") minFracs = fracs;
        } else if (p.K == Piece::Point) {
            point = true;
        } else if (p.K == Piece::Comma && !point && ints > 0) {
            group = true;
        } else if (p.K == Piece::Percent) {
            percent = true;
        }
    }
    if (percent) x *= 100;
    if (std::isinf(x)) Raise(ErrOverflow, "Overflow");
    std::string whole, fraction;
    Decimal(x, fracs, whole, fraction);
    while (fraction.size() > minFracs && fraction.back() == '0') fraction.pop_back();
    if (whole.size() < minInts) whole.insert(0, minInts - whole.size(), '0');
    const bool shown = (whole + fraction).find_first_not_of('0') != std::string::npos;
    if (group)
        for (size_t k = whole.size(); k > 3; k -= 3) whole.insert(k - 3, ",");

    std::string out = minus && shown ? "-" : "";
    size_t intAt = 0, fracAt = 0, seenInts = 0;
    bool wholeDone = false, inFraction = false;
    auto putWhole = [&] {
        if (!wholeDone) out += whole;
        wholeDone = true;
    };
    for (const Piece& p : pieces) {
        switch (p.K) {
        case Piece::Digit:
            if (!inFraction) ++seenInts;
            if (inFraction) {
                if (fracAt < fraction.size()) out += fraction[fracAt];
                ++fracAt;
            } else if (group) {
                putWhole();  // the grouped digits stand as one piece at the first place
            } else {
                // Places are filled from the right; the first takes whatever is left over.
                const size_t fromRight = ints - 1 - intAt++;
                if (!wholeDone) {
                    const size_t lead = whole.size() > fromRight ? whole.size() - fromRight : 0;
                    out += whole.substr(0, lead);
                    whole.erase(0, lead);
                    wholeDone = true;
                } else if (whole.size() > fromRight) {
                    out += whole[whole.size() - 1 - fromRight];
                }
            }
            break;
        case Piece::Point:
            putWhole();
            out += '.';
            inFraction = true;
            break;
        case Piece::Comma:
            if (inFraction || seenInts == 0) out += ',';  // not between whole places: as written
            break;
        case Piece::Percent:
            putWhole();
            out += '%';
            break;
        default:
            out += p.Text;
            break;
        }
    }
    putWhole();
    return out;
}

std::string Numbers(double d, const std::string& f) {
    const std::vector<Piece> pieces = Pieces(f);
    if (KindOf(pieces, f) != FormatKind::Number) Unknown(f);
    // Sections: positive (and all, alone); negative, shown without its sign; zero; one more
    // (for Null, which scripts here do not have).
    std::vector<std::vector<Piece>> sections(1);
    for (const Piece& p : pieces) {
        if (p.K == Piece::Section) sections.emplace_back();
        else sections.back().push_back(p);
    }
    if (d < 0 && sections.size() > 1 && !sections[1].empty()) return NumberSection(-d, sections[1], false);
    if (d == 0 && sections.size() > 2 && !sections[2].empty()) return NumberSection(0, sections[2], false);
    return NumberSection(std::fabs(d), sections[0], d < 0);
}

// The place (1 on) of a name in the list, written in full or by its first three letters, in
// any case; 0 when it is none of them.
int NameIn(const char* const* names, int count, const std::string& word) {
    const std::string w = Lower(word);
    for (int k = 0; k < count; ++k) {
        const std::string name = Lower(names[k]);
        if (w == name || (w.size() == 3 && name.compare(0, 3, w) == 0)) return k + 1;
    }
    return 0;
}

// A year written with one or two digits is one of the hundred years from 1930 to 2029.
int FullYear(int year, int digits) {
    if (digits > 2) return year;
    return year + (year < 30 ? 2000 : 1900);
}

}  // namespace

FormatKind FormatKindOf(const std::string& format) {
    for (const auto& n : NamedFormats)
        if (Is(format, n.Name)) return n.Kind;
    return KindOf(Pieces(format), format);
}

std::string FormatDate(double d, const std::string& format) {
    if (Is(format, "general date")) return DateText(d);
    if (Is(format, "long date")) return Dates(d, "dddd, mmmm d, yyyy");
    if (Is(format, "short date")) return DateToStr(TDateTime(d));
    if (Is(format, "long time")) return TimeToStr(TDateTime(d));
    if (Is(format, "short time")) return Dates(d, "hh:nn");
    return Dates(d, format);
}

std::string FormatNumber(double d, const std::string& format) {
    // Not a number, or past every number: no format can show it.
    if (!std::isfinite(d)) Raise(ErrOverflow, "Overflow");
    if (Is(format, "general number")) return ToText(Number(d));
    if (Is(format, "currency")) return Numbers(d, "$#,##0.00;($#,##0.00)");
    if (Is(format, "fixed")) return Numbers(d, "0.00");
    if (Is(format, "standard")) return Numbers(d, "#,##0.00");
    if (Is(format, "percent")) return Numbers(d, "0.00%");
    if (Is(format, "yes/no")) return d != 0 ? "Yes" : "No";
    if (Is(format, "true/false")) return d != 0 ? "True" : "False";
    if (Is(format, "on/off")) return d != 0 ? "On" : "Off";
    return Numbers(d, format);
}

// The forms people write, in English names, as an en-US desktop reads them:
//   dates   m/d/yyyy, yyyy/m/d, yyyy-m-d, m-d-yyyy, m-d-yy, "March 5, 2026", "Mar 5 2026",
//           "5 March 2026", "5-Mar-2026", each after a weekday that agrees ("Thursday, ");
//   times   h:nn and h:nn:ss, with AM or PM or from 0 to 23;
// a date, a time, or a date and then a time. Years of one or two digits are 1930 to 2029.
bool ParseDate(const std::string& text, double& out) {
    std::string s = text;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    size_t i = 0;
    auto blanks = [&] {
        const size_t from = i;
        while (i < s.size() && s[i] == ' ') ++i;
        return i > from;
    };
    auto number = [&](int& v, int& digits) {
        if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
        v = 0;
        digits = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
            if (++digits > 4) return false;
            v = v * 10 + (s[i++] - '0');
        }
        return true;
    };
    auto word = [&] {
        const size_t from = i;
        while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]))) ++i;
        return s.substr(from, i - from);
    };
    // Between the parts of a date with a month's name: blanks, a comma, a dash or a dot.
    auto between = [&] {
        const size_t from = i;
        while (i < s.size() && (s[i] == ' ' || s[i] == ',' || s[i] == '-' || s[i] == '.')) ++i;
        return i > from;
    };
    blanks();
    int weekday = 0;
    {
        const size_t start = i;
        weekday = NameIn(DayNames, 7, word());
        if (!weekday || !between()) {
            weekday = 0;
            i = start;
        }
    }
    bool haveDate = false;
    double date = 0;
    int y = 0, m = 0, d = 0, yDigits = 0;
    const size_t start = i;
    if (const int month = NameIn(MonthNames, 12, word())) {
        // "March 5, 2026", "Mar 5 2026", "Mar-5-2026"
        int dDigits;
        if (!between() || !number(d, dDigits) || !between() || !number(y, yDigits)) return false;
        m = month;
        haveDate = true;
    } else {
        i = start;
        int a = 0, aDigits = 0;
        if (number(a, aDigits) && i + 1 < s.size() && (s[i] == '/' || s[i] == '-') &&
            std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
            const char sep = s[i++];
            int b, c, bDigits, cDigits;
            if (!number(b, bDigits) || i >= s.size() || s[i] != sep) return false;
            ++i;
            if (!number(c, cDigits)) return false;
            // A year of three or four digits may come first; else the month comes first, with
            // either sign between, as the en-US desktop orders its dates ("03-05-26").
            if (aDigits > 2) {
                y = a, m = b, d = c, yDigits = aDigits;
            } else {
                m = a, d = b, y = c, yDigits = cDigits;
            }
            haveDate = true;
        } else if (aDigits && between()) {
            // "5 March 2026", "5-Mar-2026"
            if (const int month = NameIn(MonthNames, 12, word())) {
                if (!between() || !number(y, yDigits)) return false;
                d = a;
                m = month;
                haveDate = true;
            }
        }
        if (!haveDate) i = start;
    }
    if (haveDate) {
        TDateTime dt;
        if (!TryEncodeDate(FullYear(y, yDigits), m, d, dt)) return false;
        date = static_cast<double>(dt);
        if (weekday && DayOfWeek(dt) != weekday) return false;
    } else if (weekday) {
        return false;
    }
    double time = 0;
    bool haveTime = false;
    if (haveDate && i < s.size() && !blanks()) return false;
    if (i < s.size()) {
        int h, mi, se = 0, digits;
        if (!number(h, digits) || i >= s.size() || s[i] != ':') return false;
        ++i;
        if (!number(mi, digits)) return false;
        if (i < s.size() && s[i] == ':') {
            ++i;
            if (!number(se, digits)) return false;
        }
        blanks();
        const std::string rest = Upper(s.substr(i));
        if (rest == "AM" || rest == "PM") {
            if (h < 1 || h > 12) return false;
            h = h % 12 + (rest == "PM" ? 12 : 0);
        } else if (!rest.empty()) {
            return false;
        }
        TDateTime t;
        if (!TryEncodeTime(h, mi, se, 0, t)) return false;
        time = static_cast<double>(t);
        haveTime = true;
    }
    if (!haveDate && !haveTime) return false;
    out = date + (date < 0 ? -time : time);
    return InDateRange(out);
}

}  // namespace basic
