/*
 * Runs the text encoder's four actions. DoAction resets the part counter, dispatches to one of the
 * file or string conversions, and turns the returned code into the last error text. Each
 * conversion opens an input and an output stream (files named by the data properties, or in-memory
 * strings) and sizes the output from the input's total. It then runs the codec that Format selects
 * and ends through Closing, which flushes the output and marks the input as failed on any error.
 * The string actions work on copies of the data properties and store their result back at the end,
 * even when the codec failed.
 */
#include "internet/ctlclass/NetCode.h"

#include "internet/ctlclass/TextCodecs.h"

#include <algorithm>
#include <cstring>

namespace {

// The row index is the code an action returns. Empty rows give no text.
const char* const kTexts[] = {
    "The starting `begin' was not found. Is it uuencoded data?",
    "Short uuencoded file",
    "The closing `end' was not found",
    "Can't create the file for write (illegal name ?)",
    "Can't open the file for read (doesn't exist?)",
    "Can't read from file",
    "Can't write to file (disk full?)",
    "Please supply a filename for uuencoded data",
    "File exists and `Overwrite' was set to `False'",
    "There's not enough space in output string",
    "",
    "Please supply a filename for the encoded data",
    "",
    "",
    "",
    "",
    "The given filename doesn't exist",
    "There are no more files where to read from or write to",
};

// A file name held in a data property: its text up to the first zero byte.
std::string NameIn(const std::string& data) { return std::string(data.c_str()); }

// Keeps at most kMaxStreamName characters, the same limit SetFileName enforces, so a name taken
// from a data property never exceeds what the property setter would accept.
std::string Cut(const std::string& s) { return s.substr(0, kMaxStreamName); }

// A file output's last buffer is written when the action ends; its failure is the action's.
int Closing(int result, MyStream& in, MyStream& out) {
    // The flush runs even after a failure, so the last buffer is always attempted. A flush error
    // replaces only a success (0), so the first failure is the one reported.
    const int e = out.Flush();
    if (!result && e) result = e;
    // Any failure, the codec's or the flush's, clears the input stream's Success flag.
    if (result) in.Success = false;
    return result;
}

}  // namespace

// Resets each public property except Events to its default. Mode returns to "755" and the part
// counter to 0.
bool CNetCode::Init() {
    CCore::Init();
    ProgressStep = 1;
    Overwrite = false;
    IntelliCode = true;
    Format = fmtUUEncode;
    MaxFileSize = 0;
    FileName.clear();
    Mode = "755";
    EncodedData.clear();
    DecodedData.clear();
    FileCnt = 0;
    return true;
}

void CNetCode::OnProgress(int percent) {
    if (Events) Events->FireProgress(percent);
}

// Out-of-memory has its own text. Other codes index kTexts, and a negative code or one past the
// table's end gives "".
const char* CNetCode::ErrorText(int code) {
    if (code == ncOutOfMemory) return "Out of memory.";
    if (code >= 0 && code < static_cast<int>(sizeof kTexts / sizeof kTexts[0])) return kTexts[code];
    return "";
}

// A name longer than kMaxStreamName is refused with ncBadName and the previous FileName stays. The
// error text is set here as well as returned.
int CNetCode::SetFileName(const std::string& name) {
    ClearLastErrorText();
    if (name.size() > kMaxStreamName) {
        SetLastErrorText(ErrorText(ncBadName));
        return ncBadName;
    }
    FileName = name;
    return 0;
}

// FileCnt starts over for each action. An unknown action does nothing, returns 0 and clears the
// error text.
int CNetCode::DoAction(int action) {
    FileCnt = 0;
    int r = 0;
    switch (action) {
    case ntcDecodeToFile: r = DecodeToFile(); break;
    case ntcEncodeToFile: r = EncodeToFile(); break;
    case ntcDecodeToString: r = DecodeToString(); break;
    case ntcEncodeToString: r = EncodeToString(); break;
    default: break;
    }
    if (r)
        SetLastErrorText(ErrorText(r));
    else
        ClearLastErrorText();
    return r;
}

int CNetCode::DecodeToFile() {
    MyFileStream in(&FileCnt, Overwrite, Format, this, ProgressStep);
    // EncodedData names the encoded input file, read up to its first zero byte. A failed open
    // returns before anything is written.
    if (const int r = in.Open(NameIn(EncodedData).c_str(), saRead, false, 0)) return r;
    // A nonempty DecodedData names the output, replacing FileName. Otherwise FileName is kept as
    // it stands.
    if (!DecodedData.empty()) FileName = Cut(NameIn(DecodedData));
    MyFileStream out(nullptr, Overwrite, Format, nullptr, 0);
    // A nonzero MaxFileSize is the output buffer hint. With 0 the hint is derived from the input's
    // total instead.
    const uint32_t maximum = static_cast<uint32_t>(MaxFileSize);
    int r = 0;
    switch (Format) {
    case fmtUUEncode:
        // For uuencode, out is handed over unopened, together with a pointer to FileName and with
        // Mode. No size hint is given here.
        r = UUDecode(in, out, &FileName, IntelliCode, Mode);
        break;
    case fmtBASE64:
        r = out.Open(FileName.c_str(), saWrite, true, maximum ? maximum : Base64DecodedSize(in.Total));
        if (!r) r = Base64Decode(in, out);
        break;
    case fmtQP:
        r = out.Open(FileName.c_str(), saWrite, false, maximum ? maximum : in.Total);
        if (!r) r = QPDecode(in, out);
        break;
    case fmtURL:
        // Escapes stand for bytes: a %0A is one line feed on disk, as it is in a string.
        r = out.Open(FileName.c_str(), saWrite, true, in.Total);
        if (!r) r = URLDecode(in, out);
        break;
    }
    return Closing(r, in, out);
}

