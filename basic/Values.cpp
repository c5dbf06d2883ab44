// Values and conversions (Values.h): the Value constructors, texts of numbers and dates,
// numbers of texts, and comparison.
#include "basic/Values.h"

#include "classlib/DateTime.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace basic {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

[[noreturn]] void Raise(int number, const std::string& text) { throw Error{number, text}; }
[[noreturn]] void TypeMismatch() { Raise(ErrTypeMismatch, "Type mismatch"); }
[[noreturn]] void IllegalCall(const std::string& what) {
    Raise(ErrIllegalCall, what.empty() ? "Invalid procedure call or argument"
                                       : "Invalid procedure call or argument: " + what);
}
[[noreturn]] void OutOfMemory() { Raise(ErrOutOfMemory, "Out of memory"); }

void CheckLength(size_t n) {
    if (n > MaxStringLength) OutOfMemory();
}

void Text::Grow(size_t cap) {
    char* q = new char[cap];
    std::memcpy(q, data(), size());
    const size_t n = size();
    Free();
    u_.heap.p = q;
    u_.heap.cap = static_cast<uint32_t>(cap);
    n_ = static_cast<uint32_t>(n) | HeapBit;
}

void Text::assign(const char* p, size_t n) {
    if (n > Capacity()) {
        // The new block is filled before the old one goes: p may point into it.
        char* q = new char[n];
        std::memcpy(q, p, n);
        Free();
        u_.heap.p = q;
        u_.heap.cap = static_cast<uint32_t>(n);
        n_ = static_cast<uint32_t>(n) | HeapBit;
        return;
    }
    if (n) std::memmove(Mutable(), p, n);
    n_ = static_cast<uint32_t>(n) | (n_ & HeapBit);
}

void Text::assign(size_t n, char c) {
    if (n > Capacity()) Grow(n);
    if (n) std::memset(Mutable(), c, n);
    n_ = static_cast<uint32_t>(n) | (n_ & HeapBit);
}

void Text::overwrite(size_t at, const char* p, size_t n) {
    if (n) std::memmove(Mutable() + at, p, n);
}

Text& Text::append(const char* p, size_t n) {
    const size_t old = size();
    if (old + n > Capacity()) {
        // Doubling: a text built by appends costs its length, not its square. The new block
        // is filled before the old one goes: p may point into it.
        const size_t cap = std::max(old + n, 2 * Capacity());
        char* q = new char[cap];
        std::memcpy(q, data(), old);
        std::memcpy(q + old, p, n);
        Free();
        u_.heap.p = q;
        u_.heap.cap = static_cast<uint32_t>(cap);
        n_ = static_cast<uint32_t>(old + n) | HeapBit;
        return *this;
    }
    if (n) std::memmove(Mutable() + old, p, n);
    n_ = static_cast<uint32_t>(old + n) | (n_ & HeapBit);
    return *this;
}

void Text::reserve(size_t n) {
    if (n > Capacity()) Grow(n);
}

void Value::Construct(const Value& o) {
    Type = o.Type;
    switch (o.Type) {
    case String: new (&Str) Text(o.Str); break;
    case Array: new (&Arr) std::shared_ptr<ArrayData>(o.Arr); break;
    case Object: new (&Obj) std::shared_ptr<basic::Object>(o.Obj); break;
    default:
        Int = o.Int;
        Num = o.Num;
        break;
    }
}

void Value::Construct(Value&& o) noexcept {
    Type = o.Type;
    switch (o.Type) {
    case String: new (&Str) Text(std::move(o.Str)); break;
    case Array: new (&Arr) std::shared_ptr<ArrayData>(std::move(o.Arr)); break;
    case Object: new (&Obj) std::shared_ptr<basic::Object>(std::move(o.Obj)); break;
    default:
        Int = o.Int;
        Num = o.Num;
        break;
    }
}

void Value::Destroy() noexcept {
    switch (Type) {
    case String: Str.~Text(); break;
    case Array: Arr.~shared_ptr(); break;
    case Object: Obj.~shared_ptr(); break;
    default: break;
    }
    Type = Empty;
    Num = 0;
}

