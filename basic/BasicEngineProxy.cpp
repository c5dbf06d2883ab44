/*
 * Wraps one basic::Engine, owned for the proxy's life, behind AnsiString members and three
 * callbacks. RunFile and RunThis both go through RunWith, which copies Caption and HiddenCode into
 * the engine, runs it, copies the last error out, and then raises OnErrorAlert and OnEnd.
 * LegacyScriptText reads the text meant for HiddenCode.
 */
#include "basic/BasicEngineProxy.h"

#include "classlib/FileIO.h"

TBasicEngineProxy::TBasicEngineProxy(basic::Host* host) : FEngine(new basic::Engine(host)) {
    // Checked on each call, so OnDoEvents may be set after construction or cleared by Disconnect
    // while the engine keeps this forwarder.
    FEngine->OnDoEvents = [this] {
        if (OnDoEvents) OnDoEvents();
    };
}

TBasicEngineProxy::~TBasicEngineProxy() = default;

void TBasicEngineProxy::AddExtension(const AnsiString& prefix, std::shared_ptr<basic::Object> object) {
    FEngine->AddExtension(prefix, std::move(object));
}

bool TBasicEngineProxy::RemoveExtensions(const AnsiString* prefix) {
    if (!prefix) return FEngine->RemoveExtensions(nullptr);
    // The engine takes a pointer to std::string; p holds the converted prefix for the length of
    // the call.
    const std::string p = *prefix;
    return FEngine->RemoveExtensions(&p);
}

bool TBasicEngineProxy::Disconnect() {
    FEngine->RemoveExtensions(nullptr);
    OnDoEvents = nullptr;
    OnEnd = nullptr;
    OnErrorAlert = nullptr;
    return true;
}

bool TBasicEngineProxy::GetRun() const { return FEngine->Running(); }

void TBasicEngineProxy::SetRun(bool run) {
    // Only a stop can be asked for: a script is started by RunFile or RunThis.
    if (!run) FEngine->Stop();
}

void TBasicEngineProxy::RunWith(const std::function<bool(basic::Engine&)>& run) {
    // Copied before every run, so a change made between runs takes effect on the next one.
    FEngine->Caption = Caption;
    FEngine->HiddenCode = HiddenCode;
    const bool ok = run(*FEngine);
    FErrorNumber = FEngine->LastError().Number;
    FErrorLine = FEngine->ErrorLine();
    FErrorText = FEngine->LastError().Text;
    // OnErrorAlert comes only after a failed run, and always before OnEnd, which follows every
    // run.
    if (!ok && OnErrorAlert) OnErrorAlert();
    if (OnEnd) OnEnd();
}

void TBasicEngineProxy::RunFile(const AnsiString& path) {
    RunWith([&](basic::Engine& e) { return e.RunFile(path); });
}

void TBasicEngineProxy::RunThis(const AnsiString& code) {
    RunWith([&](basic::Engine& e) { return e.RunText(code); });
}

AnsiString LegacyScriptText(const AnsiString& folder, const TWaitPolicy& wait) {
    const AnsiString path = folder + "LEGACY.BAS";
    std::string text;
    if (!fileio::Exists(path) || !fileio::ReadAll(path, text, nullptr, wait)) return AnsiString();
    return text;
}
