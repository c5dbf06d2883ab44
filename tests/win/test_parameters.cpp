// The step parameter dialog on its real window: every page opened from a line gives that line
// back on OK, its checks refuse through message boxes, Cancel leaves no line, and a picture of
// every page is saved for a person to look at.
#include "administrator/StepCommands.h"

#include "administrator/Pictures.h"
#include "administrator/StepBuilder.h"

#include "Screenshot.h"
#include "TextFit.h"
#include "tests/native/EveryPageLines.h"
#include "classlib/Controls.h"
#include "classlib/Services.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

void PrintTo(const AnsiString& s, std::ostream* os) { *os << '"' << static_cast<const std::string&>(s) << '"'; }

namespace {

class RecordingBoxes : public IMessageBoxService {
public:
    std::vector<std::string> Shown;
    int Show(const AnsiString& text, const AnsiString&, unsigned) override {
        Shown.push_back(text);
        return idOK;
    }
};

struct BoxesInstalled {
    RecordingBoxes Boxes;
    BoxesInstalled() { SetMessageBoxService(&Boxes); }
    ~BoxesInstalled() { SetMessageBoxService(nullptr); }
};


// OK as the user presses it while the dialog is up.
AnsiString PressOK(TfrmParameters& dlg) {
    dlg.Show();
    dlg.Control<TButton>("comOK")->Click();
    dlg.Hide();
    return dlg.GetStepLine();
}

}  // namespace

TEST(Parameters, EveryPageOpenedFromALineGivesItBackOnOK) {
    BoxesInstalled boxes;
    TfrmParameters dlg(nullptr);
    for (const char* text : kEveryPageLine) {
        const AnsiString line = text;
        // An SMTP step's body lives in a file of its own: its test follows.
        if (IsMailStepLine(line)) continue;
        ASSERT_TRUE(dlg.EditLine(line)) << line;
        EXPECT_EQ(PressOK(dlg), line);
        EXPECT_TRUE(boxes.Boxes.Shown.empty()) << line << ": " << boxes.Boxes.Shown.front();
        boxes.Boxes.Shown.clear();
    }
    // Lines that have no page open nothing.
    for (const char* line : {"OS: Reboot Computer", "FTPLOGOUT: \"Current\"", "BEGINLOOP: \"\"", "XYZ: 1"})
        EXPECT_FALSE(dlg.EditLine(line)) << line;
}

TEST(Parameters, SmtpStepWritesItsBodyToANewFileEachTime) {
    BoxesInstalled boxes;
    TfrmParameters dlg(nullptr);
    dlg.SetCommand(scSmtp);
    dlg.Control<TEdit>("edtSMTPServer")->SetText("127.0.0.1");
    dlg.Control<TEdit>("edtSMTPUsername")->SetText("me@example.com");
    dlg.Control<TEdit>("edtSMTPTo")->SetText("you@example.com");
    dlg.Control<TEdit>("edtSMTPSubject")->SetText("Hi, there");
    dlg.Control<TMemo>("memBody")->SetText("line one\r\nline two");
    const AnsiString first = PressOK(dlg);
    ASSERT_EQ(first.Pos("SMTP: \"127.0.0.1\",\"me@example.com\",\"you@example.com\",\"\",\"Hi, there\",\""), 1) << first;
    const AnsiString file = MailFileOfLine(first);
    ASSERT_TRUE(IsOwnMailFile(file, dlg.Mail.Folder)) << file;

    // Editing reads the body back; OK writes it to a file of its own, the old one stays.
    dlg.Control<TMemo>("memBody")->SetText("");
    ASSERT_TRUE(dlg.EditLine(first));
    EXPECT_EQ(dlg.Control<TMemo>("memBody")->Text(), "line one\r\nline two\r\n");
    const AnsiString second = PressOK(dlg);
    EXPECT_NE(MailFileOfLine(second), file);
    EXPECT_EQ(GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES, true);
    DeleteFileA(file.c_str());
    DeleteFileA(MailFileOfLine(second).c_str());
}

