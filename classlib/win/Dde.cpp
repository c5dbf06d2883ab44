/*
 * Wraps the Windows DDEML library in one instance per thread, shared by the server and client
 * conversation objects made on that thread. Each object's constructor joins the instance through
 * AcquireInstance and its destructor leaves it through ReleaseInstance, so the instance lives
 * while any object on that thread exists, and objects must be destroyed on the thread that made
 * them. An opened server registers its service name with a use count. The library's callback
 * routes connect, execute and request transactions to the open server whose topic and service
 * match. A client connects, can start a program and retry, then sends macros or requests text
 * items in CF_TEXT.
 */
#include "classlib/Dde.h"

#include "classlib/ExceptionHandler.h"
#include "classlib/SysUtils.h"
#include "classlib/Wait.h"

#include <ddeml.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

// The DDE instance of one thread and the conversation objects that use it.
struct DdeThreadInstance {
    // Identifier returned by DdeInitializeA, passed to every later library call on this thread.
    DWORD Inst = 0;
    // Number of live server and client objects on this thread; ReleaseInstance tears the instance
    // down when it reaches zero.
    int Users = 0;
    // Every server constructed on this thread, open or not; FindServer skips the closed ones.
    std::vector<TDdeServerConv*> Servers;
    std::map<HCONV, TDdeServerConv*> ServerConvs;  // conversations our servers accepted
    // The count lets several servers share one service name, so it is registered by the first Open
    // and unregistered only after the last Close.
    std::map<AnsiString, int> Registered;         // service names registered, with users

    // Handed to DdeInitializeA; it forwards to the thread's instance and stops any exception from
    // unwinding into the library.
    static HDDEDATA CALLBACK Callback(UINT type, UINT fmt, HCONV conv, HSZ hsz1, HSZ hsz2,
                                      HDDEDATA data, ULONG_PTR, ULONG_PTR);
    HDDEDATA Handle(UINT type, UINT fmt, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data);
    TDdeServerConv* FindServer(HSZ topic, HSZ service) const;
    AnsiString Text(HSZ hsz) const;
};

namespace {

// Per thread, so each thread gets its own instance; Open, Close and Fail read it directly and rely
// on their object having joined it in its constructor.
thread_local DdeThreadInstance* t_dde = nullptr;

// Joins the thread's instance, making it when this is its first user. Raises EOSError when
// the library refuses.
DdeThreadInstance& AcquireInstance() {
    if (!t_dde) {
        DWORD inst = 0;
        // The library itself refuses pokes and advise loops and skips registration notices, so
        // those never reach Handle.
        const UINT rc = DdeInitializeA(&inst, &DdeThreadInstance::Callback,
                                       APPCLASS_STANDARD | CBF_FAIL_POKES | CBF_FAIL_ADVISES |
                                           CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS,
                                       0);
        // On failure no instance is made and Users is untouched, so the throwing constructor
        // leaves nothing to release.
        if (rc != DMLERR_NO_ERROR) throw EOSError(Format("DDE cannot be initialised (error 0x%X)", rc));
        t_dde = new DdeThreadInstance;
        t_dde->Inst = inst;
    }
    ++t_dde->Users;
    return *t_dde;
}

void ReleaseInstance() {
    // With one server and one client, Users is 2; the first release leaves 1 and the second
    // uninitialises and deletes the instance.
    if (!t_dde || --t_dde->Users > 0) return;
    DdeUninitialize(t_dde->Inst);
    delete t_dde;
    t_dde = nullptr;
}

// A string handle for one call.
class Hsz {
public:
    // Made in the instance's ANSI code page and freed when the object leaves scope; copying is
    // barred so one handle is never freed twice, and a null handle is not freed.
    Hsz(DWORD inst, const AnsiString& s) : Inst(inst), H(DdeCreateStringHandleA(inst, s.c_str(), CP_WINANSI)) {}
    ~Hsz() {
        if (H) DdeFreeStringHandle(Inst, H);
    }
    Hsz(const Hsz&) = delete;
    Hsz& operator=(const Hsz&) = delete;
    operator HSZ() const { return H; }

private:
    DWORD Inst;
    HSZ H;
};

AnsiString DataText(HDDEDATA data) {
    // Called first with no buffer to learn the size, then again to copy the bytes.
    const DWORD size = DdeGetData(data, nullptr, 0, 0);
    std::string bytes(size, '\0');
    if (size) DdeGetData(data, reinterpret_cast<LPBYTE>(&bytes[0]), size, 0);
    // Text data ends at its first NUL.
    const size_t nul = bytes.find('\0');
    // A 6-byte buffer "ab\0cd\0" yields "ab"; a buffer with no NUL is kept whole.
    if (nul != std::string::npos) bytes.resize(nul);
    return bytes;
}

// The five acknowledgement timeouts share one message; unknown codes are shown in hex.
AnsiString DdeErrorText(UINT code) {
    switch (code) {
    case DMLERR_NO_ERROR: return "no error";
    case DMLERR_ADVACKTIMEOUT:
    case DMLERR_DATAACKTIMEOUT:
    case DMLERR_EXECACKTIMEOUT:
    case DMLERR_POKEACKTIMEOUT:
    case DMLERR_UNADVACKTIMEOUT: return "the server did not answer in time";
    case DMLERR_BUSY: return "the server is busy";
    case DMLERR_NO_CONV_ESTABLISHED: return "no server answered";
    case DMLERR_NOTPROCESSED: return "the server refused the transaction";
    case DMLERR_SERVER_DIED: return "the server has ended";
    case DMLERR_INVALIDPARAMETER: return "invalid parameter";
    default: return Format("DDE error 0x%X", code);
    }
}

}  // namespace

