/*
 * Builds common controls from form rows and turns their window notifications into OnChange,
 * OnShow, OnDblClick or OnMoved calls, each made through Fire so that an exception is reported
 * instead of leaving the window procedure. A page control owns no pages of its own: when its
 * window is created it takes the tab-sheet rows that follow it, together with the controls placed
 * inside its bounds, and from then on switches pages by hiding and showing those controls.
 * RebuildTabs, ShowControls and SetActivePage keep the tabs, the selected tab and the active page
 * in step. The pane colour is sampled once and kept in a cached brush.
 */
#include "classlib/ComCtrls.h"

#include "classlib/ExceptionHandler.h"

#include <commctrl.h>

#include <algorithm>

namespace {

// A null name or text becomes an empty string; the other fields start at zero, no alignment and a
// null pointer, so each helper below sets only what its kind needs.
TControlDef Row(TControlKind kind, const char* name, const char* text, short x, short y, short w, short h,
                DWORD style) {
    return TControlDef{kind, name ? name : "", text ? text : "", x, y, w, h, style, 0, TAlign::None, 0, nullptr};
}

// An empty function is skipped; an exception is reported to the program's handler under where and
// goes no further.
void Fire(const std::function<void()>& f, const char* where) {
    if (!f) return;
    try {
        f();
    } catch (...) {
        HandleCurrentException(where);
    }
}

// The last window of a control: a radio group's last button comes after its box.
HWND LastWindow(TControl* c) {
    // For a radio group with buttons this is its last button's window; a group with none, and any
    // other control, gives its own window.
    if (auto* g = dynamic_cast<TRadioGroup*>(c); g && g->Count() > 0) return g->ButtonHandle(g->Count() - 1);
    return c->Handle();
}

}  // namespace

TControlDef PageControl(const char* name, short x, short y, short w, short h) {
    return Row(TControlKind::PageControl, name, "", x, y, w, h, 0);
}

// A sheet row has no bounds: its controls are the rows after it, matched to it by position when
// the page control is created.
TControlDef TabSheet(const char* name, const char* caption) {
    return Row(TControlKind::TabSheet, name, caption, 0, 0, 0, 0, 0);
}

TControlDef TrackBar(const char* name, short x, short y, short w, short h, DWORD style) {
    return Row(TControlKind::TrackBar, name, "", x, y, w, h, style);
}

// Both pickers are the same kind; only the style chooses between a long date and a time display.
TControlDef DatePicker(const char* name, short x, short y, short w, short h) {
    return Row(TControlKind::DateTimePicker, name, "", x, y, w, h, DTS_LONGDATEFORMAT);
}

TControlDef TimePicker(const char* name, short x, short y, short w, short h) {
    return Row(TControlKind::DateTimePicker, name, "", x, y, w, h, DTS_TIMEFORMAT);
}

// ---- TTabSheet

TTabSheet::TTabSheet(TForm* form, const TControlDef& def, int id)
    : TControl(form, def, id), FCaption(def.Text ? def.Text : "") {}

void TTabSheet::SetTabVisible(bool on) {
    // Before the owning page control exists or the form has a window, only the flag changes; the
    // tabs are built from it later, in Created.
    if (FTabVisible == on) return;
    FTabVisible = on;
    if (FPages && FPages->Form()->HandleAllocated()) FPages->RebuildTabs();
}

// ---- TPageControl

TPageControl::TPageControl(TForm* form, const TControlDef& def, int id) : TControl(form, def, id) {}

