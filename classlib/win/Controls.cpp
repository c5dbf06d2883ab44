/*
 * Wraps the Win32 controls of a dialog-based form as objects. Each control finds its window by
 * dialog id through its form, reads and writes its state by sending the control's own messages,
 * and turns command and notify codes into events fired through Fire, which keeps exceptions out of
 * the window procedure. Created subclasses the window so that key events reach ControlMessage, and
 * SubclassProc finds the object through the window's user data slot. Combo and list boxes add
 * their definition items only once the window exists. An owner-data list view holds its rows in
 * FRows, answers the control's display and find requests from them, and batches count changes and
 * repaints between BeginUpdate and EndUpdate.
 */
#include "classlib/Controls.h"

#include "classlib/ExceptionHandler.h"
#include "classlib/Menus.h"
#include "classlib/SysUtils.h"

#include <algorithm>
#include <string>

namespace {

// Sizes the buffer from GetWindowTextLengthA plus the terminator, then cuts the string to the
// count GetWindowTextA actually copied, which can be smaller. A null handle or empty text gives an
// empty string without the second call.
AnsiString WindowText(HWND h) {
    const int n = h ? GetWindowTextLengthA(h) : 0;
    if (n <= 0) return AnsiString();
    std::string s(static_cast<size_t>(n) + 1, '\0');
    s.resize(static_cast<size_t>(GetWindowTextA(h, &s[0], n + 1)));
    return AnsiString(s);
}

// GetKeyState gives the modifier state as of the message being handled, not the live keyboard; a
// negative value means the high bit, key down, is set.
TShiftState KeyShift() {
    TShiftState s = 0;
    if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
    if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
    if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
    return s;
}

// Calls an event, keeping its exceptions inside (a handler runs inside a window procedure).
template <class F, class... A>
void Fire(const F& f, const char* where, A&&... args) {
    // An unset event is skipped, so F must test as bool, as std::function does.
    if (!f) return;
    try {
        f(std::forward<A>(args)...);
    } catch (...) {
        // The exception goes to the program's handler, tagged with where it came from, and Fire
        // then returns normally so the message goes on.
        HandleCurrentException(where);
    }
}

}  // namespace

// Turns a definition's Items text into the item list used by the radio group, combo box and list
// box constructors.
std::vector<AnsiString> SplitItems(const char* text);

// ---- TControl

TControl::TControl(TForm* form, const TControlDef& def, int id)
    : Align(def.Align), FForm(form), FName(def.Name ? def.Name : ""), FId(id), FKind(def.Kind) {}

HWND TControl::Handle() const {
    // Looked up once per window of the form: GetDlgItem asks the window server under Wine,
    // and every property of a control goes through here.
    HWND form = FForm->Handle();
    // The cache is keyed on the form's window, so a form whose window is made again gets a fresh
    // lookup. A null result is not kept and is looked up again on the next call.
    if (form != FFormWindow || !FWindow) {
        FWindow = GetDlgItem(form, FId);
        FFormWindow = form;
    }
    return FWindow;
}

bool TControl::Enabled() const { return IsWindowEnabled(Handle()) != FALSE; }

void TControl::SetEnabled(bool on) {
    HWND h = Handle();
    // A disabled control that has the focus would leave the dialog without one.
    if (!on && GetFocus() == h) SendMessageA(FForm->Handle(), WM_NEXTDLGCTL, 0, FALSE);
    EnableWindow(h, on ? TRUE : FALSE);
}

bool TControl::Visible() const { return IsWindowVisible(Handle()) != FALSE; }

void TControl::SetVisible(bool on) {
    ShowWindow(Handle(), on ? SW_SHOW : SW_HIDE);
    // Showing or hiding an aligned control changes the space left for the others, so the form lays
    // them out again; unaligned controls keep their place.
    if (Align != TAlign::None) FForm->Realign();
}

AnsiString TControl::Text() const { return WindowText(Handle()); }

void TControl::SetText(const AnsiString& text) { SetWindowTextA(Handle(), text.c_str()); }

void TControl::SetFocus() {
    // Through the dialog manager, so that the default button and the selection follow.
    SendMessageA(FForm->Handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Handle()), TRUE);
}

bool TControl::Focused() const {
    HWND h = Handle();
    HWND f = GetFocus();
    // Also true when the focus is on a child window of the control.
    return f && (f == h || IsChild(h, f));
}

void TControl::SetBounds(int left, int top, int width, int height) {
    // Coordinates are in the form's client area, the same space BoundsRect returns; z-order and
    // activation stay as they are.
    SetWindowPos(Handle(), nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT TControl::BoundsRect() const {
    RECT r{};
    HWND h = Handle();
    GetWindowRect(h, &r);
    // GetWindowRect gives screen coordinates. Mapping both corners, the RECT read as two POINTs,
    // into the form's client area makes the result match what SetBounds takes.
    MapWindowPoints(nullptr, FForm->Handle(), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Subclassing needs the window handle, so it happens once the window exists rather than in the
// constructor.
void TControl::Created() { Subclass(Handle()); }

// The control's object sits in the window's user data slot and the class's procedure in the
// object: a property lookup per message costs a round trip to the window server under Wine,
// the data slot of one of our own windows does not. The control classes leave the slot to
// the program.
void TControl::Subclass(HWND hwnd) {
    // Skips a missing window and one already running SubclassProc, so a second call cannot save
    // SubclassProc as its own old procedure and make it call itself without end.
    if (!hwnd || GetWindowLongPtrA(hwnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&TControl::SubclassProc)) return;
    // The user data is set before the procedure is swapped, so the first message to reach
    // SubclassProc already finds its object.
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    FOldProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TControl::SubclassProc)));
}

// Returns true with result set when the message is fully answered here; false lets SubclassProc
// pass it on to the control's old procedure. Key down and key up events only observe the key and
// never swallow it.
bool TControl::ControlMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // The key events' sender, for the exception handler.
    TSenderScope sender(ClassName());
    switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // The virtual-key code is in wParam; the shift state is read through GetKeyState.
        if (OnKeyDown) Fire(OnKeyDown, "key event", static_cast<WORD>(wParam), KeyShift());
        return false;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (OnKeyUp) Fire(OnKeyUp, "key event", static_cast<WORD>(wParam), KeyShift());
        return false;
    case WM_CHAR:
        if (OnKeyPress) {
            // OnKeyPress may change c or return false; wParam still holds the typed key, which is
            // how a change is told apart.
            char c = static_cast<char>(wParam);
            bool keep = true;
            // A filter that throws counts as keeping the key unchanged, because keep stays true.
            try {
                keep = OnKeyPress(c);
            } catch (...) {
                HandleCurrentException("key filter");
            }
            // A rejected key is answered with 0 and never reaches the control; for example, a
            // filter built on DigitsOnly drops 'a' here.
            if (!keep) {
                result = 0;
                return true;
            }
            if (c != static_cast<char>(wParam)) {
                // A replaced key goes on in place of the typed one. The cast through unsigned char
                // keeps a character above 127 from sign-extending: a char of -23 is sent as 233,
                // not as a huge wParam.
                result = CallWindowProcA(FOldProc, Handle(), msg, static_cast<unsigned char>(c), lParam);
                return true;
            }
        }
        // A kept, unchanged key reaches the old procedure as it came in.
        return false;
    default: return false;
    }
}

