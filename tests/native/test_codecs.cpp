// The text codecs and the encoder streams on their own: the documented cases, escapes and
// groups cut at piece boundaries, the uudecoder's "begin" and "end" lines, part files.
#include "internet/ctlclass/TextCodecs.h"
#include "tests/native/codec_test_util.h"

#include <gtest/gtest.h>

#include <vector>

using namespace codectest;

namespace {

// One table row: the label printed on failure, the codec to run, its input and the exact text it
// must produce; every row also expects a code of 0.
struct Case {
    const char* what;
    Codec codec;
    std::string input;
    std::string expected;
};

TEST(TextCodecs, DocumentedCases) {
    // Two rows traced: five bytes of Base64 fill one group of three and leave two, so one '=' pads
    // the last group; in "%4%41=%%" the "%4" is kept because the next '%' is no hex digit, "%41"
    // becomes 'A', and "=" and "%%" stay as they stand.
    const std::vector<Case> cases = {
        {"Base64 of five bytes", B64Enc, "hello", "aGVsbG8=\n"},
        {"Base64 of one byte", B64Enc, "h", "aA==\n"},
        {"Base64 with leading blanks, '=' and CR", Base64Decode, "  \taGVsbG8=\r\n", "hello"},
        {"QP escapes '='", QPEnc, "a=b\n", "a=3Db\n"},
        {"QP escapes a blank before the line end", QPEnc, "ab \ncd ", "ab=20\ncd=20"},
        {"QP escapes controls and 8-bit bytes", QPEnc, "\x01\xE9\x7F\r", "=01=E9=7F=0D"},
        {"QP breaks after 75 columns", QPEnc, std::string(100, 'x'),
         std::string(75, 'x') + "=\n" + std::string(25, 'x')},
        {"QP soft break joins lines", QPDecode, "abc=\ndef\n", "abcdef\n"},
        {"QP decodes either case", QPDecode, "=3d=3D=e9\n", "==\xE9\n"},
        {"QP keeps a broken escape", QPDecode, "a=zz=4\n", "a=zz=4\n"},
        {"QP adds no line feed the input lacks", QPDecode, "abc", "abc"},
        {"URL escapes", URLEncode, "a/b c", "a%2Fb%20c"},
        {"URL keeps these", URLEncode, "az09!$'()*+,-._", "az09!$'()*+,-._"},
        {"URL escapes these", URLEncode, "\"#%&:;<=>?@[\\]^`{|}~\x7F\x80",
         "%22%23%25%26%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D%7E%7F%80"},
        {"URL decodes", URLDecode, "a%2Fb%20c", "a/b c"},
        {"URL keeps a final '%'", URLDecode, "100%", "100%"},
        {"URL keeps a broken escape", URLDecode, "%zz%4", "%zz%4"},
        {"URL joins lines", URLDecode, "a%20\nb\n", "a b"},
        {"URL reads on after a broken escape", URLDecode, "%4%41=%%", "%4A=%%"},
    };
    for (const Case& c : cases) {
        // Code hands back the result code and the output text together, so each row is checked for
        // both.
        const Coded r = Code(c.codec, c.input);
        EXPECT_EQ(0, r.code) << c.what;
        EXPECT_EQ(c.expected, r.text) << c.what;
    }
    // A full uuencoded line: "M" and 60 characters.
    const Coded uu = Code(UUEnc, std::string(45, 'a'));
    ASSERT_EQ(0, uu.code);
    // The first line is the header, so the first data line starts after the first line feed; 45
    // bytes make 15 groups of three, 60 characters, after the count character 'M', which stands
    // for 45 in uuencoding.
    const size_t start = uu.text.find('\n') + 1;
    const std::string line = uu.text.substr(start, uu.text.find('\n', start) - start);
    EXPECT_EQ('M', line[0]);
    EXPECT_EQ(61u, line.size());
    // The text must close with the zero-count line "`" and the "end" line, seven characters
    // counted from its end.
    EXPECT_EQ("`\nend\n ", uu.text.substr(uu.text.size() - 7));
}

TEST(TextCodecs, SizeEstimates) {
    EXPECT_EQ(480u, UUEncodedSize(45, nullptr));
    EXPECT_EQ(63u + 4 + 157, UUEncodedSize(45, "name"));
    EXPECT_EQ(1023u, EscapedDecodedSize(15));
    // Large inputs: the products no longer wrap around at 32 bits.
    const uint32_t hundredMB = 100u << 20;
    EXPECT_GT(Base64EncodedSize(hundredMB), hundredMB / 3 * 4);
    EXPECT_GT(UUEncodedSize(hundredMB, nullptr), hundredMB);
    EXPECT_GT(Base64DecodedSize(hundredMB), hundredMB / 2);
    // Quoted-printable text of 8-bit bytes fits what is estimated for it.
    const std::string high(1000, '\xE9');
    // 1000 bytes of 0xE9 each become the three-character escape "=E9", plus a soft break after
    // every 75 columns, the worst case the estimate must cover.
    const Coded qp = Code(QPEnc, high, true, false);
    EXPECT_LE(qp.text.size(), EscapedEncodedSize(1000));
}

TEST(TextCodecs, HexHelpers) {
    EXPECT_TRUE(IsHexDigit('f'));
    EXPECT_TRUE(IsHexDigit('F'));
    EXPECT_FALSE(IsHexDigit('g'));
    // HexPairValue reads either case and yields -1 when either character is not a hex digit.
    EXPECT_EQ(0xAB, HexPairValue('a', 'B'));
    EXPECT_EQ(-1, HexPairValue('a', 'x'));
    EXPECT_TRUE(IsUUEncodedLine("M`!\"#\n"));
    EXPECT_FALSE(IsUUEncodedLine("end\n"));
}

// Lines are read in pieces of 271 characters: escapes and groups cut by a piece boundary
// must come out as if the line were whole.
TEST(TextCodecs, EscapesAndGroupsCutAtPieceBoundaries) {
    // From lead 265 to 275 the three-character escape lies wholly before the 271-character
    // boundary, across it at each offset, and wholly after it; with lead 269, '%' and '4' end the
    // first piece and '1' starts the next.
    for (size_t lead = 265; lead <= 275; ++lead) {
        const std::string pad(lead, 'a');
        EXPECT_EQ(pad + "A", Code(URLDecode, pad + "%41").text) << lead;
        EXPECT_EQ(pad + "A\n", Code(QPDecode, pad + "=41\n").text) << lead;
        // The soft break "=\n" cut the same way must still join the pad to "b".
        EXPECT_EQ(pad + "b\n", Code(QPDecode, pad + "=\nb\n").text) << lead;
    }
    // Base64 on lines of any length, one long line included.
    std::mt19937 rng(7);
    // Widths 268 to 272 put the line end at each offset around the 271-character piece, and 300
    // and 1000 give lines longer than one piece.
    for (size_t width : {4u, 60u, 76u, 268u, 270u, 271u, 272u, 300u, 1000u}) {
        const std::string data = RandomBytes(rng, 3000);
        const std::string packed = Code(B64Enc, data).text;
        std::string flat;
        // The encoder's own line feeds are stripped so the text can be re-wrapped at any width.
        for (char c : packed)
            if (c != '\n') flat += c;
        std::string wrapped;
        for (size_t i = 0; i < flat.size(); i += width) wrapped += flat.substr(i, width) + "\r\n";
        // Each re-wrapped line ends in CR LF, which must be skipped both in the default mode and
        // in text mode (third argument false).
        EXPECT_EQ(data, Code(Base64Decode, wrapped).text) << width;
        EXPECT_EQ(data, Code(Base64Decode, wrapped, false).text) << width;
    }
    // A CR LF is never split between pieces in text mode.
    const std::string line = std::string(270, 'a') + "\r\n" + "b\r\n";
    // 270 'a' put the CR at the 271st character, the last of a piece; text mode must still read CR
    // and LF together as one line feed.
    EXPECT_EQ(std::string(270, 'a') + "\nb\n", Code(QPDecode, line, false).text);
}

TEST(TextCodecs, UUDecodeLines) {
    const std::string full = std::string(45, 'q');
    // 45 'q' fill exactly one full line and "tail" a short second one, so body holds a header, two
    // data lines, the zero line and end.
    const std::string body = Code(UUEnc, full + "tail").text;
    const size_t first = body.find('\n') + 1;
    const size_t second = body.find('\n', first) + 1;
    // A part header between the data lines: skipped with line checking, decoded without.
    std::string withHeader = body;
    // The part header goes in after the first data line: the checking decoder must recognize it as
    // no data line and skip it, while the plain decoder decodes it as data and spoils the output.
    withHeader.insert(second, "------------ Part 1 of 2 ------------\n");
    EXPECT_EQ(full + "tail", Code(UUDecChecked, withHeader).text);
    EXPECT_NE(full + "tail", Code(UUDecPlain, withHeader).text);

    struct Ending {
        const char* what;
        std::string text;
        int code;
    };
    // dataLine is the first data line with its line feed, so each ending below decodes just the 45
    // 'q'.
    const std::string dataLine = body.substr(first, second - first);
    const std::vector<Ending> endings = {
        {"zero line and end", "begin 644 x\n" + dataLine + "`\nend\n", 0},
        {"end without its line feed", "begin 644 x\n" + dataLine + "`\nend", 0},
        {"end right after the last full line", "begin 644 x\n" + dataLine + "end\n", 0},
        {"blank zero line after full lines", "begin 644 x\n" + dataLine + " \nend\n", 0},
        {"CR LF lines", "begin 644 x\r\n" + dataLine.substr(0, dataLine.size() - 1) + "\r\n`\r\nend\r\n", 0},
        {"nothing after the zero line", "begin 644 x\n" + dataLine + "`\n", ncNoEnd},
        {"nothing after the data", "begin 644 x\n" + dataLine, ncShortUU},
    };
    for (const Ending& e : endings) {
        const Coded r = Code(UUDecChecked, e.text);
        EXPECT_EQ(e.code, r.code) << e.what;
        if (e.code == 0) {
            EXPECT_EQ(full, r.text) << e.what;
        }
    }
    // No "begin": nothing decoded, and no failure.
    const Coded none = Code(UUDecChecked, "just text\n");
    EXPECT_EQ(0, none.code);
    EXPECT_EQ("", none.text);
    // Empty lines between the data lines hold nothing, checked or not.
    EXPECT_EQ(full, Code(UUDecPlain, "begin 644 x\n\n" + dataLine + "\n`\nend\n").text);
    // A data line shorter than its count decodes zeros for what it lacks, and no more.
    EXPECT_EQ(std::string("\0\0\0\0\0\0", 6), Code(UUDecPlain, "begin 644 x\n&\n`\nend\n").text);
}

TEST(TextCodecs, UUDecodeTakesTheModeAndTheBaseName) {
    // begin is the header line; field is what name holds before the call; name and mode are what
    // must be there after it.
    const struct {
        const char* begin;
        const char* field;
        const char* name;
        const char* mode;
    } cases[] = {
        {"begin 644 report.txt", "", "report.txt", "644"},
        {"begin 0755 /etc/passwd", "", "passwd", "0755"},
        {"begin 644 ..\\..\\win.ini", "", "win.ini", "644"},
        {"begin 644 C:\\Windows\\evil.dll", "out\\", "out\\evil.dll", "644"},
        {"begin 644 ../../x", "out/", "out/x", "644"},
        {"begin 644 a.txt", "chosen.bin", "chosen.bin", "644"},
        {"begin 1234567777777 a", "", "a", "123456777"},
    };
    for (const auto& c : cases) {
        // name is input and output: when empty it takes the header's file name without any
        // folders, whether split by '/' or '\\'; when it ends in a separator it is a folder the
        // base name joins; otherwise it is kept. The mode keeps only its first nine characters, as
        // the last row shows.
        std::string out, name = c.field, mode;
        const std::string text = std::string(c.begin) + "\n#86)C\n`\nend\n";
        // The last two arguments of an input stream are a progress sink and a progress step, both
        // unused here; an output stream takes a string and its capacity in bytes.
        MyStringStream in(text.data(), static_cast<uint32_t>(text.size()), nullptr, 0);
        MyStringStream o(out, 100);
        EXPECT_EQ(0, UUDecode(in, o, &name, true, mode)) << c.begin;
        EXPECT_EQ(c.name, name) << c.begin;
        EXPECT_EQ(c.mode, mode) << c.begin;
        EXPECT_EQ("abc", out) << c.begin;
    }
}

// Decoders meet whatever a file holds: random text made of the characters that matter to
// them, in text and binary mode, must decode without reading or writing out of bounds (the
// sanitizers watch) and end with a code of their own.
TEST(TextCodecs, DecodersTakeAnyText) {
    std::mt19937 rng(99);
    static const char chars[] = "=%\n\r\t `M!#&09AZaz+/\x1A\xFF";
    // sizeof chars - 1 drops the literal's terminator, and a NUL is appended on its own so zero
    // bytes occur in the text too.
    const std::string alphabet = std::string(chars, sizeof chars - 1) + '\0';
    const Codec decoders[] = {Base64Decode, QPDecode, URLDecode, UUDecChecked, UUDecPlain};
    for (int round = 0; round < 300; ++round) {
        std::string text = RandomBytes(rng, rng() % 1500, alphabet);
        // Every third round starts with a begin line so the uudecoders get past the search for it
        // and into data lines.
        if (round % 3 == 0) text = "begin 644 x\n" + text;
        for (Codec decode : decoders) {
            for (bool binary : {true, false}) {
                const int code = Code(decode, text, binary).code;
                // Each input must end in success or one of the two uudecoding codes; any other
                // code fails the test.
                EXPECT_TRUE(code == 0 || code == ncShortUU || code == ncNoEnd) << code;
            }
        }
    }
}

TEST(EncoderStreams, TextModeLinesAndStringCapacity) {
    // In text mode "abc\r\n" reads as the 4 characters "abc\n", while the CR inside "lone\rcr" is
    // no line end and stays, giving 8; a read at the end returns 0.
    const std::string text = "abc\r\nlone\rcr\r\n";
    MyStringStream in(text.data(), static_cast<uint32_t>(text.size()), nullptr, 0);
    in.Open(nullptr, saRead, false, 0);
    // 272 leaves room for 271 characters and the NUL that EXPECT_STREQ reads up to.
    char line[272];
    EXPECT_EQ(4u, in.ReadLine(line, 271));
    EXPECT_STREQ("abc\n", line);
    EXPECT_EQ(8u, in.ReadLine(line, 271));
    EXPECT_STREQ("lone\rcr\n", line);
    EXPECT_EQ(0u, in.ReadLine(line, 271));

    std::string out;
    MyStringStream small(out, 3);
    small.Open(nullptr, saWrite, false, 0);
    small.PutChar('a');
    small.PutChar('b');
    EXPECT_NE(0, small.PutChar('\n'));
    EXPECT_EQ(ncNoSpace, small.Error);
    EXPECT_EQ(std::string("ab\n"), out);

    // An output filled exactly holds every byte and no error.
    std::string exact;
    // Nine bytes is exactly the length of "aGVsbG8=\n", the Base64 of "hello", so filling the
    // capacity to its last byte must not count as running out.
    MyStringStream fits(exact, 9);
    fits.Open(nullptr, saWrite, true, 0);
    MyStringStream src("hello", 5, nullptr, 0);
    EXPECT_EQ(0, Base64Encode(src, fits, 0));
    EXPECT_EQ("aGVsbG8=\n", exact);
}

// Records each percentage reported, in order, for comparison with the expected steps.
class Probe : public ProgressSink {
public:
    void OnProgress(int percent) override { seen.push_back(percent); }
    std::vector<int> seen;
};

TEST(EncoderStreams, ProgressStepsAndLargeInputs) {
    Probe probe;
    {
        const std::string data(1000, 'x');
        // 1000 bytes with a step of 30 report 0, then 30, 60 and 90 as they pass, and 100 once the
        // run succeeds.
        MyStringStream in(data.data(), 1000, &probe, 30);
        std::string out;
        // 0xFFFFFFFF is the largest capacity a uint32_t holds, so this output never runs out.
        MyStringStream o(out, 0xFFFFFFFFu);
        EXPECT_EQ(0, URLEncode(in, o));
    }
    EXPECT_EQ((std::vector<int>{0, 30, 60, 90, 100}), probe.seen);

    // Over 42.9 MB the percentage must not wrap around.
    probe.seen.clear();
    {
        // Owner, ProgressStep and Total are set by hand so Advance can be driven past 42.9 MB
        // without real input.
        MyStringStream in("", 0, nullptr, 0);
        in.Owner = &probe;
        in.ProgressStep = 10;
        // With 100,000,000 in Total, 50,000,000 is 50% and 90,000,000 is 90%; 100,000,000 * 100
        // exceeds 2^32, so a 32-bit product would wrap. Steps 0 to 50 and 60 to 90 each come once,
        // and no 100 since no run finished.
        in.Total = 100000000;
        in.Advance(50000000);
        in.Advance(40000000);
    }
    EXPECT_EQ((std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}), probe.seen);