void TPageControl::Created() {
    TControl::Created();
    HWND tab = Handle();
    // The scan runs once per page control, so a window made again keeps the pages found the first
    // time.
    if (!FCollected) {
        // The pages and their controls, from the rows after this one (see ComCtrls.h).
        const RECT area = BoundsRect();
        // A tab-sheet row opens a new page; any other row joins the page opened last while its
        // centre lies inside the page control's bounds. For a page control at 10,10 to 210,110, a
        // control at 20,20 sized 50 by 20 has its centre at 45,30 and joins; the first row whose
        // centre falls outside, or that comes before any sheet, ends the scan.
        int index = 0;
        while (index < FForm->ControlCount() && FForm->Controls(index) != this) ++index;
        TTabSheet* sheet = nullptr;
        for (++index; index < FForm->ControlCount(); ++index) {
            TControl* c = FForm->Controls(index);
            if (auto* s = dynamic_cast<TTabSheet*>(c)) {
                sheet = s;
                sheet->FPages = this;
                FSheets.push_back(sheet);
                continue;
            }
            const RECT r = c->BoundsRect();
            const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            if (!sheet || !PtInRect(&area, centre)) break;
            sheet->FControls.push_back(c);
        }
        FCollected = true;
    }
    // Under the pages' controls in the z-order: they paint over the strip, and Tab reaches the
    // strip after them.
    for (auto s = FSheets.rbegin(); s != FSheets.rend(); ++s)
        if (!(*s)->FControls.empty()) {
            // Walking back from the last page, the strip goes just behind the last window of the
            // last page that has controls; when no page has one, the order is left alone.
            SetWindowPos(tab, LastWindow((*s)->FControls.back()), 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            break;
        }
    // Forgetting the active page makes RebuildTabs pick the first page with a visible tab and show
    // it as newly chosen; with no visible tab, every page's controls are hidden.
    FActive = nullptr;
    RebuildTabs();
}

void TPageControl::RebuildTabs() {
    HWND tab = Handle();
    // Each tab item keeps its page's index in FSheets, so hidden pages leave gaps: with pages 0, 1
    // and 2 and page 1 hidden, tab 0 holds 0 and tab 1 holds 2. Notify reads that index back.
    TabCtrl_DeleteAllItems(tab);
    int shown = 0;
    for (size_t i = 0; i < FSheets.size(); ++i) {
        if (!FSheets[i]->FTabVisible) continue;
        TCITEMA item{};
        item.mask = TCIF_TEXT | TCIF_PARAM;
        item.pszText = const_cast<char*>(FSheets[i]->FCaption.c_str());
        item.lParam = static_cast<LPARAM>(i);
        SendMessageA(tab, TCM_INSERTITEMA, static_cast<WPARAM>(shown++), reinterpret_cast<LPARAM>(&item));
    }
    // The page shown keeps being shown when it still has a tab; else the first page with one.
    TTabSheet* next = FActive && FActive->FTabVisible ? FActive : nullptr;
    for (size_t i = 0; !next && i < FSheets.size(); ++i)
        if (FSheets[i]->FTabVisible) next = FSheets[i];
    // When the active page keeps its tab, only the selection is set again, since deleting the
    // items dropped it; OnShow does not fire again.
    if (next == FActive && next) {
        ShowControls(next);  // the tab moved; selection follows
        return;
    }
    SetActivePage(next);
}

void TPageControl::ShowControls(TTabSheet* page) {
    HWND tab = Handle();
    // The hidden pages first, so that a control holding the focus goes before its page shows.
    for (TTabSheet* s : FSheets)
        if (s != page)
            for (TControl* c : s->FControls) c->SetVisible(false);
    if (page)
        for (TControl* c : page->FControls) c->SetVisible(true);
    // The tab index counts only visible tabs before the page, matching the positions RebuildTabs
    // gave them; a null page hides every page's controls and sets no selection.
    int shown = 0;
    for (TTabSheet* s : FSheets) {
        if (!s->FTabVisible) continue;
        if (s == page) TabCtrl_SetCurSel(tab, shown);
        ++shown;
    }
}

void TPageControl::SetActivePage(TTabSheet* page) {
    // A null page is allowed and hides every page; a page whose tab is hidden, or that belongs to
    // another page control, is ignored.
    if (page && (!page->FTabVisible || page->FPages != this)) return;
    Handle();  // the window, and with it the pages
    // Choosing the page already shown does nothing, so OnShow fires only on a real change.
    if (page && page == FActive) return;
    // A focused control on the page that goes would leave the dialog without a focus.
    HWND focus = GetFocus();
    // The focus goes when it sits on a control of the old page or on any window inside one;
    // SetFocus on this control then runs once the new page is shown.
    bool focusGoes = false;
    if (FActive)
        for (TControl* c : FActive->FControls)
            if (focus && (focus == c->Handle() || IsChild(c->Handle(), focus))) focusGoes = true;
    FActive = page;
    ShowControls(page);
    if (focusGoes) SetFocus();
    // OnShow runs with the page's class name as sender; a null page fires nothing.
    if (page) {
        TSenderScope sender(page->ClassName());
        Fire(page->OnShow, "page shown");
    }
}

TPageControl::~TPageControl() {
    if (FPaneBrush) DeleteObject(FPaneBrush);
}

HBRUSH TPageControl::PaneBrush(HDC dc, HWND control) {
    char cls[32] = {};
    GetClassNameA(control, cls, sizeof cls);
    // Only static, button and track bar windows on one of the pages, a radio group's buttons
    // included, get the pane brush; any other window gets nullptr. Setting the background colour
    // on dc makes text drawn there match the pane.
    if (lstrcmpiA(cls, "Static") != 0 && lstrcmpiA(cls, "Button") != 0 && lstrcmpiA(cls, TRACKBAR_CLASSA) != 0)
        return nullptr;
    bool onPage = false;
    for (TTabSheet* s : FSheets)
        for (TControl* c : s->FControls) {
            if (c->Handle() == control) onPage = true;
            if (auto* g = dynamic_cast<TRadioGroup*>(c))
                for (int i = 0; i < g->Count(); ++i)
                    if (g->ButtonHandle(i) == control) onPage = true;
        }
    if (!onPage) return nullptr;
    HBRUSH brush = MakePaneBrush();
    SetBkColor(dc, FPaneColour);
    return brush;
}

HBRUSH TPageControl::MakePaneBrush() {
    // Made once and kept until the destructor deletes it; every later call returns the same brush,
    // and FPaneColour stays the colour it was made from.
    if (!FPaneBrush) {
        // The colour the strip fills its pane with (a theme may make it differ from the
        // dialog's), taken from the strip drawn into memory.
        HWND tab = Handle();
        RECT client;
        GetClientRect(tab, &client);
        RECT pane = client;
        TabCtrl_AdjustRect(tab, FALSE, &pane);
        COLORREF colour = GetSysColor(COLOR_BTNFACE);
        HDC screen = GetDC(tab);
        HDC mem = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
        // The sample point lies 2 pixels in from the pane's bottom-left corner; a pane of 4 pixels
        // or less either way, a failed memory surface or an invalid pixel keeps the button face
        // colour.
        if (mem && bitmap && pane.right > pane.left + 4 && pane.bottom > pane.top + 4) {
            HGDIOBJ old = SelectObject(mem, bitmap);
            SendMessageA(tab, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(mem), PRF_CLIENT | PRF_ERASEBKGND);
            const COLORREF c = GetPixel(mem, pane.left + 2, pane.bottom - 2);
            if (c != CLR_INVALID) colour = c;
            SelectObject(mem, old);
        }
        if (bitmap) DeleteObject(bitmap);
        if (mem) DeleteDC(mem);
        ReleaseDC(tab, screen);
        FPaneColour = colour;
        FPaneBrush = CreateSolidBrush(colour);
    }
    return FPaneBrush;
}

void TPageControl::ErasePane(HDC dc) {
    if (!Visible()) return;
    RECT pane;
    GetWindowRect(Handle(), &pane);
    // The window rectangle goes from screen to form client coordinates before being cut down to
    // the pane, so the fill lands on the form's dc under the strip's pane.
    MapWindowPoints(nullptr, FForm->Handle(), reinterpret_cast<POINT*>(&pane), 2);
    TabCtrl_AdjustRect(Handle(), FALSE, &pane);
    FillRect(dc, &pane, MakePaneBrush());
}

// Captions of visible tabs only, in page order, so index i matches tab i.
std::vector<AnsiString> TPageControl::TabCaptions() const {
    std::vector<AnsiString> captions;
    for (TTabSheet* s : FSheets)
        if (s->FTabVisible) captions.push_back(s->FCaption);
    return captions;
}

bool TPageControl::Notify(NMHDR* nm, LRESULT& result) {
    if (nm->code != static_cast<UINT>(TCN_SELCHANGE)) return false;
    const int sel = TabCtrl_GetCurSel(Handle());
    TCITEMA item{};
    item.mask = TCIF_PARAM;
    // The selected tab's stored index leads back to its page; at throws std::out_of_range for an
    // index past FSheets. OnChange fires after the switch, also when no tab is selected.
    if (sel >= 0 && SendMessageA(Handle(), TCM_GETITEMA, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(&item)))
        SetActivePage(FSheets.at(static_cast<size_t>(item.lParam)));
    Fire(OnChange, "page change");
    result = 0;
    return true;
}

// ---- TDateTimePicker

TDateTime TDateTimePicker::DateTime() const {
    SYSTEMTIME st{};
    // Any answer but GDT_VALID gives a default TDateTime; milliseconds always come back as zero.
    if (SendMessageA(Handle(), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)) != GDT_VALID) return TDateTime();
    return ComposeDateTime(EncodeDate(st.wYear, st.wMonth, st.wDay), EncodeTime(st.wHour, st.wMinute, st.wSecond, 0));
}

