#include "classlib/Forms.h"

#include "classlib/ExceptionHandler.h"
#include "classlib/SysUtils.h"

#include <algorithm>

TComponent::TComponent(TComponent* owner) : FOwner(owner) {
    if (FOwner) FOwner->FComponents.push_back(this);
}

TComponent::~TComponent() {
    while (!FComponents.empty()) {
        // The child's destructor takes itself out of our list.
        TComponent* last = FComponents.back();
        delete last;
    }
    if (FOwner) {
        auto& siblings = FOwner->FComponents;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

TForm::TForm(TComponent* owner, const AnsiString& className, const AnsiString& caption)
    : TComponent(owner), FClassName(className), FCaption(caption) {}

TForm::~TForm() { DestroyHandle(); }

void TForm::CreateHandle() {
    if (FHandle) return;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc = {};
    if (!GetClassInfoA(instance, FClassName.c_str(), &wc)) {
        wc = WNDCLASSA{};
        wc.lpfnWndProc = &TForm::StaticWndProc;
        wc.hInstance = instance;
        wc.hIcon = LoadIconA(instance, "MAINICON");
        wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = FClassName.c_str();
        if (!RegisterClassA(&wc))
            throw EOSError(Format("Cannot register the window class %s (error %lu)", FClassName.c_str(),
                                  GetLastError()));
    }
    // The handle is set by WM_NCCREATE, so messages sent during creation reach WndProc.
    HWND hwnd = CreateWindowExA(WindowExStyle(), FClassName.c_str(), FCaption.c_str(), WindowStyle(),
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                                nullptr, instance, this);
    if (!hwnd)
        throw EOSError(Format("Cannot create the window %s (error %lu)", FClassName.c_str(), GetLastError()));
    FHandle = hwnd;
}

void TForm::DestroyHandle() {
    if (FHandle) DestroyWindow(FHandle);  // WM_NCDESTROY clears FHandle
    FHandle = nullptr;
}

void TForm::SetCaption(const AnsiString& caption) {
    FCaption = caption;
    if (FHandle) SetWindowTextA(FHandle, caption.c_str());
}

void TForm::Show() { ShowWindow(Handle(), SW_SHOW); }

void TForm::Hide() {
    if (FHandle) ShowWindow(FHandle, SW_HIDE);
}

bool TForm::Visible() const { return FHandle && IsWindowVisible(FHandle); }

void TForm::Close() {
    if (FHandle) SendMessageA(FHandle, WM_CLOSE, 0, 0);
}

LRESULT TForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CLOSE) {
        if (CloseQuery()) {
            FormClose();
            DestroyHandle();
        }
        return 0;
    }
    return DefaultHandler(msg, wParam, lParam);
}

LRESULT TForm::DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(FHandle, msg, wParam, lParam);
}

LRESULT CALLBACK TForm::StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    try {
        TForm* form = reinterpret_cast<TForm*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (msg == WM_NCCREATE) {
            form = static_cast<TForm*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
            form->FHandle = hwnd;
        }
        // Messages before WM_NCCREATE (WM_GETMINMAXINFO) have no form yet.
        if (!form) return DefWindowProcA(hwnd, msg, wParam, lParam);
        if (msg == WM_NCDESTROY) {
            const LRESULT r = form->WndProc(msg, wParam, lParam);
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
            form->FHandle = nullptr;
            return r;
        }
        return form->WndProc(msg, wParam, lParam);
    } catch (...) {
        HandleCurrentException("window procedure");
        return 0;
    }
}