    // A failed run fires no final 100.
    probe.seen.clear();
    {
        const std::string data(10, 'x');
        MyStringStream in(data.data(), 10, &probe, 30);
        std::string out;
        MyStringStream o(out, 2);
        EXPECT_EQ(ncNoSpace, URLEncode(in, o));
    }
    EXPECT_EQ((std::vector<int>{0, 30, 60, 90}), probe.seen);
}

class PartFiles : public ScratchFolder {};

TEST_F(PartFiles, WrittenNumberedAndReadBackInOrder) {
    std::mt19937 rng(3);
    const std::string data = RandomBytes(rng, 5000);
    uint16_t counter = 0;
    {
        MyStringStream in(data.data(), static_cast<uint32_t>(data.size()), nullptr, 0);
        MyFileStream out(&counter, false, fmtBASE64, nullptr, 0);
        // The two '?' become a two-digit part number starting at 00, and each part holds at most
        // the 1000 bytes given to Base64Encode; the counter ends on the last part number written.
        ASSERT_EQ(0, out.Open(Path("out??").c_str(), saWrite, false, 0));
        EXPECT_EQ(0, Base64Encode(in, out, 1000));
        EXPECT_EQ(0, out.Flush());
    }
    // 5000 bytes make 1667 groups, 6668 Base64 characters before line feeds, so parts of 1000
    // bytes need at least seven files, numbered 0 to 6.
    EXPECT_GE(counter, 6);
    for (unsigned n = 0; n <= counter; ++n) {
        // Numbers below 10 are zero-padded to fill the two '?'.
        const std::string name = Path(std::string("out") + (n < 10 ? "0" : "") + std::to_string(n) + ".B64");
        ASSERT_TRUE(fs::exists(name)) << name;
        EXPECT_LE(fs::file_size(name), 1000u) << name;
    }
    EXPECT_FALSE(fs::exists(Path("out" + std::to_string(counter + 1) + ".B64")));

    const uint16_t last = counter;
    counter = 0;
    std::string back;
    {
        MyFileStream in(&counter, false, fmtBASE64, nullptr, 0);
        // Opening the same pattern for reading finds the .B64 parts though the pattern names
        // another extension, and sets Total to the sum of their sizes.
        ASSERT_EQ(0, in.Open(Path("out??.whatever").c_str(), saRead, false, 0));
        uint64_t total = 0;
        for (unsigned n = 0; n <= last; ++n)
            total += fs::file_size(Path(std::string("out") + (n < 10 ? "0" : "") + std::to_string(n) + ".B64"));
        EXPECT_EQ(total, in.Total);
        MyStringStream o(back, 0xFFFFFFFFu);
        EXPECT_EQ(0, Base64Decode(in, o));
    }
    EXPECT_EQ(data, back);
    // The counter ends on the last part read, the same number the writer reached.
    EXPECT_EQ(last, counter);
}

