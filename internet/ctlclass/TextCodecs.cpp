#include "internet/ctlclass/TextCodecs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Input pieces: lines come in pieces of at most this many characters.
constexpr uint32_t kPiece = 271;
// Encoders read whole runs of lines at a time when no part files are made.
constexpr uint32_t kLinesPerRun = 1024;
// Decoders collect their output up to this size before handing it to the stream.
constexpr uint32_t kOutRun = 64 * 1024;
// What one piece may add to a run past that size: a quoted-printable piece triples and gains
// soft line breaks.
constexpr uint32_t kSlack = 8 * kPiece;

const char kHex[] = "0123456789ABCDEF";

std::unique_ptr<char[]> Buffer(size_t n) { return std::unique_ptr<char[]>(new (std::nothrow) char[n]); }

// Every routine marks the input successful when it starts and clears the mark when it fails:
// the mark decides whether the final progress events fire.
int Finish(MyStream& in, int code) {
    if (code) in.Success = false;
    return code;
}

// Encoders: the input's error, else the output's.
int EncoderResult(MyStream& in, MyStream& out) {
    const int e = in.TakeError();
    return Finish(in, e ? e : out.TakeError());
}

// Decoders: the output's error, else the input's; an input that simply had no further part
// is no error.
int DecoderResult(MyStream& in, MyStream& out) {
    int e = out.TakeError();
    if (!e) {
        e = in.TakeError();
        if (e == ncNoMoreParts) e = 0;
    }
    return Finish(in, e);
}

// Output collected in memory and handed to the stream in large pieces.
class OutRun {
public:
    explicit OutRun(MyStream& out) : m_out(out), m_data(Buffer(kOutRun + kSlack)) {}
    bool Ok() const { return m_data != nullptr; }
    char* At() { return m_data.get() + m_length; }
    void Put(char c) { m_data[m_length++] = c; }
    void Put(const char* s, uint32_t n) {
        std::memcpy(m_data.get() + m_length, s, n);
        m_length += n;
    }
    void Grow(uint32_t n) { m_length += n; }
    // Hands the run to the stream when it is nearly full; nonzero when the stream failed.
    int Spill() { return m_length >= kOutRun ? Drain() : m_out.Error; }
    int Drain() {
        if (m_length) m_out.Write(m_data.get(), m_length);
        m_length = 0;
        return m_out.Error;
    }

private:
    MyStream& m_out;
    std::unique_ptr<char[]> m_data;
    uint32_t m_length = 0;
};

// "more bytes in the current part than the maximum less the reserve" (a maximum below the
// reserve makes every line end its part).
bool PartFull(const MyStream& out, uint32_t maximum, uint32_t reserve) {
    return maximum && static_cast<int64_t>(out.Processed) > static_cast<int64_t>(maximum) - reserve;
}

void WriteText(MyStream& out, const std::string& text) { out.Write(text.data(), static_cast<uint32_t>(text.size())); }

std::string PartLine(const char* format, unsigned part, unsigned count) {
    char line[96];
    std::snprintf(line, sizeof line, format, part, count);
    return line;
}