TEST(Parameters, ChecksRefuseAndKeepTheDialogOpen) {
    BoxesInstalled boxes;
    TfrmParameters dlg(nullptr);
    dlg.SetCommand(scEndLoop);
    dlg.Control<TEdit>("edtLoop")->SetText("0");
    EXPECT_EQ(PressOK(dlg), "");
    ASSERT_EQ(boxes.Boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Boxes.Shown[0], "You must specify a number of loops greater than 0.");

    boxes.Boxes.Shown.clear();
    dlg.SetCommand(scFtpLogin);
    dlg.Control<TEdit>("edtLoginHost")->SetText("h");
    dlg.Control<TEdit>("edtLoginPort")->SetText("0");
    EXPECT_EQ(PressOK(dlg), "");
    ASSERT_EQ(boxes.Boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Boxes.Shown[0], "This value must be greater than zero.");

    // A recording step without a file: OK does nothing and says nothing.
    boxes.Boxes.Shown.clear();
    dlg.SetCommand(scRecord);
    dlg.Control<TEdit>("edtRFilename")->SetText("");
    EXPECT_EQ(PressOK(dlg), "");
    EXPECT_TRUE(boxes.Boxes.Shown.empty());

    // Cancel after an earlier OK leaves no line.
    dlg.SetCommand(scRem);
    dlg.Control<TEdit>("edtComment")->SetText("x");
    EXPECT_EQ(PressOK(dlg), "REM: \"x\"");
    dlg.Show();
    dlg.Control<TButton>("comCancel")->Click();
    dlg.Hide();
    EXPECT_EQ(dlg.GetStepLine(), "");
}

// A refused value takes the focus to its box on the page that shows: the upload and the login
// pages hold fields of the same names in boxes of their own.
TEST(Parameters, ARefusedValueTakesTheFocusToItsBoxOnItsPage) {
    BoxesInstalled boxes;
    TfrmParameters dlg(nullptr);
    const struct {
        int Code;
        std::vector<const char*> Boxes;  // the page's text boxes; each refuses a double quote
    } pages[] = {
        {scFtpUpload, {"edtFTPHost", "edtFTPUsername", "edtLocal", "edtRemote", "edtFTPLogFile"}},
        {scFtpLogin, {"edtLoginHost", "edtLoginUsername", "edtFTPLogFilename"}},
    };
    for (const auto& page : pages)
        for (const char* refused : page.Boxes) {
            SCOPED_TRACE(refused);
            dlg.SetCommand(page.Code);
            dlg.Show();
            for (const char* box : page.Boxes) dlg.Control<TEdit>(box)->SetText(box == refused ? "a\"b" : "x");
            // Where a click on OK leaves the focus.
            SetFocus(dlg.Control<TButton>("comOK")->Handle());
            dlg.Control<TButton>("comOK")->Click();
            EXPECT_EQ(dlg.GetStepLine(), "");
            EXPECT_EQ(boxes.Boxes.Shown.size(), 1u);
            EXPECT_EQ(GetFocus(), dlg.Control<TEdit>(refused)->Handle());
            boxes.Boxes.Shown.clear();
            dlg.Hide();
        }
}