Value Value::FromLong(int64_t v) {
    if (v < INT32_MIN || v > INT32_MAX) Raise(ErrOverflow, "Overflow");
    Value r;
    r.Type = Long;
    r.Int = static_cast<int32_t>(v);
    r.Num = static_cast<double>(v);
    return r;
}
Value Value::FromDouble(double v) {
    if (std::isnan(v) || std::isinf(v)) Raise(ErrOverflow, "Overflow");
    Value r;
    r.Type = Double;
    r.Num = v;
    return r;
}

Value Value::FromString(std::string s) { return FromText(s); }
Value Value::FromText(std::string_view s) {
    CheckLength(s.size());
    Value r;
    new (&r.Str) Text(s.data(), s.size());
    r.Type = String;
    return r;
}
Value Value::FromDate(double d) {
    if (!InDateRange(d)) Raise(ErrOverflow, "Overflow");
    Value r;
    r.Type = Date;
    r.Num = d;
    return r;
}
Value Value::FromObject(std::shared_ptr<basic::Object> o) {
    Value r;
    new (&r.Obj) std::shared_ptr<basic::Object>(std::move(o));
    r.Type = Object;
    return r;
}
Value Value::FromArray(std::shared_ptr<ArrayData> a) {
    Value r;
    new (&r.Arr) std::shared_ptr<ArrayData>(std::move(a));
    r.Type = Array;
    return r;
}

namespace {

std::string NumberText(double d, int digits = 15) {
    if (d == std::floor(d) && std::fabs(d) < 1e15) {
        // Whole numbers digit by digit: the runtime's formatting of a double costs ten times
        // as much, and a loop that builds texts of counters spends its time there.
        const int64_t n = static_cast<int64_t>(d);
        uint64_t u = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
        char buf[24];
        char* p = buf + sizeof buf;
        do {
            *--p = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u);
        if (n < 0) *--p = '-';
        return std::string(p, static_cast<size_t>(buf + sizeof buf - p));
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.*G", digits, d);
    std::string s = buf;
    // "1.5E+020" on some runtimes, "1.5E+20" on others: two digits at least, no padding.
    const size_t e = s.find('E');
    if (e != std::string::npos) {
        size_t digits = e + 2;
        while (digits + 1 < s.size() && s[digits] == '0') s.erase(digits, 1);
    }
    return s;
}

}  // namespace

std::string ExactNumberText(double d) {
    std::string s;
    for (int digits = 15; digits <= 17; ++digits) {
        s = NumberText(d, digits);
        if (std::strtod(s.c_str(), nullptr) == d) break;
    }
    return s;
}

double DatePlace(double dayCount) {
    if (dayCount >= 0) return dayCount;
    const double day = std::trunc(dayCount);
    return day + (day - dayCount);  // day - dayCount, the time of day, is exact
}

double DayCountOf(double place) {
    if (place >= 0) return place;
    const double day = std::floor(place);
    const double count = day - (place - day);
    // A time of day so close to the next midnight that the day count rounds onto the day
    // before is that midnight.
    return count > day - 1 ? count : day + 1;
}

std::string DateText(double d) {
    const TDateTime dt(d);
    // A time of day alone (the day count's whole part 0, on either side of zero).
    if (d > -1 && d < 1) return TimeToStr(dt).c_str();
    if (d == std::floor(d)) return DateToStr(dt).c_str();
    return DateTimeToStr(dt).c_str();
}

std::string ToText(const Value& v) {
    switch (v.Type) {
    case Value::Empty: return "";
    case Value::Boolean: return v.Num != 0 ? "True" : "False";
    case Value::Long:
    case Value::Double: return NumberText(v.Num);
    case Value::String: return std::string(v.Str.data(), v.Str.size());
    case Value::Date: return DateText(v.Num);
    default: TypeMismatch();
    }
}

bool IsNumericText(const std::string& s, double* out) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i == s.size()) return false;
    if (s.size() - i > 2 && s[i] == '&' && (s[i + 1] == 'H' || s[i + 1] == 'h')) {
        uint64_t v = 0;
        size_t j = i + 2;
        for (; j < s.size() && std::isxdigit(static_cast<unsigned char>(s[j])); ++j) {
            v = v * 16 + (std::isdigit(static_cast<unsigned char>(s[j]))
                              ? s[j] - '0'
                              : std::tolower(static_cast<unsigned char>(s[j])) - 'a' + 10);
            if (v > 0xFFFFFFFFull) return false;
        }
        if (j != s.size()) return false;
        if (out) *out = static_cast<int32_t>(static_cast<uint32_t>(v));
        return true;
    }
    const char* begin = s.c_str() + i;
    // Thousands separators as Format writes them ("-1,234,567.5"): a comma before each group
    // of three digits of the whole part, nowhere else ("3,5" is no number).
    std::string ungrouped;
    if (s.find(',', i) != std::string::npos) {
        const char* p = begin;
        if (*p == '-' || *p == '+') ungrouped += *p++;
        size_t run = 0;
        for (; std::isdigit(static_cast<unsigned char>(*p)); ++p, ++run) ungrouped += *p;
        if (run == 0 || run > 3) return false;
        while (*p == ',') {
            for (run = 0, ++p; std::isdigit(static_cast<unsigned char>(*p)); ++p, ++run) ungrouped += *p;
            if (run != 3) return false;
        }
        if (std::strchr(p, ',')) return false;
        ungrouped += p;
        begin = ungrouped.c_str();
    }
    char* end = nullptr;
    const double d = std::strtod(begin, &end);
    if (end == begin) return false;
    // strtod takes "inf", "nan" and hex floats: not numbers to a script.
    for (const char* p = begin; p < end; ++p)
        if (std::isalpha(static_cast<unsigned char>(*p)) && *p != 'e' && *p != 'E') return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != '\0' || std::isinf(d) || std::isnan(d)) return false;
    if (out) *out = d;
    return true;
}