int CNetCode::EncodeToFile() {
    MyFileStream in(nullptr, Overwrite, Format, this, ProgressStep);
    // DecodedData names the plain input and EncodedData the encoded output. An empty output name
    // fails with ncNoEncodedName after the input has opened.
    if (const int r = in.Open(NameIn(DecodedData).c_str(), saRead, true, 0)) return r;
    const std::string target = NameIn(EncodedData);
    if (target.empty()) return ncNoEncodedName;
    const uint32_t maximum = static_cast<uint32_t>(MaxFileSize);
    uint32_t hint = maximum;
    if (!hint) {
        switch (Format) {
        case fmtUUEncode: hint = UUEncodedSize(in.Total, nullptr); break;
        case fmtBASE64: hint = Base64EncodedSize(in.Total); break;
        // QP and URL estimate five bytes for every four input bytes. For example, 1003 bytes gives
        // 1003 / 4 = 250, times 5 = 1250.
        default: hint = in.Total / 4 * 5; break;
        }
    }
    // Here the encoded output gets &FileCnt, just as the encoded input does in DecodeToFile.
    MyFileStream out(&FileCnt, Overwrite, Format, nullptr, 0);
    if (const int r = out.Open(target.c_str(), saWrite, false, hint)) return r;
    // The input's name becomes the "begin" name only when no FileName was given.
    if (FileName.empty()) FileName = Cut(NameIn(DecodedData));
    int r = 0;
    switch (Format) {
    case fmtUUEncode: {
        // The part lines announce the number of parts that are written. A maximum that leaves
        // no room for the part lines still makes parts, one line each.
        const unsigned parts = maximum ? UUPartCount(in.Total, FileName, Mode, maximum, out.Binary ? 1 : 2) : 0;
        r = UUEncode(in, out, FileName, Mode, parts, maximum);
        break;
    }
    case fmtBASE64: r = Base64Encode(in, out, maximum); break;
    case fmtQP:
        // Quoted-printable encoding reads its input with Binary cleared.
        in.Binary = false;
        r = QPEncode(in, out, maximum);
        break;
    case fmtURL: r = URLEncode(in, out); break;
    }
    return Closing(r, in, out);
}

int CNetCode::DecodeToString() {
    // The action works on a copy: a progress handler may replace the properties meanwhile.
    const std::string encoded = EncodedData;
    // A string longer than 0xFFFFFFFF bytes is read only up to that length. The estimate only
    // reserves memory.
    const uint32_t length = static_cast<uint32_t>(std::min<size_t>(encoded.size(), 0xFFFFFFFFu));
    uint32_t estimate = 0;
    switch (Format) {
    case fmtUUEncode: estimate = UUDecodedSize(length); break;
    case fmtBASE64: estimate = Base64DecodedSize(length); break;
    default: estimate = EscapedDecodedSize(length); break;
    }
    std::string decoded;
    decoded.reserve(estimate);
    MyStringStream in(encoded.data(), length, this, ProgressStep);
    in.Open(nullptr, saRead, false, 0);
    // The decoded data grows as it needs: an estimate that falls short must not fail it.
    MyStringStream out(decoded, 0xFFFFFFFFu);
    out.Open(nullptr, saWrite, Format != fmtQP, 0);
    int r = 0;
    switch (Format) {
    case fmtUUEncode: r = UUDecode(in, out, &FileName, IntelliCode, Mode); break;
    case fmtBASE64: r = Base64Decode(in, out); break;
    case fmtQP: r = QPDecode(in, out); break;
    case fmtURL: r = URLDecode(in, out); break;
    }
    r = Closing(r, in, out);
    // The output replaces DecodedData even when r reports a failure, so a partial result can be
    // left there.
    DecodedData = std::move(decoded);
    return r;
}

int CNetCode::EncodeToString() {
    const std::string plain = DecodedData;
    const uint32_t length = static_cast<uint32_t>(std::min<size_t>(plain.size(), 0xFFFFFFFFu));
    uint32_t estimate = 0;
    switch (Format) {
    case fmtUUEncode: estimate = UUEncodedSize(length, nullptr); break;
    case fmtBASE64: estimate = Base64EncodedSize(length); break;
    default: estimate = EscapedEncodedSize(length); break;
    }
    std::string encoded;
    // The reserve and the stream cap both stop at kMaxEncodedString. For example, 60000 plain
    // bytes need at least 80000 Base64 bytes, which exceeds 64512, so the action fails.
    encoded.reserve(std::min(estimate, kMaxEncodedString));
    MyStringStream in(plain.data(), length, this, ProgressStep);
    in.Open(nullptr, saRead, Format != fmtQP, 0);
    MyStringStream out(encoded, kMaxEncodedString);
    out.Open(nullptr, saWrite, false, 0);
    int r = 0;
    switch (Format) {
    // String encodes are never split into parts: the part count and maximum are both 0.
    case fmtUUEncode: r = UUEncode(in, out, FileName, Mode, 0, 0); break;
    case fmtBASE64: r = Base64Encode(in, out, 0); break;
    case fmtQP: r = QPEncode(in, out, 0); break;
    case fmtURL: r = URLEncode(in, out); break;
    }
    r = Closing(r, in, out);
    EncodedData = std::move(encoded);
    return r;
}
