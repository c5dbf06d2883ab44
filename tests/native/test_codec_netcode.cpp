// The text encoder's core: its actions between strings and files, their errors, and the
// encodings of long texts made in memory.
#include "internet/ctlclass/NetCode.h"
#include "tests/native/codec_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace codectest;

namespace {

class NetCode : public ScratchFolder, public NetCodeEvents {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        ASSERT_TRUE(core.Init());
        core.Events = this;
    }
    void FireProgress(int percent) override { progress.push_back(percent); }

    // Encodes to a string and decodes it back.
    std::string RoundTrip(TFmt format, const std::string& data) {
        core.Format = format;
        core.DecodedData = data;
        EXPECT_EQ(0, core.DoAction(ntcEncodeToString)) << format;
        core.DecodedData.clear();
        EXPECT_EQ(0, core.DoAction(ntcDecodeToString)) << format;
        return core.DecodedData;
    }

    CNetCode core;
    std::vector<int> progress;
};

TEST_F(NetCode, StringActions) {
    core.Format = fmtBASE64;
    core.EncodedData = "aGVsbG8=";
    EXPECT_EQ(0, core.DoAction(ntcDecodeToString));
    EXPECT_EQ("hello", core.DecodedData);
    EXPECT_EQ(100, progress.back());

    core.Format = fmtURL;
    core.DecodedData = "a b";
    EXPECT_EQ(0, core.DoAction(ntcEncodeToString));
    EXPECT_EQ("a%20b", core.EncodedData);

    // Strings made in memory have CR LF line ends.
    core.Format = fmtBASE64;
    core.DecodedData = "hello";
    EXPECT_EQ(0, core.DoAction(ntcEncodeToString));
    EXPECT_EQ("aGVsbG8=\r\n", core.EncodedData);

    std::mt19937 rng(11);
    const std::string binary = RandomBytes(rng, 3000);
    EXPECT_EQ(binary, RoundTrip(fmtBASE64, binary));
    core.FileName = "data.bin";
    EXPECT_EQ(binary, RoundTrip(fmtUUEncode, binary));
    EXPECT_EQ(binary, RoundTrip(fmtURL, binary));
    // Quoted-printable reads its input as text: line ends come back as CR LF.
    const std::string text = "line one\r\nl\xE9ne two = three \r\n\ttab\r\n";
    EXPECT_EQ(text, RoundTrip(fmtQP, text));
}

// Texts made in memory used to get too little room for quoted-printable's soft line breaks, and
// long URL texts lost the escapes cut at the reader's piece boundaries.
TEST_F(NetCode, LongTextsInMemory) {
    std::mt19937 rng(5);
    const std::string eightBit = RandomBytes(rng, 1000, "\xE0\xE9\xF6\xFC");
    EXPECT_EQ(eightBit, RoundTrip(fmtQP, eightBit));
    const std::string mixed = RandomBytes(rng, 15000, "ab /%&=?#~\xE9\n");
    EXPECT_EQ(mixed, RoundTrip(fmtURL, mixed));

    // A text whose encoding passes the limit of an encoded string: said as such.
    core.Format = fmtBASE64;
    core.DecodedData = std::string(60000, 'x');
    EXPECT_EQ(ncNoSpace, core.DoAction(ntcEncodeToString));
    EXPECT_STREQ("There's not enough space in output string", core.LastErrorText());
    // Decoding to memory is not held to an estimate.
    core.EncodedData = std::string(400000, 'A');
    EXPECT_EQ(0, core.DoAction(ntcDecodeToString));
    EXPECT_EQ(300000u, core.DecodedData.size());
}

