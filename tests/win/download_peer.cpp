// The other program of the test that kills a download from outside: it downloads over one
// LocalFile again and again, two bodies in turn, until it is killed.
//
//   download_peer PORT PATH_A PATH_B LOCALFILE EVENT
//
// GETs http://127.0.0.1:PORT/PATH_A, then PATH_B, and so on, each into LOCALFILE, and sets the
// named event EVENT (auto-reset) after each. Exit code 2: usage.
#include "internet/extra/TinetHTTP.h"

#include <windows.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 6) return 2;
    const std::string base = std::string("http://127.0.0.1:") + argv[1];
    HANDLE done = CreateEventA(nullptr, FALSE, FALSE, argv[5]);
    TinetHTTP http;
    http.SetWinsockLoaded(true);
    http.SetTimeout(60);
    http.SetLocalFile(argv[4]);
    for (unsigned n = 0;; ++n) {
        http.SetURL((base + argv[2 + n % 2]).c_str());
        try {
            http.SetAction(httpGet);
        } catch (...) {
            // A download that failed (LocalFile held past the wait) is tried again.
        }
        if (done) SetEvent(done);
    }
}