// The last path element of a name from a "begin" line.
std::string BaseName(const std::string& name) {
    const size_t cut = name.find_last_of("/\\:");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

// An "end" line, with or without its line feed and trailing blanks.
bool IsEndLine(const char* line, uint32_t n) {
    while (n && (line[n - 1] == '\n' || line[n - 1] == '\r' || line[n - 1] == ' ' || line[n - 1] == '\t')) --n;
    return n == 3 && std::memcmp(line, "end", 3) == 0;
}

// ---------------------------------------------------------------------------------------------
// Line encoders shared by the uuencode and Base64 routines: read lines of lineBytes, encode
// each with encodeLine into at most lineChars characters, move to the next part when the
// current one is full.

template <class EncodeLine, class EndPart>
int EncodeLines(MyStream& in, MyStream& out, uint32_t lineBytes, uint32_t lineChars, bool parts,
                EncodeLine encodeLine, EndPart endPart) {
    const uint32_t linesPerRead = parts ? 1 : kLinesPerRun;
    auto input = Buffer(lineBytes * linesPerRead);
    auto output = Buffer(lineChars * linesPerRead);
    if (!input || !output) return ncOutOfMemory;
    for (;;) {
        const uint32_t n = in.Read(input.get(), lineBytes * linesPerRead);
        if (!n) break;
        char* o = output.get();
        for (uint32_t at = 0; at < n; at += lineBytes)
            o = encodeLine(reinterpret_cast<const uint8_t*>(input.get()) + at, std::min(lineBytes, n - at), o);
        if (out.Write(output.get(), static_cast<uint32_t>(o - output.get()))) break;
        if (parts) {
            if (const int r = endPart()) return r;
        }
        if (n < lineBytes * linesPerRead) break;
    }
    return 0;
}

char UUChar(unsigned v) { return v ? static_cast<char>(v + 32) : '`'; }

char* UUEncodeLine(const uint8_t* p, uint32_t n, char* o) {
    *o++ = UUChar(n);
    for (uint32_t i = 0; i < n; i += 3) {
        // A short last group is padded with zeros, not with whatever the buffer held before.
        const unsigned p0 = p[i], p1 = i + 1 < n ? p[i + 1] : 0, p2 = i + 2 < n ? p[i + 2] : 0;
        *o++ = UUChar(p0 >> 2);
        *o++ = UUChar(((p0 << 4) & 0x30) | (p1 >> 4));
        *o++ = UUChar(((p1 << 2) & 0x3C) | (p2 >> 6));
        *o++ = UUChar(p2 & 0x3F);
    }
    *o++ = '\n';
    return o;
}

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two characters for each 12 bits: half the look-ups of one character per 6 bits.
struct Base64Pairs {
    char pair[4096][2];
    Base64Pairs() {
        for (int i = 0; i < 4096; ++i) {
            pair[i][0] = kBase64[i >> 6];
            pair[i][1] = kBase64[i & 63];
        }
    }
};
const Base64Pairs kBase64Pairs;

char* Base64EncodeLine(const uint8_t* p, uint32_t n, char* o) {
    uint32_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
        std::memcpy(o, kBase64Pairs.pair[v >> 12], 2);
        std::memcpy(o + 2, kBase64Pairs.pair[v & 4095], 2);
        o += 4;
    }
    if (n - i == 2) {
        const uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8);
        *o++ = kBase64[v >> 18];
        *o++ = kBase64[(v >> 12) & 63];
        *o++ = kBase64[(v >> 6) & 63];
        *o++ = '=';
    } else if (n - i == 1) {
        const uint32_t v = uint32_t(p[i]) << 16;
        *o++ = kBase64[v >> 18];
        *o++ = kBase64[(v >> 12) & 63];
        *o++ = '=';
        *o++ = '=';
    }
    *o++ = '\n';
    return o;
}

struct Base64Values {
    uint8_t v[256];
    Base64Values() {
        std::memset(v, 64, sizeof v);
        for (int i = 0; i < 64; ++i) v[static_cast<uint8_t>(kBase64[i])] = static_cast<uint8_t>(i);
    }
};
const Base64Values kBase64Values;

bool UrlKeeps(uint8_t c) {
    if (c <= 32 || c >= 127) return false;
    return !std::strchr("\"#%&/:;<=>?@[\\]^`{|}~", c);
}

}  // namespace

namespace {
// The value of each hexadecimal digit (either case); -1 for every other byte.
struct HexValues {
    int8_t v[256];
    HexValues() {
        std::memset(v, -1, sizeof v);
        for (int i = 0; i < 10; ++i) v['0' + i] = static_cast<int8_t>(i);
        for (int i = 0; i < 6; ++i) v['a' + i] = v['A' + i] = static_cast<int8_t>(10 + i);
    }
};
const HexValues kHexValues;
int HexValue(char c) { return kHexValues.v[static_cast<uint8_t>(c)]; }
}  // namespace

bool IsHexDigit(char c) { return HexValue(c) >= 0; }

int HexPairValue(char high, char low) {
    const int h = HexValue(high), l = HexValue(low);
    return h < 0 || l < 0 ? -1 : h * 16 + l;
}

void PutHexByte(MyStream& stream, uint8_t byte) {
    stream.PutChar(static_cast<uint8_t>(kHex[byte >> 4]));
    stream.PutChar(static_cast<uint8_t>(kHex[byte & 15]));
}

