#include "launcher/TrayIcon.h"

#include "classlib/ExceptionHandler.h"
#include "classlib/Menus.h"

#include <algorithm>
#include <cstring>
#include <vector>

// --- The hook records ---

LRESULT CALLBACK MsgCmpWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {

struct HookRecord {
    TmdMsgComponent* Component;  // nullptr once it unhooked
    HWND Window;
    WNDPROC Previous;  // the window's procedure before it was first hooked
};

// One list for the whole program (TMsgCmpList).
std::vector<HookRecord>& MsgCmpList() {
    static std::vector<HookRecord> list;
    return list;
}

WNDPROC CurrentProc(HWND window) { return reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC)); }

}  // namespace

LRESULT CALLBACK MsgCmpWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WNDPROC previous = nullptr;
    bool handled = false;
    LRESULT result = 0;
    try {
        // Taken first: a component may hook, unhook or pop up a menu (a nested loop that comes
        // back here) while it handles the message.
        std::vector<TmdMsgComponent*> components;
        for (const HookRecord& r : MsgCmpList()) {
            if (r.Window != hwnd) continue;
            if (!previous) previous = r.Previous;
            if (r.Component) components.push_back(r.Component);
        }
        for (TmdMsgComponent* c : components) {
            // Still hooked (an earlier component's handler may have freed it)?
            bool live = false;
            for (const HookRecord& r : MsgCmpList()) live = live || (r.Window == hwnd && r.Component == c);
            if (!live || c->FDestroying) continue;
            try {
                bool h = false;
                LRESULT res = 0;
                c->WndProc(msg, wParam, lParam, h, res);
                if (h) {
                    handled = true;
                    result = res;
                }
            } catch (...) {
                HandleCurrentException("tray icon");
            }
        }
    } catch (...) {
        // The list could not be copied: the components miss this message, the window not.
        HandleCurrentException("tray icon");
    }
    if (!previous) return DefWindowProcA(hwnd, msg, wParam, lParam);
    const LRESULT own = CallWindowProcA(previous, hwnd, msg, wParam, lParam);
    return handled ? result : own;
}

TmdMsgComponent::TmdMsgComponent(TComponent* owner) : TComponent(owner), FOwnerForm(nullptr) {
    FOwnerForm = FindOwnerForm();
}

TmdMsgComponent::~TmdMsgComponent() {
    FDestroying = true;
    if (FHookedWindow) UnhookWindow(FHookedWindow);
    // Records of this component go; the window stays subclassed for the others.
    auto& list = MsgCmpList();
    for (HookRecord& r : list)
        if (r.Component == this) r.Component = nullptr;
}

TForm* TmdMsgComponent::FindOwnerForm() const {
    for (TComponent* c = Owner(); c; c = c->Owner())
        if (auto* form = dynamic_cast<TForm*>(c)) return form;
    return nullptr;
}

void TmdMsgComponent::HookWindow(HWND window) {
    if (!window) return;
    auto& list = MsgCmpList();
    const WNDPROC current = CurrentProc(window);
    WNDPROC previous = current;
    const auto first = std::find_if(list.begin(), list.end(), [&](const HookRecord& r) { return r.Window == window; });
    // A window still subclassed by us keeps the procedure it had before; one that somebody
    // subclassed again since (or a new window with an old handle) starts afresh.
    if (first != list.end() && current == MsgCmpWindowProc) previous = first->Previous;
    if (first != list.end() && current != MsgCmpWindowProc) {
        list.erase(std::remove_if(list.begin(), list.end(), [&](const HookRecord& r) { return r.Window == window; }),
                   list.end());
    }
    list.push_back(HookRecord{this, window, previous});
    if (current != MsgCmpWindowProc)
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MsgCmpWindowProc));
    FHookedWindow = window;
}

void TmdMsgComponent::UnhookWindow(HWND window) {
    for (HookRecord& r : MsgCmpList()) {
        if (r.Window == window && r.Component == this) {
            r.Component = nullptr;
            break;
        }
    }
    if (FHookedWindow == window) FHookedWindow = nullptr;
}

void TmdMsgComponent::SetHookedWindow(HWND window) {
    if (FHookedWindow) UnhookWindow(FHookedWindow);
    HookWindow(window);
}