// The default service name is the running program's file name without folder and last extension:
// C:\Apps\Tool.exe gives "Tool", and my.app.exe gives "my.app".
AnsiString ProgramDdeService() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    AnsiString name = path;
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

AnsiString DdeThreadInstance::Text(HSZ hsz) const {
    char buf[256] = {};
    // The zeroed buffer makes a failed query return an empty string; longer names are cut to 255
    // characters.
    DdeQueryStringA(Inst, hsz, buf, sizeof buf, CP_WINANSI);
    return buf;
}

TDdeServerConv* DdeThreadInstance::FindServer(HSZ topic, HSZ service) const {
    const AnsiString topicText = Text(topic);
    // A null service handle means the client asked for any service, so the match then rests on the
    // topic alone.
    const AnsiString serviceText = service ? Text(service) : AnsiString();
    for (TDdeServerConv* s : Servers) {
        if (!s->IsOpen()) continue;
        // Service and topic names compare without regard to case, as DDE does everywhere.
        if (SameText(s->Topic(), topicText) && (!service || SameText(s->Service(), serviceText))) return s;
    }
    return nullptr;
}

HDDEDATA DdeThreadInstance::Handle(UINT type, UINT fmt, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data) {
    switch (type) {
    case XTYP_CONNECT:
        // Returning 1 accepts the connection and null refuses it.
        return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(FindServer(hsz1, hsz2) != nullptr));
    case XTYP_CONNECT_CONFIRM:
        // The server is looked up again by the same names; if it closed between connect and
        // confirm, the conversation stays unmapped and later transactions on it are refused.
        if (TDdeServerConv* s = FindServer(hsz1, hsz2)) ServerConvs[conv] = s;
        return nullptr;
    case XTYP_DISCONNECT:
        ServerConvs.erase(conv);
        return nullptr;
    case XTYP_EXECUTE: {
        auto it = ServerConvs.find(conv);
        // Executes on an unmapped conversation, or for a server without a handler, are answered as
        // not processed.
        if (it == ServerConvs.end() || !it->second->OnExecuteMacro)
            return reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED);
        TStringList lines;
        // The macro text, which ExecuteMacroLines builds with CR LF between lines, is handed to
        // the handler as a string list.
        lines.SetText(DataText(data));
        // A copy: the handler may close or free the server.
        const TDdeServerConv::MacroHandler handler = it->second->OnExecuteMacro;
        handler(lines);
        return reinterpret_cast<HDDEDATA>(DDE_FACK);
    }
    case XTYP_REQUEST: {
        auto it = ServerConvs.find(conv);
        // Only CF_TEXT is served; a null result tells the client there is no data.
        if (it == ServerConvs.end() || !it->second->OnRequest || fmt != CF_TEXT) return nullptr;
        AnsiString value;
        const TDdeServerConv::RequestHandler handler = it->second->OnRequest;
        if (!handler(Text(hsz2), value)) return nullptr;
        // The size counts the terminating NUL so DataText on the other side finds the end; the
        // returned handle is given over to the library.
        return DdeCreateDataHandle(Inst, reinterpret_cast<LPBYTE>(const_cast<char*>(value.c_str())),
                                   static_cast<DWORD>(value.size() + 1), 0, hsz2, CF_TEXT, 0);
    }
    default:
        return nullptr;
    }
}

