// The test seam of refused tries (SetRefusalHook), taken for a scope, and a hold let go on one
// operation's own refusal.
#pragma once

#include "classlib/Retry.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Sets the seam for as long as it lives; the seam is free again at its end, however the test
// leaves the scope (a failed ASSERT_ too), so no later test meets a hook of an earlier one.
// Scopes nest, also from several threads: each hook is called after every refused try while its
// scope lives, the latest first.
class RefusalHookScope {
public:
    explicit RefusalHookScope(TRefusalHook hook) : FHook(std::move(hook)) {
        std::lock_guard<std::mutex> lock(Lock());
        if (Live().empty())
            SetRefusalHook([](auto&&... args) {
                for (const TRefusalHook& hook : Hooks()) hook(args...);
            });
        Live().push_back(this);
    }
    ~RefusalHookScope() {
        std::lock_guard<std::mutex> lock(Lock());
        Live().erase(std::find(Live().begin(), Live().end(), this));
        if (Live().empty()) SetRefusalHook({});
    }
    RefusalHookScope(const RefusalHookScope&) = delete;
    RefusalHookScope& operator=(const RefusalHookScope&) = delete;

private:
    static std::mutex& Lock() {
        static std::mutex lock;
        return lock;
    }
    static std::vector<RefusalHookScope*>& Live() {
        static std::vector<RefusalHookScope*> live;
        return live;
    }
    // Copies, taken under the lock and called outside it: a hook may start a scope of its own.
    static std::vector<TRefusalHook> Hooks() {
        std::lock_guard<std::mutex> lock(Lock());
        std::vector<TRefusalHook> hooks;
        for (auto it = Live().rbegin(); it != Live().rend(); ++it) hooks.push_back((*it)->FHook);
        return hooks;
    }

    TRefusalHook FHook;
};

// Does something (a holder lets go) on a thread of its own once an operation of this process
// named what ("move": a replace) has been refused, so that it happens while that operation
// waits to try again. Another operation's refusal does not count: a look at the task-file lock
// or a read that waits is no proof that the replace waited. Done at the latest at Join.
class OnRefusal {
public:
    OnRefusal(const char* what, std::function<void()> action)
        : FSeen(std::make_shared<Seen>(what)), FHook([seen = FSeen](const char* refused, auto&&...) {
              if (seen->What == refused) SetEvent(seen->Refused);
          }) {
        FThread = std::thread([this, action = std::move(action)] {
            const HANDLE either[2] = {FSeen->Refused, FSeen->Stop};
            FCame = WaitForMultipleObjects(2, either, FALSE, INFINITE) == WAIT_OBJECT_0;
            action();
        });
    }
    ~OnRefusal() { Join(); }
    OnRefusal(const OnRefusal&) = delete;
    OnRefusal& operator=(const OnRefusal&) = delete;

    // Does it now if no refusal came first, and waits for it: true when it came of the refusal.
    bool Join() {
        SetEvent(FSeen->Stop);
        if (FThread.joinable()) FThread.join();
        return FCame;
    }

private:
    // Shared with the hook, which another thread may be calling while this ends.
    struct Seen {
        explicit Seen(std::string what) : What(std::move(what)) {}
        ~Seen() {
            CloseHandle(Refused);
            CloseHandle(Stop);
        }
        const std::string What;
        const HANDLE Refused = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        const HANDLE Stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    };

    std::shared_ptr<Seen> FSeen;
    std::atomic<bool> FCame{false};
    RefusalHookScope FHook;
    std::thread FThread;
};