// One procedure for every subclassed control; the object comes from the user data slot set by
// Subclass. The old procedure is read first so that it is still known after WM_NCDESTROY clears
// the slot.
LRESULT CALLBACK TControl::SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<TControl*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    const WNDPROC old = self ? self->FOldProc : nullptr;
    try {
        LRESULT result = 0;
        if (self && self->ControlMessage(msg, wParam, lParam, result)) return result;
        // On WM_NCDESTROY, the last message a window gets, the original procedure and an empty
        // slot are put back before forwarding, so no later message finds a pointer to this object.
        if (msg == WM_NCDESTROY && old) {
            SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        }
    } catch (...) {
        // If the object's own code throws, the exception is reported and the message still goes to
        // the old procedure.
        HandleCurrentException("control");
    }
    // A window with no object, or with no saved procedure, falls back to the default procedure.
    return old ? CallWindowProcA(old, hwnd, msg, wParam, lParam) : DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The tool is keyed on the form window plus the control's handle (TTF_IDISHWND). Deleting it first
// makes repeated calls replace the hint rather than add to it, and an empty hint leaves only the
// deletion. With TTF_SUBCLASS the tip watches the control's mouse messages itself.
void TControl::SetHint(const AnsiString& hint) {
    FHint = hint;
    HWND h = Handle();
    HWND tip = FForm->HintWindow();
    // Without a tip window the hint is only stored.
    if (!tip) return;
    // The size that every version of the common controls takes.
    TOOLINFOA ti{};
    ti.cbSize = TTTOOLINFOA_V2_SIZE;
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = FForm->Handle();
    ti.uId = reinterpret_cast<UINT_PTR>(h);
    SendMessageA(tip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
    if (hint.empty()) return;
    // A label lets the mouse through to the window below unless it notifies; the tip would
    // never see the mouse on it.
    if (FKind == TControlKind::Label) SetWindowLongA(h, GWL_STYLE, GetWindowLongA(h, GWL_STYLE) | SS_NOTIFY);
    ti.lpszText = const_cast<char*>(FHint.c_str());  // copied by the tip
    SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
}

// ---- simple controls

bool TLabel::Command(int code) {
    // A static control sends STN_CLICKED only with SS_NOTIFY set; true reports the code as
    // handled.
    if (code != STN_CLICKED) return false;
    Fire(OnClick, "label click");
    return true;
}

// Measures the text on a single line in the label's own font and compares it with the client
// width. SS_NOPREFIX decides whether '&' is measured as a mnemonic marker, so the measure matches
// what is drawn. Text 120 pixels wide in a client area 100 wide gives false.
bool TLabel::TextFits() const {
    HWND h = Handle();
    RECT client{};
    GetClientRect(h, &client);
    const AnsiString text = Text();
    HDC dc = GetDC(h);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(h, WM_GETFONT, 0, 0)));
    RECT need{0, 0, 0, 0};
    const UINT prefix = (GetWindowLongA(h, GWL_STYLE) & SS_NOPREFIX) ? DT_NOPREFIX : 0;
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &need, DT_CALCRECT | DT_SINGLELINE | prefix);
    // The DC's previous object is selected back before the DC is released.
    SelectObject(dc, old);
    ReleaseDC(h, dc);
    // A client rectangle always starts at 0, so right is its width.
    return need.right - need.left <= client.right;
}

void TLabel::SetTextWithHint(const AnsiString& text) {
    SetText(text);
    // The hint shows the full text only when the label cuts it off; a text that fits clears any
    // hint left from before.
    SetHint(TextFits() ? AnsiString() : text);
}

// IDOK and IDCANCEL buttons close the form with the matching result by default; other ids leave
// ModalResult at mrNone.
TButton::TButton(TForm* form, const TControlDef& def, int id)
    : TControl(form, def, id), ModalResult(id == IDOK ? mrOk : id == IDCANCEL ? mrCancel : mrNone) {}

void TButton::Click() {
    // A disabled button ignores clicks, including ones made from code.
    if (!Enabled()) return;
    // The result first, so that OnClick can keep the form open by setting it back to mrNone.
    if (ModalResult != mrNone) FForm->SetModalResult(ModalResult);
    Fire(OnClick, "button click");
}

bool TButton::Command(int code) {
    if (code != BN_CLICKED) return false;
    Click();
    return true;
}