bool IsUUEncodedLine(const char* text) {
    for (; *text; ++text) {
        const unsigned char c = static_cast<unsigned char>(*text);
        if (c != '\n' && (c < 32 || c > 96)) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

namespace {

const char kUUPartHead[] = "------------ Part %u of %u ------------\n";
const char kUUPartEnd[] = "-------- End of part %u of %u --------\n";
// A part ends after the data line that leaves less than this room below the maximum: room
// for the last lines of the data, "end" and the part's end line.
constexpr uint32_t kUUPartReserve = 235;

}  // namespace

unsigned UUPartCount(uint64_t inputBytes, const std::string& fileName, const std::string& mode,
                     uint32_t maxPartSize, unsigned lineEnd) {
    // Laid out as UUEncode lays the lines out. The part lines grow with the digits of the
    // total they announce, and longer lines can only make more parts: counting again with
    // the total found until it no longer grows gives the total that is written.
    const uint64_t beginLine = 6 + mode.size() + 1 + fileName.size() + lineEnd;
    const uint64_t fullLines = inputBytes / 45;
    const uint32_t lastBytes = static_cast<uint32_t>(inputBytes % 45);
    const uint64_t fullLine = 1 + 60 + lineEnd;
    const int64_t limit = static_cast<int64_t>(maxPartSize) - kUUPartReserve;
    unsigned total = 1;
    for (;;) {
        auto head = [&](unsigned part) { return PartLine(kUUPartHead, part, total).size() - 1 + lineEnd; };
        unsigned part = 1;
        int64_t processed = static_cast<int64_t>(head(1) + beginLine);
        auto line = [&](uint64_t length) {
            processed += static_cast<int64_t>(length);
            if (processed > limit && part < 0xFFFFu) {
                ++part;
                processed = static_cast<int64_t>(head(part));
            }
        };
        // Lines in a part alike: a whole run of them at once, not one by one.
        for (uint64_t left = fullLines; left;) {
            if (processed > limit) {
                line(fullLine);
                --left;
                continue;
            }
            const uint64_t fit = static_cast<uint64_t>(limit - processed) / fullLine;
            const uint64_t run = std::min<uint64_t>(left, fit);
            processed += static_cast<int64_t>(run * fullLine);
            left -= run;
            if (left) {
                line(fullLine);
                --left;
            }
        }
        if (lastBytes) line(1 + 4 * ((lastBytes + 2) / 3) + lineEnd);
        if (part <= total) return total;
        total = part;
    }
}

int UUEncode(MyStream& in, MyStream& out, const std::string& fileName, const std::string& mode,
             unsigned partCount, uint32_t maxPartSize) {
    const char* const kPartHead = kUUPartHead;
    const char* const kPartEnd = kUUPartEnd;
    in.Success = true;
    if (fileName.empty()) return Finish(in, ncNoUUName);
    unsigned part = 1;
    if (partCount) WriteText(out, PartLine(kPartHead, part, partCount));
    WriteText(out, "begin " + mode + " " + fileName + "\n");
    const int r = EncodeLines(in, out, 45, 62, partCount > 0, UUEncodeLine, [&]() -> int {
        if (!PartFull(out, maxPartSize, kUUPartReserve)) return 0;
        WriteText(out, PartLine(kPartEnd, part, partCount));
        if (const int next = out.NextPart()) return next;
        ++part;
        WriteText(out, PartLine(kPartHead, part, partCount));
        return 0;
    });
    if (r) return Finish(in, r);
    if (const int e = in.TakeError()) return Finish(in, e);
    if (!out.Error) {
        WriteText(out, "`\nend\n");
        if (partCount) WriteText(out, PartLine(kPartEnd, part, partCount));
        WriteText(out, " ");
    }
    return Finish(in, out.TakeError());
}

int UUDecode(MyStream& in, MyStream& out, std::string* fileName, bool checkLines, std::string& mode) {
    in.Success = true;
    auto buffer = Buffer(kPiece + 1);
    if (!buffer) return Finish(in, ncOutOfMemory);
    char* line = buffer.get();
    uint32_t n;
    do {
        n = in.ReadLine(line, kPiece);
        if (!n) return DecoderResult(in, out);  // no "begin": nothing to decode
    } while (std::strncmp(line, "begin ", 6) != 0);

    while (n && (line[n - 1] == '\n' || line[n - 1] == '\r' || line[n - 1] == ' ')) line[--n] = '\0';
    const char* p = line + 6;
    mode.clear();
    while (*p >= '0' && *p <= '7') {
        if (mode.size() < 9) mode += *p;
        ++p;
    }
    while (*p == ' ') ++p;
    // The name comes from whoever wrote the input: it names the file, never its folder.
    const std::string base = BaseName(p);
    std::string target = base;
    if (fileName) {
        if (fileName->empty())
            *fileName = base;
        else if (fileName->back() == '\\' || fileName->back() == '/')
            *fileName += base;
        if (fileName->size() > kMaxStreamName) fileName->resize(kMaxStreamName);
        target = *fileName;
    }
    if (const int r = out.Open(target.c_str(), saWrite, true, UUDecodedSize(in.Total))) return Finish(in, r);

    OutRun run(out);
    if (!run.Ok()) return Finish(in, ncOutOfMemory);
    int firstCount = -1;
    bool shortSeen = false;
    bool zeroLine = false;
    for (;;) {
        n = in.ReadLine(line, kPiece);
        if (!n) {
            run.Drain();
            const int e = DecoderResult(in, out);
            return Finish(in, e ? e : ncShortUU);
        }
        if (n >= 2 && line[n - 2] == '\r' && line[n - 1] == '\n') line[--n - 1] = '\n', line[n] = '\0';
        if (IsEndLine(line, n)) break;  // the end, also without a line feed or after a full line
        if (line[0] == '\n') continue;   // an empty line holds no count, hence no data
        const unsigned c = static_cast<unsigned char>(line[0]);
        bool data = true;
        if (checkLines) {
            data = IsUUEncodedLine(line) &&
                   ((c != ' ' && n == ((c - 30) & 63) / 3 * 4 + 2) || (((c - 32) & 63) == 0 && shortSeen));
        }
        if (!data) continue;
        const int count = static_cast<int>((c - 32) & 63);
        if (count == 0) {
            zeroLine = true;
            break;
        }
        if (firstCount < 0)
            firstCount = count;
        else if (count < firstCount)
            shortSeen = true;
        // Characters the line lacks count as zeros; nothing is read past its end.
        const uint32_t chars = line[n - 1] == '\n' ? n - 2 : n - 1;  // n >= 2 with a line feed here
        const char* q = line + 1;
        auto value = [&](uint32_t i) -> unsigned { return i < chars ? (static_cast<unsigned char>(q[i]) - 32) & 63 : 0; };
        char* o = run.At();
        int written = 0;
        for (uint32_t i = 0; written < count; i += 4) {
            const unsigned a = value(i), b = value(i + 1), cc = value(i + 2), d = value(i + 3);
            const char bytes[3] = {static_cast<char>((a << 2) | (b >> 4)), static_cast<char>((b << 4) | (cc >> 2)),
                                   static_cast<char>((cc << 6) | d)};
            for (int k = 0; k < 3 && written < count; ++k) o[written++] = bytes[k];
        }
        run.Grow(static_cast<uint32_t>(written));
        if (run.Spill()) break;
    }
    run.Drain();
    if (zeroLine && !out.Error && !in.ReadLine(line, kPiece)) {
        const int e = DecoderResult(in, out);
        return Finish(in, e ? e : ncNoEnd);
    }
    return DecoderResult(in, out);
}

int Base64Encode(MyStream& in, MyStream& out, uint32_t maxPartSize) {
    in.Success = true;
    const int r = EncodeLines(in, out, 54, 73, maxPartSize > 0, Base64EncodeLine,
                              [&] { return PartFull(out, maxPartSize, 76) ? out.NextPart() : 0; });
    if (r) return Finish(in, r);
    return EncoderResult(in, out);
}

int Base64Decode(MyStream& in, MyStream& out) {
    in.Success = true;
    auto buffer = Buffer(kPiece + 1);
    OutRun run(out);
    if (!buffer || !run.Ok()) return Finish(in, ncOutOfMemory);
    char* line = buffer.get();
    // Line breaks and every character outside the alphabet are ignored (RFC 2045), so a
    // group of four may run across pieces and lines of any length; "=" ends a group early.
    uint32_t group = 0;
    int have = 0;
    auto flushGroup = [&] {
        if (have == 2) {
            run.Put(static_cast<char>(group >> 4));
        } else if (have == 3) {
            run.Put(static_cast<char>(group >> 10));
            run.Put(static_cast<char>(group >> 2));
        }
        group = 0;
        have = 0;
    };
    while (!out.Error) {
        const uint32_t n = in.ReadLine(line, kPiece);
        if (!n) break;
        char* o = run.At();
        char* start = o;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t v = kBase64Values.v[static_cast<uint8_t>(line[i])];
            if (v < 64) {
                group = (group << 6) | v;
                if (++have == 4) {
                    o[0] = static_cast<char>(group >> 16);
                    o[1] = static_cast<char>(group >> 8);
                    o[2] = static_cast<char>(group);
                    o += 3;
                    group = 0;
                    have = 0;
                }
            } else if (line[i] == '=') {
                run.Grow(static_cast<uint32_t>(o - start));
                flushGroup();
                start = o = run.At();
            }
        }
        run.Grow(static_cast<uint32_t>(o - start));
        if (run.Spill()) break;
    }
    flushGroup();
    run.Drain();
    return DecoderResult(in, out);
}

int QPEncode(MyStream& in, MyStream& out, uint32_t maxPartSize) {
    in.Success = true;
    auto buffer = Buffer(kPiece + 1);
    OutRun run(out);
    if (!buffer || !run.Ok()) return Finish(in, ncOutOfMemory);
    char* line = buffer.get();
    unsigned column = 0;
    auto softBreak = [&] {
        run.Put("=\n", 2);
        column = 0;
    };
    auto escape = [&](uint8_t c) {
        // An escape is never split: it moves whole to the next line when it would pass the
        // 76 characters a line may hold (the "=" of a soft break included).
        if (column > 72) softBreak();
        const char e[3] = {'=', kHex[c >> 4], kHex[c & 15]};
        run.Put(e, 3);
        column += 3;
    };
    while (!out.Error) {
        const uint32_t n = in.ReadLine(line, kPiece - 1);
        if (!n) break;
        if (maxPartSize) {
            if (run.Drain()) break;
            if (PartFull(out, maxPartSize, 76)) {
                if (const int r = out.NextPart()) return Finish(in, r);
            }
        }
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t c = static_cast<uint8_t>(line[i]);
            if (column >= 75) softBreak();
            if (c == '\n') {
                run.Put('\n');
                column = 0;
            } else if (c == ' ' || c == '\t') {
                // White space at the end of a line would be lost in transport: escaped there.
                if (i + 1 < n && line[i + 1] != '\n') {
                    run.Put(static_cast<char>(c));
                    ++column;
                } else {
                    escape(c);
                }
            } else if (c >= '!' && c <= '~' && c != '=') {
                run.Put(static_cast<char>(c));
                ++column;
            } else {
                escape(c);
            }
        }
        if (run.Spill()) break;
    }
    run.Drain();
    return EncoderResult(in, out);
}

