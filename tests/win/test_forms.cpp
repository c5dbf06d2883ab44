// The form layer: forms made from their control tables look and behave like Windows dialogs
// (class, font, dialog units, tab order, Enter and Escape), modal loops keep serving the
// application, menu shortcuts leave editing keys to edit boxes, the control wrappers' events,
// and the DDE client that starts its server. Each form is saved as a screenshot.
#include "FormTestUtil.h"
#include "Screenshot.h"

#include "classlib/Application.h"
#include "classlib/Controls.h"
#include "classlib/Dde.h"
#include "classlib/Forms.h"
#include "classlib/Menus.h"
#include "classlib/SysUtils.h"
#include "classlib/Timer.h"
#include "classlib/Wait.h"
#include "interpreter/win/ReminderForm.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

TFormDef SampleDef(DWORD listStyle = 0) {
    TFormDef f;
    f.ClassName = "TfrmSample";
    f.Caption = "Sample Form";
    f.Width = 200;
    f.Height = 122;
    f.Style = fsDialog | DS_CENTER;
    f.Controls = {
        Label("lblName", "&Name:", 7, 9, 40, 8),
        Edit("edtName", "first", 50, 7, 100, 12),
        Edit("edtCount", "", 50, 23, 40, 12),
        CheckBox("chkActive", "&Active", 7, 40, 60, 10),
        RadioGroup("rdgWhen", "When", "&Now\n&Later", 7, 52, 86, 42),
        ListView("lstItems", 100, 40, 93, 54, LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_EDITLABELS | WS_BORDER | listStyle),
        DefaultButton("comOK", "OK", 89, 101, 50, 14),
        CancelButton("comCancel", "Cancel", 143, 101, 50, 14),
    };
    return f;
}

class TfrmSample : public TForm {
public:
    explicit TfrmSample(DWORD listStyle = 0) : TForm(nullptr, SampleDef(listStyle)) {
        Control<TEdit>("edtCount")->OnKeyPress = &TEdit::DigitsOnly;
        auto* list = Control<TListView>("lstItems");
        list->OnSelectItem = [this](int index, bool selected) {
            if (selected) Selections.push_back(index);
        };
        list->OnEdited = [this, list](int index, AnsiString& text) {
            if (text == "refused") text = list->Caption(index);
            // Work that would move the items waits for the end of the edit.
            list->HoldWhileEditing(1, [this] { Held.push_back("sort, asked first"); });
            list->HoldWhileEditing(0, [this, list, index] { Held.push_back("refresh: " + list->Caption(index)); });
            list->HoldWhileEditing(1, [this] { Held.push_back("sort"); });
        };
        SetMainMenu({SubMenu("mnuFile", "&File",
                             {MenuEntry("mnuDelete", "&Delete", ShortCut(VK_DELETE, 0)),
                              MenuEntry("mnuCopy", "&Copy", ShortCut('C', ssCtrl)), MenuSeparator(),
                              MenuEntry("mnuRefresh", "&Refresh", ShortCut(VK_F5, 0))})});
        MenuItem("mnuFile")->OnClick = [this] { MenuItem("mnuDelete")->SetEnabled(AllowDelete); };
        MenuItem("mnuDelete")->OnClick = [this] { ++Deletes; };
        MenuItem("mnuRefresh")->OnClick = [this] { ++Refreshes; };
    }
    void FillList() {
        auto* list = Control<TListView>("lstItems");
        if (list->ColumnCount() == 0) {
            list->AddColumn("Name", 60);
            list->AddColumn("State", 50);
        }
        list->Clear();
        for (const char* name : {"alpha", "beta", "gamma"}) {
            const int i = list->AddItem(name);
            list->SetSubItem(i, 0, std::string("state of ") + name);
            list->SetData(i, std::make_shared<std::string>(name));
        }
    }
    std::vector<int> Selections;
    std::vector<std::string> Held;  // what the list held during an edit, as it was done
    int Deletes = 0, Refreshes = 0;
    bool AllowDelete = true;
};