bool TCheckBox::Checked() const { return SendMessageA(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TCheckBox::SetChecked(bool on) { SendMessageA(Handle(), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }

bool TCheckBox::Command(int code) {
    if (code != BN_CLICKED) return false;
    Fire(OnClick, "check box click");
    return true;
}

TRadioGroup::TRadioGroup(TForm* form, const TControlDef& def, int id) : TControl(form, def, id) {
    FItems = SplitItems(def.Items);
}

// A group's buttons take the ids right after its own: item i has id FId + 1 + i, so a group with
// id 200 has its first button at 201.
HWND TRadioGroup::ButtonHandle(int index) const { return GetDlgItem(FForm->Handle(), FId + 1 + index); }

int TRadioGroup::ItemIndex() const {
    for (int i = 0; i < Count(); ++i)
        if (SendMessageA(ButtonHandle(i), BM_GETCHECK, 0, 0) == BST_CHECKED) return i;
    return -1;
}

// An index out of range, such as -1, unchecks every button.
void TRadioGroup::SetItemIndex(int index) {
    for (int i = 0; i < Count(); ++i)
        SendMessageA(ButtonHandle(i), BM_SETCHECK, i == index ? BST_CHECKED : BST_UNCHECKED, 0);
}

// The group window and its buttons are separate children of the form, so each button has to follow
// by hand.
void TRadioGroup::SetEnabled(bool on) {
    TControl::SetEnabled(on);
    for (int i = 0; i < Count(); ++i) EnableWindow(ButtonHandle(i), on ? TRUE : FALSE);
}

void TRadioGroup::SetVisible(bool on) {
    TControl::SetVisible(on);
    for (int i = 0; i < Count(); ++i) ShowWindow(ButtonHandle(i), on ? SW_SHOW : SW_HIDE);
}

// A click on any of the buttons fires the one OnClick; which button it was is not passed on.
bool TRadioGroup::ButtonCommand(int, int code) {
    if (code != BN_CLICKED) return false;
    Fire(OnClick, "radio group click");
    return true;
}

// Zero sets the largest limit the edit allows.
void TEdit::SetMaxLength(int n) { SendMessageA(Handle(), EM_LIMITTEXT, static_cast<WPARAM>(n), 0); }

void TEdit::SetReadOnly(bool on) { SendMessageA(Handle(), EM_SETREADONLY, on ? TRUE : FALSE, 0); }

// Start 0 and end -1 select the whole text.
void TEdit::SelectAll() { SendMessageA(Handle(), EM_SETSEL, 0, -1); }

bool TEdit::Command(int code) {
    if (code != EN_CHANGE) return false;
    Fire(OnChange, "edit change");
    return true;
}

// A filter for OnKeyPress: digits and backspace pass, and anything else returns false, which
// ControlMessage turns into a dropped key.
bool TEdit::DigitsOnly(char& key) { return (key >= '0' && key <= '9') || key == '\b'; }

int TMemo::LineCount() const {
    // An empty memo, or one whose text ends with a line break, has an empty last line that
    // holds no text of ours.
    const AnsiString text = Text();
    if (text.empty()) return 0;
    int n = static_cast<int>(SendMessageA(Handle(), EM_GETLINECOUNT, 0, 0));
    // For example, for "a\r\nb\r\n" the control reports 3 lines, and 2 are counted.
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) --n;
    return n;
}

// EM_GETLINE takes the buffer's capacity in its first WORD and returns the number of characters
// copied, with no terminator. The buffer has room for that WORD even for an empty line, and the
// count is clamped to the line's length.
AnsiString TMemo::Line(int index) const {
    HWND h = Handle();
    const int start = static_cast<int>(SendMessageA(h, EM_LINEINDEX, static_cast<WPARAM>(index), 0));
    // A line number past the end makes EM_LINEINDEX return -1, which gives an empty string.
    if (start < 0) return AnsiString();
    // EM_LINELENGTH takes a character index, not a line number, which is why start is passed.
    const int len = static_cast<int>(SendMessageA(h, EM_LINELENGTH, static_cast<WPARAM>(start), 0));
    std::string s(static_cast<size_t>(len) + 2, '\0');
    *reinterpret_cast<WORD*>(&s[0]) = static_cast<WORD>(len + 1);
    const int got = static_cast<int>(SendMessageA(h, EM_GETLINE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&s[0])));
    s.resize(static_cast<size_t>(std::max(0, std::min(got, len))));
    return AnsiString(s);
}

std::vector<AnsiString> TMemo::Lines() const {
    std::vector<AnsiString> lines;
    // LineCount sets how many lines are read, so a trailing break adds no empty entry; each line
    // costs its own messages.
    for (int i = 0, n = LineCount(); i < n; ++i) lines.push_back(Line(i));
    return lines;
}

namespace {

// Where the last n lines of text begin (lines end in CR LF), or npos when it holds fewer.
size_t LastLinesStart(const std::string& text, int n) {
    int breaks = 0;
    size_t br = std::string::npos;
    for (size_t before = text.size(); breaks < n && before > 0; ++breaks) {
        br = text.rfind("\r\n", before - 1);
        if (br == std::string::npos) break;
        before = br;
    }
    // For "a\r\nb\r\nc" with n 2, the first search from the end finds the break before c and the
    // second the break before b. Breaks reaches 2, and the result is 3, just after that break: the
    // start of b.
    if (breaks == n) return br + 2;
    // One break short means the text holds exactly n lines, all of which stay, so they start at 0.
    // For "a\r\nb", n 2 gives 0, while n 3 finds 1 break and gives npos.
    return breaks == n - 1 ? 0 : std::string::npos;
}

// The caret at the start of the last line, in view: a caret at its end would scroll the start
// of every line out of sight to the left.
void ShowLastLineStart(HWND h) {
    const LRESULT count = SendMessageA(h, EM_GETLINECOUNT, 0, 0);
    const LRESULT last = SendMessageA(h, EM_LINEINDEX, static_cast<WPARAM>(count - 1), 0);
    // An empty selection at that index puts the caret at the start of the line.
    SendMessageA(h, EM_SETSEL, static_cast<WPARAM>(last), last);
    SendMessageA(h, EM_SCROLLCARET, 0, 0);
}

}  // namespace

// A positive maxLines keeps at most that many lines after the add; zero or less keeps them all.
void TMemo::AddLine(const AnsiString& text, int maxLines) {
    HWND h = Handle();
    if (maxLines > 0) {
        // What is added holds all the lines that can stay: it replaces the lot.
        const size_t start = LastLinesStart(text, maxLines);
        if (start != std::string::npos) {
            // For example, maxLines 2 and added text of five lines: the box ends up with only the
            // last two of them, and its old contents are gone.
            SetWindowTextA(h, text.c_str() + start);
            ShowLastLineStart(h);
            return;
        }
    }
    // Appended where the text ends and the oldest lines cut from the start, so the cost is that
    // of the lines that change, not of all the box holds.
    const LRESULT len = GetWindowTextLengthA(h);
    const LRESULT lines = SendMessageA(h, EM_GETLINECOUNT, 0, 0);
    // The text ends with a break when its last line starts at the text's length, so that line is
    // empty. Otherwise a break goes in front of the new text so it starts a line of its own.
    const bool endsWithBreak = len == 0 || SendMessageA(h, EM_LINEINDEX, static_cast<WPARAM>(lines - 1), 0) == len;
    const AnsiString added = endsWithBreak ? text : AnsiString("\r\n" + text);
    // A replacement is cut to the box's limit, which a setting of the whole text is not.
    if (static_cast<size_t>(len) + added.size() > static_cast<size_t>(SendMessageA(h, EM_GETLIMITTEXT, 0, 0)))
        SendMessageA(h, EM_SETLIMITTEXT, 0, 0);
    // An empty selection at the end, replaced by the new text, appends without resending the old
    // text; FALSE keeps the change out of the undo buffer.
    SendMessageA(h, EM_SETSEL, static_cast<WPARAM>(len), len);
    SendMessageA(h, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(added.c_str()));
    const LRESULT count = SendMessageA(h, EM_GETLINECOUNT, 0, 0);
    if (maxLines > 0 && count > maxLines) {
        const LRESULT cut = SendMessageA(h, EM_LINEINDEX, static_cast<WPARAM>(count - maxLines), 0);
        SendMessageA(h, EM_SETSEL, 0, cut);
        SendMessageA(h, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(""));
    }
    ShowLastLineStart(h);
}

void TMemo::Clear() { SetWindowTextA(Handle(), ""); }

// ---- combo and list boxes

int TComboBox::Add(const AnsiString& item) {
    // Returns the new item's index, which need not be the last in a sorted box; a failure comes
    // back negative.
    return static_cast<int>(SendMessageA(Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str())));
}
void TComboBox::Clear() { SendMessageA(Handle(), CB_RESETCONTENT, 0, 0); }
int TComboBox::Count() const { return static_cast<int>(SendMessageA(Handle(), CB_GETCOUNT, 0, 0)); }
AnsiString TComboBox::Item(int index) const {
    HWND h = Handle();
    // An index out of range makes CB_GETLBTEXTLEN return a negative error, which gives an empty
    // string.
    const int n = static_cast<int>(SendMessageA(h, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0));
    if (n < 0) return AnsiString();
    std::string s(static_cast<size_t>(n) + 1, '\0');
    SendMessageA(h, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&s[0]));
    // The buffer held the text plus its terminator; only the text is kept.
    s.resize(static_cast<size_t>(n));
    return AnsiString(s);
}
// -1 when nothing is selected.
int TComboBox::ItemIndex() const { return static_cast<int>(SendMessageA(Handle(), CB_GETCURSEL, 0, 0)); }
void TComboBox::SetItemIndex(int index) { SendMessageA(Handle(), CB_SETCURSEL, static_cast<WPARAM>(index), 0); }
bool TComboBox::Command(int code) {
    // Picking from the list and typing in the edit part both count as a change.
    if (code != CBN_SELCHANGE && code != CBN_EDITCHANGE) return false;
    Fire(OnChange, "combo box change");
    return true;
}