int URLEncode(MyStream& in, MyStream& out) {
    in.Success = true;
    constexpr uint32_t kBlock = 16 * 1024;
    auto input = Buffer(kBlock);
    auto output = Buffer(kBlock * 3);
    if (!input || !output) return Finish(in, ncOutOfMemory);
    // The input is read to its end, even after the output failed.
    while (const uint32_t n = in.Read(input.get(), kBlock)) {
        char* o = output.get();
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t c = static_cast<uint8_t>(input[i]);
            if (UrlKeeps(c)) {
                *o++ = static_cast<char>(c);
            } else {
                *o++ = '%';
                *o++ = kHex[c >> 4];
                *o++ = kHex[c & 15];
            }
        }
        if (!out.Error) out.Write(output.get(), static_cast<uint32_t>(o - output.get()));
    }
    return EncoderResult(in, out);
}

namespace {

// The decoders of escapes: mark and two hexadecimal digits stand for a byte, anything else for
// itself. An escape cut by the end of a piece carries over into the next piece of the line.
// Quoted-printable (lineFeeds) keeps the line ends, and a mark last on a line is a soft line
// break; URL escapes join the lines, and a mark last on a line stays as it is.
int EscapeDecode(MyStream& in, MyStream& out, char mark, bool lineFeeds) {
    in.Success = true;
    auto buffer = Buffer(kPiece + 1);
    OutRun run(out);
    if (!buffer || !run.Ok()) return Finish(in, ncOutOfMemory);
    char* line = buffer.get();
    int pending = 0;  // 0 none, 1 the mark, 2 the mark and one hexadecimal digit
    char digit = 0;
    // Ends a line (or the input): true when a lone mark was pending.
    auto endLine = [&] {
        if (pending == 2) {
            run.Put(mark);
            run.Put(digit);
        }
        const bool lone = pending == 1;
        pending = 0;
        return lone;
    };
    while (!out.Error) {
        uint32_t n = in.ReadLine(line, kPiece);
        if (!n) break;
        const bool lineEnd = line[n - 1] == '\n';
        if (lineEnd) --n;
        for (uint32_t i = 0; i < n; ++i) {
            if (pending == 0) {
                // Plain characters and whole escapes, the bulk of any text, in one pass (plain
                // runs of a binary file's text are a character or two: no call per run).
                char* o = run.At();
                const char* const start = o;
                uint32_t j = i;
                while (j < n) {
                    const char c = line[j];
                    if (c != mark) {
                        *o++ = c;
                        ++j;
                        continue;
                    }
                    if (j + 2 >= n) break;
                    const int high = HexValue(line[j + 1]), low = HexValue(line[j + 2]);
                    if ((high | low) < 0) break;
                    *o++ = static_cast<char>(high * 16 + low);
                    j += 3;
                }
                run.Grow(static_cast<uint32_t>(o - start));
                i = j;
                if (i == n) break;
                // A mark without two digits after it on this piece: the state below decides.
                pending = 1;
                continue;
            }
            const char c = line[i];
            if (pending == 1) {
                if (IsHexDigit(c)) {
                    digit = c;
                    pending = 2;
                } else {
                    run.Put(mark);
                    run.Put(c);
                    pending = 0;
                }
                continue;
            }
            if (pending == 2) {
                pending = 0;
                if (IsHexDigit(c)) {
                    run.Put(static_cast<char>(HexPairValue(digit, c)));
                    continue;
                }
                run.Put(mark);
                run.Put(digit);
            }
            if (c == mark)
                pending = 1;
            else
                run.Put(c);
        }
        if (lineEnd) {
            const bool lone = endLine();
            if (lineFeeds && !lone) run.Put('\n');
            if (!lineFeeds && lone) run.Put(mark);
        }
        if (run.Spill()) break;
    }
    if (endLine() && !lineFeeds) run.Put(mark);
    run.Drain();
    return DecoderResult(in, out);
}

}  // namespace

