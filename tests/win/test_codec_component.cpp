// The text encoder component: actions raised with the encoder's codes and texts, progress
// events, properties, and files in parts through the Win32 file calls.
#include "internet/extra/TinetNetCode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads the whole file in binary mode, so the CR LF line ends that the encoder wrote reach the
// caller unchanged.
std::string ReadFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(TextEncoder, ActionsProgressAndErrors) {
    TinetNetCode code;
    std::vector<int> progress;
    // Each progress event expects the action to read ntcIdle already, so the action must be reset
    // before progress is reported.
    code.OnProgress = [&](InetCore*, int percent) {
        progress.push_back(percent);
        EXPECT_EQ(ntcIdle, code.GetAction());
    };
    code.SetFormat(fmtBASE64);
    code.SetEncodedData("aGVsbG8=");
    code.SetAction(ntcDecodeToString);
    EXPECT_EQ("hello", code.GetDecodedData());
    EXPECT_EQ(ntcIdle, code.GetAction());
    // Progress must run from 0 to 100, at least as its first and last reported values.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(0, progress.front());
    EXPECT_EQ(100, progress.back());

    code.SetFormat(fmtUUEncode);
    code.SetDecodedData("abc");
    // No file name has been set yet, so uuencoding must throw code 7, whose message is prefixed
    // with "7: ".
    try {
        code.SetAction(ntcEncodeToString);
        FAIL() << "uuencoded without a name";
    } catch (const EInetCore& e) {
        EXPECT_EQ(7, e.Code);
        EXPECT_STREQ("7: Please supply a filename for uuencoded data", e.Message.c_str());
    }
    // A 260-character name throws code 16 and leaves the stored name empty.
    try {
        code.SetFileName(std::string(260, 'n'));
        FAIL() << "took a name of 260 characters";
    } catch (const EInetCore& e) {
        EXPECT_EQ(16, e.Code);
    }
    EXPECT_EQ("", code.GetFileName());

    // These setters limit their input: a step of 300 reads back as 44, a 12-character mode keeps
    // its first 9 characters, and a file count of 5 reads back as 0.
    code.SetProgressStep(300);
    EXPECT_EQ(44, code.GetProgressStep());
    code.SetMode("123456789012");
    EXPECT_EQ("123456789", code.GetMode());
    code.SetFileCnt(5);
    EXPECT_EQ(0, code.GetFileCnt());
    // The length is passed explicitly so the embedded zero bytes survive the round trip.
    const std::string bytes("a\0b\0c", 5);
    code.SetDecodedData(bytes.data(), 5);
    EXPECT_EQ(bytes, code.GetDecodedData());
}

TEST(TextEncoder, FilesInPartsThroughWin32Files) {
    // A folder per process keeps parallel runs apart, and removing it first clears leftovers from
    // an earlier run.
    const fs::path dir = fs::temp_directory_path() / ("tv_netcode_" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // A fixed seed makes the 100000 bytes the same on every run.
    std::mt19937 rng(1);
    std::string data(100000, '\0');
    for (auto& c : data) c = static_cast<char>(rng());
    {
        std::ofstream f(dir / "plain.bin", std::ios::binary);
        f << data;
    }
    TinetNetCode code;
    // The same object serves both formats, so each pass sets every property it relies on again.
    for (TFmt format : {fmtUUEncode, fmtBASE64}) {
        SCOPED_TRACE(format);
        code.SetOverwrite(true);
        code.SetFormat(format);
        // 100000 bytes grow to about 133000 characters when base64-encoded, so parts of 20000 give
        // at least 6 files.
        code.SetMaxFileSize(20000);
        code.SetFileName("");
        code.SetDecodedData((dir / "plain.bin").string());
        code.SetEncodedData((dir / "part??").string());
        code.SetAction(ntcEncodeToFile);
        EXPECT_GE(code.GetFileCnt(), 6);
        const fs::path first = dir / (format == fmtUUEncode ? "part00.UUE" : "part00.B64");
        ASSERT_TRUE(fs::exists(first));
        // Written as text: CR LF line ends.
        EXPECT_NE(std::string::npos, ReadFile(first).find("\r\n"));
        // Decoding reads the parts back with no size limit and rebuilds the original bytes in
        // back.bin.
        code.SetMaxFileSize(0);
        code.SetDecodedData((dir / "back.bin").string());
        code.SetAction(ntcDecodeToFile);
        EXPECT_TRUE(data == ReadFile(dir / "back.bin"));
    }
    fs::remove_all(dir);
}

// Windows paths in a "begin" line name the file only: it lands in the folder the user chose.
TEST(TextEncoder, BeginNamesCannotChooseTheFolder) {
    const fs::path dir = fs::temp_directory_path() / ("tv_begin_" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(dir);
    fs::create_directories(dir / "in" / "deep");
    fs::create_directories(dir / "out");
    TinetNetCode code;
    code.SetFormat(fmtUUEncode);
    code.SetOverwrite(true);
    // A relative path with parent steps, an absolute path and a drive-relative name must each land
    // as escaped.txt in out.
    for (const std::string& name : {std::string("..\\..\\escaped.txt"), (dir / "escaped.txt").string(),
                                   std::string("C:escaped.txt")}) {
        SCOPED_TRACE(name);
        {
            std::ofstream f(dir / "in" / "deep" / "x.uue", std::ios::binary);
            f << "begin 644 " << name << "\r\n#86)C\r\n`\r\nend\r\n";
        }
        code.SetEncodedData((dir / "in" / "deep" / "x.uue").string());
        code.SetDecodedData("");
        // The output folder comes from the file name, which ends in a backslash; the decoded data
        // is left empty.
        code.SetFileName((dir / "out").string() + "\\");
        code.SetAction(ntcDecodeToFile);
        EXPECT_EQ("abc", ReadFile(dir / "out" / "escaped.txt"));
        EXPECT_FALSE(fs::exists(dir / "escaped.txt"));
        EXPECT_FALSE(fs::exists(dir / "in" / "escaped.txt"));
        // Removing the file on each pass keeps the next name's check from seeing an earlier
        // result.
        fs::remove(dir / "out" / "escaped.txt");
    }
    fs::remove_all(dir);
}

}  // namespace
