// The built-in functions: texts, numbers, conversions, dates, arrays, files and the desktop
// calls that go to the host. Each takes its arguments already evaluated and checks their
// number; an argument it cannot take is error 5 (or the error of its conversion).
#include "basic/Machine.h"

#include "basic/Format.h"
#include "basic/Values.h"
#include "classlib/DateTime.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace basic {

namespace {

// The built-ins by number, in the order of BuiltinNames.
enum Fn : int {
    // Each value is a position in BuiltinNames: BuiltinIndex returns a name's position and Builtin
    // casts it back to Fn, so a new built-in goes into both lists at the same place.
    F_len, F_left, F_right, F_mid, F_instr, F_instrrev, F_ucase, F_lcase, F_trim, F_ltrim,
    F_rtrim, F_space, F_string, F_chr, F_asc, F_str, F_val, F_cstr, F_cint, F_clng, F_cdbl,
    F_csng, F_cbool, F_cdate, F_int, F_fix, F_abs, F_sgn, F_sqr, F_sin, F_cos, F_tan, F_atn,
    F_exp, F_log, F_rnd, F_round, F_hex, F_oct, F_now, F_date, F_time, F_timer, F_year, F_month,
    F_day, F_hour, F_minute, F_second, F_weekday, F_dateserial, F_timeserial, F_dateadd,
    F_datediff, F_datevalue, F_timevalue, F_isdate, F_isnumeric, F_isempty, F_isarray,
    F_isobject, F_ubound, F_lbound, F_split, F_join, F_replace, F_strcomp, F_strreverse,
    F_array, F_typename, F_eof, F_freefile, F_msgbox, F_inputbox, F_sendkeys, F_shell,
    F_appactivate, F_wait, F_doevents, F_format, F_lof, F_iif,
};

// BuiltinIndex matches these exactly, so an id finds its built-in only when it is written in lower
// case.
const char* const BuiltinNames[] = {
    "len", "left", "right", "mid", "instr", "instrrev", "ucase", "lcase", "trim", "ltrim",
    "rtrim", "space", "string", "chr", "asc", "str", "val", "cstr", "cint", "clng", "cdbl",
    "csng", "cbool", "cdate", "int", "fix", "abs", "sgn", "sqr", "sin", "cos", "tan", "atn",
    "exp", "log", "rnd", "round", "hex", "oct", "now", "date", "time", "timer", "year", "month",
    "day", "hour", "minute", "second", "weekday", "dateserial", "timeserial", "dateadd",
    "datediff", "datevalue", "timevalue", "isdate", "isnumeric", "isempty", "isarray",
    "isobject", "ubound", "lbound", "split", "join", "replace", "strcomp", "strreverse",
    "array", "typename", "eof", "freefile", "msgbox", "inputbox", "sendkeys", "shell",
    "appactivate", "wait", "doevents", "format", "lof", "iif",
};

// Drops the time of day toward zero: 2.75 gives 2 and -1.25 gives -1, the day that a date before
// the epoch belongs to, where floor would give -2.
double DateOnly(double d) { return d >= 0 ? std::floor(d) : std::ceil(d); }

// The day of the week of a date, 1 to 7, counted from the first day of the week (1 Sunday to
// 7 Saturday).
int DayOfWeekFrom(double d, int firstDay) { return (DayOfWeek(TDateTime(d)) - firstDay + 7) % 7 + 1; }

// The day that begins a date's calendar week, weeks beginning on firstDay (1 Sunday to 7
// Saturday).
double WeekStart(double d, int firstDay) {
    const double day = DateOnly(d);
    // With weeks beginning on Monday (2), a Wednesday is day 3 of its week, so 2 days are taken
    // off to reach that Monday.
    return day - (DayOfWeekFrom(day, firstDay) - 1);
}

// Splits a day count into its calendar and clock parts; the milliseconds are decoded and then
// dropped.
void Parts(double d, int& y, int& mo, int& da, int& h, int& mi, int& s) {
    const TDateTime dt(d);
    DecodeDate(dt, y, mo, da);
    int ms;
    DecodeTime(dt, h, mi, s, ms);
}

// A text must read as a date through ParseDate or it is a Type mismatch; a numeric text is not
// taken as a day count here.
double ToDate(const Value& v) {
    if (v.Type == Value::String) {
        double d;
        if (!ParseDate(v.Str, d)) TypeMismatch();
        return d;
    }
    // A number as a date: in the range of dates (Overflow past it), as CDate takes it.
    return Value::FromDate(ToNumber(v)).Num;
}

std::string Replace(const std::string& s, const std::string& find, const std::string& with) {
    // An empty find would match at the same place again and again without moving on, so the text
    // comes back unchanged.
    if (find.empty()) return s;
    std::string out;
    size_t pos = 0;
    for (;;) {
        const size_t hit = s.find(find, pos);
        if (hit == std::string::npos) break;
        out.append(s, pos, hit - pos);
        out += with;
        // Checked after each replacement, so a result past the length limit is raised while it
        // grows rather than once all of it is built; Replace("aaa", "a", "bb") gives "bbbbbb".
        CheckLength(out.size());
        pos = hit + find.size();
    }
    out.append(s, pos, std::string::npos);
    CheckLength(out.size());
    return out;
}

}  // namespace