// A message loop as the application's: each message goes to its form first.
void Pump(DWORD ms, const std::function<bool()>& done = {}) {
    const DWORD start = GetTickCount();
    while (!(done && done()) && GetTickCount() - start < ms) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchFormMessage(msg);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

HWND ItemOf(TForm& form, const char* name) { return form.FindControl(name)->Handle(); }

TEST(FormTable, LooksLikeADialogWithTheNamedClassFontUnitsAndTabOrder) {
    TfrmSample form;
    HWND hwnd = form.Handle();
    char cls[64] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    EXPECT_STREQ(cls, "TfrmSample");
    EXPECT_EQ(FindWindowA("TfrmSample", "Sample Form"), hwnd);
    EXPECT_FALSE(IsWindowVisible(hwnd));

    LOGFONTA lf{};
    GetObjectA(reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0)), sizeof lf, &lf);
    HDC dc = GetDC(hwnd);
    const int pixels8pt = MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72);
    ReleaseDC(hwnd, dc);
    EXPECT_EQ(std::abs(lf.lfHeight), pixels8pt);

    // Positions are dialog units of the form's font.
    RECT want{50, 7, 150, 19};
    MapDialogRect(hwnd, &want);
    const RECT got = form.FindControl("edtName")->BoundsRect();
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.bottom, want.bottom);

    // Tab goes through the table's order (one stop for the radio group).
    const std::vector<HWND> order = {ItemOf(form, "edtName"), ItemOf(form, "edtCount"), ItemOf(form, "chkActive"),
                                     form.Control<TRadioGroup>("rdgWhen")->ButtonHandle(0), ItemOf(form, "lstItems"),
                                     ItemOf(form, "comOK"), ItemOf(form, "comCancel")};
    HWND at = order.back();
    for (HWND next : order) {
        at = GetNextDlgTabItem(hwnd, at, FALSE);
        EXPECT_EQ(at, next);
    }
    EXPECT_EQ(form.FindControl("nothing"), nullptr);
    EXPECT_THROW(form.Control<TButton>("edtName"), EInvalidOperation);

    form.FillList();
    form.Control<TRadioGroup>("rdgWhen")->SetItemIndex(1);
    form.Control<TCheckBox>("chkActive")->SetChecked(true);
    form.Show();
    form.Control<TEdit>("edtName")->SetFocus();
    EXPECT_TRUE(SaveScreenshot(hwnd, "form_sample"));
    EXPECT_EQ(form.Control<TRadioGroup>("rdgWhen")->ItemIndex(), 1);
}

// The caption buttons (close, minimize, maximize) and scroll arrows are letters of the Marlett
// symbol font: without it a title bar shows "0 1 r" instead of its buttons.
TEST(FormTable, TheSymbolFontOfTitleBarButtonsIsThere) {
    HFONT font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SYMBOL_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Marlett");
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    char face[LF_FACESIZE] = {};
    GetTextFaceA(dc, sizeof face, face);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    EXPECT_STREQ(face, "Marlett") << "scripts/install-packages.sh installs Wine's fonts (fonts-wine), "
                                     "scripts/wine-setup.sh puts them in the prefix";
}

TEST(FormTable, EnterEscapeAndTheCloseBoxEndAModalShowing) {
    const struct {
        const char* Name;
        std::function<void(TfrmSample&)> Act;
        int Result;
    } cases[] = {
        {"Enter", [](TfrmSample& f) { PostMessageA(ItemOf(f, "edtName"), WM_KEYDOWN, VK_RETURN, 0); }, mrOk},
        {"Escape", [](TfrmSample& f) { PostMessageA(ItemOf(f, "edtName"), WM_KEYDOWN, VK_ESCAPE, 0); }, mrCancel},
        {"close box", [](TfrmSample& f) { PostMessageA(f.Handle(), WM_CLOSE, 0, 0); }, mrCancel},
        {"Cancel button", [](TfrmSample& f) { f.Control<TButton>("comCancel")->Click(); }, mrCancel},
        {"handler keeps it open, then closes",
         [](TfrmSample& f) {
             auto* ok = f.Control<TButton>("comOK");
             int clicks = 0;
             ok->OnClick = [&f, clicks]() mutable {
                 if (++clicks == 1) f.SetModalResult(mrNone);
             };
             ok->Click();
             EXPECT_TRUE(f.Modal());
             ok->Click();
         },
         mrOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TfrmSample form;
        ModalActions modals;
        modals.WhenModal(form, [&] { c.Act(form); });
        EXPECT_EQ(form.ShowModal(), c.Result);
        EXPECT_FALSE(form.Visible());
        EXPECT_FALSE(form.Modal());
    }
}

TEST(FormTable, AModalLoopServesTheApplicationHookTimersAndEndsOnQuit) {
    TApplication app;
    std::vector<WPARAM> hooked;
    app.SetOnMessage([&](MSG& m) {
        if (m.message != WM_APP + 5) return false;
        hooked.push_back(m.wParam);
        return true;
    });
    TfrmSample form;
    int ticks = 0;
    TTimer timer;
    timer.SetInterval(30);
    timer.SetOnTimer([&] {
        if (++ticks == 1) PostMessageA(app.Handle(), WM_APP + 5, 77, 0);
        if (ticks == 3) PostQuitMessage(5);
    });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    timer.SetEnabled(false);
    EXPECT_EQ(hooked, std::vector<WPARAM>{77});
    EXPECT_GE(ticks, 3);
    // The quit goes on to the outer loop.
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 5u);
}

