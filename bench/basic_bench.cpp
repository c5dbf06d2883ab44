// Runs a BASIC script file in our engine and prints how long the run took, in seconds.
//   basic_bench SCRIPT.bas
#include "basic/Basic.h"

#include <chrono>
#include <cstdio>

namespace {
class PrintHost : public basic::Host {
    void Print(const std::string& text) override { std::printf("%s\n", text.c_str()); }
};
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: basic_bench SCRIPT.bas\n");
        return 2;
    }
    PrintHost host;
    basic::Engine engine(&host);
    const auto start = std::chrono::steady_clock::now();
    const bool ok = engine.RunFile(argv[1]);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) {
        std::fprintf(stderr, "error %d at line %d: %s\n", engine.LastError().Number, engine.ErrorLine(),
                     engine.LastError().Text.c_str());
        return 1;
    }
    std::printf("seconds %.3f\n", secs);
    return 0;
}
