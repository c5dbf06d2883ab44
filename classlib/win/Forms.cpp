/*
 * Builds Win32 dialog windows from tables of control rows and routes their messages to form and
 * control objects. A table form turns its TFormDef rows into TControl objects at construction,
 * with its FControls in row order. CreateHandle then writes an in-memory extended dialog template
 * from the same rows and creates a modeless dialog of the form's own window class. The window is
 * tied to its form first through the thread-local tCreating pointer and then through its user data
 * slot, and WndProc dispatches commands, notifications, scrolls, menus and layout by dialog id.
 * ShowModal runs its own message loop over disabled sibling windows, and DispatchFormMessage lets
 * a form see keys first.
 */
#include "classlib/Forms.h"

#include "classlib/Application.h"
#include "classlib/ComCtrls.h"
#include "classlib/Controls.h"
#include "classlib/ExceptionHandler.h"
#include "classlib/Menus.h"
#include "classlib/SysUtils.h"
#include "classlib/Wait.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Window class used when the form definition names none; CreateHandle registers it once per
// process, under this module, on the first form that needs it.
const char DefaultFormClass[] = "TvForm";

// The form whose window is being made on this thread: dialog windows get no creation
// parameter, so the form is attached by the first message its window receives.
thread_local TForm* tCreating = nullptr;
// The thread's active form, for FormActivate.
thread_local TForm* tActiveForm = nullptr;

// The static local is initialised once per process, and C++ makes that thread-safe, so the common
// control classes are registered before any dialog template names them; the result itself is never
// used.
void InitCommonControlsOnce() {
    static const bool done = [] {
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES |
                                                 ICC_HOTKEY_CLASS | ICC_STANDARD_CLASSES |
                                                 ICC_TAB_CLASSES | ICC_DATE_CLASSES | ICC_COOL_CLASSES};
        return InitCommonControlsEx(&icc) != FALSE;
    }();
    (void)done;
}

// A dialog template (DLGTEMPLATEEX with its DLGITEMTEMPLATEEX records) being written.
class TemplateWriter {
public:
    // t counts 16-bit words, so a DWORD is written as two words, low word first, which is the
    // template's little-endian layout.
    void Word(WORD w) { t.push_back(w); }
    void Dword(DWORD d) {
        t.push_back(LOWORD(d));
        t.push_back(HIWORD(d));
    }
    // Texts in a template are UTF-16 even for the ANSI functions.
    void Text(const AnsiString& s) {
        // An empty string writes only its terminator; otherwise the first call sizes the buffer
        // and the second fills it. For example, "OK" becomes the three words 'O', 'K', 0.
        if (!s.empty()) {
            const int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), static_cast<int>(s.size()), nullptr, 0);
            std::wstring w(static_cast<size_t>(n), L'\0');
            MultiByteToWideChar(CP_ACP, 0, s.c_str(), static_cast<int>(s.size()), &w[0], n);
            for (wchar_t c : w) t.push_back(static_cast<WORD>(c));
        }
        t.push_back(0);
    }
    // Because t counts words, an odd count means the byte offset is two past a multiple of four;
    // one pad word puts each item record on the DWORD boundary the dialog manager requires.
    void AlignDword() {
        if (t.size() % 2) t.push_back(0);
    }
    // Writes one DLGITEMTEMPLATEEX record: help id, extended style, style, position and size in
    // dialog units, a 32-bit id, then class and text as strings. Count supplies the template's
    // item count.
    void Item(DWORD style, DWORD exStyle, short x, short y, short w, short h, int id, const char* cls,
              const AnsiString& text) {
        AlignDword();
        Dword(0);  // help id
        Dword(exStyle);
        Dword(style);
        Word(static_cast<WORD>(x));
        Word(static_cast<WORD>(y));
        Word(static_cast<WORD>(w));
        Word(static_cast<WORD>(h));
        Dword(static_cast<DWORD>(id));
        // The class is written as a string, never as an ordinal atom, so any registered class name
        // can be used.
        Text(cls);
        Text(text);
        // Zero bytes of creation data follow, so the record ends here.
        Word(0);  // no creation data
        ++Count;
    }
    std::vector<WORD> t;
    // A WORD, matching the width of the template header's item-count field.
    WORD Count = 0;
};

// A window class name paired with the base styles that a control kind starts from.
struct KindInfo {
    const char* Class;
    DWORD Style;
};

}  // namespace

// Used as the sender name in TSenderScope when a control's command, notification or scroll is
// handled; a kind not listed yields "TControl".
const char* TControl::ClassName() const {
    switch (FKind) {
    case TControlKind::Label: return "TLabel";
    case TControlKind::Button: return "TButton";
    case TControlKind::CheckBox: return "TCheckBox";
    case TControlKind::RadioButton: return "TRadioButton";
    case TControlKind::RadioGroup: return "TRadioGroup";
    case TControlKind::GroupBox: return "TGroupBox";
    case TControlKind::Edit: return "TEdit";
    case TControlKind::Memo: return "TMemo";
    case TControlKind::ComboBox: return "TComboBox";
    case TControlKind::ListBox: return "TListBox";
    case TControlKind::ListView: return "TListView";
    case TControlKind::ToolBar: return "TToolBar";
    case TControlKind::StatusBar: return "TStatusBar";
    case TControlKind::Image: return "TImage";
    case TControlKind::HotKey: return "THotKey";
    case TControlKind::PageControl: return "TPageControl";
    case TControlKind::TabSheet: return "TTabSheet";
    case TControlKind::DateTimePicker: return "TDateTimePicker";
    case TControlKind::TreeView: return "TTreeView";
    case TControlKind::Splitter: return "TSplitter";
    case TControlKind::RichEdit: return "TRichEdit";
    case TControlKind::TrackBar: return "TTrackBar";
    case TControlKind::CoolBar: return "TCoolBar";
    case TControlKind::Panel: return "TPanel";
    }
    return "TControl";
}

