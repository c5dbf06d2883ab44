// The codecs against reference implementations: Python's binascii, uu, quopri and
// urllib.parse (tests/servers/codec_oracle.py) and coreutils' base64, on random and edge
// inputs, in both directions. Native only: the references are Linux programs.
#include "internet/ctlclass/NetCode.h"
#include "internet/ctlclass/TextCodecs.h"
#include "tests/native/codec_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

using namespace codectest;

namespace {

int Shell(const std::string& command) { return std::system(command.c_str()); }

std::vector<std::pair<std::string, std::string>> Inputs() {
    std::mt19937 rng(20261212);
    std::vector<std::pair<std::string, std::string>> inputs;
    // Sizes around the line lengths (45 for uuencode, 54 and 57 for Base64 writers) and
    // their multiples, and around the 271-character pieces.
    for (size_t n : {0u, 1u, 2u, 3u, 4u, 44u, 45u, 46u, 53u, 54u, 55u, 56u, 57u, 58u, 90u, 114u, 135u, 171u,
                     270u, 271u, 272u, 285u, 300u, 450u, 570u, 1026u, 4095u, 45u * 57u, 70007u})
        inputs.push_back({"bin" + std::to_string(n), RandomBytes(rng, n)});
    // Texts with lines of 270 to 300 characters, white space at their ends, 8-bit letters.
    std::string lines;
    for (size_t len = 270; len <= 300; ++len) {
        std::string line = RandomBytes(rng, len, "abc xyz\t=%&\xE9\xFC.");
        if (len % 3 == 0) line.back() = ' ';
        lines += line + "\n";
    }
    inputs.push_back({"lines", lines});
    inputs.push_back({"text", RandomBytes(rng, 5000, "Hello, world! \t\n\n=?.-~_\xE0")});
    inputs.push_back({"oneline", RandomBytes(rng, 3000, "abcdefghij =")});
    // A blank or tab at a line's end (escaped there) at every column around the 76 allowed.
    std::string blankEnds;
    for (size_t len = 66; len <= 80; ++len) blankEnds += std::string(len, 'q') + (len % 2 ? " \n" : "\t\n");
    inputs.push_back({"blankends", blankEnds});
    return inputs;
}

struct Format {
    const char* ext;
    Codec encode;
    Codec decode;
    bool exactEncoding;  // our encoding must equal the reference's byte for byte
};

class CodecOracle : public ScratchFolder {};

TEST_F(CodecOracle, EveryCodecAgreesWithPython) {
    const auto inputs = Inputs();
    const std::vector<Format> formats = {
        {"b64", B64Enc, Base64Decode, true},
        {"qp", QPEnc, QPDecode, false},
        {"url", URLEncode, URLDecode, true},
    };
    for (const auto& [name, data] : inputs) {
        WriteFile(dir / (name + ".in"), data);
        for (const Format& f : formats) {
            const Coded ours = Code(f.encode, data);
            ASSERT_EQ(0, ours.code) << name << " " << f.ext;
            WriteFile(dir / (name + ".ours." + f.ext), ours.text);
        }
        std::string out, mode;
        MyStringStream in(data.data(), static_cast<uint32_t>(data.size()), nullptr, 0);
        MyStringStream o(out, 0xFFFFFFFFu);
        ASSERT_EQ(0, UUEncode(in, o, name, "755", 0, 0));
        WriteFile(dir / (name + ".ours.uu"), out);
    }
    ASSERT_EQ(0, Shell("/usr/bin/python3 " TV_CODEC_ORACLE " " + dir.string()));

    for (const auto& [name, data] : inputs) {
        SCOPED_TRACE(name);
        const fs::path stem = dir / name;
        auto file = [&](const std::string& suffix) { return ReadFile(stem.string() + suffix); };
        for (const Format& f : formats) {
            SCOPED_TRACE(f.ext);
            const std::string ext = f.ext;
            // The reference decodes ours; ours decodes the reference's.
            EXPECT_TRUE(data == file(".dec." + ext));
            const Coded back = Code(f.decode, file(".ora." + ext));
            EXPECT_EQ(0, back.code);
            EXPECT_TRUE((ext == "qp" ? file(".oraback.qp") : data) == back.text);
            if (f.exactEncoding) {
                EXPECT_TRUE(file(".ours." + ext) == file(".ora." + ext));
            }
            if (ext == "qp") {
                // RFC 2045: at most 76 characters a line, not counting its end.
                std::istringstream lines(file(".ours.qp"));
                std::string l;
                while (std::getline(lines, l)) {
                    if (!l.empty() && l.back() == '\r') l.pop_back();
                    EXPECT_LE(l.size(), 76u) << l;
                }
            }
        }
        // The text encoder decodes urllib's escapes to a file byte for byte, line feeds too.
        {
            CNetCode core;
            ASSERT_TRUE(core.Init());
            core.Format = fmtURL;
            core.Overwrite = true;
            core.EncodedData = stem.string() + ".ora.url";
            core.DecodedData = stem.string() + ".back.url";
            EXPECT_EQ(0, core.DoAction(ntcDecodeToFile));
            EXPECT_TRUE(data == file(".back.url")) << file(".back.url").size() << " of " << data.size();
        }
        // uuencode: exactly binascii's lines; Python's text (blanks for zero, "end" right
        // after the data) decodes with and without line checking.
        EXPECT_TRUE(file(".ours.uu") == file(".exp.uu"));
        EXPECT_TRUE(data == file(".dec.uu"));
        for (Codec decode : {UUDecChecked, UUDecPlain}) {
            const Coded back = Code(decode, file(".ora.uu"));
            EXPECT_EQ(0, back.code);
            EXPECT_TRUE(data == back.text);
        }
    }
}

TEST_F(CodecOracle, Base64AgreesWithCoreutils) {
    std::mt19937 rng(42);
    for (size_t n : {0u, 1u, 57u, 570u, 1000u, 65536u}) {
        SCOPED_TRACE(n);
        const std::string data = RandomBytes(rng, n);
        WriteFile(dir / "data", data);
        const Coded ours = Code(B64Enc, data);
        WriteFile(dir / "ours.b64", ours.text);
        ASSERT_EQ(0, Shell("base64 -d " + (dir / "ours.b64").string() + " > " + (dir / "back").string()));
        EXPECT_TRUE(data == ReadFile(dir / "back"));
        for (int width : {0, 64, 76, 270, 271, 300}) {
            SCOPED_TRACE(width);
            const fs::path enc = dir / ("w" + std::to_string(width));
            ASSERT_EQ(0, Shell("base64 -w " + std::to_string(width) + " " + (dir / "data").string() + " > " +
                               enc.string()));
            EXPECT_TRUE(data == Code(Base64Decode, ReadFile(enc)).text);
        }
    }
}

}  // namespace
