// The launcher's icon in the notification area.
//
// TmdMsgComponent is a component that receives the messages of a window by subclassing it:
// any number of components may hook one window, each sees every message in the order they
// hooked it, and the window's own procedure still gets every message afterwards, whatever the
// components did with it.
//
// TmdTray keeps one icon in the notification area for its form's window: the shell reports
// mouse events on the icon with the message TrayIconCallback; a right click pops up the menu,
// a left press and a double-click fire events.
//
// GUI thread only (the thread of the hooked window).
#pragma once

#include "classlib/Forms.h"
#include "classlib/StringList.h"

#include <windows.h>
#include <shellapi.h>

#include <functional>

class TPopupMenu;

// How the shell reports mouse events on the icon; lParam is the mouse message.
const UINT TrayIconCallback = 0x278C;

class TmdMsgComponent : public TComponent {
public:
    explicit TmdMsgComponent(TComponent* owner);
    // Unhooks the hooked window.
    ~TmdMsgComponent() override;

    // The nearest owner that is a form.
    TForm* FindOwnerForm() const;
    HWND HookedWindow() const { return FHookedWindow; }
    // Unhooks the old window and hooks the new one.
    void SetHookedWindow(HWND window);

protected:
    // Starts receiving the window's messages.
    virtual void HookWindow(HWND window);
    // Stops receiving them; the window stays subclassed for the other components.
    virtual void UnhookWindow(HWND window);
    // One message of the hooked window. Whatever it returns, the window's own procedure gets
    // the message afterwards; handled and result say what the message returns then.
    virtual void WndProc(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled, LRESULT& result) {}

    TForm* FOwnerForm;

private:
    friend LRESULT CALLBACK MsgCmpWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    HWND FHookedWindow = nullptr;
    bool FDestroying = false;
};

class TmdTray : public TmdMsgComponent {
public:
    explicit TmdTray(TComponent* owner);
    // Deletes the icon.
    ~TmdTray() override;

    // The form's window exists: the icon is handed to the shell, whatever Active was set to
    // before; Active is true from here on.
    void Loaded();

    // True only when Active is set and the shell has the icon.
    bool GetActive() const;
    bool Active() const { return FActive; }
    // Adds or deletes the icon when the value differs from GetActive.
    void SetActive(bool on);

    // Names of the program's icon resources; IconIndex picks one. An explicit Icon wins.
    TStringList IconResources;
    int IconIndex() const { return FIconIndex; }
    void SetIconIndex(int index);
    HICON Icon() const { return FIcon; }
    // Not owned.
    void SetIcon(HICON icon);
    // Call after changing IconResources.
    void IconChanged();

    AnsiString Tip() const { return FTip; }
    // At most 63 characters; a longer tip is cut.
    void SetTip(const AnsiString& tip);

    TPopupMenu* PopupMenu = nullptr;
    // Before the menu pops up; on a left button press; on a left double-click.
    std::function<void()> ShowMenu;
    std::function<void()> SimpelFunction;
    std::function<void()> DefaultFunction;

    // Shows the menu at a screen position, its window in front so that it closes when the
    // user clicks elsewhere.
    virtual void PopupAtCursor(POINT at);

protected:
    virtual void AddIcon();
    virtual void DeleteIcon();
    virtual void ModifyIcon();
    void WndProc(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled, LRESULT& result) override;

private:
    HICON CurrentIcon() const;
    void FillData();

    bool FActive = true;
    bool FAdded = false;  // the shell has the icon
    int FIconIndex = 0;
    HICON FIcon = nullptr;
    HICON FShownIcon = nullptr;
    AnsiString FTip;
    NOTIFYICONDATAA FData;
};