double ToNumberOf(const Value& v) {
    switch (v.Type) {
    case Value::Empty: return 0;
    case Value::Boolean:
    case Value::Long:
    case Value::Double:
    case Value::Date: return v.Num;
    case Value::String: {
        double d;
        if (!IsNumericText(v.Str, &d)) TypeMismatch();
        return d;
    }
    default: TypeMismatch();
    }
}

double RoundEven(double d) {
    const double f = std::floor(d);
    const double diff = d - f;
    if (diff > 0.5) return f + 1;
    if (diff < 0.5) return f;
    return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

int32_t ToLongOf(const Value& v) {
    const double d = RoundEven(ToNumber(v));
    if (d < INT32_MIN || d > INT32_MAX) Raise(ErrOverflow, "Overflow");
    return static_cast<int32_t>(d);
}

bool ToBoolOf(const Value& v) {
    if (v.Type == Value::String) {
        const std::string l = Lower(v.Str);
        if (l == "true") return true;
        if (l == "false") return false;
    }
    return ToNumber(v) != 0;
}

bool IsWhole(const Value& v) {
    return v.Type == Value::Long || v.Type == Value::Boolean || v.Type == Value::Empty;
}

bool IsNumberLike(const Value& v) {
    return v.Type == Value::Long || v.Type == Value::Boolean || v.Type == Value::Double ||
           v.Type == Value::Date || v.Type == Value::Empty;
}

Value Number(double d) {
    if (d == std::floor(d) && d >= INT32_MIN && d <= INT32_MAX)
        return Value::FromLong(static_cast<int64_t>(d));
    return Value::FromDouble(d);
}

Value WholeOrDouble(double r) {
    if (r >= INT32_MIN && r <= INT32_MAX) return LongOrDouble(static_cast<int64_t>(r));
    Value v;
    v.Type = Value::Double;
    v.Num = r;
    return v;
}



size_t Cost(const Value& v) {
    if (v.Type == Value::String) return v.Str.size() + SlotBytes;
    if (v.Type == Value::Array && v.Arr) return (1 + v.Arr->Items.size()) * SlotBytes + v.Arr->Bytes;
    return SlotBytes;
}

void Recount(ArrayData& arr) {
    size_t bytes = 0;
    for (const Value& item : arr.Items) bytes += Held(item);
    arr.Bytes = bytes;
}

Value CopyOf(const Value& v) {
    if (v.Type != Value::Array || !v.Arr) return v;
    auto copy = std::make_shared<ArrayData>(*v.Arr);
    if (copy->Pins) {
        // The original's count of its pinned elements is settled only when their calls end.
        copy->Pins = 0;
        Recount(*copy);
    }
    return Value::FromArray(std::move(copy));
}

int Compare(const Value& a, const Value& b) {
    if (a.Type == Value::Array || b.Type == Value::Array || a.Type == Value::Object ||
        b.Type == Value::Object)
        TypeMismatch();
    const bool aStr = a.Type == Value::String, bStr = b.Type == Value::String;
    if (aStr && bStr) {
        const int c = a.Str.compare(b.Str);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (aStr != bStr) {
        // A number against a text: numerically when the text is a number, else as texts.
        const Value& s = aStr ? a : b;
        double d;
        if (!IsNumericText(s.Str, &d)) {
            const std::string x = ToText(a), y = ToText(b);
            const int c = x.compare(y);
            return c < 0 ? -1 : c > 0 ? 1 : 0;
        }
    }
    double x = ToNumber(a), y = ToNumber(b);
    if (a.Type == Value::Date || b.Type == Value::Date) {
        // 29 December 1899 at noon (-1.5) comes after six o'clock that day (-1.25).
        x = DatePlace(x);
        y = DatePlace(y);
    }
    return x < y ? -1 : x > y ? 1 : 0;
}

namespace {

// A group's list (what stands between "[" and "]", "!" included) holds the character.
bool InGroup(std::string_view list, unsigned char c, size_t& steps) {
    size_t i = 0;
    const bool negated = !list.empty() && list[0] == '!';
    if (negated) i = 1;
    bool in = false;
    while (i < list.size() && !in) {
        ++steps;
        const auto lo = static_cast<unsigned char>(list[i]);
        // A "-" first or last in the list stands for itself.
        if (i + 2 < list.size() && list[i + 1] == '-') {
            in = lo <= c && c <= static_cast<unsigned char>(list[i + 2]);
            i += 3;
        } else {
            in = lo == c;
            ++i;
        }
    }
    return in != negated;
}

void CheckPattern(std::string_view pattern) {
    for (size_t p = 0; p < pattern.size(); ++p) {
        if (pattern[p] != '[') continue;
        const size_t close = pattern.find(']', p + 1);
        if (close == std::string_view::npos) Raise(ErrInvalidPattern, "Invalid pattern string: no ']' after '['");
        size_t i = p + 1;
        if (i < close && pattern[i] == '!') ++i;
        for (; i < close; ++i)
            if (i + 2 < close && pattern[i + 1] == '-') {
                if (static_cast<unsigned char>(pattern[i]) > static_cast<unsigned char>(pattern[i + 2]))
                    Raise(ErrInvalidPattern, "Invalid pattern string: a range runs backwards");
                i += 2;
            }
        p = close;
    }
}

}  // namespace

bool Like(std::string_view text, std::string_view pattern, size_t* steps) {
    CheckPattern(pattern);
    size_t counted = 0;
    // Greedy, with one place to come back to: the last star seen and the text it stands
    // before. A stretch that fails there gives the star one character more; an earlier star
    // never needs another try, since whatever the later one can still take covers it.
    constexpr size_t None = std::string_view::npos;
    size_t s = 0, p = 0, afterStar = None, starText = 0;
    // Where the element at p ends, and whether it is one character's test.
    auto end = [&](size_t at) {
        return pattern[at] == '[' ? pattern.find(']', at + 1) + 1 : at + 1;
    };
    while (s < text.size()) {
        if (p < pattern.size()) {
            const char k = pattern[p];
            const size_t next = end(p);
            if (k == '*') {
                afterStar = p = next;
                starText = s;
                continue;
            }
            if (k == '[' && next == p + 2) {  // "[]": no character
                p = next;
                continue;
            }
            ++counted;
            const auto c = static_cast<unsigned char>(text[s]);
            const bool hit = k == '?' || (k == '#' ? c >= '0' && c <= '9'
                                          : k == '[' ? InGroup(pattern.substr(p + 1, next - p - 2), c, counted)
                                                     : static_cast<unsigned char>(k) == c);
            if (hit) {
                p = next;
                ++s;
                continue;
            }
        }
        if (afterStar == None) {
            if (steps) *steps = counted;
            return false;
        }
        p = afterStar;
        s = ++starText;
    }
    // The text is used up: what is left of the pattern must take no character.
    bool matched = true;
    while (p < pattern.size() && matched) {
        const size_t next = end(p);
        matched = pattern[p] == '*' || (pattern[p] == '[' && next == p + 2);
        p = next;
    }
    if (steps) *steps = counted;
    return matched;
}

}  // namespace basic
