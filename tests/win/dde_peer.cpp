// dde_peer: a DDE server that starts late, for the tests of a client that starts its server.
// A client starts it without arguments, so it takes them from the environment:
//   TV_DDE_PEER_SERVICE, TV_DDE_PEER_DELAY (ms), TV_DDE_PEER_OUT (a file)
// Waits delay ms, then serves <service>|System, writes the first macro it is sent to out file
// and ends a little later. A negative delay ends at once without serving.
#include "classlib/Dde.h"
#include "classlib/Wait.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
    const char* service = std::getenv("TV_DDE_PEER_SERVICE");
    const char* delayText = std::getenv("TV_DDE_PEER_DELAY");
    const char* out = std::getenv("TV_DDE_PEER_OUT");
    if (!service || !delayText || !out) return 2;
    const int delay = std::atoi(delayText);
    if (delay < 0) return 0;
    SleepWithMessages(static_cast<DWORD>(delay));
    TDdeServerConv server("System", service);
    std::string got;
    server.OnExecuteMacro = [&](const TStringList& lines) {
        for (int i = 0; i < lines.Count(); ++i) got += lines[i];
    };
    if (!server.Open()) return 1;
    WaitWithMessages(60000, [&] { return !got.empty(); });
    if (FILE* f = std::fopen(out, "wb")) {
        std::fwrite(got.data(), 1, got.size(), f);
        std::fclose(f);
    }
    SleepWithMessages(500);
    return 0;
}
