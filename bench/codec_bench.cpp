// Throughput of the text codecs through the file streams: Base64 and quoted-printable, each
// way, file to file, best of a few rounds. Binary mode (line feeds only), the form coreutils
// base64 and Python write, so that the figures compare.
//
//   codec_bench INPUT FOLDER [rounds] [only this step]
//
// INPUT is the plain file; the encodings and decodings are written into FOLDER. Prints one
// line per operation: name, best seconds, MB/s of the plain data.
#include "internet/ctlclass/TextCodecs.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Codec = int (*)(MyStream&, MyStream&);
int B64Enc(MyStream& i, MyStream& o) { return Base64Encode(i, o, 0); }
int QPEnc(MyStream& i, MyStream& o) { return QPEncode(i, o, 0); }

double RunOnce(Codec codec, const std::string& from, const std::string& to, bool plainIsInput, uint32_t& plainSize) {
    const auto start = std::chrono::steady_clock::now();
    {
        MyFileStream in(nullptr, false, fmtBASE64, nullptr, 0);
        MyFileStream out(nullptr, true, fmtBASE64, nullptr, 0);
        if (in.Open(from.c_str(), saRead, true, 0) ||
            out.Open(to.c_str(), saWrite, true, in.Total + in.Total / 2)) {
            std::fprintf(stderr, "cannot open %s or %s\n", from.c_str(), to.c_str());
            std::exit(1);
        }
        const int r = codec(in, out);
        if (r || out.Flush()) {
            std::fprintf(stderr, "codec failed: %d\n", r);
            std::exit(1);
        }
        plainSize = plainIsInput ? in.Total : out.Total;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: codec_bench INPUT FOLDER [rounds]\n");
        return 2;
    }
    const std::string input = argv[1];
    const std::string folder = std::string(argv[2]) + "/";
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    struct Step {
        const char* name;
        Codec codec;
        std::string from, to;
        bool plainIsInput;
    } steps[] = {
        {"base64-encode", B64Enc, input, folder + "ours.b64", true},
        {"base64-decode", Base64Decode, folder + "ours.b64", folder + "ours.b64.out", false},
        {"qp-encode", QPEnc, input, folder + "ours.qp", true},
        {"qp-decode", QPDecode, folder + "ours.qp", folder + "ours.qp.out", false},
    };
    const std::string only = argc > 4 ? argv[4] : "";
    for (const Step& s : steps) {
        if (!only.empty() && only != s.name) continue;
        double best = 1e9;
        uint32_t plain = 0;
        for (int i = 0; i < rounds; ++i) {
            const double t = RunOnce(s.codec, s.from, s.to, s.plainIsInput, plain);
            if (t < best) best = t;
        }
        std::printf("%-16s %8.3f s %9.1f MB/s\n", s.name, best, plain / 1048576.0 / best);
    }
    return 0;
}
