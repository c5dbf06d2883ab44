// Components and forms.
//
// TComponent is the ownership tree: a component made with an owner is freed by that owner,
// last made first, unless it was freed before. TForm is a top-level window with an exact
// window class name and caption, created hidden; a program's main form derives from it and
// overrides WndProc. The other programs find a main form with FindWindow, which does not see
// message-only windows, so a form is a real (hidden) top-level window.
//
// A form and its window belong to the thread that created the window; use them there only.
#pragma once

#include "AnsiString.h"

#include <windows.h>

#include <vector>

class TComponent {
public:
    explicit TComponent(TComponent* owner = nullptr);
    // Frees the owned components, last made first, then leaves the owner's list.
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return FOwner; }
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int index) const { return FComponents.at(index); }

    AnsiString Name;

private:
    TComponent* FOwner;
    std::vector<TComponent*> FComponents;
};

class TForm : public TComponent {
public:
    // The window is not made yet: CreateHandle (or Handle) makes it, hidden.
    TForm(TComponent* owner, const AnsiString& className, const AnsiString& caption);
    ~TForm() override;

    // Makes the window when it does not exist yet; raises EOSError when the system refuses.
    void CreateHandle();
    HWND Handle() {
        CreateHandle();
        return FHandle;
    }
    bool HandleAllocated() const { return FHandle != nullptr; }
    void DestroyHandle();

    const AnsiString& WindowClassName() const { return FClassName; }
    AnsiString Caption() const { return FCaption; }
    void SetCaption(const AnsiString& caption);

    void Show();
    void Hide();
    bool Visible() const;
    // A close request, as if the user closed the window: CloseQuery, then FormClose and the
    // window is destroyed. Does nothing without a window.
    void Close();

protected:
    // Every message of the window. The default answers WM_CLOSE as Close describes and hands
    // everything else to DefaultHandler. Exceptions that leave it go to the program's
    // exception handler; the message then returns 0.
    virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam);

    // May the window close? The default says yes.
    virtual bool CloseQuery() { return true; }
    // The window closes (it is destroyed right after).
    virtual void FormClose() {}

    // The window's styles, asked once when it is made.
    virtual DWORD WindowStyle() const { return WS_OVERLAPPEDWINDOW; }
    virtual DWORD WindowExStyle() const { return 0; }

private:
    static LRESULT CALLBACK StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    AnsiString FClassName;
    AnsiString FCaption;
    HWND FHandle = nullptr;
};