void TDateTimePicker::SetDateTime(TDateTime value) {
    int y, mo, d, h, mi, s, ms;
    DecodeDate(value, y, mo, d);
    DecodeTime(value, h, mi, s, ms);
    SYSTEMTIME st{};
    // The control holds the years the platform's calendar knows.
    st.wYear = static_cast<WORD>(y < 1601 ? 1601 : y > 9999 ? 9999 : y);
    // Milliseconds are dropped, and only the year is clamped: 1500-03-04 is sent as 1601-03-04.
    st.wMonth = static_cast<WORD>(mo);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(h);
    st.wMinute = static_cast<WORD>(mi);
    st.wSecond = static_cast<WORD>(s);
    SendMessageA(Handle(), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
}

bool TDateTimePicker::Notify(NMHDR* nm, LRESULT& result) {
    if (nm->code != static_cast<UINT>(DTN_DATETIMECHANGE)) return false;
    Fire(OnChange, "date change");
    result = 0;
    return true;
}

// ---- tree view, splitter and rich text: rows and classes

TControlDef TreeView(const char* name, short x, short y, short w, short h, DWORD style) {
    return Row(TControlKind::TreeView, name, "", x, y, w, h, style);
}

TControlDef Splitter(const char* name, short x, short y, short w, short h) {
    return Row(TControlKind::Splitter, name, "", x, y, w, h, 0);
}

TControlDef RichEdit(const char* name, short x, short y, short w, short h, DWORD style) {
    return Row(TControlKind::RichEdit, name, "", x, y, w, h, style);
}

const char SplitterClassName[] = "TvSplitter";
const char RichEditClassName[] = "RichEdit20A";

void PrepareControlClasses() {
    // The function-local static runs its lambda on the first call only, so the library is loaded
    // and the splitter class registered once; later calls do nothing.
    static const bool done = [] {
        // The rich edit class lives in its own library, loaded for the program's lifetime.
        LoadLibraryA("riched20.dll");
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_SIZEWE));
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = SplitterClassName;
        return RegisterClassA(&wc) != 0;
    }();
    (void)done;
}

