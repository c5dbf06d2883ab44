// The main window's File > Print and Create Shortcut commands on the selected row's task: with
// no default printer the user is told instead of nothing happening, and a shortcut made from
// the menu starts FireTask.exe of the program folder with the task's name.
#include "AdminFixture.h"

#include "administrator/Shortcut.h"
#include "classlib/Menus.h"
#include "classlib/ProgramDir.h"
#include "classlib/SysUtils.h"

#include <winspool.h>

// shlobj.h's Shell clashes with the class library's service of that name.
extern "C" __declspec(dllimport) BOOL WINAPI SHGetSpecialFolderPathA(HWND, LPSTR, int, BOOL);

namespace {

constexpr int FolderPersonal = 5;  // CSIDL_PERSONAL

class MainCommandsTest : public AdminFixture {
protected:
    MainCommandsTest() : AdminFixture("tvmaincmd") {}

    void StartWith(const std::vector<std::string>& names) {
        WriteTasks(names);
        StartAdmin();
    }

    void Select(const std::string& name) {
        ASSERT_GE(RowOf(name), 0) << name;
        form->lstProcesses->SetSelected(RowOf(name));
    }
};

TEST_F(MainCommandsTest, PrintingWithoutAPrinterTellsTheUser) {
    DWORD size = 0;
    GetDefaultPrinterA(nullptr, &size);
    if (size != 0) GTEST_SKIP() << "this set-up has a default printer";
    StartWith({"alpha"});
    Select("alpha");
    // The File menu's items and the list's context menu's.
    for (const char* item : {"intPrintTaskList", "itmPrintProperties", "itmPrintSteps", "Properties1", "Steps1"}) {
        SCOPED_TRACE(item);
        boxes.Shown.clear();
        form->MenuItem(item)->Click();
        ASSERT_EQ(boxes.Shown.size(), 1u);
        EXPECT_EQ(boxes.Shown[0].Text, "There is no default printer currently selected");
        EXPECT_EQ(boxes.Shown[0].Caption, "Could not print.");
    }
}

TEST_F(MainCommandsTest, AShortcutFromTheMenuStartsTheTaskThroughFireTask) {
    StartWith({"Backup Shortcut Test", "Sub\\Task"});
    char documents[MAX_PATH] = "";
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, documents, FolderPersonal, TRUE));
    const std::string link = std::string(documents) + "\\Backup Shortcut Test.lnk";
    fileio::Remove(link);

    Select("Backup Shortcut Test");
    form->MenuItem("itmInPersonal")->Click();
    ASSERT_TRUE(fileio::Exists(link));
    ShortcutInfo info;
    ASSERT_TRUE(ReadShortcut(link, info));
    EXPECT_TRUE(SameText(info.Target, GetProgramDir() + "FireTask.exe")) << info.Target;
    EXPECT_EQ(info.Arguments, "\"Backup Shortcut Test\"");
    EXPECT_TRUE(SameText(info.WorkingDir + "\\", GetProgramDir())) << info.WorkingDir;
    EXPECT_TRUE(SameText(info.IconPath, GetProgramDir() + "Taskvane.ico")) << info.IconPath;
    // Made again from the context menu: the same shortcut is found, nothing new is made.
    form->MenuItem("itmInPersonal2")->Click();
    EXPECT_FALSE(fileio::Exists(std::string(documents) + "\\Backup Shortcut Test (2).lnk"));
    EXPECT_TRUE(boxes.Shown.empty());
    fileio::Remove(link);

    // A name that cannot be a file name makes no shortcut, and the user hears of it.
    Select("Sub\\Task");
    EXPECT_EQ(form->CreateShortcut(FolderPersonal), "");
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "The shortcut for the task Sub\\Task could not be made.");
}

}  // namespace