TEST(Parameters, KeyFiltersAndCouplings) {
    BoxesInstalled boxes;
    TfrmParameters dlg(nullptr);
    dlg.SetCommand(scEndLoop);
    dlg.Show();
    HWND loop = dlg.Control<TEdit>("edtLoop")->Handle();
    SetWindowTextA(loop, "");
    for (char c : std::string("1a2\"")) SendMessageA(loop, WM_CHAR, static_cast<WPARAM>(c), 0);
    EXPECT_EQ(dlg.Control<TEdit>("edtLoop")->Text(), "12");
    dlg.SetCommand(scStart);
    HWND cmd = dlg.Control<TEdit>("edtCommandLine")->Handle();
    for (char c : std::string("a\"b")) SendMessageA(cmd, WM_CHAR, static_cast<WPARAM>(c), 0);
    EXPECT_EQ(dlg.Control<TEdit>("edtCommandLine")->Text(), "ab");

    // The mail cases: exactly one goes on with the task.
    dlg.SetCommand(scPop);
    auto* waiting = dlg.Control<TRadioGroup>("rdgWaitingMail");
    auto* none = dlg.Control<TRadioGroup>("rdgNoWaitingMail");
    SendMessageA(waiting->ButtonHandle(0), BM_CLICK, 0, 0);
    EXPECT_EQ(waiting->ItemIndex(), 0);
    EXPECT_EQ(none->ItemIndex(), 1);
    SendMessageA(none->ButtonHandle(0), BM_CLICK, 0, 0);
    EXPECT_EQ(waiting->ItemIndex(), 1);
    dlg.Hide();

    EXPECT_STREQ(TfrmParameters::HelpTopic(scFtpLogin), "");
    EXPECT_STREQ(TfrmParameters::HelpTopic(scSmtp), "Send_SMTP_Mail");
}

// Editing a line names the step as the step builder's list does, and a line typed by hand
// with a unit the page does not offer shows it for that edit only.
TEST(Parameters, EditedStepsAreNamedAndLeaveThePagesAsTheyWere) {
    BoxesInstalled boxes;
    TfrmParameters dlg(nullptr);
    const struct {
        const char* Line;
        const char* Caption;
    } captions[] = {{"PAUSE: 5 seconds", "Pause"}, {"RECORD: \"C:\\rec.dat\"", "Record Events"}};
    for (const auto& c : captions) {
        ASSERT_TRUE(dlg.EditLine(c.Line)) << c.Line;
        EXPECT_EQ(dlg.Caption(), c.Caption) << c.Line;
    }

    auto* units = dlg.Control<TComboBox>("cboDivision");
    ASSERT_TRUE(dlg.EditLine("PAUSE: 5 hours"));
    EXPECT_EQ(units->Text(), "hours");
    for (bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "edited again" : "a new step");
        if (edit) ASSERT_TRUE(dlg.EditLine("PAUSE: 2 minutes"));
        else dlg.SetCommand(scPause);
        std::vector<std::string> items;
        for (int i = 0; i < units->Count(); ++i) items.push_back(units->Item(i));
        EXPECT_EQ(items, (std::vector<std::string>{"milliseconds", "seconds", "minutes"}));
    }
    EXPECT_EQ(PressOK(dlg), "PAUSE: 2 minutes");
}

// A picture of every page as a new step shows it.
TEST(Parameters, Screenshots) {
    BoxesInstalled boxes;
    TfrmParameters dlg(nullptr);
    for (int code = 0; code <= 46; ++code) {
        const std::string page = TfrmParameters::PageOf(code);
        if (page.empty()) continue;
        dlg.SetCommand(code);
        dlg.Show();
        EXPECT_TRUE(SaveScreenshot(dlg.Handle(), "parameters_" + std::to_string(code) + "_" + page)) << code;
        EXPECT_EQ(textfit::Describe(textfit::Check(dlg.Handle())), "") << page;
        dlg.Hide();
    }
}