TEST_F(NetCode, Errors) {
    core.Format = fmtUUEncode;
    core.DecodedData = "abc";
    core.FileName.clear();
    EXPECT_EQ(ncNoUUName, core.DoAction(ntcEncodeToString));
    EXPECT_STREQ("Please supply a filename for uuencoded data", core.LastErrorText());

    WriteFile(dir / "plain", "data");
    core.DecodedData = Path("plain");
    core.EncodedData.clear();
    EXPECT_EQ(ncNoEncodedName, core.DoAction(ntcEncodeToFile));

    core.FileName = "kept";
    EXPECT_EQ(ncBadName, core.SetFileName(std::string(260, 'n')));
    EXPECT_EQ("kept", core.FileName);
    EXPECT_EQ(0, core.SetFileName(std::string(259, 'n')));

    core.SetMode("0644");
    EXPECT_EQ("0644", core.Mode);
    core.SetMode("123456789012");
    EXPECT_EQ("123456789", core.Mode);

    core.Format = fmtBASE64;
    core.DecodedData = Path("missing");
    core.EncodedData = Path("out.b64");
    EXPECT_EQ(ncOpenRead, core.DoAction(ntcEncodeToFile));

    WriteFile(dir / "out.b64", "old");
    core.DecodedData = Path("plain");
    EXPECT_EQ(ncExists, core.DoAction(ntcEncodeToFile));
    core.Overwrite = true;
    EXPECT_EQ(0, core.DoAction(ntcEncodeToFile));
    EXPECT_EQ("ZGF0YQ==\r\n", ReadFile(dir / "out.b64"));

    // Parts asked for on a name without "?": the first full part ends the action.
    core.Overwrite = true;
    core.MaxFileSize = 100;
    WriteFile(dir / "big", std::string(1000, 'x'));
    core.DecodedData = Path("big");
    EXPECT_EQ(ncNoMoreParts, core.DoAction(ntcEncodeToFile));
}

TEST_F(NetCode, DataHoldsAnyBytes) {
    std::string bytes(300, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    core.DecodedData = bytes;
    core.EncodedData = bytes;
    EXPECT_EQ(bytes, core.DecodedData);
    EXPECT_EQ(bytes, core.EncodedData);
}

TEST_F(NetCode, FilesInPartsRoundTrip) {
    std::mt19937 rng(9);
    const std::string data = RandomBytes(rng, 20000);
    WriteFile(dir / "plain.bin", data);
    for (TFmt format : {fmtUUEncode, fmtBASE64, fmtQP}) {
        SCOPED_TRACE(format);
        core.Overwrite = true;
        core.Format = format;
        core.MaxFileSize = 3000;
        core.FileName.clear();
        core.DecodedData = Path("plain.bin");
        core.EncodedData = Path("enc???");
        ASSERT_EQ(0, core.DoAction(ntcEncodeToFile));
        EXPECT_GT(core.FileCnt, 3);
        // The uuencoded text names the input file; the decoder puts it where it is told.
        core.MaxFileSize = 0;
        core.DecodedData = Path("back.bin");
        progress.clear();
        ASSERT_EQ(0, core.DoAction(ntcDecodeToFile));
        EXPECT_EQ(100, progress.back());
        std::string back = ReadFile(dir / "back.bin");
        if (format == fmtQP) {
            // read and written as text: line feeds come back as CR LF, CR LF stays
            std::string expected;
            for (size_t i = 0; i < data.size(); ++i) {
                if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r')) expected += '\r';
                expected += data[i];
            }
            EXPECT_EQ(expected.size(), back.size());
            EXPECT_TRUE(expected == back);
        } else {
            EXPECT_TRUE(data == back);
        }
    }
}

// Every part's lines announce the number of parts that were written, also for maxima that
// leave room for no more than one data line a part.
TEST_F(NetCode, UUPartLinesAnnounceThePartsWritten) {
    std::mt19937 rng(25);
    for (const auto& [size, maximum] : std::vector<std::pair<size_t, int32_t>>{
             {20000, 100}, {20000, 244}, {20000, 245}, {20000, 300}, {20000, 1000}, {45 * 300, 3000},
             {45 * 300 + 7, 3000}, {1, 244}, {200000, 65000}}) {
        SCOPED_TRACE(std::to_string(size) + " bytes, maximum " + std::to_string(maximum));
        const std::string data = RandomBytes(rng, size);
        fs::remove_all(dir);
        fs::create_directory(dir);
        WriteFile(dir / "plain.bin", data);
        core.Overwrite = true;
        core.Format = fmtUUEncode;
        core.MaxFileSize = maximum;
        core.FileName.clear();
        core.DecodedData = Path("plain.bin");
        core.EncodedData = Path("part????");
        ASSERT_EQ(0, core.DoAction(ntcEncodeToFile));
        std::vector<std::string> parts;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().rfind("part", 0) == 0) parts.push_back(entry.path().string());
        std::sort(parts.begin(), parts.end());
        ASSERT_FALSE(parts.empty());
        const std::string total = std::to_string(parts.size());
        for (size_t i = 0; i < parts.size(); ++i) {
            const std::string text = ReadFile(parts[i]);
            const std::string n = std::to_string(i + 1);
            EXPECT_EQ(text.rfind("------------ Part " + n + " of " + total + " ------------\r\n", 0), 0u)
                << parts[i] << ": " << text.substr(0, 60);
            EXPECT_NE(text.find("-------- End of part " + n + " of " + total + " --------\r\n"), std::string::npos)
                << parts[i];
        }
        core.MaxFileSize = 0;
        core.DecodedData = Path("back.bin");
        ASSERT_EQ(0, core.DoAction(ntcDecodeToFile));
        EXPECT_TRUE(data == ReadFile(dir / "back.bin"));
    }
}

