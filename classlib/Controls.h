// The control wrappers of a form (classlib/Forms.h): small objects over one child window
// each, made by the form from its table and found by name. They hold no copy of the control's
// state: every property reads or writes the window (making the form's window when needed),
// so a wrapper is valid before the window exists and after it was remade.
//
// Events are std::function members, called on the form's thread from its window procedure;
// an exception that leaves one goes to the program's exception handler.
#pragma once

#include "Forms.h"
#include "ShortCut.h"

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TPopupMenu;

class TControl {
public:
    TControl(TForm* form, const TControlDef& def, int id);
    virtual ~TControl() = default;
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    TForm* Form() const { return FForm; }
    const AnsiString& Name() const { return FName; }
    int Id() const { return FId; }
    TControlKind Kind() const { return FKind; }
    // The class name by which the program's exception handler knows the control as the sender
    // of an event ("TButton", "TTabSheet").
    const char* ClassName() const;
    // The control's window; the form's window is made when it does not exist yet.
    HWND Handle() const;

    bool Enabled() const;
    // Virtual: a control made of several windows (a radio group) changes them all.
    virtual void SetEnabled(bool on);
    bool Visible() const;
    // Shows or hides the control and lays the form out again when the control is aligned.
    virtual void SetVisible(bool on);
    AnsiString Text() const;
    void SetText(const AnsiString& text);
    void SetFocus();
    // The control or one of its children (a list view's label edit) has the keyboard focus.
    bool Focused() const;
    void SetBounds(int left, int top, int width, int height);  // pixels, in the form's client area
    RECT BoundsRect() const;                                     // pixels, in the form's client area

    // The tool tip shown while the mouse rests on the control; empty for none.
    const AnsiString& Hint() const { return FHint; }
    void SetHint(const AnsiString& hint);

    TAlign Align;
    // Shown on a right-click or the context-menu key; its OnPopup runs first.
    TPopupMenu* PopupMenu = nullptr;

    // Keys while the control has the focus. OnKeyPress may change the character or drop it
    // (return false): a key filter.
    std::function<void(WORD key, TShiftState shift)> OnKeyDown;
    std::function<void(WORD key, TShiftState shift)> OnKeyUp;
    std::function<bool(char& key)> OnKeyPress;

    // Called by the form. A notification code of WM_COMMAND; true when handled.
    virtual bool Command(int code) { return false; }
    // WM_NOTIFY from the control; true when handled, with result set.
    virtual bool Notify(NMHDR* nm, LRESULT& result) { return false; }
    // WM_HSCROLL or WM_VSCROLL from the control (a track bar moved); true when handled.
    virtual bool Scroll(int code) { return false; }
    // The form's window was made: the control exists now.
    virtual void Created();

protected:
    static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // Messages of the control's own window, before the control's class sees them; true when
    // used (result set). The default serves the key events.
    virtual bool ControlMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void Subclass(HWND hwnd);

    TForm* FForm;
    AnsiString FName;
    int FId;
    TControlKind FKind;
    // The procedure of the control's class, called after ours.
    WNDPROC FOldProc = nullptr;

private:
    // The control's window, found in the form's window FFormWindow.
    mutable HWND FWindow = nullptr, FFormWindow = nullptr;
    AnsiString FHint;
};

class TLabel : public TControl {
public:
    using TControl::TControl;
    std::function<void()> OnClick;  // needs SS_NOTIFY in the table's style
    bool Command(int code) override;
    // Whether the text shows whole on one line of the label at its font.
    bool TextFits() const;
    // For a one-line label that ends a long text in an ellipsis (SS_ENDELLIPSIS in the table):
    // sets the text, and shows it whole in the tool tip when it does not fit.
    void SetTextWithHint(const AnsiString& text);
};

class TButton : public TControl {
public:
    TButton(TForm* form, const TControlDef& def, int id);
    // Set on the form when the button is clicked, before OnClick (which may set the form's
    // result back to mrNone to keep it open): ends a modal showing. mrOk for the IDOK button,
    // mrCancel for the IDCANCEL one, else mrNone.
    int ModalResult;
    std::function<void()> OnClick;
    // As if the user clicked it (when enabled).
    void Click();
    bool Command(int code) override;
};

class TCheckBox : public TControl {
public:
    using TControl::TControl;
    bool Checked() const;
    void SetChecked(bool on);
    std::function<void()> OnClick;
    bool Command(int code) override;
};

class TRadioButton : public TCheckBox {
public:
    using TCheckBox::TCheckBox;
};

// A group box with one radio button per item; ItemIndex is the checked one (-1 none).
class TRadioGroup : public TControl {
public:
    TRadioGroup(TForm* form, const TControlDef& def, int id);
    int Count() const { return static_cast<int>(FItems.size()); }
    int ItemIndex() const;
    void SetItemIndex(int index);
    HWND ButtonHandle(int index) const;
    // The group box and its buttons together.
    void SetEnabled(bool on) override;
    void SetVisible(bool on) override;
    std::function<void()> OnClick;
    // The buttons take the ids after the group's own.
    bool OwnsId(int id) const { return id > FId && id <= FId + Count(); }
    bool ButtonCommand(int id, int code);

private:
    std::vector<AnsiString> FItems;
};