HDDEDATA CALLBACK DdeThreadInstance::Callback(UINT type, UINT fmt, HCONV conv, HSZ hsz1, HSZ hsz2,
                                              HDDEDATA data, ULONG_PTR, ULONG_PTR) {
    try {
        // A callback that arrives after this thread's instance was deleted is answered with
        // nothing.
        if (!t_dde) return nullptr;
        return t_dde->Handle(type, fmt, conv, hsz1, hsz2, data);
    } catch (...) {
        HandleCurrentException("DDE callback");
        // A failed execute is answered as not processed; other types get a null result.
        return type == XTYP_EXECUTE ? reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED) : nullptr;
    }
}

// --- Server ---

TDdeServerConv::TDdeServerConv(const AnsiString& topic, const AnsiString& service)
    : FService(service.IsEmpty() ? ProgramDdeService() : service), FTopic(topic) {
    // The server stays closed, and so unmatched by FindServer, until Open succeeds; an empty
    // service name falls back to the program's name.
    AcquireInstance().Servers.push_back(this);
}

TDdeServerConv::~TDdeServerConv() {
    Close();
    // Close runs first so the conversations are dropped and the name released while the instance
    // still exists; the pointer leaves the list before ReleaseInstance may delete the instance.
    auto& servers = t_dde->Servers;
    servers.erase(std::remove(servers.begin(), servers.end(), this), servers.end());
    ReleaseInstance();
}

bool TDdeServerConv::Open() {
    if (FOpen) return true;
    DdeThreadInstance& dde = *t_dde;
    // operator[] adds a zero entry for a new name; on failure it is erased so no zero count stays
    // in the map.
    int& users = dde.Registered[FService];
    if (users == 0) {
        Hsz name(dde.Inst, FService);
        if (!DdeNameService(dde.Inst, name, nullptr, DNS_REGISTER)) {
            dde.Registered.erase(FService);
            FLastError = "The DDE service " + FService + " cannot be registered: " +
                         DdeErrorText(DdeGetLastError(dde.Inst));
            return false;
        }
    }
    // Two servers on "App": the first registers the name and the count becomes 1, the second only
    // raises it to 2.
    ++users;
    FOpen = true;
    return true;
}

void TDdeServerConv::Close() {
    if (!FOpen) return;
    // Cleared first so FindServer ignores this server while its conversations are being dropped.
    FOpen = false;
    DdeThreadInstance& dde = *t_dde;
    // Every conversation this server accepted is disconnected and unmapped; erase hands back the
    // next position.
    for (auto it = dde.ServerConvs.begin(); it != dde.ServerConvs.end();) {
        if (it->second == this) {
            DdeDisconnect(it->first);
            it = dde.ServerConvs.erase(it);
        } else {
            ++it;
        }
    }
    auto reg = dde.Registered.find(FService);
    // Count 2 drops to 1 and the name stays registered; only the last closer unregisters it.
    if (reg != dde.Registered.end() && --reg->second == 0) {
        dde.Registered.erase(reg);
        Hsz name(dde.Inst, FService);
        DdeNameService(dde.Inst, name, nullptr, DNS_UNREGISTER);
    }
}

// --- Client ---

TDdeClientConv::TDdeClientConv() { AcquireInstance(); }

TDdeClientConv::~TDdeClientConv() {
    Disconnect();
    ReleaseInstance();
}

// Appends the library's last error to the text and returns false, so callers can return its result
// directly.
bool TDdeClientConv::Fail(const char* what) {
    FLastError = AnsiString(what) + ": " + DdeErrorText(DdeGetLastError(t_dde->Inst));
    return false;
}