// ---- TTreeView

void TTreeView::SetImages(HIMAGELIST images) { TreeView_SetImageList(Handle(), images, TVSIL_NORMAL); }

HTREEITEM TTreeView::AddNode(HTREEITEM parent, const AnsiString& caption, int imageIndex) {
    TVINSERTSTRUCTA ins{};
    // A null parent adds a top-level node; each node goes after its siblings. A negative image
    // index becomes I_IMAGENONE for both the normal and the selected image.
    ins.hParent = parent ? parent : TVI_ROOT;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    ins.item.pszText = const_cast<char*>(caption.c_str());
    ins.item.iImage = ins.item.iSelectedImage = imageIndex < 0 ? I_IMAGENONE : imageIndex;
    return reinterpret_cast<HTREEITEM>(SendMessageA(Handle(), TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
}

void TTreeView::Clear() { TreeView_DeleteAllItems(Handle()); }

HTREEITEM TTreeView::Selected() const { return TreeView_GetSelection(Handle()); }

void TTreeView::SetSelected(HTREEITEM node) { TreeView_SelectItem(Handle(), node); }

AnsiString TTreeView::NodeText(HTREEITEM node) const {
    if (!node) return AnsiString();
    // A caption longer than the buffer comes back cut to fit it.
    char buf[260] = {};
    TVITEMA item{};
    item.mask = TVIF_TEXT;
    item.hItem = node;
    item.pszText = buf;
    item.cchTextMax = sizeof buf;
    SendMessageA(Handle(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return AnsiString(buf);
}

int TTreeView::NodeImage(HTREEITEM node) const {
    TVITEMA item{};
    item.mask = TVIF_IMAGE;
    item.hItem = node;
    // -1 for a null node, a failed query or any negative image such as I_IMAGENONE.
    if (!node || !SendMessageA(Handle(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return -1;
    return item.iImage < 0 ? -1 : item.iImage;
}

std::vector<HTREEITEM> TTreeView::Children(HTREEITEM parent) const {
    HWND h = Handle();
    std::vector<HTREEITEM> nodes;
    for (HTREEITEM n = parent ? TreeView_GetChild(h, parent) : TreeView_GetRoot(h); n; n = TreeView_GetNextSibling(h, n))
        nodes.push_back(n);
    return nodes;
}

HTREEITEM TTreeView::FindNode(const AnsiString& caption) const {
    // Works as a stack with children pushed reversed, so they pop in order: with roots A and B and
    // A holding A1, the stack B, A pops A, becomes B, A1, pops A1, then B. The first node whose
    // text equals caption exactly wins; nullptr when none does.
    std::vector<HTREEITEM> todo = Children(nullptr);
    // Depth first, in order: the children of a node come before its next sibling.
    std::reverse(todo.begin(), todo.end());
    while (!todo.empty()) {
        HTREEITEM n = todo.back();
        todo.pop_back();
        if (NodeText(n) == caption) return n;
        std::vector<HTREEITEM> kids = Children(n);
        todo.insert(todo.end(), kids.rbegin(), kids.rend());
    }
    return nullptr;
}

void TTreeView::FullExpand() {
    std::vector<HTREEITEM> todo = Children(nullptr);
    while (!todo.empty()) {
        HTREEITEM n = todo.back();
        todo.pop_back();
        std::vector<HTREEITEM> kids = Children(n);
        // Order does not matter here: every node with children is expanded, at every depth, and
        // leaves are passed over.
        if (kids.empty()) continue;
        TreeView_Expand(Handle(), n, TVE_EXPAND);
        todo.insert(todo.end(), kids.begin(), kids.end());
    }
}

bool TTreeView::Notify(NMHDR* nm, LRESULT& result) {
    switch (nm->code) {
    case NM_DBLCLK:
        Fire(OnDblClick, "tree double-click");
        result = 0;
        return true;
    case TVN_SELCHANGEDA:
    // The selection change is taken in both its ANSI and wide forms.
    case TVN_SELCHANGEDW:
        Fire(OnChange, "tree selection");
        result = 0;
        return true;
    default: return false;
    }
}

// ---- TSplitter

int TSplitter::Position() const { return BoundsRect().left; }

bool TSplitter::ControlMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (msg) {
    case WM_LBUTTONDOWN:
        // FGrab holds where within the bar it was pressed; a negative value means no drag is
        // running.
        FGrab = static_cast<short>(LOWORD(lParam));
        SetCapture(Handle());
        result = 0;
        return true;
    case WM_MOUSEMOVE: {
        // Without a drag, or with the button no longer down, the move is left to the default
        // handling.
        if (FGrab < 0 || !(wParam & MK_LBUTTON)) return false;
        POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        HWND form = FForm->Handle();
        MapWindowPoints(Handle(), form, &p, 1);
        RECT client, bar = BoundsRect();
        GetClientRect(form, &client);
        const int width = bar.right - bar.left;
        // The new left edge keeps the grab point under the pointer, then stays MinRight plus the
        // bar's width clear of the form's right edge and at least MinLeft; MinLeft wins when both
        // cannot hold. With a 600 wide client, MinRight 100, width 5 and grab 2, a pointer at 598
        // gives 596, cut to 495.
        int left = p.x - FGrab;
        left = std::min(left, static_cast<int>(client.right) - MinRight - width);
        left = std::max(left, MinLeft);
        if (left != bar.left) {
            SetBounds(left, bar.top, width, bar.bottom - bar.top);
            if (OnMoved) {
                try {
                    OnMoved(left);
                } catch (...) {
                    HandleCurrentException("splitter");
                }
            }
        }
        result = 0;
        return true;
    }
    case WM_LBUTTONUP:
    // Losing the capture ends the drag too; ReleaseCapture is called only on button up, since
    // otherwise the capture is already gone.
    case WM_CAPTURECHANGED:
        if (FGrab < 0) return false;
        FGrab = -1;
        if (msg == WM_LBUTTONUP) ReleaseCapture();
        result = 0;
        return true;
    default: return TControl::ControlMessage(msg, wParam, lParam, result);
    }
}

// ---- TTrackBar

int TTrackBar::Min() const { return static_cast<int>(SendMessageA(Handle(), TBM_GETRANGEMIN, 0, 0)); }

int TTrackBar::Max() const { return static_cast<int>(SendMessageA(Handle(), TBM_GETRANGEMAX, 0, 0)); }

void TTrackBar::SetRange(int min, int max) {
    // Only the second message redraws. The remembered position is reset to what the control now
    // holds, so a range change that moves the thumb fires no OnChange.
    SendMessageA(Handle(), TBM_SETRANGEMIN, FALSE, min);
    SendMessageA(Handle(), TBM_SETRANGEMAX, TRUE, max);
    FLastPosition = Position();
}

int TTrackBar::Position() const { return static_cast<int>(SendMessageA(Handle(), TBM_GETPOS, 0, 0)); }

void TTrackBar::SetPosition(int position) {
    // The control keeps to its range itself; what it made of the value is what counts.
    SendMessageA(Handle(), TBM_SETPOS, TRUE, position);
    // Going through Scroll fires OnChange only when the position the control settled on differs
    // from the last one.
    Scroll(TB_ENDTRACK);
}

void TTrackBar::SetLineSize(int size) { SendMessageA(Handle(), TBM_SETLINESIZE, 0, size); }

void TTrackBar::SetPageSize(int size) { SendMessageA(Handle(), TBM_SETPAGESIZE, 0, size); }

void TTrackBar::SetFrequency(int frequency) { SendMessageA(Handle(), TBM_SETTICFREQ, frequency, 0); }

bool TTrackBar::Scroll(int) {
    // Every notification of a move, but one change per position: the end of a drag repeats
    // the last one.
    const int now = Position();
    if (now == FLastPosition) return true;
    FLastPosition = now;
    Fire(OnChange, "track bar change");
    return true;
}

// ---- cool bar and panel

TControlDef CoolBar(const char* name) {
    // A cool bar row carries no bounds; top alignment places it.
    TControlDef d = Row(TControlKind::CoolBar, name, "", 0, 0, 0, 0, 0);
    d.Align = TAlign::Top;
    return d;
}

TControlDef Panel(const char* name, short x, short y, short w, short h) {
    return Row(TControlKind::Panel, name, "", x, y, w, h, 0);
}

void TCoolBar::AddBand(TControl* child, int width, int height, bool fixedSize) {
    HWND bar = Handle();
    // The control's window is found through the form while it is still the form's child.
    HWND h = child->Handle();
    // A tool bar's band is made at least as wide as the tool bar's full size.
    if (child->Kind() == TControlKind::ToolBar) {
        // Its commands and tips go to the form, not to the bar that holds it.
        SendMessageA(h, TB_SETPARENT, reinterpret_cast<WPARAM>(FForm->Handle()), 0);
        SIZE size{};
        if (SendMessageA(h, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&size))) width = std::max<int>(width, size.cx);
    }
    REBARBANDINFOA band{};
    band.cbSize = REBARBANDINFOA_V6_SIZE;
    band.fMask = RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_SIZE | RBBIM_STYLE | RBBIM_IDEALSIZE;
    // A fixed band gets no gripper; any other band always shows one.
    band.fStyle = RBBS_CHILDEDGE | (fixedSize ? RBBS_FIXEDSIZE | RBBS_NOGRIPPER : RBBS_GRIPPERALWAYS);
    band.hwndChild = h;
    band.cxMinChild = static_cast<UINT>(width);
    band.cyMinChild = static_cast<UINT>(height);
    band.cx = band.cxIdeal = static_cast<UINT>(width);
    // Index -1 appends the band after the existing ones; the child is then shown and the form's
    // layout redone.
    SendMessageA(bar, RB_INSERTBANDA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&band));
    ShowWindow(h, SW_SHOW);
    FForm->Realign();
}

int TCoolBar::BandCount() const { return static_cast<int>(SendMessageA(Handle(), RB_GETBANDCOUNT, 0, 0)); }

bool TCoolBar::Notify(NMHDR* nm, LRESULT& result) {
    if (nm->code != RBN_HEIGHTCHANGE) return false;
    // The bands wrapped or unwrapped: the controls below move.
    FForm->Realign();
    result = 0;
    return true;
}
