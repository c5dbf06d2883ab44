// The step parameter dialog on its real window: every page opened from a line gives that line
// back on OK, its checks refuse through message boxes, Cancel leaves no line, and a picture of
// every page is saved for a person to look at.
#include "administrator/StepCommands.h"

#include "administrator/Pictures.h"
#include "administrator/StepBuilder.h"

#include "FormTestUtil.h"
#include "Screenshot.h"
#include "TextFit.h"
#include "tests/native/EveryPageLines.h"
#include "classlib/Controls.h"
#include "classlib/ProgramDir.h"
#include "classlib/Services.h"
#include "classlib/Timer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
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

BOOL CALLBACK AddEditText(HWND h, LPARAM texts) {
    char cls[16] = {};
    GetClassNameA(h, cls, sizeof cls);
    if (lstrcmpiA(cls, "Edit") == 0) {
        char text[512] = {};
        GetWindowTextA(h, text, sizeof text);
        (*reinterpret_cast<std::map<HWND, std::string>*>(texts))[h] = text;
    }
    return TRUE;
}

// The texts of the dialog's edit boxes, those inside combo boxes included.
std::map<HWND, std::string> EditTexts(HWND dialog) {
    std::map<HWND, std::string> texts;
    EnumChildWindows(dialog, &AddEditText, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

// Shows the dialog modally as the step builder does and, once it is up, types keys as the user
// does: through the system's input, to whatever holds the focus. When a box has taken them
// (or a generous deadline has passed), OK is pressed, or Cancel when not asked for OK or when
// OK is refused. Returns the edit box whose text
// the keys changed; nullptr when they reached none.
HWND TypeIntoShownDialog(TfrmParameters& dlg, const std::string& keys, bool ok) {
    const std::map<HWND, std::string> before = EditTexts(dlg.Handle());
    HWND reached = nullptr;
    DWORD deadline = 0;
    TTimer typing, watching;
    watching.SetEnabled(false);
    typing.SetInterval(30);
    typing.SetOnTimer([&] {
        if (!dlg.Modal()) return;
        typing.SetEnabled(false);
        TypeKeys(keys);
        deadline = GetTickCount() + 10000;
        watching.SetInterval(30);
        watching.SetEnabled(true);
    });
    watching.SetOnTimer([&] {
        for (const auto& box : EditTexts(dlg.Handle())) {
            const auto was = before.find(box.first);
            if (was == before.end() || was->second != box.second) reached = box.first;
        }
        // Every key arrived: the box holds them all.
        const bool arrived = reached && EditTexts(dlg.Handle())[reached].find(keys) != std::string::npos;
        if (!arrived && static_cast<LONG>(GetTickCount() - deadline) < 0) return;
        watching.SetEnabled(false);
        if (ok) dlg.Control<TButton>("comOK")->Click();
        // A refused OK keeps the dialog open.
        if (dlg.Modal() && dlg.ModalResult() == mrNone) dlg.Control<TButton>("comCancel")->Click();
    });
    dlg.ShowModal();
    return reached;
}

// The box a control's typed text goes into: itself, or a combo box's edit.
bool TypedInto(TfrmParameters& dlg, const char* control, HWND reached) {
    HWND h = dlg.FindControl(control)->Handle();
    return reached && (reached == h || IsChild(h, reached));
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

// A field of a mail step that a line cannot carry (a double quote) is refused as the checks
// refuse: the dialog stays up with everything entered and the focus in that box, for a new step
// and for an edited one. A body that cannot be written is told as such and leaves no line.
TEST(Parameters, ARefusedMailStepKeepsTheDialogOpenWithWhatWasEntered) {
    BoxesInstalled boxes;
    TfrmParameters dlg(nullptr);
    const char* const fields[] = {"edtSMTPServer", "edtSMTPUsername", "edtSMTPTo", "edtSMTPCC", "edtSMTPSubject"};
    const char* const messages[] = {"mail server", "sender", "recipient", "copy recipient", "subject"};
    auto fill = [&](const char* refused) {
        for (const char* box : fields)
            dlg.Control<TEdit>(box)->SetText(box == refused ? std::string("a\"b") : std::string("x@") + box);
        dlg.Control<TMemo>("memBody")->SetText("line one\r\nline two");
    };
    auto texts = [&] {
        std::vector<std::string> t;
        for (const char* box : fields) t.push_back(dlg.Control<TEdit>(box)->Text());
        t.push_back(dlg.Control<TMemo>("memBody")->Text());
        return t;
    };
    // A step to edit.
    dlg.SetCommand(scSmtp);
    fill(nullptr);
    const AnsiString kept = PressOK(dlg);
    ASSERT_TRUE(IsMailStepLine(kept)) << kept;

    for (bool edited : {false, true})
        for (size_t i = 0; i < std::size(fields); ++i) {
            const char* refused = fields[i];
            SCOPED_TRACE(std::string(refused) + (edited ? ", an edited step" : ", a new step"));
            if (edited)
                ASSERT_TRUE(dlg.EditLine(kept));
            else
                dlg.SetCommand(scSmtp);
            bool open = false;
            HWND focus = nullptr;
            std::vector<std::string> entered, after;
            ModalActions modals;
            modals.WhenModal(dlg, [&] {
                fill(refused);
                entered = texts();
                SetFocus(dlg.Control<TButton>("comOK")->Handle());
                dlg.Control<TButton>("comOK")->Click();
                open = dlg.Modal() && dlg.ModalResult() == mrNone;
                focus = GetFocus();
                after = texts();
                dlg.Control<TButton>("comCancel")->Click();
            });
            dlg.ShowModal();
            EXPECT_TRUE(open);
            EXPECT_EQ(focus, dlg.Control<TEdit>(refused)->Handle());
            EXPECT_EQ(after, entered);
            ASSERT_EQ(boxes.Boxes.Shown.size(), 1u);
            EXPECT_EQ(boxes.Boxes.Shown[0], std::string("The ") + messages[i] + " must not contain a double quote.");
            boxes.Boxes.Shown.clear();
        }

    // The body's file cannot be written: said so, and the builder gets no line.
    dlg.SetCommand(scSmtp);
    fill(nullptr);
    dlg.Mail.Folder = dlg.Mail.Folder + "no such folder\\";
    EXPECT_EQ(PressOK(dlg), "");
    EXPECT_EQ(boxes.Boxes.Shown, std::vector<std::string>{"Could not successfully create temporary mail file."});
    DeleteFileA(MailFileOfLine(kept).c_str());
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

// Keys typed into a freshly opened page go into that page's first box, whatever page was used
// before: a page left hidden keeps its boxes, and a box of it that still held the focus would
// take the keys unseen, to turn up in the next step of that page.
TEST(Parameters, TypingOnAFreshlyOpenedPageGoesIntoItsFirstBox) {
    BoxesInstalled boxes;
    TfrmParameters dlg(nullptr);
    auto text = [&dlg](const char* box) { return std::string(dlg.FindControl(box)->Text()); };

    // A DDE step, then a message: the message holds what was typed, and the next DDE step
    // starts from the name of the last one, as new steps of that page do.
    dlg.SetCommand(scDde);
    dlg.Control<TEdit>("edtDDEName")->SetText("");
    dlg.Control<TEdit>("edtDDETopic")->SetText("topic");
    dlg.Control<TEdit>("edtDDEItem")->SetText("item");
    EXPECT_TRUE(TypedInto(dlg, "edtDDEName", TypeIntoShownDialog(dlg, "dde1", true)));
    EXPECT_EQ(dlg.GetStepLine(), "DDE: \"dde1\",\"topic\",\"item\",0");
    dlg.SetCommand(scMessage);
    dlg.Control<TEdit>("edtMessage")->SetText("");
    EXPECT_TRUE(TypedInto(dlg, "edtMessage", TypeIntoShownDialog(dlg, "zzz", true)));
    EXPECT_EQ(dlg.GetStepLine(), "MESSAGE: \"zzz\",0");
    dlg.SetCommand(scDde);
    EXPECT_EQ(text("edtDDEName"), "dde1");
    // A START step after a message step.
    dlg.SetCommand(scMessage);
    TypeIntoShownDialog(dlg, "m", false);
    dlg.SetCommand(scStart);
    EXPECT_TRUE(TypedInto(dlg, "edtCommandLine", TypeIntoShownDialog(dlg, "abc", true)));
    EXPECT_EQ(dlg.GetStepLine(), "START: \"abc\",\"\",0,\"\"");
    EXPECT_EQ(text("edtMessage"), "m");

    // Pairs of pages: the first used and left, the second opened for a new step or on a line.
    const struct {
        int Used;
        const char* UsedBox;
        const char* UsedKeys;
        int Code;            // the next step's page; -1: opened on Line
        const char* Line;
        const char* Box;     // the box the keys must reach
        const char* Keys;
    } pairs[] = {
        {scMessage, "edtMessage", "u", scDde, nullptr, "edtDDEName", "q"},
        {scStart, "edtCommandLine", "u", scCopy, nullptr, "edtSourceFile", "q"},
        {scSend, "edtKeystrokes", "u", scReminder, nullptr, "edtReminder", "q"},
        {scFtpLogin, "edtLoginHost", "u", scFtpUpload, nullptr, "edtFTPHost", "q"},
        {scPop, "edtServer", "u", scSmtp, nullptr, "edtSMTPServer", "q"},
        {scCopy, "edtSourceFile", "u", scFtpCd, nullptr, "edtDirectory", "q"},
        {scRem, "edtComment", "u", scFocus, nullptr, "cboWindows", "q"},
        {scFocus, "cboWindows", "u", scFindText, nullptr, "cboFindTextWindow", "q"},
        {scEndLoop, "edtLoop", "8", scPause, nullptr, "edtScalar", "7"},
        {scPause, "edtScalar", "8", scWait, nullptr, "edtHowLong", "7"},
        {scReminder, "edtReminder", "u", -1, "MESSAGE: \"old\",0", "edtMessage", "q"},
        {scDde, "edtDDEName", "u", -1, "REM: \"old\"", "edtComment", "q"},
        // The same page again: the kept value goes.
        {scScript, "edtBASIC", "one.bas", scScript, nullptr, "edtBASIC", "q"},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(std::string(TfrmParameters::PageOf(p.Used)) + " then " + p.Box);
        dlg.SetCommand(p.Used);
        EXPECT_TRUE(TypedInto(dlg, p.UsedBox, TypeIntoShownDialog(dlg, p.UsedKeys, false)));
        const std::string used = text(p.UsedBox);
        if (p.Code >= 0)
            dlg.SetCommand(p.Code);
        else
            ASSERT_TRUE(dlg.EditLine(p.Line));
        EXPECT_TRUE(TypedInto(dlg, p.Box, TypeIntoShownDialog(dlg, p.Keys, false)));
        // The focus comes with the box's text selected: typing replaces it.
        EXPECT_EQ(text(p.Box), p.Keys);
        if (std::string(p.UsedBox) != p.Box) {
            EXPECT_EQ(text(p.UsedBox), used);
        }
    }

    // Pages whose first control is no box: the OS page's chosen button, and the sound page of
    // a stop step, whose sound box is disabled, hands the focus to the page's first control
    // that can take it.
    const struct {
        const char* Line;
        std::function<HWND()> Expected;  // nullptr: any shown, enabled control of the page
    } others[] = {
        {"OS: Login,\"joe\",\"pw\",\"HOME\"", [&dlg] { return dlg.Control<TRadioGroup>("rdgWin")->ButtonHandle(0); }},
        {"SOUND: \"\",2", nullptr},
    };
    for (const auto& o : others) {
        SCOPED_TRACE(o.Line);
        dlg.SetCommand(scMessage);
        dlg.Control<TEdit>("edtMessage")->SetText("");
        EXPECT_TRUE(TypedInto(dlg, "edtMessage", TypeIntoShownDialog(dlg, "u", false)));
        ASSERT_TRUE(dlg.EditLine(o.Line));
        HWND focus = nullptr;
        bool takesKeys = false;
        ModalActions modals;
        modals.WhenModal(dlg, [&] {
            focus = GetFocus();
            takesKeys = focus && IsChild(dlg.Handle(), focus) && IsWindowVisible(focus) && IsWindowEnabled(focus);
            dlg.Control<TButton>("comCancel")->Click();
        });
        dlg.ShowModal();
        if (o.Expected) {
            EXPECT_EQ(focus, o.Expected());
        }
        EXPECT_TRUE(takesKeys);
        EXPECT_NE(focus, dlg.Control<TEdit>("edtMessage")->Handle());
    }
    EXPECT_TRUE(boxes.Boxes.Shown.empty());
}

// A line typed by hand may hold a choice its page's radio group has no item for: OK gives
// the line back with that choice, and a choice the user then picks replaces it.
TEST(Parameters, AChoiceOutsideARadioGroupsItemsIsKept) {
    BoxesInstalled boxes;
    TfrmParameters dlg(nullptr);
    const struct {
        const char* Line;
        const char* Group;     // the group whose item the user then picks
        int Pick;
        const char* Picked;    // the line after that pick
    } cases[] = {
        {"WAIT: \"Setup\",1,0,3,5,\"\"", "rdgAction", 1, "WAIT: \"Setup\",1,0,3,1,\"\""},
        {"WAIT: \"Setup\",1,0,3,-1,\"\"", "rdgAction", 2, "WAIT: \"Setup\",1,0,3,2,\"\""},
        {"POP: \"pop.example.com\",\"joe\",\"" PW("616263") "\",7,9", "rdgWaitingMail", 0,
         "POP: \"pop.example.com\",\"joe\",\"" PW("616263") "\",0,1"},
        {"START: \"C:\\app.exe\",\"\",7,\"\"", "rdgWindowState", 2, "START: \"C:\\app.exe\",\"\",2,\"\""},
        {"FTPUPLOADEX: \"C:\\up.txt\",\"/up.txt\",4", "rdoTransferType", 1, "FTPUPLOADEX: \"C:\\up.txt\",\"/up.txt\",1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        ASSERT_TRUE(dlg.EditLine(c.Line));
        EXPECT_EQ(PressOK(dlg), c.Line);
        // A choice of the group, as the user clicks it.
        ASSERT_TRUE(dlg.EditLine(c.Line));
        dlg.Show();
        SendMessageA(dlg.Control<TRadioGroup>(c.Group)->ButtonHandle(c.Pick), BM_CLICK, 0, 0);
        dlg.Hide();
        EXPECT_EQ(PressOK(dlg), c.Picked);
        // A line with a choice of the group's items, then one without: each keeps its own.
        ASSERT_TRUE(dlg.EditLine(c.Picked));
        EXPECT_EQ(PressOK(dlg), c.Picked);
        ASSERT_TRUE(dlg.EditLine(c.Line));
        EXPECT_EQ(PressOK(dlg), c.Line);
    }
    // A new step starts from the page's own choices, whatever line was edited before.
    ASSERT_TRUE(dlg.EditLine("WAIT: \"Setup\",1,0,3,5,\"\""));
    dlg.SetCommand(scWait);
    dlg.Control<TComboBox>("cboWaitWindow")->SetText("Setup");
    EXPECT_EQ(PressOK(dlg), "WAIT: \"Setup\",1,0,3,2,\"\"");
    EXPECT_TRUE(boxes.Boxes.Shown.empty());
}

// The Browse buttons share one chooser, which keeps its folder: a script is looked for in the
// program folder only while the chooser has none; after a choice in another folder, by any
// button, every Browse opens there; a recording is always proposed in the program folder.
TEST(Parameters, BrowseOpensWhereTheChooserLastWas) {
    BoxesInstalled boxes;
    ScriptedFileDialogs files;
    SetFileDialogService(&files);
    struct Restore {
        ~Restore() { SetFileDialogService(nullptr); }
    } restore;
    const std::string program = GetProgramDir();
    const struct {
        int Code;
        const char* Button;
        const char* Box;
        std::string Answer;  // "" cancels
        std::string OpensIn;
    } steps[] = {
        {scScript, "comScriptBrowse", "edtBASIC", "", program},
        {scScript, "comScriptBrowse", "edtBASIC", "C:\\My Scripts\\tidy.bas", program},
        {scScript, "comScriptBrowse", "edtBASIC", "", "C:\\My Scripts\\"},
        {scSound, "comSBrowse", "edtSound", "D:\\Sounds\\ding.wav", "C:\\My Scripts\\"},
        {scScript, "comScriptBrowse", "edtBASIC", "", "D:\\Sounds\\"},
        {scRecord, "comRBrowse", "edtRFilename", "", program},
        {scScript, "comScriptBrowse", "edtBASIC", "", program},
    };
    TfrmParameters dlg(nullptr);
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.Button) + " answered \"" + s.Answer + "\"");
        dlg.SetCommand(s.Code);
        dlg.Show();
        const AnsiString before = dlg.FindControl(s.Box)->Text();
        files.Answers = {s.Answer};
        files.Asked.clear();
        dlg.Control<TButton>(s.Button)->Click();
        dlg.Hide();
        ASSERT_EQ(files.Asked.size(), 1u);
        EXPECT_EQ(files.Asked[0].InitialDir, s.OpensIn);
        EXPECT_EQ(dlg.FindControl(s.Box)->Text(), s.Answer.empty() ? before : AnsiString(s.Answer));
    }
    EXPECT_TRUE(boxes.Boxes.Shown.empty());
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