bool TDdeClientConv::Connect(const AnsiString& service, const AnsiString& topic) {
    // Any earlier conversation is dropped first, so a failed Connect leaves the client
    // disconnected.
    Disconnect();
    Hsz s(t_dde->Inst, service), t(t_dde->Inst, topic);
    FConv = DdeConnect(t_dde->Inst, s, t, nullptr);
    if (!FConv) return Fail(("Cannot connect to " + service + "|" + topic).c_str());
    return true;
}

bool TDdeClientConv::SetLink(const AnsiString& service, const AnsiString& topic, DWORD waitMs) {
    // When the first attempt works, or no program is set to start, the connection state is the
    // result.
    if (Connect(service, topic) || ServiceApplication.empty()) return Connected();
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWMINNOACTIVE;
    PROCESS_INFORMATION pi{};
    // The path is quoted so spaces survive; the working folder is the program's own, or the
    // current one when the path has no folder.
    std::string cmd = "\"" + ServiceApplication + "\"";
    std::string dir = ServiceApplication;
    const size_t slash = dir.find_last_of("\\/");
    dir = slash == std::string::npos ? std::string() : dir.substr(0, slash);
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dir.empty() ? nullptr : dir.c_str(),
                        &si, &pi)) {
        FLastError = Format("Cannot start %s (error %lu)", ServiceApplication.c_str(), GetLastError());
        return false;
    }
    // Only the process handle is needed, to wait on.
    CloseHandle(pi.hThread);
    const DWORD start = GetTickCount();
    bool ended = false;
    // Retries after waits of at most 250 ms until connected, waitMs has passed, or the wait
    // reports Stopped or Quit; with waitMs 1000 that is four waits. Unsigned subtraction keeps the
    // elapsed time right across a tick-count wrap. Once the program has ended, the loop tries
    // again and then stops.
    while (!Connect(service, topic) && !ended) {
        const DWORD spent = GetTickCount() - start;
        if (spent >= waitMs) break;
        const WaitResult r = WaitWithMessages(std::min<DWORD>(250, waitMs - spent), {}, pi.hProcess);
        if (r == WaitResult::Stopped || r == WaitResult::Quit) break;
        // A program that ended (a second launcher that found the first) gets one more try.
        ended = r == WaitResult::Signalled;
        if (ended) Connect(service, topic);
    }
    CloseHandle(pi.hProcess);
    return Connected();
}

void TDdeClientConv::Disconnect() {
    // Calling it when not connected only clears FConv.
    if (FConv) DdeDisconnect(FConv);
    FConv = nullptr;
}

bool TDdeClientConv::ExecuteMacro(const AnsiString& macro, DWORD timeoutMs) {
    if (!FConv) {
        FLastError = "Not connected";
        return false;
    }
    DWORD result = 0;
    // The size counts the NUL; a null return means the transaction failed or timed out.
    HDDEDATA r = DdeClientTransaction(reinterpret_cast<LPBYTE>(const_cast<char*>(macro.c_str())),
                                      static_cast<DWORD>(macro.size() + 1), FConv, nullptr, CF_TEXT,
                                      XTYP_EXECUTE, timeoutMs, &result);
    if (!r) return Fail("The macro was not executed");
    return true;
}

bool TDdeClientConv::ExecuteMacroLines(const TStringList& lines, DWORD timeoutMs) {
    AnsiString text;
    for (int i = 0; i < lines.Count(); ++i) {
        // Lines are joined with CR LF and nothing after the last: {"a","b"} gives "a\r\nb".
        if (i) text += "\r\n";
        text += lines[i];
    }
    return ExecuteMacro(text, timeoutMs);
}

bool TDdeClientConv::RequestData(const AnsiString& item, AnsiString& value, DWORD timeoutMs) {
    if (!FConv) {
        FLastError = "Not connected";
        return false;
    }
    Hsz i(t_dde->Inst, item);
    DWORD result = 0;
    HDDEDATA r = DdeClientTransaction(nullptr, 0, FConv, i, CF_TEXT, XTYP_REQUEST, timeoutMs, &result);
    if (!r) return Fail(("No value for " + item).c_str());
    value = DataText(r);
    // The client owns the returned handle, so it is freed after the text is copied out.
    DdeFreeDataHandle(r);
    return true;
}