namespace {

// CreateHandle ORs these base styles with the row's own Style, WS_CHILD and WS_VISIBLE.
KindInfo KindOf(const TControlDef& c) {
    switch (c.Kind) {
    case TControlKind::Label: return {"STATIC", SS_LEFT};
    case TControlKind::Button:
        // A default button keeps BS_DEFPUSHBUTTON from its row's own style, which is ORed in
        // later; every other button becomes a plain push button.
        return {"BUTTON", static_cast<DWORD>((c.Style & BS_DEFPUSHBUTTON) ? WS_TABSTOP : BS_PUSHBUTTON | WS_TABSTOP)};
    case TControlKind::CheckBox: return {"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP};
    case TControlKind::RadioButton: return {"BUTTON", BS_AUTORADIOBUTTON};
    case TControlKind::RadioGroup:
    case TControlKind::GroupBox: return {"BUTTON", BS_GROUPBOX};
    case TControlKind::Edit: return {"EDIT", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP};
    case TControlKind::Memo:
        return {"EDIT", ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL | WS_BORDER |
                            WS_TABSTOP | ES_WANTRETURN};
    case TControlKind::ComboBox:
        // If the row's low two bits give a combo type (simple, drop-down or drop-down list), that
        // type is used; with neither bit set the box is a drop-down list.
        return {"COMBOBOX", static_cast<DWORD>(((c.Style & 3) ? 0 : CBS_DROPDOWNLIST) | WS_VSCROLL | WS_TABSTOP)};
    case TControlKind::ListBox:
        return {"LISTBOX", LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP};
    case TControlKind::ListView: return {WC_LISTVIEWA, LVS_REPORT | WS_TABSTOP};
    case TControlKind::ToolBar: return {TOOLBARCLASSNAMEA, TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_TOP | CCS_NODIVIDER};
    case TControlKind::StatusBar: return {STATUSCLASSNAMEA, CCS_BOTTOM};
    // A row that names a static type keeps it; otherwise the control shows an icon.
    case TControlKind::Image: return {"STATIC", static_cast<DWORD>((c.Style & SS_TYPEMASK) ? 0 : SS_ICON)};
    case TControlKind::HotKey: return {HOTKEY_CLASSA, WS_BORDER | WS_TABSTOP};
    case TControlKind::PageControl: return {WC_TABCONTROLA, WS_TABSTOP | WS_CLIPSIBLINGS};
    case TControlKind::TabSheet: return {"STATIC", 0};
    case TControlKind::DateTimePicker: return {DATETIMEPICK_CLASSA, WS_TABSTOP};
    case TControlKind::TreeView:
        return {WC_TREEVIEWA, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | WS_BORDER | WS_TABSTOP};
    // This class and the rich text class are registered by PrepareControlClasses, which
    // CreateHandle calls before creating any form that has such a row.
    case TControlKind::Splitter: return {SplitterClassName, 0};
    case TControlKind::RichEdit:
        return {RichEditClassName, ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL |
                                       WS_BORDER | WS_TABSTOP};
    case TControlKind::TrackBar: return {TRACKBAR_CLASSA, WS_TABSTOP};
    case TControlKind::CoolBar:
        // Placed and sized by the form's layout (CCS_NORESIZE), as high as its bands.
        return {REBARCLASSNAMEA, RBS_VARHEIGHT | RBS_BANDBORDERS | CCS_NODIVIDER | CCS_NOPARENTALIGN | CCS_NORESIZE |
                                     WS_CLIPCHILDREN | WS_CLIPSIBLINGS};
    case TControlKind::Panel: return {"STATIC", SS_SUNKEN};
    }
    // Reached only for a kind that no case names; it makes a plain static.
    return {"STATIC", 0};
}

}  // namespace

// The lines of a table's item text.
std::vector<AnsiString> SplitItems(const char* text) {
    // Splits at each '\n'. A null or empty text gives no items, "a\nb" gives {"a", "b"}, and a
    // trailing newline adds a final empty item: "a\n" gives {"a", ""}. A '\r' stays inside its
    // item.
    std::vector<AnsiString> items;
    if (!text || !*text) return items;
    AnsiString all = text;
    size_t start = 0;
    for (;;) {
        const size_t nl = all.find('\n', start);
        items.push_back(all.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return items;
}

namespace {

// Disables the thread's other enabled top-level windows while a modal form shows.
struct DisabledWindows {
    // Keep is the modal form's own window, which is never disabled; List holds exactly the windows
    // disabled here, so only those are enabled again afterwards.
    HWND Keep;
    std::vector<HWND> List;
};

// EnumThreadWindows callback. An exception must not unwind through the system's enumeration, so it
// is reported here, and FALSE stops the walk.
BOOL CALLBACK DisableOne(HWND hwnd, LPARAM param) {
    try {
        auto* d = reinterpret_cast<DisabledWindows*>(param);
        if (hwnd != d->Keep && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
            // Listed first: a window that could not be listed is never left disabled.
            d->List.push_back(hwnd);
            EnableWindow(hwnd, FALSE);
        }
        return TRUE;
    } catch (...) {
        HandleCurrentException("modal form");
        return FALSE;
    }
}

// Matches the class "Edit" case-insensitively, or any class beginning with "RichEdit". The
// 32-character buffer truncates longer names, which still match by their prefix.
bool IsEditWindow(HWND hwnd) {
    char cls[32] = {};
    if (!hwnd || !GetClassNameA(hwnd, cls, sizeof cls)) return false;
    return lstrcmpiA(cls, "Edit") == 0 || _strnicmp(cls, "RichEdit", 8) == 0;
}

}  // namespace

// ---- TComponent

TComponent::TComponent(TComponent* owner) : FOwner(owner) {
    // Joining the owner's list lets the owner's destructor delete this component.
    if (FOwner) FOwner->FComponents.push_back(this);
}

// Deletes children from the back; each child's destructor erases itself from this list through its
// FOwner branch, so the loop ends once the list is empty.
TComponent::~TComponent() {
    while (!FComponents.empty()) {
        // The child's destructor takes itself out of our list.
        TComponent* last = FComponents.back();
        delete last;
    }
    if (FOwner) {
        auto& siblings = FOwner->FComponents;
        // Erase-remove drops every entry that points at this component.
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

// ---- table rows

namespace {
// A null name or text becomes an empty string, so later code never meets a null pointer there.
TControlDef Row(TControlKind kind, const char* name, const char* text, short x, short y, short w, short h,
                DWORD style = 0, int id = 0, TAlign align = TAlign::None) {
    return TControlDef{kind, name ? name : "", text ? text : "", x, y, w, h, style, 0, align, id, nullptr};
}
}  // namespace

TControlDef Label(const char* name, const char* text, short x, short y, short w, short h, DWORD style) {
    return Row(TControlKind::Label, name, text, x, y, w, h, style);
}
TControlDef Button(const char* name, const char* text, short x, short y, short w, short h, int id) {
    return Row(TControlKind::Button, name, text, x, y, w, h, 0, id);
}
TControlDef DefaultButton(const char* name, const char* text, short x, short y, short w, short h, int id) {
    // BS_DEFPUSHBUTTON in the row's style is what makes KindOf keep the default push style for
    // this button.
    return Row(TControlKind::Button, name, text, x, y, w, h, BS_DEFPUSHBUTTON, id);
}
TControlDef CancelButton(const char* name, const char* text, short x, short y, short w, short h) {
    // The id IDCANCEL lets Escape and the dialog manager's Cancel reach this button, and it stops
    // HandleCommand's own Cancel fallback from applying.
    return Row(TControlKind::Button, name, text, x, y, w, h, 0, IDCANCEL);
}
TControlDef CheckBox(const char* name, const char* text, short x, short y, short w, short h) {
    return Row(TControlKind::CheckBox, name, text, x, y, w, h);
}
TControlDef RadioButton(const char* name, const char* text, short x, short y, short w, short h, bool group) {
    // A button with group set starts a new arrow-key group and takes a tab stop; any other joins
    // the group of the radio button before it.
    return Row(TControlKind::RadioButton, name, text, x, y, w, h, group ? WS_GROUP | WS_TABSTOP : 0);
}
TControlDef RadioGroup(const char* name, const char* caption, const char* items, short x, short y, short w,
                       short h, short columns) {
    TControlDef d = Row(TControlKind::RadioGroup, name, caption, x, y, w, h);
    d.Items = items;
    // Clamped to at least one column so that CreateHandle never divides by zero.
    d.Columns = columns < 1 ? 1 : columns;
    return d;
}
TControlDef GroupBox(const char* name, const char* text, short x, short y, short w, short h) {
    return Row(TControlKind::GroupBox, name, text, x, y, w, h);
}
TControlDef Edit(const char* name, const char* text, short x, short y, short w, short h, DWORD style) {
    return Row(TControlKind::Edit, name, text, x, y, w, h, style);
}
TControlDef Memo(const char* name, short x, short y, short w, short h, DWORD style, TAlign align) {
    return Row(TControlKind::Memo, name, "", x, y, w, h, style, 0, align);
}
TControlDef ComboBox(const char* name, const char* items, short x, short y, short w, short h, DWORD style) {
    TControlDef d = Row(TControlKind::ComboBox, name, "", x, y, w, h, style);
    d.Items = items;
    return d;
}
TControlDef ListBox(const char* name, const char* items, short x, short y, short w, short h, DWORD style) {
    TControlDef d = Row(TControlKind::ListBox, name, "", x, y, w, h, style);
    d.Items = items;
    return d;
}
TControlDef ListView(const char* name, short x, short y, short w, short h, DWORD style, TAlign align) {
    return Row(TControlKind::ListView, name, "", x, y, w, h, style, 0, align);
}
TControlDef ToolBar(const char* name, DWORD style) {
    // Zero geometry: Realign gives the bar its place and full width from its Top alignment.
    return Row(TControlKind::ToolBar, name, "", 0, 0, 0, 0, style, 0, TAlign::Top);
}
TControlDef StatusBar(const char* name) {
    return Row(TControlKind::StatusBar, name, "", 0, 0, 0, 0, 0, 0, TAlign::Bottom);
}
TControlDef Image(const char* name, short x, short y, short w, short h, DWORD style) {
    return Row(TControlKind::Image, name, "", x, y, w, h, style);
}
TControlDef HotKey(const char* name, short x, short y, short w, short h) {
    return Row(TControlKind::HotKey, name, "", x, y, w, h);
}

// ---- TForm

TForm::TForm(TComponent* owner, const AnsiString& className, const AnsiString& caption) : TComponent(owner) {
    // A form built this way has no table, so CreateHandle takes its styles from WindowStyle and
    // WindowExStyle, and WM_SIZE does not realign it.
    FDef.ClassName = className;
    FDef.Caption = caption;
}

// The control objects exist before the window does, so FindControl and the ids already work.
TForm::TForm(TComponent* owner, const TFormDef& def) : TComponent(owner), FDef(def), FHasTable(true) {
    MakeControls();
}

TForm::~TForm() {
    // Clears the thread's active-form pointer so it never refers to a destroyed form.
    if (tActiveForm == this) tActiveForm = nullptr;
    // The window goes first: messages sent while it is destroyed reach WndProc, which still walks
    // FControls and FMenus.
    DestroyHandle();
    FControls.clear();
    FMenus.clear();
}

// FControls[i] is made from FDef.Controls[i]; CreateHandle relies on that pairing. A row with Id
// zero takes FNextId, which then advances by one.
void TForm::MakeControls() {
    for (const TControlDef& c : FDef.Controls) {
        const int id = c.Id ? c.Id : FNextId++;
        std::unique_ptr<TControl> w;
        switch (c.Kind) {
        case TControlKind::Label: w.reset(new TLabel(this, c, id)); break;
        case TControlKind::Button: w.reset(new TButton(this, c, id)); break;
        case TControlKind::CheckBox: w.reset(new TCheckBox(this, c, id)); break;
        case TControlKind::RadioButton: w.reset(new TRadioButton(this, c, id)); break;
        case TControlKind::RadioGroup: {
            auto* g = new TRadioGroup(this, c, id);
            w.reset(g);
            // Reserves the ids that follow for the group's buttons. With FNextId at 100, a
            // three-item group takes 100, its buttons get 101 to 103, and the next row gets 104.
            FNextId += g->Count();  // its buttons' ids
            break;
        }
        case TControlKind::GroupBox: w.reset(new TGroupBox(this, c, id)); break;
        case TControlKind::Edit: w.reset(new TEdit(this, c, id)); break;
        case TControlKind::Memo: w.reset(new TMemo(this, c, id)); break;
        case TControlKind::ComboBox: w.reset(new TComboBox(this, c, id)); break;
        case TControlKind::ListBox: w.reset(new TListBox(this, c, id)); break;
        case TControlKind::ListView: w.reset(new TListView(this, c, id)); break;
        case TControlKind::ToolBar: w.reset(new TToolBar(this, c, id)); break;
        case TControlKind::StatusBar: w.reset(new TStatusBar(this, c, id)); break;
        case TControlKind::Image: w.reset(new TImage(this, c, id)); break;
        case TControlKind::HotKey: w.reset(new THotKey(this, c, id)); break;
        case TControlKind::PageControl: w.reset(new TPageControl(this, c, id)); break;
        case TControlKind::TabSheet: w.reset(new TTabSheet(this, c, id)); break;
        case TControlKind::DateTimePicker: w.reset(new TDateTimePicker(this, c, id)); break;
        case TControlKind::TreeView: w.reset(new TTreeView(this, c, id)); break;
        case TControlKind::Splitter: w.reset(new TSplitter(this, c, id)); break;
        case TControlKind::RichEdit: w.reset(new TRichEdit(this, c, id)); break;
        case TControlKind::TrackBar: w.reset(new TTrackBar(this, c, id)); break;
        case TControlKind::CoolBar: w.reset(new TCoolBar(this, c, id)); break;
        case TControlKind::Panel: w.reset(new TPanel(this, c, id)); break;
        }
        FControls.push_back(std::move(w));
    }
}

// Throws EInvalidOperation naming the control.
void TForm::MissingControl(const AnsiString& name) {
    throw EInvalidOperation(Format("The form has no control %s of that kind", name.c_str()));
}

// Returns the first match; an empty name never matches, so unnamed rows cannot be found by name.
TControl* TForm::FindControl(const AnsiString& name) const {
    for (const auto& c : FControls)
        if (!name.empty() && c->Name() == name) return c.get();
    return nullptr;
}

// Returns the first control with that id; radio group buttons are not in FControls, so their ids
// are not found here.
TControl* TForm::ControlById(int id) const {
    for (const auto& c : FControls)
        if (c->Id() == id) return c.get();
    return nullptr;
}

void TForm::CreateHandle() {
    // Does nothing while the window exists.
    if (FHandle) return;
    InitCommonControlsOnce();
    // The classes of our own controls and of the rich text box, before the dialog manager
    // looks them up.
    for (const TControlDef& c : FDef.Controls)
        if (c.Kind == TControlKind::Splitter || c.Kind == TControlKind::RichEdit) {
            PrepareControlClasses();
            break;
        }
    HINSTANCE instance = GetModuleHandleA(nullptr);
    const AnsiString cls = FDef.ClassName.empty() ? AnsiString(DefaultFormClass) : FDef.ClassName;
    WNDCLASSA wc = {};
    // Once a class is registered, every later form of the same class shares it. DLGWINDOWEXTRA is
    // needed because the window is a dialog run through DefDlgProc.
    if (!GetClassInfoA(instance, cls.c_str(), &wc)) {
        wc = WNDCLASSA{};
        wc.lpfnWndProc = &TForm::StaticWndProc;
        wc.cbWndExtra = DLGWINDOWEXTRA;  // a dialog class
        wc.hInstance = instance;
        wc.hIcon = LoadIconA(instance, "MAINICON");
        wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        // COLOR_BTNFACE + 1 is the system-colour brush convention, which the class never frees.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = cls.c_str();
        if (!RegisterClassA(&wc))
            throw EOSError(Format("Cannot register the window class %s (error %lu)", cls.c_str(), GetLastError()));
    }

    // WS_VISIBLE is dropped so that Show decides when the window appears; DS_SETFONT is required
    // because the template carries a font.
    DWORD style = FHasTable ? FDef.Style : WindowStyle();
    DWORD exStyle = FHasTable ? FDef.ExStyle : WindowExStyle();
    style = (style & ~WS_VISIBLE) | DS_SETFONT;
    TemplateWriter w;
    // Version 1 followed by the 0xFFFF signature marks an extended template.
    w.Word(1);       // version
    w.Word(0xFFFF);  // extended template
    w.Dword(0);      // help id
    w.Dword(exStyle);
    w.Dword(style);
    // The count is written as zero now and patched once all items are written, because a radio
    // group adds one item for each of its buttons.
    const size_t countAt = w.t.size();
    w.Word(0);  // item count, filled in below
    // The x and y of the dialog, both zero.
    w.Word(0);
    w.Word(0);
    w.Word(static_cast<WORD>(FDef.Width));
    w.Word(static_cast<WORD>(FDef.Height));
    w.Word(0);  // no menu: a main menu is attached afterwards
    // Naming the form's class makes the dialog run StaticWndProc.
    w.Text(cls);
    w.Text(FDef.Caption);
    // The point size, weight, italic flag and charset, followed by the face name.
    w.Word(static_cast<WORD>(FDef.FontSize));
    w.Word(FW_NORMAL);
    w.Word(MAKEWORD(FALSE, DEFAULT_CHARSET));
    w.Text(FDef.FontName);
    for (size_t i = 0; i < FDef.Controls.size(); ++i) {
        const TControlDef& c = FDef.Controls[i];
        const TControl* ctl = FControls[i].get();
        const KindInfo k = KindOf(c);
        // The kind's base style, the row's style, and child visibility combined.
        DWORD s = k.Style | c.Style | WS_CHILD | WS_VISIBLE;
        // WordWrap removes horizontal autoscroll and the horizontal bar, so an edit wraps its
        // text.
        if (c.WordWrap) s &= ~static_cast<DWORD>(ES_AUTOHSCROLL | WS_HSCROLL);
        // Arrow keys move within a group of radio buttons; every other control ends one.
        if (c.Kind != TControlKind::RadioButton) s |= WS_GROUP;
        w.Item(s, c.ExStyle, c.X, c.Y, c.W, c.H, ctl->Id(), k.Class, c.Text);
        if (c.Kind == TControlKind::RadioGroup) {
            const auto* g = static_cast<const TRadioGroup*>(ctl);
            const std::vector<AnsiString> items = SplitItems(c.Items);
            // Columns are filled top to bottom, then left to right, each as wide as its longest
            // caption asks beside the others (counted in characters, the circle as four more),
            // so that one long caption does not run into the next column's circle.
            const int columns = c.Columns < 1 ? 1 : c.Columns;
            // Rows is a ceiling: with five items in two columns rows is 3, so items 0 to 2 fill
            // column 0 and items 3 and 4 fill column 1.
            const int rows = (g->Count() + columns - 1) / columns;
            std::vector<int> need(static_cast<size_t>(columns), 0);
            for (int b = 0; b < g->Count(); ++b)
                need[static_cast<size_t>(b / rows)] = std::max(need[static_cast<size_t>(b / rows)],
                                                               static_cast<int>(items[static_cast<size_t>(b)].size()) + 4);
            int total = 0;
            for (int n : need) total += n;
            // left[k] is the left edge of column k and left[columns] is the right edge. The
            // interior from X+8 to X+W-8 is shared by need: with X 0, W 216 and needs 10 and 30,
            // the edges are 8, 58 and 208.
            std::vector<short> left(static_cast<size_t>(columns) + 1, static_cast<short>(c.X + 8));
            for (int k = 0, sum = 0; k < columns; ++k) {
                sum += need[static_cast<size_t>(k)];
                left[static_cast<size_t>(k) + 1] = static_cast<short>(c.X + 8 + (c.W - 16) * sum / std::max(1, total));
            }
            for (int b = 0; b < g->Count(); ++b) {
                const size_t column = static_cast<size_t>(b / rows);
                // The first button starts the group and holds the tab stop. Buttons sit 12 units
                // apart and are 10 high, each 2 units narrower than its column, with ids following
                // the group's id.
                w.Item(BS_AUTORADIOBUTTON | WS_CHILD | WS_VISIBLE | (b == 0 ? WS_GROUP | WS_TABSTOP : 0), 0,
                       left[column], static_cast<short>(c.Y + 12 + (b % rows) * 12),
                       static_cast<short>(left[column + 1] - left[column] - 2), 10, ctl->Id() + 1 + b, "BUTTON",
                       items[static_cast<size_t>(b)]);
            }
        }
    }
    w.t[countAt] = w.Count;

    HWND owner = nullptr;
    // A window owned by the owning form's window stays above it; that owner is used only if its
    // window already exists.
    if (auto* ownerForm = dynamic_cast<TForm*>(Owner()); ownerForm && ownerForm->FHandle) owner = ownerForm->FHandle;
    // The outer value is saved and restored, so a form created while another is still being
    // created leaves the outer one's attachment intact.
    TForm* outer = tCreating;
    tCreating = this;
    // StaticDlgProc ignores this parameter; StaticWndProc attaches the form through tCreating
    // instead.
    HWND hwnd = CreateDialogIndirectParamA(instance, reinterpret_cast<LPCDLGTEMPLATEA>(w.t.data()), owner,
                                           &TForm::StaticDlgProc, reinterpret_cast<LPARAM>(this));
    tCreating = outer;
    // tCreating has already been restored, so a failure leaves the thread's creation state as it
    // was.
    if (!hwnd) {
        FHandle = nullptr;
        throw EOSError(Format("Cannot create the window %s (error %lu)", cls.c_str(), GetLastError()));
    }
    FHandle = hwnd;
}

void TForm::Attach(HWND hwnd) {
    FHandle = hwnd;
    // The user data slot is what StaticWndProc and FromWindow read back.
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

HWND TForm::HintWindow() {
    HWND form = Handle();
    // The tip window is reused only while it exists and is owned by the current form window; after
    // the form's window is made anew, a new tip window is created.
    if (FHintWindow && IsWindow(FHintWindow) && GetWindow(FHintWindow, GW_OWNER) == form) return FHintWindow;
    FHintWindow = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, form, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    // Long texts wrap instead of running off the screen.
    if (FHintWindow) SendMessageA(FHintWindow, TTM_SETMAXTIPWIDTH, 0, 400);
    return FHintWindow;
}

void TForm::DestroyHandle() {
    // StaticWndProc clears FHandle on WM_NCDESTROY.
    if (FHandle) DestroyWindow(FHandle);  // WM_NCDESTROY clears FHandle
    FHandle = nullptr;
}

void TForm::SetCaption(const AnsiString& caption) {
    FDef.Caption = caption;
    // Kept in FDef as well, so a window made later gets the caption too.
    if (FHandle) SetWindowTextA(FHandle, caption.c_str());
}

void TForm::Show() {
    HWND hwnd = Handle();
    // FCloses counts accepted closes; if FormShow closed the form, it is not shown.
    const unsigned closes = FCloses;
    FormShow();
    if (FCloses != closes) return;
    ShowWindow(hwnd, SW_SHOW);
    // Only table forms are brought to the foreground.
    if (FHasTable) SetForegroundWindow(hwnd);
}

void TForm::Hide() {
    if (!FHandle) return;
    // FormHide runs only when the form was actually visible.
    const bool wasVisible = IsWindowVisible(FHandle) != FALSE;
    ShowWindow(FHandle, SW_HIDE);
    if (wasVisible) FormHide();
}

bool TForm::Visible() const { return FHandle && IsWindowVisible(FHandle); }

// Sent rather than posted, so CloseQuery and FormClose have run before Close returns.
void TForm::Close() {
    if (FHandle) SendMessageA(FHandle, WM_CLOSE, 0, 0);
}

int TForm::ShowModal() {
    // A form already shown modally returns mrCancel at once rather than nesting a second loop.
    if (FModal) return mrCancel;
    HWND hwnd = Handle();
    // Remembers the active window, so activation can go back to it afterwards.
    HWND active = GetActiveWindow();
    DisabledWindows disabled{hwnd, {}};
    EnumThreadWindows(GetCurrentThreadId(), &DisableOne, reinterpret_cast<LPARAM>(&disabled));
    FModal = true;
    FModalResult = mrNone;
    try {
        EnableWindow(hwnd, TRUE);
        Show();
        // A thread that can be asked to stop (a task's) ends its modal form then, as Cancel:
        // a box nobody answers must not keep the run alive.
        const HANDLE stop = CurrentThreadStopEvent();
        while (FModalResult == mrNone && FHandle) {
            MSG msg;
            // With a stop event, any queued message is handled first; otherwise the thread waits
            // for either input or the stop. WAIT_OBJECT_0 means the stop was signalled, and
            // anything else means input has arrived.
            if (stop && !PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
                if (MsgWaitForMultipleObjects(1, &stop, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0) {
                    FModalResult = mrCancel;
                    break;
                }
                continue;
            }
            const BOOL r = GetMessageA(&msg, nullptr, 0, 0);
            // GetMessage returns 0 on WM_QUIT and -1 on error; the quit is posted again with its
            // exit code, or with 0 after an error.
            if (r == 0 || r == -1) {
                // The program ends: the outer loop must see the quit too.
                PostQuitMessage(r == 0 ? static_cast<int>(msg.wParam) : 0);
                FModalResult = mrCancel;
                break;
            }
            // The application's own thread dispatches through Application; any other thread
            // dispatches through DispatchFormMessage.
            if (Application && Application->ThreadID() == GetCurrentThreadId())
                Application->HandleMessage(msg);
            else
                DispatchFormMessage(msg);
        }
    } catch (...) {
        HandleCurrentException("modal form");
    }
    // The others first, so that hiding this one hands the activation back to them.
    for (HWND h : disabled.List)
        if (IsWindow(h)) EnableWindow(h, TRUE);
    if (FHandle) Hide();
    if (active && IsWindow(active) && active != hwnd) SetActiveWindow(active);
    FModal = false;
    // If the window was destroyed without a result, mrNone is reported as mrCancel.
    const int result = FModalResult == mrNone ? mrCancel : FModalResult;
    return result;
}

// FMenus owns the menu. If the window does not exist yet, WM_INITDIALOG attaches the menu when it
// is created.
TMainMenu* TForm::SetMainMenu(const std::vector<TMenuDef>& items) {
    auto* m = new TMainMenu(this, items);
    FMenus.emplace_back(m);
    FMainMenu = m;
    if (FHandle) ::SetMenu(FHandle, m->Handle());
    return m;
}

TPopupMenu* TForm::AddPopupMenu(const AnsiString& name, const std::vector<TMenuDef>& items) {
    auto* m = new TPopupMenu(this, name, items);
    FMenus.emplace_back(m);
    return m;
}

// Searches menus in the order they were added and returns the first match.
TMenuItem* TForm::FindMenuItem(const AnsiString& name) const {
    for (const auto& m : FMenus)
        if (TMenuItem* it = m->Find(name)) return it;
    return nullptr;
}

TMenuItem* TForm::MenuItem(const AnsiString& name) const {
    TMenuItem* it = FindMenuItem(name);
    if (!it) throw EInvalidOperation(Format("The form has no menu item %s", name.c_str()));
    return it;
}

// Builds a shortcut from the key's low byte and the modifiers, where a negative GetKeyState means
// the key is down, and clicks the main-menu item that matches it.
bool TForm::HandleShortCut(const MSG& msg) {
    if (!FMainMenu) return false;
    TShiftState shift = 0;
    if (GetKeyState(VK_SHIFT) < 0) shift |= ssShift;
    if (GetKeyState(VK_CONTROL) < 0) shift |= ssCtrl;
    if (GetKeyState(VK_MENU) < 0) shift |= ssAlt;
    const TShortCut sc = ShortCut(static_cast<unsigned short>(msg.wParam & 0xFF), shift);
    if (sc == scNone) return false;
    TMenuItem* item = FMainMenu->FindShortCut(sc);
    if (!item) return false;
    // A text-editing shortcut is left to the focused edit box.
    if (IsTextEditingShortCut(sc) && IsEditWindow(GetFocus())) return false;
    // The submenus' enabling rules first, outermost first.
    std::vector<TMenuItem*> chain;
    // Collects the item's ancestors but not the menu's root, then runs their OnClick outermost
    // first, as WM_INITMENUPOPUP would when the menus are opened, so the item's enabled state is
    // current before it is checked.
    for (TMenuItem* p = item->Parent(); p && p->Parent(); p = p->Parent()) chain.push_back(p);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if ((*it)->OnClick) (*it)->OnClick();
    if (!item->Enabled()) return false;
    item->Click();
    return true;
}

bool TForm::PreTranslateMessage(MSG& msg) {
    if (!FHandle) return false;
    if ((msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) && HandleShortCut(msg)) return true;
    // IsDialogMessage provides tab, arrow, Enter and Escape navigation, and only for table forms
    // that have controls.
    if (FHasTable && !FControls.empty()) return IsDialogMessageA(FHandle, &msg) != FALSE;
    return false;
}

namespace {

// Puts a child of the form at its place. A child that moves is painted anew where it lands,
// not copied there: what the screen showed at its old place may be another child's picture (a
// cool bar that grew over the list before the list moved down paints its bands there), and a
// copy would carry those pixels along as the child's own, to stay until it is repainted. One
// that changes width is painted anew whole, its own children too: a list's header draws its
// right end where the edge was, and keeps that line when it grows.
void PlaceChild(HWND form, HWND child, int left, int top, int width, int height) {
    // The child's current rectangle, in the form's client coordinates; if nothing changes, nothing
    // is done.
    RECT was;
    GetWindowRect(child, &was);
    MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&was), 2);
    if (was.left == left && was.top == top && was.right - was.left == width && was.bottom - was.top == height) return;
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (was.left != left || was.top != top) flags |= SWP_NOCOPYBITS;
    SetWindowPos(child, nullptr, left, top, width, height, flags);
    if (was.right - was.left != width) RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

}  // namespace

// Top and Bottom children stack in FControls order, shrinking the free band between them; Client
// children then fill what is left. With a client height of 300, a 26-high tool bar and a 20-high
// status bar, a client list gets top 26 and height 254.
void TForm::Realign() {
    if (!FHandle) return;
    RECT r;
    GetClientRect(FHandle, &r);
    int top = r.top, bottom = r.bottom;
    for (const auto& c : FControls) {
        if (c->Align != TAlign::Top && c->Align != TAlign::Bottom) continue;
        HWND h = GetDlgItem(FHandle, c->Id());
        // A hidden bar takes no space; Client children are placed even when they are hidden.
        if (!h || !IsWindowVisible(h)) continue;
        // Tool and status bars are asked to fit their own height before it is read.
        if (c->Kind() == TControlKind::ToolBar) SendMessageA(h, TB_AUTOSIZE, 0, 0);
        if (c->Kind() == TControlKind::StatusBar) SendMessageA(h, WM_SIZE, 0, 0);
        RECT cr;
        GetWindowRect(h, &cr);
        int height = cr.bottom - cr.top;
        if (c->Kind() == TControlKind::CoolBar) {
            // As high as its bands, which depends on the width they share.
            PlaceChild(FHandle, h, 0, top, r.right, height);
            height = static_cast<int>(SendMessageA(h, RB_GETBARHEIGHT, 0, 0));
        }
        if (c->Align == TAlign::Top) {
            PlaceChild(FHandle, h, 0, top, r.right, height);
            top += height;
        } else {
            bottom -= height;
            PlaceChild(FHandle, h, 0, bottom, r.right, height);
        }
    }
    for (const auto& c : FControls) {
        if (c->Align != TAlign::Client) continue;
        // The height is clamped at zero when the bars overlap.
        if (HWND h = GetDlgItem(FHandle, c->Id())) PlaceChild(FHandle, h, 0, top, r.right, std::max(0, bottom - top));
    }
}

TForm* TForm::FromWindow(HWND hwnd) {
    // A form's window runs our procedure and holds the form in its user data slot; both are
    // read without a round trip to the window server, which a property lookup is not.
    for (HWND h = hwnd; h; h = GetParent(h)) {
        // The window procedure is checked first, because user data alone could belong to a window
        // of any class.
        if (GetWindowLongPtrA(h, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&TForm::StaticWndProc))
            if (auto* f = reinterpret_cast<TForm*>(GetWindowLongPtrA(h, GWLP_USERDATA))) return f;
        // Stops at the first window that is not a child, so the walk never climbs into an owner.
        if (!(GetWindowLongA(h, GWL_STYLE) & WS_CHILD)) break;
    }
    return nullptr;
}

bool TForm::HandleCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    HWND from = reinterpret_cast<HWND>(lParam);
    // A null lParam means a menu or accelerator command, so every menu is searched for the id.
    if (!from) {
        for (const auto& m : FMenus)
            if (TMenuItem* it = m->FindCommand(id)) {
                TSenderScope sender("TMenuItem");
                it->Click();
                return true;
            }
    }
    if (TControl* c = ControlById(id)) {
        TSenderScope sender(c->ClassName());
        try {
            // A false result lets the command fall through to radio groups, tool bars and the
            // Cancel fallback.
            if (c->Command(code)) return true;
        } catch (...) {
            HandleCurrentException("control command");
            // The exception has been reported, and the command counts as handled.
            return true;
        }
    }
    for (const auto& c : FControls) {
        // Radio group buttons are not in FControls, so each group claims its own button ids.
        if (auto* g = dynamic_cast<TRadioGroup*>(c.get()); g && g->OwnsId(id)) return g->ButtonCommand(id, code);
        if (auto* bar = dynamic_cast<TToolBar*>(c.get()))
            if (TToolButton* b = bar->ButtonByCommand(id)) {
                b->Click();
                return true;
            }
    }
    // Escape, or the dialog manager's Cancel without a button of that id.
    if (id == IDCANCEL && !ControlById(IDCANCEL)) {
        if (FModal) FModalResult = mrCancel;
        return true;
    }
    return false;
}

LRESULT TForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG: {
        // SetMenu shrinks the client area by the menu bar's height, so the window grows by the
        // difference. With a client height of 200 before and 181 after, the window grows 19
        // taller.
        if (FMainMenu) {
            // The menu bar comes on top of the table's client area, not out of it.
            RECT before, after, outer;
            GetClientRect(FHandle, &before);
            ::SetMenu(FHandle, FMainMenu->Handle());
            GetClientRect(FHandle, &after);
            GetWindowRect(FHandle, &outer);
            SetWindowPos(FHandle, nullptr, 0, 0, outer.right - outer.left,
                         outer.bottom - outer.top + (before.bottom - after.bottom), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        // Controls get Created once every child window exists; layout and FormCreateHandle follow.
        for (const auto& c : FControls) c->Created();
        Realign();
        FormCreateHandle();
        // DefDlgProc calls StaticDlgProc, whose TRUE lets the dialog manager set the first focus.
        return DefaultHandler(msg, wParam, lParam);
    }
    case WM_COMMAND:
        if (HandleCommand(wParam, lParam)) return 0;
        break;
    case WM_NOTIFY: {
        auto* nm = reinterpret_cast<NMHDR*>(lParam);
        LRESULT result = 0;
        if (TControl* c = ControlById(static_cast<int>(nm->idFrom))) {
            TSenderScope sender(c->ClassName());
            try {
                // Notify fills result, which becomes the message's return value.
                if (c->Notify(nm, result)) return result;
            } catch (...) {
                HandleCurrentException("control notification");
                return 0;
            }
        }
        // Tool tips of tool buttons name the button's command.
        for (const auto& c : FControls)
            if (c->Kind() == TControlKind::ToolBar && c->Notify(nm, result)) return result;
        break;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
        // From a control (a track bar): lParam is its window; a window's own bars send none.
        if (lParam)
            if (TControl* c = ControlById(GetDlgCtrlID(reinterpret_cast<HWND>(lParam)))) {
                TSenderScope sender(c->ClassName());
                try {
                    if (c->Scroll(LOWORD(wParam))) return 0;
                } catch (...) {
                    HandleCurrentException("control scroll");
                    return 0;
                }
            }
        break;
    case WM_CONTEXTMENU: {
        HWND target = reinterpret_cast<HWND>(wParam);
        for (const auto& c : FControls) {
            if (!c->PopupMenu || !FHandle) continue;
            HWND h = GetDlgItem(FHandle, c->Id());
            if (h != target) continue;
            int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
            // An lParam of -1 means the menu key, so the menu opens near the control's corner.
            if (lParam == static_cast<LPARAM>(-1)) {  // the menu key: at the control
                RECT r;
                GetWindowRect(h, &r);
                x = r.left + 8;
                y = r.top + 8;
            }
            c->PopupMenu->Popup(x, y);
            return 0;
        }
        break;
    }
    // A submenu's OnClick serves as its update handler before it is shown.
    case WM_INITMENUPOPUP: {
        HMENU menu = reinterpret_cast<HMENU>(wParam);
        for (const auto& m : FMenus)
            if (TMenuItem* it = m->FindSubMenu(menu)) {
                if (it->OnClick) it->OnClick();
                return 0;
            }
        break;
    }
    case WM_ERASEBKGND: {
        // The default erase comes first, and each page control's pane is painted over it.
        const LRESULT erased = DefaultHandler(msg, wParam, lParam);
        for (const auto& c : FControls)
            if (c->Kind() == TControlKind::PageControl)
                static_cast<TPageControl*>(c.get())->ErasePane(reinterpret_cast<HDC>(wParam));
        return erased;
    }
    case WM_CTLCOLORSTATIC:
        // Labels and buttons on a page take the colour of the page.
        for (const auto& c : FControls)
            if (c->Kind() == TControlKind::PageControl)
                if (HBRUSH b = static_cast<TPageControl*>(c.get())->PaneBrush(reinterpret_cast<HDC>(wParam),
                                                                             reinterpret_cast<HWND>(lParam)))
                    return reinterpret_cast<LRESULT>(b);
        break;
    case WM_ACTIVATE:
        // FormActivate runs only when the thread's active form changes; activating the same form
        // again does not repeat it.
        if (LOWORD(wParam) != WA_INACTIVE && tActiveForm != this) {
            tActiveForm = this;
            FormActivate();
        }
        break;
    case WM_SIZE:
        // Only table forms are laid out automatically.
        if (FHasTable) {
            Realign();
            FormResize();
        }
        break;
    case WM_CLOSE:
        // A false CloseQuery cancels the close. WM_CLOSE never reaches DefDlgProc, which would
        // otherwise turn it into an IDCANCEL command.
        if (CloseQuery()) {
            ++FCloses;
            FormClose();
            // A modal form only records mrCancel; ShowModal's loop ends and hides it.
            if (FModal)
                FModalResult = mrCancel;
            else if (CloseAction == TCloseAction::Hide)
                Hide();
            else
                DestroyHandle();
        }
        return 0;
    default: break;
    }
    return DefaultHandler(msg, wParam, lParam);
}

LRESULT TForm::DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefDlgProcA(FHandle, msg, wParam, lParam);
}

// Returns TRUE only for WM_INITDIALOG and FALSE for every other message.
INT_PTR CALLBACK TForm::StaticDlgProc(HWND, UINT msg, WPARAM, LPARAM) {
    // Everything is handled in the class's window procedure; this only lets the dialog
    // manager give the focus to the first control.
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

LRESULT CALLBACK TForm::StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    try {
        TForm* form = reinterpret_cast<TForm*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        // Messages arrive before CreateDialogIndirectParamA returns, so the form being created is
        // attached on its window's first message.
        if (!form && tCreating && !tCreating->FHandle) {
            form = tCreating;
            form->Attach(hwnd);
        }
        // A window without a form is handled by the default dialog procedure.
        if (!form) return DefDlgProcA(hwnd, msg, wParam, lParam);
        // WM_NCDESTROY is the last message: afterwards the slot is cleared, so FromWindow finds no
        // form there, and FHandle is reset, which DestroyHandle relies on.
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

void DispatchFormMessage(MSG& msg) {
    if (msg.hwnd) {
        // The root of the target's window tree, so keys sent to a child control are seen first by
        // that control's form.
        HWND root = GetAncestor(msg.hwnd, GA_ROOT);
        if (TForm* form = root ? TForm::FromWindow(root) : nullptr)
            if (form->PreTranslateMessage(msg)) return;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
}
