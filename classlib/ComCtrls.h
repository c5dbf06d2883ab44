// More control wrappers of the form layer (classlib/Controls.h): pages behind a tab strip, the
// date and time pickers, a tree view, a splitter bar between two panes, and a rich text box.
//
// Pages in a flat table: a PageControl row, then for each page a TabSheet row (its tab's
// caption) followed by the rows of the controls on that page. A page's controls are the rows
// after its TabSheet row up to the next TabSheet row that lie inside the page control's
// rectangle; the first row outside it (the dialog's buttons) ends the pages. All of them stay
// children of the form, so Tab, Enter, Escape and the accelerators work as in any dialog: the
// dialog manager passes over the hidden controls of the other pages. The tab strip is placed
// under the last page's controls, so that they paint over it and Tab reaches it after them.
#pragma once

#include "Controls.h"
#include "DateTime.h"

#include <vector>

TControlDef PageControl(const char* name, short x, short y, short w, short h);
TControlDef TabSheet(const char* name, const char* caption);
// A track bar: TBS_HORZ unless style says otherwise; TBS_AUTOTICKS | TBS_BOTTOM for ticks below.
TControlDef TrackBar(const char* name, short x, short y, short w, short h, DWORD style = 0);
// A date picker in the long date format, and a time picker (hours, minutes and seconds).
TControlDef DatePicker(const char* name, short x, short y, short w, short h);
TControlDef TimePicker(const char* name, short x, short y, short w, short h);
// A tree with buttons and lines; style adds to that (TVS_SHOWSELALWAYS, ...).
TControlDef TreeView(const char* name, short x, short y, short w, short h, DWORD style = 0);
// A bar the user drags sideways to share the width between the controls on either side.
TControlDef Splitter(const char* name, short x, short y, short w, short h);
// A multi-line rich text box with both scroll bars and no word wrap; ES_READONLY in style for
// a view.
TControlDef RichEdit(const char* name, short x, short y, short w, short h, DWORD style = 0);
// A cool bar along the top edge, as high as its bands; the rows it holds are placed in its
// bands by TCoolBar::AddBand.
TControlDef CoolBar(const char* name);
// A plain sunken panel.
TControlDef Panel(const char* name, short x, short y, short w, short h);

// The window classes of the splitter and the rich text box, registered and loaded before a
// form that uses them is made (TForm does this).
extern const char SplitterClassName[];
extern const char RichEditClassName[];
void PrepareControlClasses();

class TPageControl;

// A cool bar: bands side by side, each holding one control of the form (a tool bar, a panel),
// wrapping to further rows when the window is too narrow. Commands and notifications of the
// controls in it still reach the form.
class TCoolBar : public TControl {
public:
    using TControl::TControl;
    // Moves child into a new band at the end, at least width by height pixels; a fixed band
    // keeps its size and has no gripper.
    void AddBand(TControl* child, int width, int height, bool fixedSize);
    int BandCount() const;
    bool Notify(NMHDR* nm, LRESULT& result) override;
};

class TPanel : public TControl {
public:
    using TControl::TControl;
};

class TTabSheet : public TControl {
public:
    TTabSheet(TForm* form, const TControlDef& def, int id);
    AnsiString Caption() const { return FCaption; }
    TPageControl* PageControl() const { return FPages; }
    // Whether the page has a tab; a page without one cannot be shown.
    bool TabVisible() const { return FTabVisible; }
    void SetTabVisible(bool on);
    // The controls on the page.
    const std::vector<TControl*>& PageControls() const { return FControls; }
    // The page has become the active page (by the user or by SetActivePage).
    std::function<void()> OnShow;

private:
    friend class TPageControl;
    AnsiString FCaption;
    TPageControl* FPages = nullptr;
    bool FTabVisible = true;
    std::vector<TControl*> FControls;
};