class TGroupBox : public TControl {
public:
    using TControl::TControl;
};

class TEdit : public TControl {
public:
    using TControl::TControl;
    void SetMaxLength(int n);
    void SetReadOnly(bool on);
    void SelectAll();
    std::function<void()> OnChange;
    bool Command(int code) override;
    // A key filter for OnKeyPress: digits and backspace pass, everything else is dropped.
    static bool DigitsOnly(char& key);
};

// A multi-line edit, one text per line.
class TMemo : public TEdit {
public:
    using TEdit::TEdit;
    int LineCount() const;
    AnsiString Line(int index) const;
    // Appends a line at the end; when maxLines > 0 the first lines go until at most maxLines
    // remain.
    void AddLine(const AnsiString& text, int maxLines = 0);
    void Clear();
    std::vector<AnsiString> Lines() const;
};

class TComboBox : public TControl {
public:
    TComboBox(TForm* form, const TControlDef& def, int id);
    int Add(const AnsiString& item);
    void Clear();
    int Count() const;
    AnsiString Item(int index) const;
    int ItemIndex() const;
    void SetItemIndex(int index);
    std::function<void()> OnChange;
    bool Command(int code) override;
    void Created() override;

private:
    std::vector<AnsiString> FInitialItems;
};

class TListBox : public TControl {
public:
    TListBox(TForm* form, const TControlDef& def, int id);
    int Add(const AnsiString& item);
    void Insert(int index, const AnsiString& item);
    void Delete(int index);
    void Clear();
    int Count() const;
    AnsiString Item(int index) const;
    void SetItem(int index, const AnsiString& item);
    int ItemIndex() const;
    void SetItemIndex(int index);
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;
    bool Command(int code) override;
    void Created() override;

private:
    std::vector<AnsiString> FInitialItems;
};

class TImage : public TControl {
public:
    using TControl::TControl;
    // The control shows the picture; the caller keeps ownership and keeps it alive.
    void SetIcon(HICON icon);
    void SetBitmap(HBITMAP bitmap);
    std::function<void()> OnClick;
    bool Command(int code) override;
};

// The hot-key control: a key with its modifiers, as a shortcut.
class THotKey : public TControl {
public:
    using TControl::TControl;
    TShortCut HotKey() const;
    void SetHotKey(TShortCut sc);
    std::function<void()> OnChange;
    bool Command(int code) override;
};

// A list view in report style. Each item carries a caption, sub-item texts, an icon and a
// shared reference to data of the caller's (a task), kept in step with the item.
//
// With LVS_OWNERDATA in the table's style the items live here, in memory, and the control
// only asks for the rows it paints: reading, changing, sorting or adding items then costs no
// message to the control, and a change repaints only a row on screen. Selection and focus
// stay the control's, by position. Check boxes are for lists that hold their own items.
class TListView : public TControl {
public:
    TListView(TForm* form, const TControlDef& def, int id);

    void AddColumn(const AnsiString& caption, int width);
    int ColumnCount() const;
    AnsiString ColumnCaption(int index) const;
    int ColumnWidth(int index) const;
    void SetColumnWidth(int index, int width);
    // The list view does not take ownership.
    void SetSmallImages(HIMAGELIST images);

    int Count() const;
    // Appends an item; returns its index.
    int AddItem(const AnsiString& caption, int imageIndex = -1);
    void DeleteItem(int index);
    void Clear();
    AnsiString Caption(int index) const;
    void SetCaption(int index, const AnsiString& caption);
    // Sub-items are numbered from 0 (the second column).
    AnsiString SubItem(int index, int sub) const;
    void SetSubItem(int index, int sub, const AnsiString& text);
    int ImageIndex(int index) const;  // -1: none
    void SetImageIndex(int index, int image);
    std::shared_ptr<void> Data(int index) const;
    template <class T>
    std::shared_ptr<T> ItemData(int index) const {
        return std::static_pointer_cast<T>(Data(index));
    }
    void SetData(int index, std::shared_ptr<void> data);
    // Exchanges two items whole: caption, sub-items, icon, data, and whether each is selected
    // and focused, so that a selection follows its item when items are sorted.
    void SwapItems(int a, int b);
    // Owner-data lists: puts the items in the order given (order[i] is the index of the item
    // that goes to position i, each index once); selection and focus follow their items.
    void Reorder(const std::vector<int>& order);
    // Owner-data lists: changes between BeginUpdate and EndUpdate reach the control at the
    // end, at once (the count, one repaint of what is on screen). Pairs may nest.
    void BeginUpdate();
    void EndUpdate();
    bool OwnerData() const { return FOwnerData; }

    // A check box before each item's caption.
    void SetCheckBoxes(bool on);
    bool Checked(int index) const;
    void SetChecked(int index, bool on);