// --- TmdTray ---

namespace {

const size_t kMaxTip = 63;

}  // namespace

TmdTray::TmdTray(TComponent* owner) : TmdMsgComponent(owner) {
    IconResources.Add("MAINICON");
    std::memset(&FData, 0, sizeof FData);
}

TmdTray::~TmdTray() {
    try {
        DeleteIcon();
    } catch (...) {
    }
}

void TmdTray::Loaded() {
    // Loading shows the icon whatever Active was stored as; switching it off is for later.
    FActive = true;
    AddIcon();
}

bool TmdTray::GetActive() const { return FActive && FAdded; }

void TmdTray::SetActive(bool on) {
    // Stored also when nothing changes now: switched off before the form's window exists,
    // the icon must not come up with the window.
    const bool was = GetActive();
    FActive = on;
    if (on == was) return;
    if (on)
        AddIcon();
    else
        DeleteIcon();
}

HICON TmdTray::CurrentIcon() const {
    if (FIcon) return FIcon;
    if (FIconIndex >= 0 && FIconIndex < IconResources.Count())
        return LoadIconA(GetModuleHandleA(nullptr), IconResources[FIconIndex].c_str());
    return nullptr;
}

void TmdTray::FillData() {
    std::memset(&FData, 0, sizeof FData);
    FData.cbSize = NOTIFYICONDATAA_V1_SIZE;
    FData.hWnd = HookedWindow();
    FData.uID = 1;
    FData.uCallbackMessage = TrayIconCallback;
    FData.hIcon = CurrentIcon();
    FData.uFlags = NIF_MESSAGE | NIF_ICON;
    if (!FTip.empty()) {
        FData.uFlags |= NIF_TIP;
        std::strncpy(FData.szTip, FTip.c_str(), kMaxTip);
    }
}

void TmdTray::AddIcon() {
    if (!HookedWindow()) {
        if (!FOwnerForm) return;
        SetHookedWindow(FOwnerForm->Handle());
    }
    FillData();
    if (!FData.hIcon || !FData.hWnd || FAdded) return;
    FAdded = Shell_NotifyIconA(NIM_ADD, &FData) != FALSE;
    if (FAdded) FShownIcon = FData.hIcon;
}

void TmdTray::DeleteIcon() {
    if (!FAdded) return;
    FData.uFlags = 0;
    Shell_NotifyIconA(NIM_DELETE, &FData);
    FAdded = false;
    FShownIcon = nullptr;
}

void TmdTray::ModifyIcon() {
    if (!GetActive()) return;
    FillData();
    if (Shell_NotifyIconA(NIM_MODIFY, &FData)) FShownIcon = FData.hIcon;
}

void TmdTray::IconChanged() {
    if (CurrentIcon() != FShownIcon) ModifyIcon();
}

void TmdTray::SetIconIndex(int index) {
    FIconIndex = index;
    if (!FIcon) ModifyIcon();
}

void TmdTray::SetIcon(HICON icon) {
    FIcon = icon;
    IconChanged();
}

void TmdTray::SetTip(const AnsiString& tip) {
    FTip = tip.size() > kMaxTip ? AnsiString(tip.substr(0, kMaxTip)) : tip;
    ModifyIcon();
}

void TmdTray::WndProc(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled, LRESULT& result) {
    if (msg != TrayIconCallback) return;
    switch (static_cast<UINT>(lParam)) {
    case WM_LBUTTONDOWN:
        if (SimpelFunction) SimpelFunction();
        break;
    case WM_LBUTTONDBLCLK:
        if (DefaultFunction) DefaultFunction();
        break;
    case WM_RBUTTONDOWN: {
        if (ShowMenu) ShowMenu();
        POINT at{};
        GetCursorPos(&at);
        PopupAtCursor(at);
        break;
    }
    default: return;
    }
    handled = true;
    result = 1;
}

void TmdTray::PopupAtCursor(POINT at) {
    // The menu brings its form's window to the front itself, so that it closes when the user
    // clicks elsewhere.
    if (PopupMenu) PopupMenu->Popup(at.x, at.y);
}