TEST(FormTable, MenuShortcutsLeaveEditingKeysToTheEditBoxWithTheFocus) {
    TfrmSample form;
    form.FillList();
    form.Show();
    SetForegroundWindow(form.Handle());
    auto key = [&](const char* control, WPARAM vk) {
        HWND h = ItemOf(form, control);
        form.FindControl(control)->SetFocus();
        Pump(60000, [&] { return GetFocus() == h; });
        ASSERT_EQ(GetFocus(), h) << control;
        PostMessageA(h, WM_KEYDOWN, vk, 1);
        PostMessageA(h, WM_KEYUP, vk, 0xC0000001);
        Pump(100);
    };
    key("lstItems", VK_DELETE);
    EXPECT_EQ(form.Deletes, 1);
    key("edtName", VK_DELETE);
    EXPECT_EQ(form.Deletes, 1);  // the edit box took it
    key("edtName", VK_F5);       // not an editing key: the menu takes it
    EXPECT_EQ(form.Refreshes, 1);
    // The submenu's enabling rule runs first.
    form.AllowDelete = false;
    key("lstItems", VK_DELETE);
    EXPECT_EQ(form.Deletes, 1);
    EXPECT_FALSE(form.MenuItem("mnuDelete")->Enabled());
}

// The list behaves the same whether the control holds its items or only asks for the rows it
// paints (owner data).
TEST(FormControls, KeyFilterListSelectionSwapsAndLabelEdits) {
    for (DWORD style : {DWORD(0), DWORD(LVS_OWNERDATA)}) {
    SCOPED_TRACE(style ? "owner data" : "items in the control");
    TfrmSample form(style);
    form.FillList();
    form.Show();
    SetForegroundWindow(form.Handle());

    HWND count = ItemOf(form, "edtCount");
    for (char c : std::string("1x2-\b"))
        SendMessageA(count, WM_CHAR, static_cast<unsigned char>(c), 0);
    EXPECT_EQ(form.Control<TEdit>("edtCount")->Text(), "1");  // 1, 2, then backspace

    auto* list = form.Control<TListView>("lstItems");
    EXPECT_EQ(list->Count(), 3);
    EXPECT_EQ(list->ColumnCaption(1), "State");
    // What the control itself answers (and paints) is what the items hold.
    char text[64] = {};
    ListView_GetItemText(list->Handle(), 1, 1, text, sizeof text);
    EXPECT_STREQ(text, "state of beta");
    EXPECT_EQ(ListView_GetItemCount(list->Handle()), 3);
    list->SetSelected(0);
    list->SetFocus();
    Pump(60000, [&] { return list->Focused(); });
    form.Selections.clear();
    // The keyboard moves the selection: the event follows it.
    PostMessageA(list->Handle(), WM_KEYDOWN, VK_DOWN, 1);
    Pump(60000, [&] { return !form.Selections.empty(); });
    EXPECT_EQ(form.Selections, std::vector<int>{1});
    EXPECT_EQ(list->Selected(), 1);

    // A swap moves the item whole, its selection with it.
    list->SwapItems(1, 2);
    EXPECT_EQ(list->Caption(2), "beta");
    EXPECT_EQ(list->SubItem(2, 0), "state of beta");
    EXPECT_EQ(*list->ItemData<std::string>(2), "beta");
    EXPECT_EQ(list->Caption(1), "gamma");
    EXPECT_EQ(list->Selected(), 2);
    if (style) {
        // A new order moves the selection with its item too.
        list->Reorder({2, 0, 1});
        EXPECT_EQ(list->Caption(0), "beta");
        EXPECT_EQ(list->Caption(2), "gamma");
        EXPECT_EQ(list->Selected(), 0);
        list->Reorder({1, 2, 0});
        EXPECT_EQ(list->Selected(), 2);
        // Typing a caption's start selects it.
        list->SetFocus();
        PostMessageA(list->Handle(), WM_CHAR, 'g', 1);
        Pump(60000, [&] { return list->Selected() == 1; });
        EXPECT_EQ(list->Caption(list->Selected()), "gamma");
        list->SetSelected(2);
        list->SetSelected(-1);
        EXPECT_EQ(list->Selected(), -1);
        list->SetSelected(2);
    }

    // Label edits: the handler may undo one. What it held is done once the item shows what the
    // edit ended with: the last of each kind, the kinds in the order first held.
    EXPECT_FALSE(list->HoldWhileEditing(0, [] {}));
    for (const char* text : {"refused", "delta"}) {
        const std::string before = list->Caption(0);
        form.Held.clear();
        list->EditCaption(0);
        HWND edit = list->EditControl();
        ASSERT_NE(edit, nullptr);
        SetWindowTextA(edit, text);
        PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 1);
        Pump(60000, [&] { return !list->IsEditing(); });
        const std::string shown = std::string(text) == "refused" ? before : text;
        EXPECT_EQ(form.Held, (std::vector<std::string>{"sort", "refresh: " + shown}));
    }
    EXPECT_EQ(list->Caption(0), "delta");
    const std::string second = list->Caption(1);
    list->DeleteItem(0);
    EXPECT_EQ(list->Count(), 2);
    EXPECT_EQ(ListView_GetItemCount(list->Handle()), 2);
    EXPECT_EQ(*list->ItemData<std::string>(0), second);
    EXPECT_TRUE(SaveScreenshot(form.Handle(), style ? "sample_owner_data" : "sample"));
    }
}