int TListBox::Add(const AnsiString& item) {
    return static_cast<int>(SendMessageA(Handle(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str())));
}
// Unlike Add, LB_INSERTSTRING does not sort the item in; an index of -1 appends.
void TListBox::Insert(int index, const AnsiString& item) {
    SendMessageA(Handle(), LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item.c_str()));
}
void TListBox::Delete(int index) { SendMessageA(Handle(), LB_DELETESTRING, static_cast<WPARAM>(index), 0); }
void TListBox::Clear() { SendMessageA(Handle(), LB_RESETCONTENT, 0, 0); }
int TListBox::Count() const { return static_cast<int>(SendMessageA(Handle(), LB_GETCOUNT, 0, 0)); }
AnsiString TListBox::Item(int index) const {
    HWND h = Handle();
    const int n = static_cast<int>(SendMessageA(h, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0));
    if (n < 0) return AnsiString();
    std::string s(static_cast<size_t>(n) + 1, '\0');
    SendMessageA(h, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&s[0]));
    s.resize(static_cast<size_t>(n));
    return AnsiString(s);
}
// The row is replaced by a delete and an insert, which loses its selection, so the selection is
// put back when it was on that row.
void TListBox::SetItem(int index, const AnsiString& item) {
    const int sel = ItemIndex();
    Delete(index);
    Insert(index, item);
    if (sel == index) SetItemIndex(index);
}
int TListBox::ItemIndex() const { return static_cast<int>(SendMessageA(Handle(), LB_GETCURSEL, 0, 0)); }
void TListBox::SetItemIndex(int index) { SendMessageA(Handle(), LB_SETCURSEL, static_cast<WPARAM>(index), 0); }
bool TListBox::Command(int code) {
    // A selection change counts as a click.
    if (code == LBN_SELCHANGE) {
        Fire(OnClick, "list box click");
        return true;
    }
    if (code == LBN_DBLCLK) {
        Fire(OnDblClick, "list box double-click");
        return true;
    }
    return false;
}

// The items from the definition wait in FInitialItems until Created, because Add needs the window.
TComboBox::TComboBox(TForm* form, const TControlDef& def, int id)
    : TControl(form, def, id), FInitialItems(SplitItems(def.Items)) {}

void TComboBox::Created() {
    TControl::Created();
    // Subclasses first, then adds the definition's items to the new window.
    for (const AnsiString& item : FInitialItems) Add(item);
}

TListBox::TListBox(TForm* form, const TControlDef& def, int id)
    : TControl(form, def, id), FInitialItems(SplitItems(def.Items)) {}

void TListBox::Created() {
    TControl::Created();
    for (const AnsiString& item : FInitialItems) Add(item);
}

// ---- images and hot keys

