#include "SysUtils.h"

#include "FileIO.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

// Not inlined: the return address is then in the code that raised the exception (or in the
// constructor of a derived class inlined there).
__attribute__((noinline)) Exception::Exception(const AnsiString& msg)
    : Message(msg), ExceptAddr(__builtin_return_address(0)) {}

AnsiString Format(const char* fmt, ...) {
    char small[256];
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    va_copy(again, ap);
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n < 0) {
        va_end(again);
        return AnsiString();
    }
    if (static_cast<size_t>(n) < sizeof small) {
        va_end(again);
        return AnsiString(small, static_cast<size_t>(n));
    }
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), fmt, again);
    va_end(again);
    return AnsiString(big.data(), static_cast<size_t>(n));
}

namespace {

// An optional sign and at least one decimal digit, nothing else, within int32.
bool ParseInt32(const AnsiString& s, int& out) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    if (i == s.size()) return false;
    // The magnitude may reach 2^31 for the negative limit.
    const int64_t limit = negative ? INT64_C(2147483648) : INT64_C(2147483647);
    int64_t value = 0;
    for (; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        if (value > limit) return false;
    }
    out = static_cast<int>(negative ? -value : value);
    return true;
}

}  // namespace

int StrToInt(const AnsiString& s) {
    int v;
    if (!ParseInt32(s, v)) throw EConvertError(Format("'%s' is not a valid integer value", s.c_str()));
    return v;
}

int StrToIntDef(const AnsiString& s, int def) {
    int v;
    return ParseInt32(s, v) ? v : def;
}

AnsiString IntToStr(int value) { return AnsiString(std::to_string(value)); }
AnsiString IntToStr(long long value) { return AnsiString(std::to_string(value)); }

// The path helpers of FileIO.h are plain text work, shared by both platform layers. Both
// separators count on both platforms: task files written on one are read on the other.
namespace fileio {

namespace {
size_t AfterLastSeparator(const AnsiString& path) {
    size_t at = path.find_last_of("\\/:");
    return at == std::string::npos ? 0 : at + 1;
}
}  // namespace

AnsiString ExtractFilePath(const AnsiString& path) { return AnsiString(path.substr(0, AfterLastSeparator(path))); }
AnsiString ExtractFileName(const AnsiString& path) { return AnsiString(path.substr(AfterLastSeparator(path))); }

namespace {

bool WriteAllTo(TDurableWriter& out, const std::string& data) {
    out.Write(data.data(), data.size());  // a failure is Finish's to tell
    return true;
}

// A name beside path that no file has now: the new text of a replace never lands on a file of
// the user's own (a "report.txt.new" kept beside "report.txt").
AnsiString FreeNameBeside(const AnsiString& path) {
    static std::atomic<uint32_t> serial{std::random_device{}()};
    for (;;) {
        const AnsiString name = Format("%s.%08x.tmp", path.c_str(), static_cast<unsigned>(serial++));
        if (!Exists(name)) return name;
    }
}

}  // namespace

bool ReadOnlyRefused(const AnsiString& path, AnsiString* err) {
    if (!IsReadOnly(path)) return false;
    if (err) *err = Format("'%s' is read-only; it was left as it is", path.c_str());
    return true;
}

TOutcome WriteAllAtomic(const AnsiString& path, const std::string& data, AnsiString* err, const TWaitPolicy& wait) {
    return ReplaceAtomic(path, [&](TDurableWriter& out, AnsiString*) { return WriteAllTo(out, data); }, err, wait);
}

TOutcome WriteAllAtomicVia(const AnsiString& path, const AnsiString& beside, const std::string& data, AnsiString* err,
                           const TWaitPolicy& wait) {
    return ReplaceAtomicVia(path, beside, [&](TDurableWriter& out, AnsiString*) { return WriteAllTo(out, data); }, err,
                            wait);
}

TOutcome ReplaceAtomic(const AnsiString& path, const std::function<bool(TDurableWriter& out, AnsiString* err)>& fill,
                       AnsiString* err, const TWaitPolicy& wait) {
    return ReplaceAtomicVia(path, FreeNameBeside(path), fill, err, wait);
}

TOutcome ReplaceAtomicVia(const AnsiString& path, const AnsiString& temp,
                          const std::function<bool(TDurableWriter& out, AnsiString* err)>& fill, AnsiString* err,
                          const TWaitPolicy& wait) {
    if (ReadOnlyRefused(path, err)) return TTry::Failed;
    TOutcome result = TTry::Failed;
    {
        TDurableWriter out(temp);
        // Finish says why a write failed; fill says why it would not write.
        if (fill(out, err) && out.Finish(err)) result = TTry::Done;
        else result.Code = out.Error();
    }
    if (result) result = MoveOver(temp, path, err, wait);
    if (!result) Remove(temp);
    return result;
}

}  // namespace fileio