TFormDef BarsDef() {
    TFormDef f;
    f.ClassName = "TfrmBars";
    f.Caption = "Bars";
    f.Width = 240;
    f.Height = 120;
    f.Style = fsSizeable | DS_CENTER;
    f.ExStyle = 0;
    f.Controls = {ToolBar("tlbMain"), ListView("lstMain", 0, 0, 10, 10, LVS_SINGLESEL, TAlign::Client),
                  StatusBar("stbMain")};
    return f;
}

TEST(FormControls, ToolBarHintsStatusPanelsAndAlignedLayout) {
    TForm form(nullptr, BarsDef());
    auto* bar = form.Control<TToolBar>("tlbMain");
    int clicks = 0;
    TToolButton* run = bar->AddButton("comRun", "Run", "Run Selected Task", -1);
    run->OnClick = [&] { ++clicks; };
    bar->AddSeparator();
    bar->AddButton("comStop", "Stop", "Stop it", -1)->SetEnabled(false);
    auto* status = form.Control<TStatusBar>("stbMain");
    status->SetPanels({140, -1});
    status->SetPanelText(0, "Scan: Every 1 seconds");
    status->SetPanelText(1, "Welcome");
    form.Control<TListView>("lstMain")->AddColumn("Task Name", 165);
    form.Show();
    Pump(100);

    NMTTDISPINFOA tip{};
    tip.hdr.code = TTN_GETDISPINFOA;
    tip.hdr.idFrom = static_cast<UINT_PTR>(run->Command);
    SendMessageA(form.Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&tip));
    ASSERT_NE(tip.lpszText, nullptr);
    EXPECT_STREQ(tip.lpszText, "Run Selected Task");

    SendMessageA(form.Handle(), WM_COMMAND, MAKEWPARAM(run->Command, BN_CLICKED), reinterpret_cast<LPARAM>(bar->Handle()));
    EXPECT_EQ(clicks, 1);
    run->SetCaption("Stop");
    EXPECT_EQ(run->Caption(), "Stop");
    EXPECT_FALSE(bar->Button("comStop")->Enabled());
    EXPECT_EQ(status->PanelText(0), "Scan: Every 1 seconds");

    // The list fills what the two bars leave, also after the window changes size.
    SetWindowPos(form.Handle(), nullptr, 0, 0, 500, 300, SWP_NOMOVE | SWP_NOZORDER);
    RECT client;
    GetClientRect(form.Handle(), &client);
    const RECT tb = bar->BoundsRect(), lv = form.FindControl("lstMain")->BoundsRect(), sb = status->BoundsRect();
    EXPECT_EQ(lv.top, tb.bottom);
    EXPECT_EQ(lv.bottom, sb.top);
    EXPECT_EQ(sb.bottom, client.bottom);
    EXPECT_EQ(lv.right, client.right);
    EXPECT_TRUE(SaveScreenshot(form.Handle(), "form_bars"));
    status->SetVisible(false);
    EXPECT_EQ(form.FindControl("lstMain")->BoundsRect().bottom, client.bottom);
}

