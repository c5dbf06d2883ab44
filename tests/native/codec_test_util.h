// Helpers of the codec tests: run a codec from one string to another, and a scratch folder.
#pragma once

#include "internet/ctlclass/TextCodecs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace codectest {

namespace fs = std::filesystem;

using Codec = int (*)(MyStream&, MyStream&);

struct Coded {
    int code;
    std::string text;
};

// Runs codec once, reading input through a string-backed stream and writing into out through a
// second one; inBinary and outBinary set each stream's binary flag. The codec's return code comes
// back unchanged beside the text, so a test can check both on failure too.
inline Coded Code(Codec codec, const std::string& input, bool inBinary = true, bool outBinary = true) {
    std::string out;
    MyStringStream in(input.data(), static_cast<uint32_t>(input.size()), nullptr, 0);
    in.Open(nullptr, saRead, inBinary, 0);
    MyStringStream o(out, 0xFFFFFFFFu);
    o.Open(nullptr, saWrite, outBinary, 0);
    const int r = codec(in, o);
    return {r, out};
}

inline int B64Enc(MyStream& i, MyStream& o) { return Base64Encode(i, o, 0); }
inline int QPEnc(MyStream& i, MyStream& o) { return QPEncode(i, o, 0); }
inline int UUEnc(MyStream& i, MyStream& o) { return UUEncode(i, o, "x", "755", 0, 0); }
// The checked and plain decoders differ only in the flag passed to UUDecode; each starts the name
// as "x".
inline int UUDecChecked(MyStream& i, MyStream& o) {
    std::string name = "x", mode;
    return UUDecode(i, o, &name, true, mode);
}
inline int UUDecPlain(MyStream& i, MyStream& o) {
    std::string name = "x", mode;
    return UUDecode(i, o, &name, false, mode);
}

// With an empty alphabet each byte is the low eight bits of a draw; otherwise a remainder picks a
// letter from alphabet. Either way a fixed seed repeats the same string.
inline std::string RandomBytes(std::mt19937& rng, size_t n, const std::string& alphabet = "") {
    std::string s(n, '\0');
    for (auto& c : s)
        c = alphabet.empty() ? static_cast<char>(rng() & 0xFF) : alphabet[rng() % alphabet.size()];
    return s;
}

// A file that cannot be opened reads as an empty string.
inline std::string ReadFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void WriteFile(const fs::path& p, const std::string& data) {
    std::ofstream f(p, std::ios::binary);
    f << data;
}

// A fresh folder per test, removed afterwards.
class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        // The random number and the steady clock count together keep folders of separate runs
        // apart; a folder that already exists fails the set-up.
        dir = fs::temp_directory_path() / ("tv_codec_" + std::to_string(rd()) + "_" +
                                           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        ASSERT_TRUE(fs::create_directory(dir));
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(dir, ec);
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }

    fs::path dir;
};

}  // namespace codectest
