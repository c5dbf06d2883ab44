// The pages of the step parameter dialog, by family. The dialog (StepCommands.cpp) keeps what
// every page shares: which page is up, OK and Cancel, the chooser and help. Each family of
// pages keeps, in a file of its own, its rows of the form's table, its controls' handlers and
// what it does for its codes at set-up, editing, page show and reading back:
//
//   StepProgramPages.cpp  pnlExecute, pnlDDE, pnlSound, pnlSystem, pnlFileIO, pnlChangeDir
//   StepWindowPages.cpp   pnlFocus, pnlFindText, pnlCondition, pnlKeystrokes, pnlMessage, pnlReminder
//   StepNetworkPages.cpp  pnlInternet, pnlcheckMail, pnlFTPUpload, pnlFTPFileIO, pnlFTPLogin, pnlSMTP
//   StepScriptPages.cpp   pnlBASIC, pnlRecord, pnlWait, pnlComment, pnlLoop
//
// The table of codes (caption, page, help topic) is in StepPageTable.cpp. GUI thread only.
#pragma once

#include "administrator/StepCommands.h"
#include "classlib/Controls.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace steppages {

// Where the boxes of a row start and how wide they are (dialog units).
constexpr short kBoxX = 104, kBoxW = 134, kBrowseX = 242, kBrowseW = 36, kH = 12;
// Titles and descriptions end before the command's icon in the top right corner.
constexpr short kTextW = 232;
// A count box (kCountW wide at kBoxX) and the unit list or label after it.
constexpr short kCountW = 40, kUnitX = kBoxX + kCountW + 4;

// The pages and the controls on each, in the order of the form's table. Every page sits on the
// same spot; only the page of the current code is shown.
std::map<std::string, std::vector<std::string>>& PageControls();

// Builds the form's table page by page: the controls added after Page() belong to it.
class PageTable {
public:
    explicit PageTable(TFormDef& f) : f_(f) {}
    void Page(const char* name, const char* titleName, const char* title, const char* text);
    void Add(TControlDef c);
    // A caption on the left and a box on the right of one row.
    void Row(const char* label, const char* caption, TControlDef box);

private:
    const char* Keep(const char* s);

    TFormDef& f_;
    std::string page_;
    static std::vector<std::unique_ptr<std::string>> kept_;
};

struct CodeInfo {
    int Code;
    const char* Page;
    const char* Caption;  // SetCommand's caption; nullptr: set at page show
    const char* Topic;    // help topic; nullptr: none
};

const CodeInfo* InfoOf(int code);

// The form's table: every family's pages, then the command's icon, OK and Cancel.
TFormDef ParametersDef();

// Selects the item of a drop-down list with exactly this text; a text the list does not hold
// (a task renamed since, a dial-up entry of another machine) is added, so editing a step never
// loses what it names.
void SelectItem(TComboBox* box, const AnsiString& text);
// The text of the chosen item; empty when none is chosen.
AnsiString SelectedText(const TComboBox* box);

// One family of pages. Only the codes whose page the family owns reach its operations.
class StepPageFamily {
public:
    virtual ~StepPageFamily() = default;
    // The family's pages, as rows of the form's table.
    virtual void AddPages(PageTable& t) const = 0;
    // Whether the page of this name is one of the family's.
    virtual bool Owns(const std::string& page) const = 0;
    // Binds the handlers of the family's controls, once, when the dialog is made.
    virtual void Wire(TfrmParameters& d) const = 0;
    // The values the family's controls start with, once the dialog's window exists.
    virtual void Defaults(TfrmParameters& d) const = 0;
    // SetCommand for a new step: the caption is set; resets what a new step starts without.
    virtual void NewStep(TfrmParameters& d, const CodeInfo& info) const = 0;
    // EditLine before the fields are filled: caption and titles of an edited line.
    virtual void EditCaption(TfrmParameters& d, const CodeInfo& info) const;
    // EditLine after the fields are filled.
    virtual void Edited(TfrmParameters& d, const StepEditFields& e) const;
    // The page's fields as its controls show them, and back.
    virtual void Read(const TfrmParameters& d, int code, StepFields& f) const = 0;
    virtual void Write(TfrmParameters& d, int code, const StepFields& f) const = 0;
    // Page show: completes the set-up and puts the focus on the page's first box.
    virtual void Show(TfrmParameters& d, int code) const = 0;
    // The box of a StepFields member on this code's page, for the focus after a refusal;
    // nullptr when the page has none.
    virtual const char* BoxOf(int code, const AnsiString& field) const = 0;
    // A box of the dialog lost the focus (text can come in without typing: pasted).
    virtual void BoxLeft(TfrmParameters& d, HWND box) const;

protected:
    // A control's text, check mark and chosen item, and back.
    static AnsiString Text(const TfrmParameters& d, const char* name);
    static void Text(TfrmParameters& d, const char* name, const AnsiString& value);
    static bool Checked(const TfrmParameters& d, const char* name);
    static void Check(TfrmParameters& d, const char* name, bool on);
    static int Index(const TfrmParameters& d, const char* name);
    static void Index(TfrmParameters& d, const char* name, int i);
    // Puts the focus on a control when it is shown.
    static void Focus(TfrmParameters& d, const char* name);
    // The box of a field by a table of (field, box) pairs.
    struct FieldBox { const char* Field; const char* Box; };
    template <size_t N>
    static const char* Lookup(const FieldBox (&table)[N], const AnsiString& field) {
        for (const FieldBox& m : table)
            if (field == m.Field) return m.Box;
        return nullptr;
    }
};

// The families, in the order their pages stand in the form's table.
const std::vector<const StepPageFamily*>& StepPageFamilies();
// The family that owns the page of a code; nullptr for codes without a page.
const StepPageFamily* FamilyOf(int code);

const StepPageFamily& ProgramPages();
const StepPageFamily& WindowPages();
const StepPageFamily& NetworkPages();
const StepPageFamily& ScriptPages();

}  // namespace steppages
