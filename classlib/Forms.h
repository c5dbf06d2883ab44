// Components and forms.
//
// TComponent is the ownership tree: a component made with an owner is freed by that owner,
// last made first, unless it was freed before.
//
// TForm is every window of the system that a user or another program sees: the launcher's
// hidden main form, the administrator's main window and dialogs, the reminder and event-log
// windows. How a form gets its controls, chosen once for the whole system:
//
//   Each form describes its controls in one declarative table (TFormDef: a TControlDef per
//   control, in tab order, positions in dialog units), which the form turns into a dialog
//   template in memory and hands to the dialog manager (CreateDialogIndirectParam).
//
// Why a table and not .rc resources: forms live in static libraries (the reminder form in the
// interpreter) and are shown by test programs, and resources in a static library only reach a
// program that names them again; the table goes wherever its code goes. The dialog manager
// still does what makes a form look and behave like an ordinary Windows dialog: "MS Shell
// Dlg" 8 pt, dialog units, Tab in table order, Enter on the default button and Escape as
// Cancel (IDCANCEL). A form that another program must find (FindWindow does not see
// message-only windows) names its exact window class in the table; that class is registered
// as a dialog class and its windows are real top-level windows, created hidden.
//
// The shape: one static procedure finds the form of a window and forwards every message to
// the virtual WndProc, which catches everything (mingw's exceptions cannot unwind through
// Windows frames). Controls are small wrappers (classlib/Controls.h) found by the table's
// names - Control<TListView>("lstProcesses") - whose events are std::function members that a
// form binds to its handlers, named after control and event:
//     Control<TButton>("comNew")->OnClick = [this] { comNewClick(); };
//
// Keyboard: the application's message loop and every modal loop hand each message to the
// form that owns its window first (PreTranslateMessage: menu shortcuts, then the dialog keys).
// ShowModal runs a nested loop that keeps serving the application's message hook, timers and
// DDE; it ends when ModalResult is set (a button with a ModalResult, Escape, the close box).
//
// A form and its window belong to the thread that created the window; use them there only.
#pragma once

#include "AnsiString.h"

#include <windows.h>

#include <memory>
#include <vector>

class TControl;
class TMenu;
class TMainMenu;
class TPopupMenu;
class TMenuItem;
struct TMenuDef;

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

// Results of a modal showing; the values of the dialog manager's IDOK ... IDNO.
enum : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

// Where a control sits when its form changes size: at its table position (None), stacked
// along the top or the bottom edge at its own height, or filling what is left (Client).
enum class TAlign { None, Top, Bottom, Client };

enum class TControlKind {
    Label, Button, CheckBox, RadioButton, RadioGroup, GroupBox, Edit, Memo, ComboBox, ListBox,
    ListView, ToolBar, StatusBar, Image, HotKey,
    // classlib/ComCtrls.h: a tab strip whose pages are the rows after each TabSheet row, the
    // date and time pickers, a tree view, a splitter bar, a rich text box and the track bar.
    PageControl, TabSheet, DateTimePicker, TreeView, Splitter, RichEdit, TrackBar,
    // A cool bar whose bands hold other rows of the table, and a plain panel.
    CoolBar, Panel,
};

// One control of a form's table.
struct TControlDef {
    TControlKind Kind;
    const char* Name;  // how the form finds it ("lstProcesses"); may be empty for a plain label
    const char* Text;  // caption or initial text
    short X, Y, W, H;  // dialog units
    DWORD Style;       // beyond the kind's own styles (see Controls.cpp)
    DWORD ExStyle;
    TAlign Align;
    int Id;            // 0: the form numbers it; IDOK and IDCANCEL for the Enter and Escape buttons
    const char* Items; // a radio group's buttons, a combo or list box's first items; "\n" between
    short Columns = 1; // a radio group's columns, filled top to bottom
    bool WordWrap = false;  // a memo breaks its lines at its width (no horizontal scrolling)
};