    // The selected item (the first one), -1 for none.
    int Selected() const;
    // Selects and focuses the item (-1: none) and scrolls it into view.
    void SetSelected(int index);
    // The in-place editor of the captions while an edit runs, else NULL.
    HWND EditControl() const;
    // From the start of a caption edit until its end, its handler (OnEdited) included.
    bool IsEditing() const { return FEditing; }
    // While a caption edit runs, its editor stands over its item: work that would move the
    // items or make them again waits until the edit has ended and its item shows what it
    // ended with. The work of each kind is done once then, the last one held of that kind,
    // the kinds in the order they were first held. True when held; false when no edit runs,
    // and the caller does the work now.
    bool HoldWhileEditing(int kind, std::function<void()> work);
    // Starts editing an item's caption.
    void EditCaption(int index);

    std::function<void()> OnClick;
    std::function<void()> OnDblClick;
    std::function<void(int column)> OnColumnClick;
    // An item became selected or unselected, by mouse or keyboard; index -1: every item (an
    // owner-data list unselects all at once).
    std::function<void(int index, bool selected)> OnSelectItem;
    // The user wants to edit a caption: clear allow to refuse.
    std::function<void(int index, bool& allow)> OnEditing;
    // The user ended an edit with a new caption, which the handler may change (set it back to
    // the old caption to undo the edit); the item then shows text.
    std::function<void(int index, AnsiString& text)> OnEdited;

    bool Notify(NMHDR* nm, LRESULT& result) override;
    void Created() override;

private:
    struct TRow {
        std::vector<AnsiString> Texts;  // the caption, then the sub-items
        int Image = -1;
        std::shared_ptr<void> Data;
    };
    AnsiString RowText(int index, int column) const;
    void SetRowText(int index, int column, const AnsiString& text);
    // A row of an owner-data list changed: repainted when on screen, or at EndUpdate.
    void RowChanged(int index);
    void SyncCount();
    int FindCaption(const AnsiString& prefix, int start, bool wrap) const;

    bool FOwnerData = false;
    std::vector<std::shared_ptr<void>> FData;  // by item index, for a list that holds its items
    std::vector<TRow> FRows;                   // the items of an owner-data list
    int FUpdating = 0;
    // The item whose caption the user is editing, followed while items move, -1 for none: the
    // end of the edit must reach the item it began on.
    int FEditRow = -1;
    bool FEditing = false;
    std::vector<std::pair<int, std::function<void()>>> FHeld;  // by kind, in the order first held
    bool FCountChanged = false, FShownChanged = false;
    // The rows on screen, asked of the control once per update: an update that changes every
    // row asks it no question per row.
    int FViewTop = 0, FViewRows = 0;
    bool FViewKnown = false;
    std::string FTextBuffer;
};

class TToolButton {
public:
    AnsiString Name;
    int Command = 0;
    AnsiString Hint;
    std::function<void()> OnClick;
    AnsiString Caption() const { return FCaption; }
    void SetCaption(const AnsiString& caption);
    int ImageIndex() const { return FImage; }
    void SetImageIndex(int image);
    bool Enabled() const;
    void SetEnabled(bool on);
    // As if the user clicked it (when enabled).
    void Click();

private:
    friend class TToolBar;
    class TToolBar* FBar = nullptr;
    AnsiString FCaption;
    int FImage = -1;
};

// A tool bar with captions under the pictures and hints as tool tips.
class TToolBar : public TControl {
public:
    using TControl::TControl;
    // The tool bar does not take ownership of the image lists (any may be NULL).
    void SetImages(HIMAGELIST normal, HIMAGELIST hot, HIMAGELIST disabled);
    TToolButton* AddButton(const AnsiString& name, const AnsiString& caption, const AnsiString& hint, int image);
    void AddSeparator();
    TToolButton* Button(const AnsiString& name) const;
    TToolButton* ButtonByCommand(int command) const;
    int ButtonCount() const { return static_cast<int>(FButtons.size()); }
    TToolButton* Buttons(int index) const { return FButtons.at(index).get(); }
    bool Notify(NMHDR* nm, LRESULT& result) override;
    void Created() override;

private:
    std::vector<std::unique_ptr<TToolButton>> FButtons;
    std::vector<char> FHintBuffer;
};

// A status bar of panels; the last panel takes the rest of the width.
class TStatusBar : public TControl {
public:
    using TControl::TControl;
    // Widths in pixels; -1 for the last panel: to the right edge.
    void SetPanels(const std::vector<int>& widths);
    int PanelCount() const { return static_cast<int>(FWidths.size()); }
    AnsiString PanelText(int index) const;
    void SetPanelText(int index, const AnsiString& text);
    std::function<void()> OnDblClick;
    bool Notify(NMHDR* nm, LRESULT& result) override;

private:
    std::vector<int> FWidths;
};

// Finds a control of a form's window by the table's name, through the form of that window
// (for tests that look at a form from outside); NULL when there is none.
HWND FindControlWindow(HWND form, const AnsiString& name);

// The lines of a table's Items text.
std::vector<AnsiString> SplitItems(const char* text);