TEST_F(PartFiles, NamesAreBuiltNotFormatted) {
    uint16_t counter = 0;
    // A "%" in the folder or prefix is a character like any other.
    fs::create_directory(dir / "100%s");
    {
        MyFileStream out(&counter, false, fmtUUEncode, nullptr, 0);
        // Ten '?' give a ten-digit number, and "%s" and "%d" stay as written in both folder and
        // prefix.
        ASSERT_EQ(0, out.Open(Path("100%s/p%d??????????").c_str(), saWrite, false, 0));
        EXPECT_EQ(Path("100%s/p%d0000000000.UUE"), out.CurrentName());
    }
    EXPECT_TRUE(fs::exists(Path("100%s/p%d0000000000.UUE")));
    // A name that grows past the path limit with its number is refused.
    const std::string longPrefix = Path("") + std::string(255 - Path("").size(), 'n');
    MyFileStream tooLong(&counter, false, fmtQP, nullptr, 0);
    EXPECT_EQ(ncBadName, tooLong.Open((longPrefix + "??").c_str(), saWrite, false, 0));
    MyFileStream name260(nullptr, false, fmtQP, nullptr, 0);
    EXPECT_EQ(ncBadName, name260.Open(std::string(260, 'n').c_str(), saWrite, false, 0));
    // Without "?" there is no next part.
    MyFileStream single(&counter, false, fmtQP, nullptr, 0);
    ASSERT_EQ(0, single.Open(Path("single").c_str(), saWrite, false, 0));
    // A name without '?' has no series, so NextPart reports ncNoMoreParts instead of opening
    // another file.
    EXPECT_EQ(ncNoMoreParts, single.NextPart());
}