// Table rows, one builder per kind. Buttons: Button makes a plain one, DefaultButton the one
// Enter presses (IDOK unless another id is given), CancelButton the one Escape presses
// (IDCANCEL). RadioGroup makes a group box with one radio button per line of items.
TControlDef Label(const char* name, const char* text, short x, short y, short w, short h, DWORD style = 0);
TControlDef Button(const char* name, const char* text, short x, short y, short w, short h, int id = 0);
TControlDef DefaultButton(const char* name, const char* text, short x, short y, short w, short h, int id = IDOK);
TControlDef CancelButton(const char* name, const char* text, short x, short y, short w, short h);
TControlDef CheckBox(const char* name, const char* text, short x, short y, short w, short h);
// group: the first button of a group of radio buttons.
TControlDef RadioButton(const char* name, const char* text, short x, short y, short w, short h, bool group);
TControlDef RadioGroup(const char* name, const char* caption, const char* items, short x, short y, short w,
                       short h, short columns = 1);
TControlDef GroupBox(const char* name, const char* text, short x, short y, short w, short h);
TControlDef Edit(const char* name, const char* text, short x, short y, short w, short h, DWORD style = 0);
TControlDef Memo(const char* name, short x, short y, short w, short h, DWORD style = 0, TAlign align = TAlign::None);
// A drop-down list (CBS_DROPDOWNLIST) unless style names another.
TControlDef ComboBox(const char* name, const char* items, short x, short y, short w, short h, DWORD style = 0);
TControlDef ListBox(const char* name, const char* items, short x, short y, short w, short h, DWORD style = 0);
// Report style, whole-row selection unless style says otherwise.
TControlDef ListView(const char* name, short x, short y, short w, short h, DWORD style = 0,
                     TAlign align = TAlign::None);
TControlDef ToolBar(const char* name, DWORD style = 0);
TControlDef StatusBar(const char* name);
TControlDef Image(const char* name, short x, short y, short w, short h, DWORD style = 0);
TControlDef HotKey(const char* name, short x, short y, short w, short h);

// A form's table.
struct TFormDef {
    AnsiString ClassName;    // empty: the forms' common class; else the exact class to register
    AnsiString Caption;
    short Width = 0, Height = 0;  // client area in dialog units
    DWORD Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    DWORD ExStyle = WS_EX_DLGMODALFRAME;
    std::vector<TControlDef> Controls;  // in tab order
    AnsiString FontName = "MS Shell Dlg";
    int FontSize = 8;
};

// Window styles of common kinds of form.
constexpr DWORD fsDialog = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr DWORD fsSizeable = WS_OVERLAPPEDWINDOW;

class TForm : public TComponent {
public:
    // A form without controls (the launcher's hidden main window): its own class and caption,
    // WindowStyle() and WindowExStyle().
    TForm(TComponent* owner, const AnsiString& className, const AnsiString& caption);
    // A form made from its table. The control wrappers exist from here on; the window is made
    // when first needed (Handle, Show, ShowModal, any control's Handle), hidden.
    TForm(TComponent* owner, const TFormDef& def);
    ~TForm() override;

    // Makes the window when it does not exist yet; raises EOSError when the system refuses.
    void CreateHandle();
    HWND Handle() {
        CreateHandle();
        return FHandle;
    }
    bool HandleAllocated() const { return FHandle != nullptr; }
    void DestroyHandle();

    const AnsiString& WindowClassName() const { return FDef.ClassName; }
    AnsiString Caption() const { return FDef.Caption; }
    void SetCaption(const AnsiString& caption);

    // FormShow, then the window is shown (and activated). A form closed while its FormShow
    // ran (one that serves messages while it gets ready) stays closed.
    void Show();
    // The window is hidden, then FormHide.
    void Hide();
    bool Visible() const;
    // A close request, as if the user closed the window: CloseQuery, then FormClose; then a
    // modal showing ends with mrCancel, else the window is hidden or destroyed (CloseAction).
    // Does nothing without a window.
    void Close();

    // Shows the form and runs a nested message loop until ModalResult becomes non-zero (or
    // WM_QUIT arrives: mrCancel, and the quit goes on to the outer loop; or the thread is
    // asked to stop, classlib/Wait.h: mrCancel); then hides it. The
    // other windows of the thread are disabled meanwhile. Returns the result; mrCancel when
    // the window could not be made or the form is already being shown modally.
    int ShowModal();
    bool Modal() const { return FModal; }
    int ModalResult() const { return FModalResult; }
    // Setting a non-zero result while the form is shown modally ends the showing.
    void SetModalResult(int result) { FModalResult = result; }

