// The script editor (TASKIDE.EXE's window) in this process: a script opened, edited by typing
// into the box and saved back whole; what it tells for a missing, unreadable or unwritable
// file; and Run, which has the real launcher play the script. Message boxes and file dialogs
// answer through recorders. A screenshot of the editor goes to the build folder.
#include "AdminFixture.h"
#include "Screenshot.h"

#include "classlib/Controls.h"
#include "tools/ScriptEditor.h"

namespace {

class ScriptEditorTest : public AdminFixture {
protected:
    ScriptEditorTest() : AdminFixture("tvide") {}
    void SetUp() override {
        AdminFixture::SetUp();
        SetFileDialogService(&files);
        editor = std::make_unique<TfrmScriptEditor>();
    }
    void TearDown() override {
        editor.reset();
        SetFileDialogService(nullptr);
        AdminFixture::TearDown();
    }

    // Types text at the end of the script, as the keyboard would through the edit box.
    void TypeAtEnd(const std::string& text) {
        HWND memo = FindControlWindow(editor->Handle(), "memScript");
        const int end = GetWindowTextLengthA(memo);
        SendMessageA(memo, EM_SETSEL, end, end);
        for (char c : text) SendMessageA(memo, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 1);
    }

    ScriptedFileDialogs files;
    std::unique_ptr<TfrmScriptEditor> editor;
};

TEST_F(ScriptEditorTest, OpensEditsAndSavesTheScriptWhole) {
    const std::string path = folder + "hello.bas";
    const std::string original = "' greets\r\nMsgBox \"Hello\"\r\n";
    ASSERT_TRUE(fileio::WriteAllDurable(path, original));
    ASSERT_TRUE(editor->OpenFile(path));
    editor->Show();
    EXPECT_EQ(editor->ScriptText(), original);
    EXPECT_EQ(editor->Caption(), "hello.bas - Taskvane Script Editor");
    EXPECT_FALSE(editor->Modified());
    EXPECT_TRUE(SaveScreenshot(editor->Handle(), "script_editor"));

    TypeAtEnd("Print 1\r");
    EXPECT_TRUE(editor->Modified());
    editor->mnuSaveClick();
    EXPECT_EQ(ReadText(path), original + "Print 1\r\n");
    EXPECT_FALSE(editor->Modified());
    EXPECT_FALSE(fileio::Exists(path + ".new"));
    EXPECT_TRUE(boxes.Shown.empty());

    // A text longer than an edit box takes by default is kept whole.
    const std::string longText(70000, 'x');
    editor->SetScriptText(longText);
    ASSERT_TRUE(editor->Save());
    EXPECT_EQ(ReadText(path).size(), longText.size());

    // Closing with changes asks first: Cancel keeps the window and the text, No drops them.
    TypeAtEnd("y");
    boxes.Answers = {idCancel};
    EXPECT_FALSE(editor->CloseQuery());
    EXPECT_TRUE(editor->ScriptText() == longText + "y");
    boxes.Answers = {idNo};
    EXPECT_TRUE(editor->CloseQuery());
    EXPECT_EQ(ReadText(path).size(), longText.size());
}

TEST_F(ScriptEditorTest, MissingUnreadableAndUnwritableFilesAreTold) {
    // Missing: told, and made by the first save.
    const std::string missing = folder + "new.bas";
    DeleteFileA(missing.c_str());
    EXPECT_FALSE(editor->OpenFile(missing));
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_NE(boxes.Shown[0].Text.find("does not exist"), std::string::npos) << boxes.Shown[0].Text;
    TypeAtEnd("Print 2");
    ASSERT_TRUE(editor->Save());
    EXPECT_EQ(ReadText(missing), "Print 2");

    // Unreadable (another program holds it without sharing): told and forgotten, so a save
    // asks for a name instead of replacing what was never shown.
    const std::string locked = folder + "locked.bas";
    ASSERT_TRUE(fileio::WriteAllDurable(locked, "Print 3"));
    HANDLE h = CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    boxes.Shown.clear();
    EXPECT_FALSE(editor->OpenFile(locked));
    CloseHandle(h);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_NE(boxes.Shown[0].Text.find("cannot be read"), std::string::npos) << boxes.Shown[0].Text;
    EXPECT_EQ(editor->FileName(), "");
    TypeAtEnd("Print 4");
    files.Answers = {""};
    EXPECT_FALSE(editor->Save());
    EXPECT_EQ(ReadText(locked), "Print 3");

    // A read-only file refuses the save: told, the file as it was, the changes still unsaved.
    const std::string readOnly = folder + "ro.bas";
    ASSERT_TRUE(fileio::WriteAllDurable(readOnly, "Print 5"));
    ASSERT_TRUE(editor->OpenFile(readOnly));
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    TypeAtEnd("6");
    boxes.Shown.clear();
    EXPECT_FALSE(editor->Save());
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_NE(boxes.Shown[0].Text.find("could not be saved"), std::string::npos) << boxes.Shown[0].Text;
    EXPECT_EQ(ReadText(readOnly), "Print 5");
    EXPECT_TRUE(editor->Modified());
}

// A script that cannot start is shown in the editor, its line selected, and never handed to
// the launcher (none is there to take it: a hand-over would be told as unreachable instead).
// A long first line wraps in the box: the line is the script's, not the box's shown line.
TEST_F(ScriptEditorTest, RunShowsASyntaxErrorAtItsLine) {
    editor->LauncherProgram = folder + "no such launcher.exe";
    const std::string path = folder + "broken.bas";
    const std::string longLine = "' " + std::string(400, 'w') + "\r\n";
    std::string manyLines;  // more than the box shows: the line must be scrolled to
    for (int i = 0; i < 150; ++i) manyLines += "x = " + std::to_string(i) + "\r\n";
    const struct {
        std::string Text;
        int Line;
        std::string Selected;
        const char* Says;
    } cases[] = {
        {longLine + "x = 1\r\nIf x Then\r\nPrint x", 4, "Print x", "Unexpected end of script"},
        {longLine + manyLines + "y = (x + 2\r\nPrint y\r\n", 152, "y = (x + 2", "Expected ')'"},
        {"Print \"open\r\n", 1, "Print \"open", "Unterminated string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.substr(c.Text.size() > 40 ? c.Text.size() - 40 : 0));
        ASSERT_TRUE(fileio::WriteAllDurable(path, c.Text));
        ASSERT_TRUE(editor->OpenFile(path));
        editor->Show();
        boxes.Shown.clear();
        EXPECT_FALSE(editor->RunScript());
        ASSERT_EQ(boxes.Shown.size(), 1u);
        const std::string said = boxes.Shown[0].Text;
        EXPECT_NE(said.find("Line #" + std::to_string(c.Line) + " of " + path + ": "), std::string::npos) << said;
        EXPECT_NE(said.find(c.Says), std::string::npos) << said;
        EXPECT_EQ(said.find("launcher"), std::string::npos) << said;
        HWND memo = FindControlWindow(editor->Handle(), "memScript");
        DWORD start = 0, end = 0;
        SendMessageA(memo, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        // The selection is that line of the text, without its line break.
        size_t lineStart = 0;
        for (int i = 1; i < c.Line; ++i) lineStart = c.Text.find('\n', lineStart) + 1;
        EXPECT_EQ(start, lineStart);
        EXPECT_EQ(editor->ScriptText().substr(start, end - start), c.Selected);
        // Scrolled into view: the box shows from a line at or before it, and not far before it.
        const int shownLine = static_cast<int>(SendMessageA(memo, EM_LINEFROMCHAR, start, 0));
        const int firstShown = static_cast<int>(SendMessageA(memo, EM_GETFIRSTVISIBLELINE, 0, 0));
        EXPECT_LE(firstShown, shownLine);
        EXPECT_GT(firstShown + 40, shownLine);
        EXPECT_EQ(ReadText(path), c.Text) << "the script was changed";
    }
    // The same script mended runs on to the hand-over.
    editor->SetScriptText("x = 1\r\nPrint x\r\n");
    boxes.Shown.clear();
    EXPECT_FALSE(editor->RunScript());
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_NE(boxes.Shown[0].Text.find("launcher could not be reached"), std::string::npos) << boxes.Shown[0].Text;
}

TEST_F(ScriptEditorTest, RunHasTheRunningLauncherPlayTheScript) {
    TVTaskList(taskFile).SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait());

    // No launcher and none to start: told, and nothing is run.
    editor->LauncherProgram = folder + "no such launcher.exe";
    const std::string out = folder + "ran.txt";
    DeleteFileA(out.c_str());
    const std::string script = folder + "run me.bas";
    ASSERT_TRUE(fileio::WriteAllDurable(script, ""));
    ASSERT_TRUE(editor->OpenFile(script));
    TypeAtEnd("Open \"" + out + "\" For Output As #1\rPrint #1, \"ran\"\rClose #1\r");
    EXPECT_FALSE(editor->RunScript());
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_NE(boxes.Shown[0].Text.find("launcher could not be reached"), std::string::npos) << boxes.Shown[0].Text;
    // The script was saved first all the same: the launcher reads the file.
    EXPECT_NE(ReadText(script).find("Print #1"), std::string::npos);

    StartLauncher();
    EXPECT_TRUE(editor->RunScript());
    Pump(60000, [&] { return ReadText(out) == "ran\r\n"; });
    EXPECT_EQ(ReadText(out), "ran\r\n");
}

}  // namespace