class TPageControl : public TControl {
public:
    TPageControl(TForm* form, const TControlDef& def, int id);
    ~TPageControl() override;
    int PageCount() const { return static_cast<int>(FSheets.size()); }
    TTabSheet* Pages(int index) const { return FSheets.at(static_cast<size_t>(index)); }
    // The page shown; nullptr before the window exists.
    TTabSheet* ActivePage() const { return FActive; }
    // Shows the page (when it has a tab), hiding the others' controls, and runs its OnShow.
    void SetActivePage(TTabSheet* page);
    // The captions of the tabs shown, left to right.
    std::vector<AnsiString> TabCaptions() const;
    // After the user chose another tab.
    std::function<void()> OnChange;

    void Created() override;
    bool Notify(NMHDR* nm, LRESULT& result) override;
    // For WM_CTLCOLORSTATIC from a label, check box or radio button on one of the pages: the
    // brush of the pane's colour, with the text background set to match; else nullptr.
    HBRUSH PaneBrush(HDC dc, HWND control);
    // Fills the pane in the form's erase: under a theme, group boxes and track bars draw
    // their parent's background behind them, which on a page must be the page's colour.
    void ErasePane(HDC dc);

private:
    friend class TTabSheet;
    HBRUSH FPaneBrush = nullptr;
    COLORREF FPaneColour = 0;
    HBRUSH MakePaneBrush();
    void RebuildTabs();
    void ShowControls(TTabSheet* page);
    std::vector<TTabSheet*> FSheets;
    TTabSheet* FActive = nullptr;
    bool FCollected = false;
};

class TDateTimePicker : public TControl {
public:
    using TControl::TControl;
    // The date and time held, to the second.
    TDateTime DateTime() const;
    void SetDateTime(TDateTime value);
    std::function<void()> OnChange;
    bool Notify(NMHDR* nm, LRESULT& result) override;
};

// A tree of captioned nodes with images. Nodes are the control's own handles.
class TTreeView : public TControl {
public:
    using TControl::TControl;
    // The tree view does not take ownership.
    void SetImages(HIMAGELIST images);
    // Appends a node under parent (nullptr: at the top level); returns it.
    HTREEITEM AddNode(HTREEITEM parent, const AnsiString& caption, int imageIndex = -1);
    void Clear();
    // The selected node, nullptr for none.
    HTREEITEM Selected() const;
    void SetSelected(HTREEITEM node);
    AnsiString NodeText(HTREEITEM node) const;
    int NodeImage(HTREEITEM node) const;
    // The nodes under parent (nullptr: the top level), in order.
    std::vector<HTREEITEM> Children(HTREEITEM parent) const;
    // The first node with exactly this caption, depth first; nullptr for none.
    HTREEITEM FindNode(const AnsiString& caption) const;
    // Opens every node that has children.
    void FullExpand();

    std::function<void()> OnDblClick;
    // The selection moved to another node.
    std::function<void()> OnChange;
    bool Notify(NMHDR* nm, LRESULT& result) override;
};

// A vertical bar between a left and a right pane. Dragging it moves it sideways, kept at
// least MinLeft pixels from the left edge of the form and MinRight from its right edge; the
// form lays its panes out again in OnMoved, given the bar's new left edge.
class TSplitter : public TControl {
public:
    using TControl::TControl;
    int MinLeft = 30, MinRight = 30;
    // The bar's left edge, in the form's client area.
    int Position() const;
    std::function<void(int left)> OnMoved;

protected:
    bool ControlMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    int FGrab = -1;  // where in the bar the drag took it; -1 while not dragging
};

// A rich text box: the memo's text operations over a rich edit control.
class TRichEdit : public TMemo {
public:
    using TMemo::TMemo;
};

class TTrackBar : public TControl {
public:
    using TControl::TControl;
    int Min() const;
    int Max() const;
    void SetRange(int min, int max);
    int Position() const;
    // Moves the thumb (kept to the range) and runs OnChange when the position changed, as a
    // move by the user does.
    void SetPosition(int position);
    // The steps of the arrow keys and of the page keys, and a tick mark every frequency.
    void SetLineSize(int size);
    void SetPageSize(int size);
    void SetFrequency(int frequency);
    // The position changed, by the user or by SetPosition.
    std::function<void()> OnChange;
    bool Scroll(int code) override;

private:
    int FLastPosition = 0;
};