    // Controls by the table's names. Control<T> raises EInvalidOperation when there is no
    // control of that name and kind: a misspelt name is a programming error, found at once.
    TControl* FindControl(const AnsiString& name) const;
    template <class T>
    T* Control(const AnsiString& name) const {
        T* c = dynamic_cast<T*>(FindControl(name));
        if (!c) MissingControl(name);
        return c;
    }
    TControl* ControlById(int id) const;
    int ControlCount() const { return static_cast<int>(FControls.size()); }
    TControl* Controls(int index) const { return FControls.at(index).get(); }

    // Menus. The form owns them; the main menu is shown in the window's menu bar. Items are
    // found by name through FindMenuItem / MenuItem, across all of the form's menus.
    TMainMenu* SetMainMenu(const std::vector<TMenuDef>& items);
    TMainMenu* MainMenu() const { return FMainMenu; }
    TPopupMenu* AddPopupMenu(const AnsiString& name, const std::vector<TMenuDef>& items);
    TMenuItem* FindMenuItem(const AnsiString& name) const;
    TMenuItem* MenuItem(const AnsiString& name) const;

    // Numbers for commands (menu items, tool buttons) that share the window's WM_COMMAND.
    int AllocateCommandId() { return FNextId++; }

    // What the message loops call first for every message of one of this form's windows:
    // menu shortcuts, then the dialog keys. True when the message was used.
    virtual bool PreTranslateMessage(MSG& msg);

    // Lays the aligned controls out again (after a control was shown or hidden).
    void Realign();

    // The form that owns a window (the window itself or one of its children), or nullptr.
    static TForm* FromWindow(HWND hwnd);

    // The one tool-tip window of the form's controls (TControl::SetHint), made when first
    // needed; it goes with the form's window.
    HWND HintWindow();

protected:
    enum class TCloseAction { Hide, Free };
    // What Close does to a form that is not shown modally. Free (destroy the window) unless
    // the form says otherwise.
    TCloseAction CloseAction = TCloseAction::Free;

    // Every message of the window. The default routes commands and notifications to the
    // controls and menus, lays out aligned controls, answers WM_CLOSE as Close describes and
    // hands everything else to DefaultHandler. Exceptions that leave it go to the program's
    // exception handler; the message then returns 0.
    virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam);

    // May the window close? The default says yes.
    virtual bool CloseQuery() { return true; }
    // The window closes.
    virtual void FormClose() {}
    // Before the window is shown (each Show and ShowModal) and after it was hidden.
    virtual void FormShow() {}
    virtual void FormHide() {}
    // The form became the application's active form: another form of this thread was active
    // before, or none. Activation coming back from a message box or from another program's
    // window, with this form active all along, is not a change.
    virtual void FormActivate() {}
    // After the window changed size and the aligned controls were laid out.
    virtual void FormResize() {}
    // The window was made and its controls exist (once per window).
    virtual void FormCreateHandle() {}

    // The window's styles for a form without a table, asked once when it is made.
    virtual DWORD WindowStyle() const { return WS_OVERLAPPEDWINDOW; }
    virtual DWORD WindowExStyle() const { return 0; }

private:
    static LRESULT CALLBACK StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK StaticDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    [[noreturn]] static void MissingControl(const AnsiString& name);
    void MakeControls();
    bool HandleCommand(WPARAM wParam, LPARAM lParam);
    bool HandleShortCut(const MSG& msg);
    void Attach(HWND hwnd);

    TFormDef FDef;
    bool FHasTable = false;
    HWND FHandle = nullptr;
    HWND FHintWindow = nullptr;
    std::vector<std::unique_ptr<TControl>> FControls;
    std::vector<std::unique_ptr<TMenu>> FMenus;
    TMainMenu* FMainMenu = nullptr;
    int FNextId = 1000;
    bool FModal = false;
    int FModalResult = mrNone;
    unsigned FCloses = 0;  // closes that went through (CloseQuery agreed)
};

// Hands one message to its form (PreTranslateMessage), else translates and dispatches it. The
// message loops of the application and of ShowModal call this for every message.
void DispatchFormMessage(MSG& msg);