TEST_F(PartFiles, ExistingFilesAndOverwrite) {
    WriteFile(dir / "there", "old");
    MyFileStream keep(nullptr, false, fmtQP, nullptr, 0);
    // Overwrite false in the constructor makes an existing file an error for writing.
    EXPECT_EQ(ncExists, keep.Open(Path("there").c_str(), saWrite, true, 0));
    {
        MyFileStream replace(nullptr, true, fmtQP, nullptr, 0);
        // Overwrite true replaces the file, and text mode (third Open argument false) writes the
        // line feed as CR LF.
        ASSERT_EQ(0, replace.Open(Path("there").c_str(), saWrite, false, 0));
        replace.Write("a\nb", 3);
    }
    EXPECT_EQ("a\r\nb", ReadFile(dir / "there"));
    MyFileStream missing(nullptr, false, fmtQP, nullptr, 0);
    // Reading a missing file gives ncOpenRead; creating a file where a folder stands gives
    // ncCreate.
    EXPECT_EQ(ncOpenRead, missing.Open(Path("nothing").c_str(), saRead, true, 0));
    MyFileStream folder(nullptr, true, fmtQP, nullptr, 0);
    EXPECT_EQ(ncCreate, folder.Open(Path("..").c_str(), saWrite, true, 0));
}

}  // namespace