void TImage::SetIcon(HICON icon) {
    HWND h = Handle();
    // The static's type bits are replaced rather than added to, so the icon and bitmap types never
    // mix; the image is then set with STM_SETIMAGE.
    SetWindowLongA(h, GWL_STYLE, (GetWindowLongA(h, GWL_STYLE) & ~SS_TYPEMASK) | SS_ICON);
    SendMessageA(h, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
}

void TImage::SetBitmap(HBITMAP bitmap) {
    HWND h = Handle();
    // As SetIcon, with the bitmap type.
    SetWindowLongA(h, GWL_STYLE, (GetWindowLongA(h, GWL_STYLE) & ~SS_TYPEMASK) | SS_BITMAP);
    SendMessageA(h, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
}

bool TImage::Command(int code) {
    if (code != STN_CLICKED) return false;
    Fire(OnClick, "image click");
    return true;
}

TShortCut THotKey::HotKey() const {
    const LRESULT v = SendMessageA(Handle(), HKM_GETHOTKEY, 0, 0);
    // The control packs the key code in the low byte of the low word and the HOTKEYF_ flags in its
    // high byte. Ctrl+S comes back as key 'S' with HOTKEYF_CONTROL and becomes ShortCut('S',
    // ssCtrl).
    const BYTE mods = HIBYTE(LOWORD(v));
    TShiftState s = 0;
    if (mods & HOTKEYF_SHIFT) s |= ssShift;
    if (mods & HOTKEYF_CONTROL) s |= ssCtrl;
    if (mods & HOTKEYF_ALT) s |= ssAlt;
    return ShortCut(LOBYTE(LOWORD(v)), s);
}

void THotKey::SetHotKey(TShortCut sc) {
    BYTE mods = 0;
    if (sc & scShift) mods |= HOTKEYF_SHIFT;
    if (sc & scCtrl) mods |= HOTKEYF_CONTROL;
    if (sc & scAlt) mods |= HOTKEYF_ALT;
    // The same packing in reverse: key code in the low byte, flags in the high byte.
    SendMessageA(Handle(), HKM_SETHOTKEY, MAKEWORD(ShortCutKey(sc), mods), 0);
}

bool THotKey::Command(int code) {
    // The hot key control reports a changed key as EN_CHANGE.
    if (code != EN_CHANGE) return false;
    Fire(OnChange, "hot key change");
    return true;
}

// ---- list view

TListView::TListView(TForm* form, const TControlDef& def, int id)
    : TControl(form, def, id), FOwnerData((def.Style & LVS_OWNERDATA) != 0) {}

void TListView::Created() {
    TControl::Created();
    HWND h = Handle();
    // This replaces all extended styles with full-row selection; SetCheckBoxes changes only its
    // own bit afterwards.
    ListView_SetExtendedListViewStyle(h, LVS_EX_FULLROWSELECT);
    // The items of a normal list live in the window, so the data kept beside them starts empty.
    FData.clear();
    // An owner-data list keeps its items when the window is made again.
    if (FOwnerData) ListView_SetItemCountEx(h, static_cast<int>(FRows.size()), LVSICF_NOINVALIDATEALL);
}

void TListView::SetCheckBoxes(bool on) {
    ListView_SetExtendedListViewStyleEx(Handle(), LVS_EX_CHECKBOXES, on ? LVS_EX_CHECKBOXES : 0);
}

bool TListView::Checked(int index) const { return ListView_GetCheckState(Handle(), index) != FALSE; }

void TListView::SetChecked(int index, bool on) { ListView_SetCheckState(Handle(), index, on ? TRUE : FALSE); }

void TListView::AddColumn(const AnsiString& caption, int width) {
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    col.pszText = const_cast<char*>(caption.c_str());
    col.cx = width;
    // Appends: the new column's index is the header's current count.
    col.iSubItem = ColumnCount();
    SendMessageA(Handle(), LVM_INSERTCOLUMNA, static_cast<WPARAM>(col.iSubItem), reinterpret_cast<LPARAM>(&col));
}

int TListView::ColumnCount() const {
    HWND header = ListView_GetHeader(Handle());
    return header ? Header_GetItemCount(header) : 0;
}

AnsiString TListView::ColumnCaption(int index) const {
    char buf[260] = {};
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT;
    col.pszText = buf;
    // Longer captions come back cut to the buffer.
    col.cchTextMax = sizeof buf;
    SendMessageA(Handle(), LVM_GETCOLUMNA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&col));
    return AnsiString(buf);
}

int TListView::ColumnWidth(int index) const { return ListView_GetColumnWidth(Handle(), index); }

void TListView::SetColumnWidth(int index, int width) { ListView_SetColumnWidth(Handle(), index, width); }

void TListView::SetSmallImages(HIMAGELIST images) { ListView_SetImageList(Handle(), images, LVSIL_SMALL); }

int TListView::Count() const {
    // For owner data the count is FRows' size, which can be ahead of the control until SyncCount
    // runs.
    return FOwnerData ? static_cast<int>(FRows.size()) : ListView_GetItemCount(Handle());
}

void TListView::BeginUpdate() {
    // A nesting counter. Only the outermost call forgets the measured view, so the first
    // RowChanged in the batch measures it afresh.
    if (FUpdating++ == 0) FViewKnown = false;
}

void TListView::EndUpdate() {
    // A call at zero is ignored. Only the outermost end pushes the row count and, if a visible row
    // changed, repaints the whole list once.
    if (FUpdating == 0 || --FUpdating > 0) return;
    SyncCount();
    if (FShownChanged) {
        FShownChanged = false;
        if (FOwnerData) InvalidateRect(Handle(), nullptr, FALSE);
    }
}

void TListView::SyncCount() {
    // Tells the control the new row count only when it changed and no update is open;
    // LVSICF_NOSCROLL keeps the view in place while rows are appended.
    if (!FOwnerData || !FCountChanged || FUpdating > 0) return;
    FCountChanged = false;
    ListView_SetItemCountEx(Handle(), static_cast<int>(FRows.size()), LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
}

void TListView::RowChanged(int index) {
    if (!FOwnerData) return;
    HWND h = Handle();
    // Rows off screen are painted when they come into view; asking the control to repaint
    // them would cost a round trip to the window server each under Wine.
    if (FUpdating == 0 || !FViewKnown) {
        // Outside an update the view is read on every call. Inside one it is read once and kept,
        // because FViewKnown becomes true only while FUpdating is positive.
        FViewTop = ListView_GetTopIndex(h);
        FViewRows = ListView_GetCountPerPage(h);
        FViewKnown = FUpdating > 0;
    }
    // The range reaches one row past the page, to cover a partly shown last row: with top 10 and
    // 20 rows per page, rows 10 to 30 are repainted.
    if (index < FViewTop || index > FViewTop + FViewRows) return;
    // Within an update only a flag is set, and EndUpdate repaints once.
    if (FUpdating > 0)
        FShownChanged = true;
    else
        ListView_RedrawItems(h, index, index);
}

// Returns the new row's index. Owner-data rows are appended to FRows, and the count reaches the
// control at once, or at EndUpdate during an update. A normal list inserts at the end and keeps
// FData in step with the control's indexes.
int TListView::AddItem(const AnsiString& caption, int imageIndex) {
    if (FOwnerData) {
        TRow row;
        row.Texts.push_back(caption);
        row.Image = imageIndex;
        FRows.push_back(std::move(row));
        FCountChanged = true;
        SyncCount();
        return static_cast<int>(FRows.size()) - 1;
    }
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = Count();
    item.pszText = const_cast<char*>(caption.c_str());
    // A negative image index means no image, sent as I_IMAGENONE.
    item.iImage = imageIndex < 0 ? I_IMAGENONE : imageIndex;
    const int index = static_cast<int>(SendMessageA(Handle(), LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    // The position is clamped to FData's size, so FData never gets an entry beyond its end.
    if (index >= 0) FData.insert(FData.begin() + std::min<size_t>(static_cast<size_t>(index), FData.size()), nullptr);
    return index;
}

void TListView::DeleteItem(int index) {
    if (FOwnerData) {
        // Out-of-range indexes are ignored for owner data; a normal list drops its FData entry
        // only when the control deleted the item.
        if (index < 0 || index >= Count()) return;
        // The control moves the selection and focus of the rows after it up by one.
        ListView_DeleteItem(Handle(), index);
        FRows.erase(FRows.begin() + index);
        // During an update the repaint waits for EndUpdate.
        if (FUpdating > 0) FShownChanged = true;
    } else if (ListView_DeleteItem(Handle(), index) && index >= 0 && static_cast<size_t>(index) < FData.size()) {
        FData.erase(FData.begin() + index);
    }
    // The row under label edit moves up with the rows after the deleted one, or is forgotten if it
    // was deleted: with FEditRow 5, deleting row 2 makes it 4.
    if (index == FEditRow)
        FEditRow = -1;
    else if (index >= 0 && index < FEditRow)
        --FEditRow;
}

void TListView::Clear() {
    // Empties the control first, then both stores, and forgets the edit row, any pending count
    // change and the measured view.
    ListView_DeleteAllItems(Handle());
    FData.clear();
    FRows.clear();
    FEditRow = -1;
    FCountChanged = false;
    FViewKnown = false;
}

AnsiString TListView::RowText(int index, int column) const {
    // Column 0 is the caption and higher columns the sub-items. Any index outside the stored rows
    // or texts gives an empty string, so a row may hold fewer texts than the list has columns.
    if (index < 0 || static_cast<size_t>(index) >= FRows.size() || column < 0) return AnsiString();
    const TRow& row = FRows[static_cast<size_t>(index)];
    return static_cast<size_t>(column) < row.Texts.size() ? row.Texts[static_cast<size_t>(column)] : AnsiString();
}

void TListView::SetRowText(int index, int column, const AnsiString& text) {
    if (index < 0 || static_cast<size_t>(index) >= FRows.size() || column < 0) return;
    std::vector<AnsiString>& texts = FRows[static_cast<size_t>(index)].Texts;
    // A missing column already reads as empty, so the texts grow only for a non-empty text.
    if (static_cast<size_t>(column) >= texts.size()) {
        if (text.empty()) return;
        texts.resize(static_cast<size_t>(column) + 1);
    }
    // An equal text returns before RowChanged, so an unchanged row is not repainted.
    if (texts[static_cast<size_t>(column)] == text) return;
    texts[static_cast<size_t>(column)] = text;
    RowChanged(index);
}

AnsiString TListView::SubItem(int index, int sub) const {
    // sub counts sub-items from 0, so -1 is the caption, which is what Caption passes. A normal
    // list reads into a fixed buffer, and longer texts come back cut.
    if (FOwnerData) return RowText(index, sub + 1);
    char buf[1024] = {};
    LVITEMA item{};
    item.iSubItem = sub + 1;
    item.pszText = buf;
    item.cchTextMax = sizeof buf;
    SendMessageA(Handle(), LVM_GETITEMTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    return AnsiString(buf);
}

AnsiString TListView::Caption(int index) const { return SubItem(index, -1); }

void TListView::SetSubItem(int index, int sub, const AnsiString& text) {
    if (FOwnerData) {
        SetRowText(index, sub + 1, text);
        return;
    }
    LVITEMA item{};
    item.iSubItem = sub + 1;
    item.pszText = const_cast<char*>(text.c_str());
    SendMessageA(Handle(), LVM_SETITEMTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

void TListView::SetCaption(int index, const AnsiString& caption) { SetSubItem(index, -1, caption); }

int TListView::ImageIndex(int index) const {
    if (FOwnerData)
        return index >= 0 && static_cast<size_t>(index) < FRows.size() ? FRows[static_cast<size_t>(index)].Image : -1;
    LVITEMA item{};
    item.mask = LVIF_IMAGE;
    item.iItem = index;
    SendMessageA(Handle(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    // Both kinds report no image as -1; I_IMAGENONE and any other negative value from the control
    // map to it.
    return item.iImage < 0 ? -1 : item.iImage;
}

void TListView::SetImageIndex(int index, int image) {
    if (FOwnerData) {
        if (index < 0 || static_cast<size_t>(index) >= FRows.size()) return;
        int& at = FRows[static_cast<size_t>(index)].Image;
        // Negative images are stored as -1, so setting -5 on a row that holds -1 is no change and
        // causes no repaint.
        if (at == (image < 0 ? -1 : image)) return;
        at = image < 0 ? -1 : image;
        RowChanged(index);
        return;
    }
    LVITEMA item{};
    item.mask = LVIF_IMAGE;
    item.iItem = index;
    item.iImage = image < 0 ? I_IMAGENONE : image;
    SendMessageA(Handle(), LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

// Out-of-range indexes give null.
std::shared_ptr<void> TListView::Data(int index) const {
    if (FOwnerData)
        return index >= 0 && static_cast<size_t>(index) < FRows.size() ? FRows[static_cast<size_t>(index)].Data
                                                                       : nullptr;
    return index >= 0 && static_cast<size_t>(index) < FData.size() ? FData[static_cast<size_t>(index)] : nullptr;
}

void TListView::SetData(int index, std::shared_ptr<void> data) {
    if (FOwnerData) {
        if (index >= 0 && static_cast<size_t>(index) < FRows.size()) FRows[static_cast<size_t>(index)].Data = std::move(data);
        return;
    }
    if (index >= 0 && static_cast<size_t>(index) < FData.size()) FData[static_cast<size_t>(index)] = std::move(data);
}

// Swaps the contents of two rows and carries their selected and focused states along, so the
// selection follows the item rather than the position. Owner-data rows swap in FRows; a normal
// list copies each column's text and the image across by messages and swaps FData.
void TListView::SwapItems(int a, int b) {
    if (a == b) return;
    HWND h = Handle();
    const UINT mask = LVIS_SELECTED | LVIS_FOCUSED;
    const UINT sa = ListView_GetItemState(h, a, mask), sb = ListView_GetItemState(h, b, mask);
    if (FOwnerData) {
        if (a < 0 || b < 0 || a >= Count() || b >= Count()) return;
        std::swap(FRows[static_cast<size_t>(a)], FRows[static_cast<size_t>(b)]);
        RowChanged(a);
        RowChanged(b);
    } else {
        // At least one column, so a list with no header columns still swaps its captions; c runs
        // from -1, the caption, through the last sub-item.
        const int columns = std::max(1, ColumnCount());
        std::vector<AnsiString> ta, tb;
        for (int c = -1; c < columns - 1; ++c) {
            ta.push_back(SubItem(a, c));
            tb.push_back(SubItem(b, c));
        }
        const int ia = ImageIndex(a), ib = ImageIndex(b);
        for (int c = -1; c < columns - 1; ++c) {
            SetSubItem(a, c, tb[static_cast<size_t>(c + 1)]);
            SetSubItem(b, c, ta[static_cast<size_t>(c + 1)]);
        }
        SetImageIndex(a, ib);
        SetImageIndex(b, ia);
        std::swap(FData[static_cast<size_t>(a)], FData[static_cast<size_t>(b)]);
    }
    // The edit row follows its item: editing row 3 while swapping 3 and 7 makes the edit row 7.
    if (FEditRow == a || FEditRow == b) FEditRow = FEditRow == a ? b : a;
    // Equal states need no change.
    if (sa != sb) {
        ListView_SetItemState(h, a, sb, mask);
        ListView_SetItemState(h, b, sa, mask);
    }
}

// order[i] names the old row that goes to position i: order {2, 0, 1} puts old row 2 first.
// whereNow is the inverse, new position by old, here {1, 2, 0}, and it carries the edit row, the
// selection and the focus along. Only owner-data lists with an order of the same length are
// handled.
void TListView::Reorder(const std::vector<int>& order) {
    if (!FOwnerData || order.size() != FRows.size()) return;
    HWND h = Handle();
    // The selected and focused items by their old positions, to find them after the move.
    std::vector<int> selected;
    for (int i = ListView_GetNextItem(h, -1, LVNI_SELECTED); i >= 0; i = ListView_GetNextItem(h, i, LVNI_SELECTED))
        selected.push_back(i);
    const int focused = ListView_GetNextItem(h, -1, LVNI_FOCUSED);
    std::vector<int> whereNow(order.size());
    std::vector<TRow> rows;
    rows.reserve(FRows.size());
    bool moved = false;
    for (size_t i = 0; i < order.size(); ++i) {
        rows.push_back(std::move(FRows[static_cast<size_t>(order[i])]));
        whereNow[static_cast<size_t>(order[i])] = static_cast<int>(i);
        moved = moved || order[i] != static_cast<int>(i);
    }
    // The new rows are taken even when nothing moved, because the loop has already moved them out
    // of FRows.
    FRows.swap(rows);
    if (!moved) return;
    if (FEditRow >= 0 && static_cast<size_t>(FEditRow) < whereNow.size()) FEditRow = whereNow[static_cast<size_t>(FEditRow)];
    // Selection is cleared on every row whose item left before any is set where the items are now.
    // Done in one pass, a later clear could undo a set made earlier at the same position.
    for (int i : selected)
        if (whereNow[static_cast<size_t>(i)] != i) ListView_SetItemState(h, i, 0, LVIS_SELECTED);
    for (int i : selected) ListView_SetItemState(h, whereNow[static_cast<size_t>(i)], LVIS_SELECTED, LVIS_SELECTED);
    if (focused >= 0) ListView_SetItemState(h, whereNow[static_cast<size_t>(focused)], LVIS_FOCUSED, LVIS_FOCUSED);
    // During an update the repaint waits for EndUpdate.
    if (FUpdating > 0)
        FShownChanged = true;
    else
        InvalidateRect(h, nullptr, FALSE);
}

// A case-insensitive prefix match on column 0 from start onward. With wrap the search goes on from
// row 0 up to just before start; without it, it stops at the end. With 10 rows, start 8 and wrap,
// the rows tried are 8, 9, then 0 through 7.
int TListView::FindCaption(const AnsiString& prefix, int start, bool wrap) const {
    const int n = Count();
    for (int k = 0; k < n; ++k) {
        const int i = start + k;
        if (i >= n && !wrap) break;
        const AnsiString caption = RowText(i % n, 0);
        if (caption.size() >= prefix.size() && CompareText(AnsiString(caption.substr(0, prefix.size())), prefix) == 0) return i % n;
    }
    return -1;
}

int TListView::Selected() const { return ListView_GetNextItem(Handle(), -1, LVNI_SELECTED); }

void TListView::SetSelected(int index) {
    HWND h = Handle();
    // Index -1 applies the state to every item, so all are deselected first; a negative index
    // leaves nothing selected.
    ListView_SetItemState(h, -1, 0, LVIS_SELECTED);
    if (index < 0) return;
    ListView_SetItemState(h, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // FALSE asks for the row to be fully in view, not partly.
    ListView_EnsureVisible(h, index, FALSE);
}

HWND TListView::EditControl() const { return ListView_GetEditControl(Handle()); }

// Holds work while a label edit is open, one job per kind: a second job of the same kind replaces
// the first, so two refreshes held during one edit run once. Returns false when no edit is open,
// and the caller then does the work itself. Held jobs run in order once the edit ends.
bool TListView::HoldWhileEditing(int kind, std::function<void()> work) {
    if (!FEditing) return false;
    const auto same = std::find_if(FHeld.begin(), FHeld.end(), [kind](const auto& w) { return w.first == kind; });
    if (same != FHeld.end())
        same->second = std::move(work);
    else
        FHeld.emplace_back(kind, std::move(work));
    return true;
}

void TListView::EditCaption(int index) {
    HWND h = Handle();
    ::SetFocus(h);
    SendMessageA(h, LVM_EDITLABELA, static_cast<WPARAM>(index), 0);
}

bool TListView::Notify(NMHDR* nm, LRESULT& result) {
    switch (nm->code) {
    case NM_CLICK:
        Fire(OnClick, "list click");
        // Clicks only observe; false means result was not set here.
        return false;
    case NM_DBLCLK:
        Fire(OnDblClick, "list double-click");
        return false;
    case LVN_COLUMNCLICK:
        // iSubItem is the index of the clicked column.
        Fire(OnColumnClick, "list column click", reinterpret_cast<NMLISTVIEW*>(nm)->iSubItem);
        return true;
    case LVN_ITEMCHANGED: {
        auto* lv = reinterpret_cast<NMLISTVIEW*>(nm);
        // Fires only when the selected bit itself flipped. An iItem of -1, meaning all items, is
        // passed on only for owner data.
        if ((lv->uChanged & LVIF_STATE) && ((lv->uOldState ^ lv->uNewState) & LVIS_SELECTED) &&
            (lv->iItem >= 0 || FOwnerData))
            Fire(OnSelectItem, "list selection", lv->iItem, (lv->uNewState & LVIS_SELECTED) != 0);
        return false;
    }
    case LVN_GETDISPINFOA: {
        // What an owner-data list paints: its text is copied, the control keeps no pointer.
        auto* di = reinterpret_cast<NMLVDISPINFOA*>(nm);
        if (!FOwnerData) return false;
        // lstrcpynA cuts the text to the control's buffer and always terminates it.
        if ((di->item.mask & LVIF_TEXT) && di->item.pszText && di->item.cchTextMax > 0)
            lstrcpynA(di->item.pszText, RowText(di->item.iItem, di->item.iSubItem).c_str(), di->item.cchTextMax);
        if (di->item.mask & LVIF_IMAGE) {
            const int image = ImageIndex(di->item.iItem);
            di->item.iImage = image < 0 ? I_IMAGENONE : image;
        }
        result = 0;
        return true;
    }
    case LVN_ODFINDITEMA:
    case LVN_ODFINDITEMW: {
        // Typing in an owner-data list: the next caption that starts with what was typed.
        // (The control may ask in either character set, whatever the form's.)
        auto* fi = reinterpret_cast<NMLVFINDITEMA*>(nm);
        // Only string searches that come with a string are answered here.
        if (!FOwnerData || !(fi->lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) || !fi->lvfi.psz) return false;
        AnsiString typed;
        if (nm->code == LVN_ODFINDITEMW) {
            const auto* wide = reinterpret_cast<const wchar_t*>(reinterpret_cast<NMLVFINDITEMW*>(nm)->lvfi.psz);
            char buf[256] = {};
            WideCharToMultiByte(CP_ACP, 0, wide, -1, buf, sizeof buf - 1, nullptr, nullptr);
            typed = buf;
        } else {
            typed = fi->lvfi.psz;
        }
        // A negative start searches from the top; the answer is the row found, or -1.
        result = FindCaption(typed, std::max(0, fi->iStart), (fi->lvfi.flags & LVFI_WRAP) != 0);
        return true;
    }
    case LVN_BEGINLABELEDITA: {
        bool allow = true;
        const int index = reinterpret_cast<NMLVDISPINFOA*>(nm)->item.iItem;
        // OnEditing may clear allow to refuse the edit; a TRUE result makes the control cancel it.
        Fire(OnEditing, "list edit", index, allow);
        // The row is remembered here so that the end of the edit can find the item if rows move in
        // between.
        FEditRow = allow ? index : -1;
        FEditing = allow;
        result = allow ? FALSE : TRUE;
        return true;
    }
    case LVN_ENDLABELEDITA: {
        auto* di = reinterpret_cast<NMLVDISPINFOA*>(nm);
        result = FALSE;  // the caption is set here, as the handler left it
        // The item the edit began on, wherever it is now (items may have moved meanwhile, also
        // in the handler); gone, the edit ends as cancelled.
        if (di->item.pszText && FEditRow >= 0) {
            AnsiString text = di->item.pszText;
            Fire(OnEdited, "list edit", FEditRow, text);
            // The handler may change the text, or the row may have gone meanwhile; the range check
            // keeps a missing row from being written.
            if (FEditRow >= 0 && FEditRow < Count()) SetCaption(FEditRow, text);
        }
        FEditRow = -1;
        FEditing = false;
        // The held jobs are moved out before they run, so work held during them, in a new edit,
        // goes into an empty FHeld rather than the list being walked.
        std::vector<std::pair<int, std::function<void()>>> held;
        held.swap(FHeld);
        for (auto& work : held) Fire(work.second, "list edit");
        return true;
    }
    default: return false;
    }
}

// ---- tool bar

void TToolButton::SetCaption(const AnsiString& caption) {
    // The caption is stored even when the button is on no bar; the bar finds the button by its
    // command id.
    FCaption = caption;
    if (!FBar) return;
    TBBUTTONINFOA info{};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_TEXT;
    info.pszText = const_cast<char*>(FCaption.c_str());
    SendMessageA(FBar->Handle(), TB_SETBUTTONINFOA, static_cast<WPARAM>(Command), reinterpret_cast<LPARAM>(&info));
}

void TToolButton::SetImageIndex(int image) {
    FImage = image;
    // The image index goes in the low word.
    if (FBar) SendMessageA(FBar->Handle(), TB_CHANGEBITMAP, static_cast<WPARAM>(Command), MAKELPARAM(image, 0));
}

bool TToolButton::Enabled() const {
    // A button on no bar reports disabled, so Click does nothing for it.
    return FBar && SendMessageA(FBar->Handle(), TB_ISBUTTONENABLED, static_cast<WPARAM>(Command), 0) != 0;
}

void TToolButton::SetEnabled(bool on) {
    if (FBar) SendMessageA(FBar->Handle(), TB_ENABLEBUTTON, static_cast<WPARAM>(Command), MAKELPARAM(on ? TRUE : FALSE, 0));
}

void TToolButton::Click() {
    if (!Enabled()) return;
    Fire(OnClick, "tool button click");
}

void TToolBar::Created() {
    TControl::Created();
    // TB_BUTTONSTRUCTSIZE has to come before any button is added, so it is sent as soon as the
    // window exists.
    SendMessageA(Handle(), TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
}

void TToolBar::SetImages(HIMAGELIST normal, HIMAGELIST hot, HIMAGELIST disabled) {
    HWND h = Handle();
    SendMessageA(h, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(normal));
    SendMessageA(h, TB_SETHOTIMAGELIST, 0, reinterpret_cast<LPARAM>(hot));
    SendMessageA(h, TB_SETDISABLEDIMAGELIST, 0, reinterpret_cast<LPARAM>(disabled));
}

TToolButton* TToolBar::AddButton(const AnsiString& name, const AnsiString& caption, const AnsiString& hint,
                                 int image) {
    // Each button gets a new command id from the form; clicks, ButtonByCommand and the tooltip
    // text all find it by that id.
    auto b = std::make_unique<TToolButton>();
    b->Name = name;
    b->Hint = hint;
    b->Command = FForm->AllocateCommandId();
    b->FCaption = caption;
    b->FImage = image;
    b->FBar = this;
    HWND h = Handle();
    // The bar's string pool takes a list of strings ending in an extra null; the appended '\0'
    // plus c_str's own terminator make that ending. The returned index names the caption in the
    // pool.
    const int str = static_cast<int>(SendMessageA(h, TB_ADDSTRINGA, 0,
                                                  reinterpret_cast<LPARAM>((caption + std::string(1, '\0')).c_str())));
    TBBUTTON tb{};
    tb.iBitmap = image;
    tb.idCommand = b->Command;
    tb.fsState = TBSTATE_ENABLED;
    tb.fsStyle = BTNS_BUTTON;
    tb.iString = str;
    SendMessageA(h, TB_ADDBUTTONSA, 1, reinterpret_cast<LPARAM>(&tb));
    // The bar is resized to fit after each button.
    SendMessageA(h, TB_AUTOSIZE, 0, 0);
    // The buttons are held by unique_ptr, so the pointer returned stays valid as FButtons grows.
    FButtons.push_back(std::move(b));
    return FButtons.back().get();
}

void TToolBar::AddSeparator() {
    TBBUTTON tb{};
    tb.fsStyle = BTNS_SEP;
    // For a separator, iBitmap is its width in pixels.
    tb.iBitmap = 8;
    SendMessageA(Handle(), TB_ADDBUTTONSA, 1, reinterpret_cast<LPARAM>(&tb));
}

TToolButton* TToolBar::Button(const AnsiString& name) const {
    // The first button with that name, or null.
    for (const auto& b : FButtons)
        if (b->Name == name) return b.get();
    return nullptr;
}

TToolButton* TToolBar::ButtonByCommand(int command) const {
    for (const auto& b : FButtons)
        if (b->Command == command) return b.get();
    return nullptr;
}

// Answers the tooltip's request for a button's text; idFrom holds the command id. The text is
// copied into FHintBuffer, a member, because the pointer handed to the tooltip has to outlive this
// call.
bool TToolBar::Notify(NMHDR* nm, LRESULT& result) {
    if (nm->code != TTN_GETDISPINFOA) return false;
    TToolButton* b = ButtonByCommand(static_cast<int>(nm->idFrom));
    if (!b) return false;
    auto* di = reinterpret_cast<NMTTDISPINFOA*>(nm);
    FHintBuffer.assign(b->Hint.begin(), b->Hint.end());
    FHintBuffer.push_back('\0');
    di->lpszText = FHintBuffer.data();
    // A null hinst marks lpszText as a string rather than a resource id.
    di->hinst = nullptr;
    result = 0;
    return true;
}

// ---- status bar

void TStatusBar::SetPanels(const std::vector<int>& widths) {
    FWidths = widths;
    std::vector<int> rights;
    // Widths become the right edges SB_SETPARTS takes: widths {100, 50, -1} give edges {100, 150,
    // -1}, and -1 stretches to the bar's right end.
    int x = 0;
    for (int w : widths) {
        if (w < 0) {
            rights.push_back(-1);
        } else {
            x += w;
            rights.push_back(x);
        }
    }
    SendMessageA(Handle(), SB_SETPARTS, rights.size(), reinterpret_cast<LPARAM>(rights.data()));
}

AnsiString TStatusBar::PanelText(int index) const {
    HWND h = Handle();
    // The low word of the reply is the text's length; the high word holds drawing flags.
    const int n = LOWORD(SendMessageA(h, SB_GETTEXTLENGTHA, static_cast<WPARAM>(index), 0));
    std::string s(static_cast<size_t>(n) + 1, '\0');
    SendMessageA(h, SB_GETTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&s[0]));
    s.resize(static_cast<size_t>(n));
    return AnsiString(s);
}

void TStatusBar::SetPanelText(int index, const AnsiString& text) {
    SendMessageA(Handle(), SB_SETTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str()));
}

bool TStatusBar::Notify(NMHDR* nm, LRESULT& result) {
    // A double-click on the bar fires OnDblClick and is answered with 0.
    if (nm->code != NM_DBLCLK) return false;
    Fire(OnDblClick, "status bar double-click");
    result = 0;
    return true;
}

// Finds a named control's window on a form that has a TForm object. A window with no form, or a
// form with no such control, gives null. The lookup goes to GetDlgItem directly, not through the
// control's cached handle.
HWND FindControlWindow(HWND form, const AnsiString& name) {
    TForm* f = TForm::FromWindow(form);
    TControl* c = f ? f->FindControl(name) : nullptr;
    return c ? GetDlgItem(form, c->Id()) : nullptr;
}