TEST(FormTable, TheReminderFormIsBuiltFromItsTable) {
    TfrmReminder form;
    form.TimeText = "10:30:00 AM";
    form.DateText = "12/12/2026";
    form.RemindText = "Water the plants";
    form.MinutesText = "7";
    ModalActions modals;
    modals.WhenModal(form, [&] {
        EXPECT_TRUE(SaveScreenshot(form.Handle(), "reminder"));
        HWND hwnd = form.Handle();
        char cls[64] = {};
        GetClassNameA(hwnd, cls, sizeof cls);
        EXPECT_STREQ(cls, "TfrmReminder");
        EXPECT_EQ(form.Control<TLabel>("lblRemindText")->Text(), "Water the plants");
        // Enter presses the default button, Off.
        PostMessageA(form.Control<TEdit>("edtMinutes")->Handle(), WM_KEYDOWN, VK_RETURN, 1);
    });
    EXPECT_EQ(form.ShowModal(), TfrmReminder::mrOff);
}

std::string WinTempFile(const char* name) {
    char dir[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + name;
}

TEST(DdeClient, SetLinkStartsTheServerProgramAndRetriesWithinItsBound) {
    const std::string out = WinTempFile("tv_dde_peer.txt");
    DeleteFileA(out.c_str());
    SetEnvironmentVariableA("TV_DDE_PEER_OUT", out.c_str());
    {
        // A server that needs a while to answer.
        SetEnvironmentVariableA("TV_DDE_PEER_SERVICE", "TvDdePeer");
        SetEnvironmentVariableA("TV_DDE_PEER_DELAY", "1500");
        TDdeClientConv conv;
        conv.ServiceApplication = TV_DDE_PEER;
        ASSERT_FALSE(conv.Connect("TvDdePeer", "System"));
        ASSERT_TRUE(conv.SetLink("TvDdePeer", "System")) << conv.LastError();
        EXPECT_TRUE(conv.ExecuteMacro("LAUNCH: Backup"));
    }
    Pump(60000, [&] { return std::ifstream(out).good(); });
    std::string got;
    std::getline(std::ifstream(out), got);
    EXPECT_EQ(got, "LAUNCH: Backup");

    // A program that ends without serving: the client gives up at once, not at the bound,
    // which lies far beyond the slowest start.
    SetEnvironmentVariableA("TV_DDE_PEER_SERVICE", "TvDdeNobody");
    SetEnvironmentVariableA("TV_DDE_PEER_DELAY", "-1");
    TDdeClientConv quitter;
    quitter.ServiceApplication = TV_DDE_PEER;
    const DWORD start = GetTickCount();
    EXPECT_FALSE(quitter.SetLink("TvDdeNobody", "System", 600000));
    EXPECT_LT(GetTickCount() - start, 120000u);
    // Without a program to start nothing is waited for.
    TDdeClientConv none;
    EXPECT_FALSE(none.SetLink("TvDdeNobody", "System"));
}

}  // namespace