namespace {

class LargeFiles : public ScratchFolder {};

// Files larger than the stream's buffer are read in several fills: lines and CR LF pairs cut
// by a refill must come out as from memory.
TEST_F(LargeFiles, PiecesAcrossBufferRefillsMatchMemory) {
    std::mt19937 rng(17);
    std::string text;
    // About 9 MiB of lines up to 699 characters with stray CRs, three in four ending in CR LF and
    // the rest in LF, so refills cut lines and CR LF pairs at many offsets.
    while (text.size() < 9u << 20) {
        text += RandomBytes(rng, rng() % 700, "abc=%\r\t ");
        text += (rng() % 4) ? "\r\n" : "\n";
    }
    WriteFile(dir / "big.txt", text);
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary);
        MyFileStream file(nullptr, false, fmtQP, nullptr, 0);
        ASSERT_EQ(0, file.Open(Path("big.txt").c_str(), saRead, binary, 0));
        // The same bytes read from memory give the reference each file read must match in length
        // and content.
        MyStringStream memory(text.data(), static_cast<uint32_t>(text.size()), nullptr, 0);
        memory.Open(nullptr, saRead, binary, 0);
        char a[272], b[272];
        size_t pieces = 0;
        for (;;) {
            const uint32_t n = file.ReadLine(a, 271);
            const uint32_t m = memory.ReadLine(b, 271);
            ASSERT_EQ(m, n) << "piece " << pieces;
            ASSERT_EQ(std::string(b, m), std::string(a, n)) << "piece " << pieces;
            if (!n) break;
            ++pieces;
        }
        // Processed counts the file's bytes, so it equals the text's size in both modes, CRs
        // included.
        EXPECT_EQ(text.size(), file.Processed);
    }
    // Whole reads across refills: the Base64 of the file is the Base64 of its bytes.
    MyFileStream file(nullptr, false, fmtBASE64, nullptr, 0);
    ASSERT_EQ(0, file.Open(Path("big.txt").c_str(), saRead, true, 0));
    std::string fromFile;
    MyStringStream out(fromFile, 0xFFFFFFFFu);
    ASSERT_EQ(0, Base64Encode(file, out, 0));
    // The whole file is encoded in binary mode across refills, and must equal the Base64 of the
    // same bytes encoded from memory.
    EXPECT_TRUE(Code(B64Enc, text).text == fromFile);
}

}  // namespace
