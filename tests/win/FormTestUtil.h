// Helpers of the tests that drive forms in their own process: actions run once a form shows
// modally, and a file dialog that answers from a list, as a user picks files, and keeps what it
// was asked.
#pragma once

#include "classlib/Forms.h"
#include "classlib/Services.h"
#include "classlib/Timer.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Runs each body once, as soon as its form shows modally (from a timer of this thread, so also
// inside another form's modal loop). The timers stop when this object is cleared or goes.
class ModalActions {
public:
    void WhenModal(TForm& modal, std::function<void()> body) {
        auto timer = std::make_unique<TTimer>();
        TTimer* t = timer.get();
        t->SetInterval(30);
        t->SetOnTimer([t, &modal, body] {
            if (!modal.Modal()) return;
            t->SetEnabled(false);
            body();
        });
        m_timers.push_back(std::move(timer));
    }
    void Clear() { m_timers.clear(); }

private:
    std::vector<std::unique_ptr<TTimer>> m_timers;
};

// Types text as the user does: through the system's input, to whatever holds the focus, with
// Shift held for the characters that need it.
inline void TypeKeys(const std::string& text) {
    std::vector<INPUT> in;
    auto key = [&in](WORD vk, bool up) {
        INPUT i{};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = vk;
        i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        in.push_back(i);
    };
    for (char c : text) {
        const SHORT v = VkKeyScanA(c);
        const bool shift = (v & 0x100) != 0;
        if (shift) key(VK_SHIFT, false);
        key(LOBYTE(v), false);
        key(LOBYTE(v), true);
        if (shift) key(VK_SHIFT, true);
    }
    SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}

// Answers the file dialogs with queued names; "" (or none left) cancels. Keeps what each
// dialog was asked with.
class ScriptedFileDialogs : public IFileDialogService {
public:
    std::deque<std::string> Answers;
    std::vector<TFileDialogOptions> Asked;
    int Calls = 0;
    bool Execute(bool, TFileDialogOptions& o) override {
        ++Calls;
        Asked.push_back(o);
        const std::string a = Answers.empty() ? "" : Answers.front();
        if (!Answers.empty()) Answers.pop_front();
        if (a.empty()) return false;
        o.FileName = a;
        return true;
    }
};