int Machine::BuiltinIndex(const std::string& id) {
    // Built once, on the first call, from the names in order; later calls only look up, and an
    // unknown id gives -1.
    static const std::unordered_map<std::string, int> names = [] {
        std::unordered_map<std::string, int> m;
        int i = 0;
        for (const char* n : BuiltinNames) m[n] = i++;
        return m;
    }();
    auto it = names.find(id);
    return it == names.end() ? -1 : it->second;
}

Value Machine::Builtin(Expr& e, const ArgValues& a) {
    const Fn f = static_cast<Fn>(e.Builtin);
    // A wrong count raises the arguments error, naming the function as the script wrote it.
    auto need = [&](size_t lo, size_t hi) {
        if (a.size() < lo || a.size() > hi) Raise(ErrWrongArgs, "Wrong number of arguments: " + e.Written);
    };
    auto str = [&](size_t i) { return ToText(a[i]); };
    auto num = [&](size_t i) { return ToNumber(a[i]); };
    auto lng = [&](size_t i) { return ToLong(a[i]); };
    // An Empty argument counts as left out, so an optional argument passed as an Empty variable
    // takes its default.
    auto has = [&](size_t i) { return a.size() > i && a[i].Type != Value::Empty; };
    auto S = [](std::string s) { return Value::FromString(std::move(s)); };

    // -- texts
    // A text argument read where it stands when it is a text; else its text made in `made`.
    auto text = [&](size_t i, std::string& made) -> std::string_view {
        // There is no copy when the argument is already a text: the view points into a[i].
        // Otherwise it points into `made`, which each caller declares before the call so that it
        // outlives the view.
        if (a[i].Type == Value::String) return a[i].Str.view();
        return made = ToText(a[i]);
    };
    // A piece of a text, written straight into the result.
    auto piece = [](std::string_view s, size_t from, size_t n) {
        // substr clamps n to the end of the text, so a length past the end takes the rest; from
        // must not pass the end, and each caller checks that first.
        return Value::FromText(s.substr(from, n));
    };
    if (f == F_len) {
        need(1, 1);
        std::string made;
        return Value::FromLong(static_cast<int64_t>(text(0, made).size()));
    }
    if (f == F_left || f == F_right) {
        need(2, 2);
        std::string made;
        const std::string_view s = text(0, made);
        const int n = lng(1);
        if (n < 0) IllegalCall(e.Written);
        // Right("abcde", 2): k is 2 and the piece starts at 3, giving "de"; a count past the
        // length gives the whole text.
        const size_t k = std::min(static_cast<size_t>(n), s.size());
        return piece(s, f == F_left ? 0 : s.size() - k, k);
    }
    if (f == F_mid) {
        need(2, 3);
        std::string made;
        const std::string_view s = text(0, made);
        const int start = lng(1);
        if (start < 1) IllegalCall(e.Written);
        // An omitted length takes everything from start on.
        int len = has(2) ? lng(2) : INT32_MAX;
        if (len < 0) IllegalCall(e.Written);
        // A start past the end gives the empty text before substr, which would throw for such a
        // place: Mid("abc", 3) is "c" and Mid("abc", 4) is "".
        if (static_cast<size_t>(start) > s.size()) return S("");
        return piece(s, static_cast<size_t>(start - 1), static_cast<size_t>(len));
    }
    if (f == F_instr) {
        need(2, 4);
        size_t k = 0;
        int start = 1;
        // A leading start is taken only with three or four arguments and a number-like first one:
        // InStr(2, "abcabc", "b") finds the "b" at 5. With three arguments and a text first, the
        // third is the compare mode.
        if (a.size() >= 3 && IsNumberLike(a[0])) {
            start = lng(0);
            k = 1;
        }
        if (start < 1) IllegalCall(e.Written);
        std::string s = str(k), find = str(k + 1);
        // Compare mode 1 lower-cases both texts; any other value compares the bytes as they are.
        if (a.size() == k + 3 && lng(k + 2) == 1) {
            s = Lower(s);
            find = Lower(find);
        }
        // A start of length + 1 is still searched, so an empty find there gives length + 1;
        // InStr("abc", "") gives 1.
        if (static_cast<size_t>(start) > s.size() + 1) return Value::FromLong(0);
        const size_t hit = s.find(find, static_cast<size_t>(start - 1));
        return Value::FromLong(hit == std::string::npos ? 0 : static_cast<int64_t>(hit) + 1);
    }
    if (f == F_instrrev) {
        need(2, 3);
        const std::string s = str(0), find = str(1);
        size_t from = std::string::npos;
        // A start of -1, or none, searches the whole text; otherwise a match must begin no later
        // than start: InStrRev("abcabc", "b", 4) gives 2.
        if (has(2) && lng(2) != -1) {
            if (lng(2) < 1) IllegalCall(e.Written);
            from = static_cast<size_t>(lng(2) - 1);
        }
        const size_t hit = s.rfind(find, from);
        return Value::FromLong(hit == std::string::npos ? 0 : static_cast<int64_t>(hit) + 1);
    }
    if (f == F_ucase) {
        need(1, 1);
        return S(Upper(str(0)));
    }
    if (f == F_lcase) {
        need(1, 1);
        return S(Lower(str(0)));
    }
    if (f == F_trim || f == F_ltrim || f == F_rtrim) {
        need(1, 1);
        std::string s = str(0);
        // For an all-blank text find_first_not_of gives npos, and min turns that into the size, so
        // everything is erased. Only spaces are trimmed, not tabs.
        if (f != F_rtrim) s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
        // For an all-blank text npos + 1 wraps to 0, so erase(0) empties it.
        if (f != F_ltrim) s.erase(s.find_last_not_of(' ') + 1);
        return S(s);
    }
    if (f == F_space || f == F_string) {
        need(f == F_space ? 1 : 2, f == F_space ? 1 : 2);
        const int n = lng(0);
        if (n < 0) IllegalCall(e.Written);
        // Checked before the text is built, so a huge count fails with the length error instead of
        // being allocated.
        CheckLength(static_cast<size_t>(n));
        char c = ' ';
        if (f == F_string) {
            if (a[1].Type == Value::String) {
                // A text argument gives its first character, and an empty one is an illegal call;
                // a number must be a character code from 0 to 255.
                if (a[1].Str.empty()) IllegalCall(e.Written);
                c = a[1].Str[0];
            } else {
                const int code = lng(1);
                if (code < 0 || code > 255) IllegalCall(e.Written);
                c = static_cast<char>(code);
            }
        }
        return S(std::string(static_cast<size_t>(n), c));
    }
    if (f == F_chr) {
        need(1, 1);
        const int c = lng(0);
        if (c < 0 || c > 255) IllegalCall(e.Written);
        const char ch = static_cast<char>(c);
        return Value::FromText(std::string_view(&ch, 1));
    }
    if (f == F_asc) {
        need(1, 1);
        const std::string s = str(0);
        if (s.empty()) IllegalCall(e.Written);
        // Gives the first byte as 0 to 255, whether or not char is signed.
        return Value::FromLong(static_cast<unsigned char>(s[0]));
    }
    if (f == F_strreverse) {
        need(1, 1);
        std::string s = str(0);
        std::reverse(s.begin(), s.end());
        return S(s);
    }
    if (f == F_replace) {
        need(3, 3);
        return S(Replace(str(0), str(1), str(2)));
    }
    if (f == F_strcomp) {
        need(2, 3);
        std::string x = str(0), y = str(1);
        if (has(2) && lng(2) == 1) {
            x = Lower(x);
            y = Lower(y);
        }
        // Compares bytes, so "B" sorts before "a" unless compare mode 1 folds the case.
        const int c = x.compare(y);
        return Value::FromLong(c < 0 ? -1 : c > 0 ? 1 : 0);
    }
    if (f == F_split) {
        // Split(text, delimiter, limit, compare): at most `limit` items (-1: all), the last
        // holding the rest of the text; compare 1 finds the delimiter in any case.
        need(1, 4);
        const std::string s = str(0);
        const std::string sep = has(1) ? str(1) : " ";
        const int limit = has(2) ? lng(2) : -1;
        if (limit < -1) IllegalCall(e.Written + " limit");
        const int compare = has(3) ? lng(3) : 0;
        if (compare != 0 && compare != 1) IllegalCall(e.Written + " compare");
        // Found in the lower-cased copy, cut from the text itself: the places are the same.
        const std::string folded = compare == 1 ? Lower(s) : std::string();
        const std::string& within = compare == 1 ? folded : s;
        const std::string find = compare == 1 ? Lower(sep) : sep;
        auto arr = std::make_shared<ArrayData>();
        // An empty text or a limit of 0 gives an array with no items and bounds 0 to -1.
        if (!s.empty() && limit != 0) {
            size_t pos = 0;
            for (;;) {
                // When only one slot is left under the limit, the search is skipped and the rest
                // of the text goes into it: Split("a,b,c", ",", 2) gives "a" and "b,c".
                const bool last = limit > 0 && arr->Items.size() + 1 == static_cast<size_t>(limit);
                // An empty delimiter finds nothing, so the whole text becomes one item.
                const size_t hit = find.empty() || last ? std::string::npos : within.find(find, pos);
                // Checked before each push, so a text of many delimiters stops at MaxArrayItems
                // items.
                if (arr->Items.size() >= MaxArrayItems) OutOfMemory();
                arr->Items.push_back(Value::FromString(s.substr(pos, hit == std::string::npos ? std::string::npos : hit - pos)));
                if (hit == std::string::npos) break;
                pos = hit + find.size();
            }
        }
        arr->Lower = {0};
        arr->Upper = {static_cast<int>(arr->Items.size()) - 1};
        Recount(*arr);
        return Value::FromArray(std::move(arr));
    }
    if (f == F_join) {
        need(1, 2);
        // Only an array can be joined; its items are taken in row-major order whatever its
        // dimensions, each written as ToText writes it.
        if (a[0].Type != Value::Array || !a[0].Arr) TypeMismatch();
        const std::string sep = has(1) ? str(1) : " ";
        std::string out;
        bool first = true;
        for (const Value& v : a[0].Arr->Items) {
            if (!first) out += sep;
            first = false;
            out += ToText(v);
            CheckLength(out.size());
        }
        return S(out);
    }
    if (f == F_array) {
        auto arr = std::make_shared<ArrayData>();
        for (size_t i = 0; i < a.size(); ++i) arr->Items.push_back(CopyOf(a[i]));
        arr->Lower = {0};
        // With no arguments the bounds are 0 to -1, an array with no items whose UBound is -1.
        arr->Upper = {static_cast<int>(a.size()) - 1};
        Recount(*arr);
        return Value::FromArray(std::move(arr));
    }
    if (f == F_ubound || f == F_lbound) {
        need(1, 2);
        if (a[0].Type != Value::Array || !a[0].Arr) TypeMismatch();
        const ArrayData& arr = *a[0].Arr;
        // Dimensions are counted from 1; a dimension below 1 or past the array's count is a
        // subscript error.
        const int dim = has(1) ? lng(1) : 1;
        if (dim < 1 || static_cast<size_t>(dim) > arr.Lower.size())
            Raise(ErrSubscript, "Subscript out of range");
        return Value::FromLong(f == F_ubound ? arr.Upper[dim - 1] : arr.Lower[dim - 1]);
    }
    // -- conversions
    if (f == F_str) {
        need(1, 1);
        const double d = num(0);
        // A number that is not negative gets a leading blank where a minus would stand: Str(5) is
        // " 5" and Str(-5) is "-5".
        return S((d >= 0 ? " " : "") + ToText(Number(d)));
    }
    if (f == F_val) {
        need(1, 1);
        const std::string s = str(0);
        // The leading number, blanks ignored; 0 when there is none.
        std::string digits;
        // Every blank and tab is removed, not only the leading ones: Val(" 1 2.5x") reads "12.5"
        // and gives 12.5.
        for (char c : s)
            if (c != ' ' && c != '\t') digits += c;
        size_t k = 0;
        if (k < digits.size() && (digits[k] == '-' || digits[k] == '+')) ++k;
        while (k < digits.size() && std::isdigit(static_cast<unsigned char>(digits[k]))) ++k;
        if (k < digits.size() && digits[k] == '.') {
            ++k;
            while (k < digits.size() && std::isdigit(static_cast<unsigned char>(digits[k]))) ++k;
        }
        double d = 0;
        IsNumericText(digits.substr(0, k), &d);
        return Number(d);
    }
    if (f == F_cstr) {
        need(1, 1);
        return S(str(0));
    }
    if (f == F_cint || f == F_clng) {
        need(1, 1);
        // lng converts first, so a value outside the Long range already fails there; CInt then
        // also refuses anything outside -32768 to 32767.
        const int32_t v = lng(0);
        if (f == F_cint && (v < -32768 || v > 32767)) Raise(ErrOverflow, "Overflow");
        return Value::FromLong(v);
    }
    if (f == F_cdbl || f == F_csng) {
        need(1, 1);
        return Value::FromDouble(a[0].Type == Value::String ? num(0) : ToNumber(a[0]));
    }
    if (f == F_cbool) {
        need(1, 1);
        return Value::FromBool(ToBool(a[0]));
    }
    if (f == F_cdate || f == F_datevalue || f == F_timevalue) {
        need(1, 1);
        double d = ToDate(a[0]);
        // DateValue keeps the day, and TimeValue keeps the fraction as a positive time: -1.25
        // gives 0.25, which is 6:00.
        if (f == F_datevalue) d = DateOnly(d);
        if (f == F_timevalue) d = std::fabs(d - DateOnly(d));
        return Value::FromDate(d);
    }
    if (f == F_isdate) {
        need(1, 1);
        double d;
        // Only a Date value, or a text that ParseDate reads, counts; a number is never a date
        // here.
        return Value::FromBool(a[0].Type == Value::Date ||
                               (a[0].Type == Value::String && ParseDate(a[0].Str, d)));
    }
    if (f == F_isnumeric) {
        need(1, 1);
        return Value::FromBool(a[0].Type == Value::String ? IsNumericText(a[0].Str, nullptr)
                                                          : IsNumberLike(a[0]));
    }
    if (f == F_isempty) {
        need(1, 1);
        return Value::FromBool(a[0].Type == Value::Empty);
    }
    if (f == F_isarray) {
        need(1, 1);
        return Value::FromBool(a[0].Type == Value::Array);
    }
    if (f == F_isobject) {
        need(1, 1);
        return Value::FromBool(a[0].Type == Value::Object);
    }
    if (f == F_typename) {
        need(1, 1);
        // Indexed by Kind, so this list keeps the order of Value::Kind; an array is "Variant()".
        static const char* const names[] = {"Empty", "Boolean", "Long", "Double", "String",
                                            "Date", "Variant()", "Object"};
        // An Object value that holds no object falls back to "Object" from the list.
        if (a[0].Type == Value::Object && a[0].Obj) return S(a[0].Obj->TypeName());
        return S(names[a[0].Type]);
    }
    if (f == F_hex || f == F_oct) {
        need(1, 1);
        char buf[16];
        // Passed through uint32_t, so a negative Long prints as its two's complement: Hex(-1) is
        // "FFFFFFFF". 16 characters hold the 11 octal digits of the widest value.
        std::snprintf(buf, sizeof buf, f == F_hex ? "%X" : "%o", static_cast<uint32_t>(lng(0)));
        return S(buf);
    }
    if (f == F_iif) {
        need(3, 3);
        // Both a[1] and a[2] have already been evaluated, so whatever each calls has run; only the
        // chosen one is returned.
        return ToBool(a[0]) ? a[1] : a[2];
    }
    // -- maths
    if (f == F_int || f == F_fix || f == F_abs || f == F_sgn) {
        need(1, 1);
        const double d = num(0);
        // Of a date, Int and Fix give its day, before 1899 too (29 December 1899 at 6:00, -1.25,
        // gives -1, not the day before).
        if (a[0].Type == Value::Date && f != F_abs && f != F_sgn) return Value::FromDouble(DateOnly(d));
        // Int floors and Fix truncates: for -1.5, Int gives -2 and Fix gives -1.
        double r = f == F_int ? std::floor(d) : f == F_fix ? std::trunc(d) : f == F_abs ? std::fabs(d)
                                                                                        : (d > 0) - (d < 0);
        // A whole-number argument keeps a whole result through Number, and Sgn always goes through
        // Number; the others, of a Double, stay Double.
        return IsWhole(a[0]) || f == F_sgn ? Number(r) : Value::FromDouble(r);
    }
    if (f == F_sqr || f == F_sin || f == F_cos || f == F_tan || f == F_atn || f == F_exp || f == F_log) {
        need(1, 1);
        const double d = num(0);
        if (f == F_sqr) {
            if (d < 0) IllegalCall(e.Written);
            return Value::FromDouble(std::sqrt(d));
        }
        if (f == F_log) {
            if (d <= 0) IllegalCall(e.Written);
            return Value::FromDouble(std::log(d));
        }
        if (f == F_sin) return Value::FromDouble(std::sin(d));
        if (f == F_cos) return Value::FromDouble(std::cos(d));
        if (f == F_tan) return Value::FromDouble(std::tan(d));
        if (f == F_atn) return Value::FromDouble(std::atan(d));
        return Value::FromDouble(std::exp(d));
    }
    if (f == F_round) {
        need(1, 2);
        const int places = has(1) ? lng(1) : 0;
        if (places < 0 || places > 15) IllegalCall(e.Written);
        // For Round(2.345, 2) the number is scaled by 100, rounded by RoundEven and divided back.
        // Places is bounded to 0 to 15 so that the scale is a power of ten a double holds exactly.
        const double scale = std::pow(10.0, places);
        const double r = RoundEven(num(0) * scale) / scale;
        return places == 0 ? Number(r) : Value::FromDouble(r);
    }
    if (f == F_rnd) {
        need(0, 1);
        // Rnd(0) repeats the last number given; any other argument, or none, draws the next one.
        if (has(0) && num(0) == 0) return Value::FromDouble(lastRnd_);
        return Rnd();
    }
    // -- dates
    if (f == F_now || f == F_date || f == F_time || f == F_timer) {
        need(0, 0);
        const double now = static_cast<double>(Now());
        if (f == F_now) return Value::FromDate(now);
        if (f == F_date) return Value::FromDate(DateOnly(now));
        if (f == F_time) return Value::FromDate(now - DateOnly(now));
        // Seconds since midnight to the millisecond: a day fraction of 0.5 gives 43200000 ms, and
        // so 43200.
        return Value::FromDouble(std::round((now - DateOnly(now)) * 86400000.0) / 1000.0);
    }
    if (f == F_year || f == F_month || f == F_day || f == F_hour || f == F_minute || f == F_second) {
        need(1, 1);
        int y, mo, d, h, mi, s;
        Parts(ToDate(a[0]), y, mo, d, h, mi, s);
        const int r = f == F_year ? y : f == F_month ? mo : f == F_day ? d : f == F_hour ? h
                                                                      : f == F_minute ? mi : s;
        return Value::FromLong(r);
    }
    // The first day of the week, an argument of Weekday and DateDiff: 1 Sunday to 7 Saturday,
    // 0 the desktop's own (Sunday on en-US).
    auto firstDay = [&](size_t i) {
        // An omitted first day is Sunday (1), and 0 is also taken as Sunday here, whatever the
        // desktop's setting.
        const int day = has(i) ? lng(i) : 1;
        if (day < 0 || day > 7) IllegalCall(e.Written + " first day of the week");
        return day == 0 ? 1 : day;
    };
    if (f == F_weekday) {
        need(1, 2);
        // A Wednesday has DayOfWeek 4; with weeks from Monday (2) that gives (4 - 2 + 7) % 7 + 1 =
        // 3.
        return Value::FromLong(DayOfWeekFrom(ToDate(a[0]), firstDay(1)));
    }
    if (f == F_dateserial) {
        need(3, 3);
        // Months and days outside their range carry over, as they always have.
        int64_t y = lng(0), m = lng(1), d = lng(2);
        // Months carry into years by floor division: DateSerial(2020, 14, 1) becomes year 2021,
        // month 2, and month 0 becomes December of the year before.
        y += FloorDiv(m - 1, 12);
        m = FloorMod(m - 1, 12) + 1;
        // Two-digit years 0 to 29 are read as 2000 to 2029, and 30 to 99 as 1930 to 1999.
        if (y < 100 && y >= 0) y += y < 30 ? 2000 : 1900;
        if (y < 1 || y > 9999) IllegalCall(e.Written);
        const double base = static_cast<double>(EncodeDate(static_cast<int>(y), static_cast<int>(m), 1));
        // Days carry from the first of the month, so day 0 is the last day of the month before.
        return Value::FromDate(base + static_cast<double>(d - 1));
    }
    if (f == F_timeserial) {
        need(3, 3);
        // Counted from the epoch's midnight: a time before it is on 29 December 1899.
        const double secs = static_cast<double>(lng(0)) * 3600 + lng(1) * 60.0 + lng(2);
        return Value::FromDate(DayCountOf(secs / 86400.0));
    }
    if (f == F_dateadd || f == F_datediff) {
        need(3, f == F_datediff ? 5 : 3);
        const std::string unit = Lower(str(0));
        if (f == F_dateadd) {
            const int n = lng(1);
            const double d = ToDate(a[2]);
            if (unit == "yyyy" || unit == "q" || unit == "m") {
                const int64_t months = static_cast<int64_t>(n) * (unit == "yyyy" ? 12 : unit == "q" ? 3 : 1);
                // Checked on the 64-bit product before it is narrowed to int for IncMonth; 120000
                // months is 10000 years.
                if (months > 120000 || months < -120000) IllegalCall(e.Written);
                return Value::FromDate(static_cast<double>(IncMonth(TDateTime(d), static_cast<int>(months))));
            }
            double days;
            // "y" and "w" add days just as "d" does; hours, minutes and seconds become fractions
            // of a day, so 6 hours is 0.25.
            if (unit == "d" || unit == "y" || unit == "w") days = n;
            else if (unit == "ww") days = 7.0 * n;
            else if (unit == "h") days = n / 24.0;
            else if (unit == "n") days = n / 1440.0;
            else if (unit == "s") days = n / 86400.0;
            else IllegalCall(e.Written + " interval \"" + unit + "\"");
            return Value::FromDate(DayCountOf(DatePlace(d) + days));
        }
        const int first = firstDay(3);
        // The first week of the year (0 the desktop's, 1 the week of 1 January, 2 the first
        // of four days, 3 the first whole week) counts in no interval of DateDiff.
        if (has(4) && (lng(4) < 0 || lng(4) > 3)) IllegalCall(e.Written + " first week of the year");
        const double d1 = ToDate(a[1]), d2 = ToDate(a[2]);
        int y1, m1, dd1, h1, mi1, s1, y2, m2, dd2, h2, mi2, s2;
        Parts(d1, y1, m1, dd1, h1, mi1, s1);
        Parts(d2, y2, m2, dd2, h2, mi2, s2);
        // Milliseconds and days since the epoch's midnight, which run forward before 1899 too;
        // the seconds rounded as the time of day is shown.
        const int64_t ms1 = DateTimeToMSecs(d1), ms2 = DateTimeToMSecs(d2);
        // Adding 500 before the floor division rounds to the nearest second, half up, on both
        // sides of the epoch.
        const int64_t secs1 = FloorDiv(ms1 + 500, 1000), secs2 = FloorDiv(ms2 + 500, 1000);
        const int64_t days = FloorDiv(ms2, 86400000) - FloorDiv(ms1, 86400000);
        double r;
        // Calendar intervals count boundaries crossed, not whole spans: "yyyy" from 31 December to
        // the next 1 January is 1.
        if (unit == "yyyy") r = y2 - y1;
        else if (unit == "q") r = (y2 * 4 + (m2 - 1) / 3) - (y1 * 4 + (m1 - 1) / 3);
        else if (unit == "m") r = (y2 * 12 + m2) - (y1 * 12 + m1);
        else if (unit == "d" || unit == "y") r = static_cast<double>(days);
        else if (unit == "w") r = static_cast<double>(days / 7);  // whole weeks, either way
        else if (unit == "ww") r = (WeekStart(d2, first) - WeekStart(d1, first)) / 7;  // first days passed
        else if (unit == "h") r = static_cast<double>(FloorDiv(secs2, 3600) - FloorDiv(secs1, 3600));
        else if (unit == "n") r = static_cast<double>(FloorDiv(secs2, 60) - FloorDiv(secs1, 60));
        else if (unit == "s") r = static_cast<double>(secs2 - secs1);
        else IllegalCall(e.Written + " interval \"" + unit + "\"");
        return Number(r);
    }
    if (f == F_format) {
        need(1, 2);
        const std::string fmt = has(1) ? str(1) : "";
        // Without a format, the value is returned as its text.
        if (fmt.empty()) return S(str(0));
        const Value& v = a[0];
        double d;
        if (FormatKindOf(fmt) == FormatKind::Date) {
            // A date, a number of days, or a text of either; any other text stays as it is.
            if (v.Type != Value::String) {
                d = ToDate(v);
            } else if (!ParseDate(v.Str, d)) {
                // A numeric text is taken as a day count and range-checked by FromDate; any other
                // text comes back unchanged.
                if (!IsNumericText(v.Str, &d)) return S(v.Str);
                d = Value::FromDate(d).Num;
            }
            return S(FormatDate(d, fmt));
        }
        // A text that is not numeric comes back unchanged rather than raising a Type mismatch.
        if (v.Type == Value::String && !IsNumericText(v.Str, &d)) return S(v.Str);
        return S(FormatNumber(num(0), fmt));
    }
    // -- files
    if (f == F_eof) {
        need(1, 1);
        OpenFile& file = File(a[0], "input");
        // Peeks at one character and puts it back, so EOF leaves the reading position where it
        // was.
        const int c = std::fgetc(file.F);
        if (c == EOF) return Value::FromBool(true);
        std::ungetc(c, file.F);
        return Value::FromBool(false);
    }
    if (f == F_lof) {
        need(1, 1);
        OpenFile& file = File(a[0], nullptr);
        // The position is saved and restored around the seek to the end, so LOF does not move the
        // next read or write.
        const long pos = std::ftell(file.F);
        std::fseek(file.F, 0, SEEK_END);
        const long size = std::ftell(file.F);
        std::fseek(file.F, pos, SEEK_SET);
        return Value::FromLong(size);
    }
    if (f == F_freefile) {
        need(0, 0);
        // Gives the lowest number whose slot holds no open stream.
        for (int n = 1; n <= MaxOpenFiles; ++n)
            if (!files_[n].F) return Value::FromLong(n);
        Raise(67, "Too many files");
    }
    // -- the desktop, through the host
    Host& host = *E.host_;
    if (f == F_msgbox) {
        need(1, 3);
        // The buttons default to 0 and the title to the engine's Caption.
        return Value::FromLong(host.MsgBox(str(0), has(1) ? lng(1) : 0,
                                           has(2) ? str(2) : E.Caption));
    }
    if (f == F_inputbox) {
        need(1, 3);
        std::string answer;
        if (!host.InputBox(str(0), has(1) ? str(1) : E.Caption, has(2) ? str(2) : "", answer))
            answer.clear();
        return S(answer);
    }
    if (f == F_sendkeys) {
        need(1, 2);
        host.SendKeys(str(0), has(1) && ToBool(a[1]));
        return Value();
    }
    if (f == F_shell) {
        need(1, 2);
        // The window style defaults to 1; a process id of 0 from the host is raised as File not
        // found, naming the command.
        const double pid = host.Shell(str(0), has(1) ? lng(1) : 1);
        if (pid == 0) Raise(ErrFileNotFound, "File not found: " + str(0));
        return Number(pid);
    }
    if (f == F_appactivate) {
        need(1, 2);
        if (!host.AppActivate(str(0))) IllegalCall("no window \"" + str(0) + "\"");
        return Value();
    }
    if (f == F_wait) {
        need(1, 1);
        const double secs = num(0);
        // At most one day; the seconds become whole milliseconds, so 1.5 gives 1500.
        if (secs < 0 || secs > 86400) IllegalCall(e.Written);
        host.Wait(static_cast<int>(secs * 1000));
        // A stop set during the wait ends the run here, before the script goes on.
        if (E.Stopping()) throw StopSignal{};
        return Value();
    }
    if (f == F_doevents) {
        need(0, 0);
        DoEvents();
        return Value();
    }
    // Reached when e.Builtin names no built-in handled above.
    Raise(ErrNotDefined, "Sub or Function not defined: " + e.Written);
}

}  // namespace basic