// Every command has a pictogram that shows at 16 pixels, and the set is saved at both sizes
// for a person to look at.
TEST(Parameters, EveryCommandHasAPictureAtBothSizes) {
    std::vector<int> used;
    for (int code = 0; code <= 46; ++code)
        if (*TfrmParameters::PageOf(code)) used.push_back(TfrmStepBuilder::CommandImageIndex(code));
    for (const char* line : {StepLineReboot, StepLineShutdownWindows, StepLineShutdownTaskvane, StepLineLogout,
                             StepLineFtpLogout, "BEGINLOOP: \"\"", "FTPLISTDIR: \"x\"", "CHECKMAIL: \"x\""})
        used.push_back(TfrmStepBuilder::GetStepImageIndex(line));

    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    const int columns = 16, cell = 40;
    HBITMAP sheet = CreateCompatibleBitmap(screen, columns * cell, 2 * ((CommandImageCount + columns - 1) / columns) * cell);
    HGDIOBJ old = SelectObject(dc, sheet);
    RECT all{0, 0, columns * cell, 2 * ((CommandImageCount + columns - 1) / columns) * cell};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    for (int size : {16, 32}) {
        HIMAGELIST images = MakeCommandImages(size);
        ASSERT_EQ(ImageList_GetImageCount(images), CommandImageCount);
        const int top = size == 16 ? 0 : ((CommandImageCount + columns - 1) / columns) * cell;
        for (int i = 0; i < CommandImageCount; ++i)
            ImageList_Draw(images, i, dc, (i % columns) * cell + 4, top + (i / columns) * cell + 4, ILD_NORMAL);
        ImageList_Destroy(images);
    }
    // A picture shows at 16 pixels: a good part of its square is drawn on.
    for (int index : used) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(CommandImageDrawn(index));
        int drawn = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (GetPixel(dc, (index % columns) * cell + 4 + x, (index / columns) * cell + 4 + y) != RGB(255, 255, 255))
                    ++drawn;
        EXPECT_GT(drawn, 40);
    }
    // The FTP commands share their server: at 16 pixels each must still be told from every
    // other by a sign of its own, not by a mark of a few pixels.
    const int ftp[] = {71, 70, 63, 66, 67, 68, 73, 65, 69, 72, 64, 29};
    auto differing = [&](int a, int b) {
        int n = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (GetPixel(dc, (a % columns) * cell + 4 + x, (a / columns) * cell + 4 + y) !=
                    GetPixel(dc, (b % columns) * cell + 4 + x, (b / columns) * cell + 4 + y))
                    ++n;
        return n;
    };
    for (int a : ftp)
        for (int b : ftp) {
            if (a >= b) continue;
            EXPECT_GE(differing(a, b), 30) << "pictures " << a << " and " << b;
        }
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    HWND shown = CreateWindowExA(WS_EX_TOOLWINDOW, "STATIC", "", WS_POPUP | WS_VISIBLE | SS_BITMAP, 20, 20, 0, 0, nullptr,
                                 nullptr, nullptr, nullptr);
    SendMessageA(shown, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(sheet));
    EXPECT_TRUE(SaveScreenshot(shown, "command_pictures"));
    DestroyWindow(shown);
    DeleteObject(sheet);
}

// The INTERNET page offers the dial-up phone book's entries. Run with the test build of the
// remote-access library (TV_RAS_MODE, from the folder of the library, whose phone book it
// scripts); skipped otherwise.
TEST(Parameters, DialUpPageListsThePhoneBook) {
    if (!std::getenv("TV_RAS_MODE")) GTEST_SKIP() << "needs the test build of rasapi32.dll";
    // The test build beside the script, loaded before the component asks for the library by
    // name (this program's own folder would otherwise come first and give Wine's).
    char cwd[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, cwd);
    ASSERT_NE(LoadLibraryA((std::string(cwd) + "\\rasapi32.dll").c_str()), nullptr);
    FILE* script = std::fopen("rasapi32.txt", "wb");
    ASSERT_NE(script, nullptr);
    std::fputs("entry Office 0\nentry Home,ISP 0\n", script);
    std::fclose(script);
    BoxesInstalled boxes;
    TfrmParameters dlg(nullptr);
    dlg.SetCommand(scInternet);
    auto* list = dlg.Control<TComboBox>("cboDialups");
    std::vector<std::string> items;
    for (int i = 0; i < list->Count(); ++i) items.push_back(list->Item(i));
    EXPECT_EQ(items, (std::vector<std::string>{"Office", "Home,ISP"}));
    // A step's entry is chosen from the list when the page opens on it.
    ASSERT_TRUE(dlg.EditLine("INTERNET: \"Home,ISP\",1"));
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_EQ(list->Count(), 2);
    EXPECT_EQ(PressOK(dlg), "INTERNET: \"Home,ISP\",1");
    EXPECT_TRUE(boxes.Boxes.Shown.empty());
    std::remove("rasapi32.txt");
}