// The name in a "begin" line comes from whoever made the file: it may name the file, never
// the folder it goes to.
TEST_F(NetCode, HostileBeginNamesStayInTheirFolder) {
    fs::create_directory(dir / "in");
    fs::create_directory(dir / "out");
    const std::string hostile[] = {Path("escaped.txt"), "../escaped.txt", "..\\escaped.txt",
                                   "C:\\Windows\\escaped.txt", "/tmp/../" + Path("escaped.txt")};
    for (const std::string& name : hostile) {
        SCOPED_TRACE(name);
        WriteFile(dir / "in" / "x.uue", "begin 644 " + name + "\n#86)C\n`\nend\n");
        core.Format = fmtUUEncode;
        core.Overwrite = true;
        core.EncodedData = Path("in/x.uue");
        core.DecodedData.clear();
        core.FileName = Path("out") + "/";
        ASSERT_EQ(0, core.DoAction(ntcDecodeToFile));
        EXPECT_EQ(Path("out") + "/escaped.txt", core.FileName);
        EXPECT_EQ("abc", ReadFile(dir / "out" / "escaped.txt"));
        EXPECT_FALSE(fs::exists(dir / "escaped.txt"));
        EXPECT_FALSE(fs::exists(dir / "in" / "escaped.txt"));
        fs::remove(dir / "out" / "escaped.txt");
    }
    // A name that is only a folder names nothing to write.
    WriteFile(dir / "in" / "y.uue", "begin 644 ..\n#86)C\n`\nend\n");
    core.EncodedData = Path("in/y.uue");
    core.FileName.clear();
    EXPECT_EQ(ncCreate, core.DoAction(ntcDecodeToFile));
}

TEST_F(NetCode, DecodeToFileWithEmptyDecodedDataKeepsTheName) {
    WriteFile(dir / "x.b64", "aGVsbG8=\r\n");
    core.Format = fmtBASE64;
    core.EncodedData = Path("x.b64");
    core.DecodedData.clear();
    core.FileName = Path("named.bin");
    ASSERT_EQ(0, core.DoAction(ntcDecodeToFile));
    EXPECT_EQ(Path("named.bin"), core.FileName);
    EXPECT_EQ("hello", ReadFile(dir / "named.bin"));
}

}  // namespace