int QPDecode(MyStream& in, MyStream& out) { return EscapeDecode(in, out, '=', true); }

int URLDecode(MyStream& in, MyStream& out) { return EscapeDecode(in, out, '%', false); }

// ---------------------------------------------------------------------------------------------

namespace {
uint32_t Clamp(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v); }
}  // namespace

uint32_t UUDecodedSize(uint32_t n) { return Clamp((uint64_t(n) * 45 / 46) * 3 / 4 + 1); }

uint32_t UUEncodedSize(uint32_t n, const char* name) {
    return Clamp(uint64_t(n) * 63 / 45 + (name ? std::strlen(name) : 260) + 157);
}

uint32_t Base64DecodedSize(uint32_t n) { return Clamp((uint64_t(n) * 71 / 72) * 3 / 4 + 1); }

uint32_t Base64EncodedSize(uint32_t n) { return Clamp(((uint64_t(n) * 4 + 16) / 3 * 56 + 56) / 54 + 2); }

uint32_t EscapedEncodedSize(uint32_t n) {
    // Every byte may become three characters, and quoted-printable adds a soft line break
    // ("=", CR, LF) after at most 73 of them.
    const uint64_t t = uint64_t(n) * 3 + 3 + 3 * (uint64_t(n) * 3 / 73 + 1);
    return Clamp(t);
}

uint32_t EscapedDecodedSize(uint32_t n) {
    const uint64_t t = uint64_t(n) * 16 / 15;
    if (t <= 65534) return t < 1023 ? 1023 : static_cast<uint32_t>(t);
    if (n <= 65534) return 65534;
    return Clamp(uint64_t(n) * 3 / 2);
}
