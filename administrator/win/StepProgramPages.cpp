// The step parameter dialog's program and file pages: pnlExecute (START, OPEN, PRINT), pnlDDE,
// pnlSound, pnlSystem (OS), pnlFileIO (the file and folder commands of this computer) and
// pnlChangeDir (CD, FTPCD).
#include "administrator/FolderChooser.h"
#include "administrator/win/StepPages.h"
#include "classlib/Services.h"

namespace steppages {

// Owns six pages. START/OPEN/PRINT share pnlExecute, six file commands share pnlFileIO, and CD and
// FTPCD share pnlChangeDir, so NewStep, EditCaption and Show retitle and show or hide parts of a
// shared page by code. ProgramPages makes the only instance.
class ProgramFamily : public StepPageFamily {
public:
    // pnlExecute and pnlChangeDir pass no description to Page and add an empty label of their own
    // (lblExecuteText, lblCDText), which Show fills for each code.
    void AddPages(PageTable& t) const override {
        t.Page("pnlExecute", "lblExecuteTitle", "Start an Application", nullptr);
        t.Add(Label("lblExecuteText", "", 8, 17, kTextW, 18));
        t.Row("lblExecute3", "&Command Line:", Edit("edtCommandLine", "", kBoxX, 36, kBoxW, kH));
        // A Browse button sits at kBrowseX 242, level with its box. The box ends at 104 + 134 =
        // 238, which leaves four units between them.
        t.Add(Button("comBrowse", "&Browse", kBrowseX, 36, kBrowseW, 13));
        t.Row("lblParams", "&Parameters:", Edit("edtParams", "", kBoxX, 50, kBoxW, kH));
        t.Row("lblDefaultDir", "&Default Directory:", Edit("edtDefaultDir", "", kBoxX, 64, kBoxW, kH));
        // The items are indexes 0 to 3 (Normal, Maximized, Minimized, Hidden), and Read stores the
        // index as ShowState.
        t.Add(RadioGroup("rdgWindowState", "Window &Startup", "Normal\nMaximized\nMinimized\nHidden", 8, 82, 268, 28, 4));

        t.Page("pnlDDE", "lblTitle_DDE", "DDE Command",
               "Sends a DDE command to a program that offers a DDE service.");
        // The DDE boxes have no Browse button, so they run from kBoxX to 276: 172 units wide.
        t.Row("lblDDEName", "DDE Application &Name:", Edit("edtDDEName", "", kBoxX, 40, 276 - kBoxX, kH));
        t.Row("lblDDETopic", "DDE Application &Topic:", Edit("edtDDETopic", "", kBoxX, 56, 276 - kBoxX, kH));
        t.Row("lblDDEItem", "DDE Link &Item:", Edit("edtDDEItem", "", kBoxX, 72, 276 - kBoxX, kH));
        t.Add(RadioButton("rdoRequest", "DDE &Request", 8, 92, 80, 10, true));
        t.Add(RadioButton("rdoExecute", "DDE &Execute", 96, 92, 80, 10, false));

        t.Page("pnlSound", "lblTitle_Sound", "Play a Sound", "Plays a sound file, or stops the sound a task started.");
        // The sound box and its buttons are indented to x 20 under "Start playing". SoundControls
        // enables them while that button is chosen and disables them while rdoStopPlay is.
        t.Add(RadioButton("rdoPlaySound", "&Start playing a sound:", 8, 40, 120, 10, true));
        t.Add(Edit("edtSound", "", 20, 54, 218, kH));
        t.Add(Button("comSBrowse", "&Browse", kBrowseX, 54, kBrowseW, 13));
        t.Add(Button("comPlay", "Play", 20, 70, 40, 13));
        t.Add(Button("comStopPlay", "Stop", 64, 70, 40, 13));
        t.Add(CheckBox("chkWaitForSound", "S&top task processing until sound is finished playing", 20, 88, 250, 10));
        t.Add(RadioButton("rdoStopPlay", "Sto&p last launched sound", 8, 106, 150, 10, false));

        t.Page("pnlSystem", "lblTitle_System", "Logout of System", "Logs on to or off the system.");
        // Index 0 is login and index 1 is logout. The login rows below are shown only while index
        // 0 is chosen.
        t.Add(RadioGroup("rdgWin", "", "Login to system\nLogout of system", 8, 36, 130, 38));
        t.Row("lblUsername", "&Username:", Edit("edtUsername", "", kBoxX, 78, kBoxW, kH));
        t.Row("lblPassword", "&Password:", Edit("edtPassword", "", kBoxX, 94, kBoxW, kH, ES_PASSWORD));
        t.Row("lblDomain", "&Domain:", Edit("edtDomain", "", kBoxX, 110, kBoxW, kH));

        // Shared by copy, rename, move, delete and the two folder commands. Show hides the
        // destination row and the note for the codes that have a single path.
        t.Page("pnlFileIO", "lblFileIOTitle", "Copy a file", "Works on files and folders of this computer.");
        t.Row("lblIOSource", "&Source:", Edit("edtSourceFile", "", kBoxX, 40, kBoxW, kH));
        t.Add(Button("comSrcBrowse", "&Browse", kBrowseX, 40, kBrowseW, 13));
        t.Row("lblIODest", "&Destination:", Edit("edtDestFile", "", kBoxX, 56, kBoxW, kH));
        t.Add(Button("comDestBrowse", "B&rowse", kBrowseX, 56, kBrowseW, 13));
        t.Add(Label("lblIONote", "NOTE:  The destination file will be overwritten without warning if it already exists.", 8, 78, 268, 18));

        t.Page("pnlChangeDir", "lblChangeDirTitle", "Change Current Directory", nullptr);
        t.Add(Label("lblCDText", "", 8, 17, kTextW, 18));
        t.Row("lblDirectory", "&Directory:", Edit("edtDirectory", "", kBoxX, 40, kBoxW, kH));
        t.Add(Button("comDirBrowse", "&Browse", kBrowseX, 40, kBrowseW, 13));
    }

    bool Owns(const std::string& page) const override {
        // This must list exactly the pages that AddPages declares, because FamilyOf sends a code
        // here only by its page name in kCodes.
        return page == "pnlExecute" || page == "pnlDDE" || page == "pnlSound" || page == "pnlSystem" ||
               page == "pnlFileIO" || page == "pnlChangeDir";
    }

    void Wire(TfrmParameters& d) const override {
        // No double quote where a quote would end the text early.
        for (const char* box : {"edtCommandLine", "edtParams", "edtDefaultDir", "edtDestFile"})
            d.Control<TEdit>(box)->OnKeyPress = [](char& key) { return key != '"'; };

        // Each handler captures a pointer to the dialog, not a copy, and uses it whenever the
        // control fires later.
        TfrmParameters* p = &d;
        d.Control<TButton>("comBrowse")->OnClick = [p] {
            const AnsiString caption = p->Caption();
            // The filter follows the dialog's exact caption text. For any other caption, the
            // filter and extension of the previous browse are used unchanged.
            if (caption == "Start an application") {
                p->FLastBrowseFilter = "Executable file (*.exe)|*.exe|All files (*.*)|*.*";
                p->FLastBrowseExt = "*.exe";
            } else if (caption == "Open a document" || caption == "Print a document") {
                p->FLastBrowseFilter = "All files (*.*)|*.*";
                p->FLastBrowseExt = "*.*";
            }
            p->Browse("edtCommandLine", "Select File", p->FLastBrowseFilter.c_str(), p->FLastBrowseExt.c_str(), false,
                      false);
        };
        d.Control<TButton>("comSBrowse")->OnClick = [p] {
            p->Browse("edtSound", "Select Sound", "WAV Files (*.wav)|*.wav|All Files (*.*)|*.*", "*.wav", true, true);
        };
        d.Control<TButton>("comSrcBrowse")->OnClick = [p] {
            p->Browse("edtSourceFile", "Select File", "All files (*.*)|*.*", "*.*", false, false);
        };
        d.Control<TButton>("comDestBrowse")->OnClick = [p] {
            p->Browse("edtDestFile", "Select File", "All files (*.*)|*.*", "*.*", false, false);
        };
        d.Control<TButton>("comDirBrowse")->OnClick = [p] {
            AnsiString folder;
            // The box changes only when ChooseFolder returns true; otherwise the text stays as it
            // was.
            if (ChooseFolder(p->Handle(), folder)) p->Control<TEdit>("edtDirectory")->SetText(folder);
        };

        // Sound test.
        d.Control<TButton>("comPlay")->OnClick = [p] {
            // The file named in the box is played as it stands; if Play returns false, the user
            // gets a message box.
            if (!Sound().Play(p->Control<TEdit>("edtSound")->Text(), 0x22001))
                MessageBoxes().Show("Couldn't play sound!", "Can't play sound.", mbOK | mbIconInformation);
        };
        d.Control<TButton>("comStopPlay")->OnClick = [] { Sound().Play(AnsiString(), 64); };

        // Enabling and coupling.
        d.Control<TRadioButton>("rdoPlaySound")->OnClick = [p] {
            // Each radio button acts only when it is checked after the click. The two handlers
            // together switch the five sound controls on (play) or off (stop).
            if (p->Control<TRadioButton>("rdoPlaySound")->Checked()) SoundControls(*p, true);
        };
        d.Control<TRadioButton>("rdoStopPlay")->OnClick = [p] {
            if (p->Control<TRadioButton>("rdoStopPlay")->Checked()) SoundControls(*p, false);
        };
        d.Control<TRadioGroup>("rdgWin")->OnClick = [p] {
            // Index 0 ("Login to system") shows the user, password and domain rows; any other
            // index hides them.
            LoginShown(*p, p->Control<TRadioGroup>("rdgWin")->ItemIndex() == 0);
        };
    }

    void Defaults(TfrmParameters& d) const override {
        // Index 0 is Normal.
        d.Control<TRadioGroup>("rdgWindowState")->SetItemIndex(0);
        d.Control<TRadioButton>("rdoRequest")->SetChecked(true);
        d.Control<TRadioButton>("rdoPlaySound")->SetChecked(true);
        d.Control<TCheckBox>("chkWaitForSound")->SetChecked(true);
        d.Control<TRadioGroup>("rdgWin")->SetItemIndex(0);
    }

    // Only the boxes of the code's own page are cleared. Codes not listed here, such as DDE and
    // OS, keep whatever their controls last held.
    void NewStep(TfrmParameters& d, const CodeInfo& info) const override {
        auto edit = [&d](const char* name) { return d.Control<TEdit>(name); };
        switch (info.Code) {
        case scStart:
            for (const char* c : {"edtCommandLine", "edtParams", "edtDefaultDir"}) edit(c)->SetText("");
            d.Control<TRadioGroup>("rdgWindowState")->SetItemIndex(0);
            // START sets both titles back because OPEN and PRINT rewrite them on the same page,
            // including "&Document:" for the box caption.
            d.SetTitle("lblExecuteTitle", "Start an Application");
            d.SetTitle("lblExecute3", "&Command Line:");
            break;
        case scOpen:
        case scPrint:
            // edtParams is not cleared here; Show hides it for OPEN and PRINT.
            edit("edtCommandLine")->SetText("");
            edit("edtDefaultDir")->SetText("");
            d.SetTitle("lblExecuteTitle", info.Caption);
            d.SetTitle("lblExecute3", "&Document:");
            break;
        case scSound:
            edit("edtSound")->SetText("");
            break;
        case scCopy: case scRename: case scMove: case scDelete: case scMakeDir: case scRemDir:
            d.SetTitle("lblFileIOTitle", info.Caption);
            edit("edtSourceFile")->SetText("");
            // The destination is cleared even for delete and the folder commands, whose page show
            // hides it.
            edit("edtDestFile")->SetText("");
            break;
        case scFtpCd: case scCd:
            d.SetTitle("lblChangeDirTitle", info.Caption);
            edit("edtDirectory")->SetText("");
            break;
        default: break;
        }
    }

    // Some captions here differ from the table's, e.g. "Start An Application" versus "Start an
    // application". That matters to comBrowse, which picks its filter by exact caption. Codes not
    // listed get the table's caption from the base class.
    void EditCaption(TfrmParameters& d, const CodeInfo& info) const override {
        switch (info.Code) {
        case scStart:
            d.SetCaption("Start An Application");
            d.SetTitle("lblExecuteTitle", "Start An Application");
            d.SetTitle("lblExecute3", "&Command Line:");
            break;
        case scOpen:
            d.SetCaption("Open A Document");
            d.SetTitle("lblExecuteTitle", "Open A Document");
            d.SetTitle("lblExecute3", "&Document:");
            break;
        case scPrint:
            d.SetCaption("Print a document");
            d.SetTitle("lblExecuteTitle", "Print a document");
            d.SetTitle("lblExecute3", "&Document:");
            break;
        case scDde: d.SetCaption("DDE Commands"); break;
        case scCopy: case scRename: case scMove: case scDelete: case scMakeDir: case scRemDir:
            d.SetCaption(info.Caption);
            d.SetTitle("lblFileIOTitle", info.Caption);
            break;
        case scFtpCd: case scCd:
            d.SetCaption(info.Caption);
            d.SetTitle("lblChangeDirTitle", info.Caption);
            break;
        default: StepPageFamily::EditCaption(d, info); break;
        }
    }

    // Only the fields of the code's page are set; any other code leaves f as it was.
    void Read(const TfrmParameters& d, int code, StepFields& f) const override {
        switch (code) {
        case scStart:
            f.ProgramPath = Text(d, "edtCommandLine");
            f.ProgramArguments = Text(d, "edtParams");
            // Index can return a held out-of-range choice, such as 7, which is kept as is. Only a
            // negative value becomes 0 (Normal): with -1 held, max(0, -1) gives 0.
            f.ShowState = std::max(0, Index(d, "rdgWindowState"));
            f.StartFolder = Text(d, "edtDefaultDir");
            break;
        case scOpen: case scPrint: f.DocumentPath = Text(d, "edtCommandLine"); break;
        case scDde:
            f.DdeService = Text(d, "edtDDEName");
            f.DdeTopic = Text(d, "edtDDETopic");
            f.DdeMacro = Text(d, "edtDDEItem");
            // Only rdoExecute is read; an unchecked rdoExecute counts as a request.
            f.DdeExecute = Checked(d, "rdoExecute");
            break;
        case scSound:
            f.SoundFile = Text(d, "edtSound");
            f.SoundWait = Checked(d, "chkWaitForSound");
            // The file and the wait flag are read even when "stop" is chosen.
            f.SoundStop = Checked(d, "rdoStopPlay");
            break;
        case scOs:
            // Only index 1 is logout, so any held value other than 1 reads back as login.
            f.OsLogout = Index(d, "rdgWin") == 1;
            f.LoginUser = Text(d, "edtUsername");
            f.LoginPassword = Text(d, "edtPassword");
            f.LoginDomain = Text(d, "edtDomain");
            break;
        // For delete, TargetPath is still read from the destination box, even though that box is
        // hidden.
        case scCopy: case scRename: case scMove: case scDelete:
            f.SourcePath = Text(d, "edtSourceFile");
            f.TargetPath = Text(d, "edtDestFile");
            break;
        // The folder commands keep their path in the source box, which Show captions "&Directory
        // Name:".
        case scMakeDir: case scRemDir: f.FolderPath = Text(d, "edtSourceFile"); break;
        case scFtpCd: case scCd: f.FolderPath = Text(d, "edtDirectory"); break;
        default: break;
        }
    }

    void Write(TfrmParameters& d, int code, const StepFields& f) const override {
        switch (code) {
        case scStart:
            Text(d, "edtCommandLine", f.ProgramPath);
            Text(d, "edtParams", f.ProgramArguments);
            // An out-of-range ShowState is held by the Index setter, so Read gives it back
            // unchanged.
            Index(d, "rdgWindowState", f.ShowState);
            Text(d, "edtDefaultDir", f.StartFolder);
            break;
        case scOpen: case scPrint: Text(d, "edtCommandLine", f.DocumentPath); break;
        case scDde:
            Text(d, "edtDDEName", f.DdeService);
            Text(d, "edtDDETopic", f.DdeTopic);
            Text(d, "edtDDEItem", f.DdeMacro);
            Check(d, "rdoExecute", f.DdeExecute);
            // Both buttons are set explicitly instead of relying on the radio group to uncheck the
            // other one.
            Check(d, "rdoRequest", !f.DdeExecute);
            break;
        case scSound:
            // The enabled state is set directly from SoundStop instead of through the radio
            // buttons' OnClick handlers.
            SoundControls(d, !f.SoundStop);
            Check(d, "rdoPlaySound", !f.SoundStop);
            Check(d, "rdoStopPlay", f.SoundStop);
            Text(d, "edtSound", f.SoundFile);
            Check(d, "chkWaitForSound", f.SoundWait);
            break;
        case scOs:
            Index(d, "rdgWin", f.OsLogout ? 1 : 0);
            // The login rows are shown or hidden here directly, to match OsLogout, instead of
            // through rdgWin's OnClick.
            LoginShown(d, !f.OsLogout);
            Text(d, "edtUsername", f.LoginUser);
            Text(d, "edtPassword", f.LoginPassword);
            Text(d, "edtDomain", f.LoginDomain);
            break;
        case scCopy: case scRename: case scMove: case scDelete:
            Text(d, "edtSourceFile", f.SourcePath);
            // Delete leaves the destination box untouched, since its page hides that box.
            if (code != scDelete) Text(d, "edtDestFile", f.TargetPath);
            break;
        case scMakeDir: case scRemDir: Text(d, "edtSourceFile", f.FolderPath); break;
        case scFtpCd: case scCd: Text(d, "edtDirectory", f.FolderPath); break;
        default: break;
        }
    }

    void Show(TfrmParameters& d, int code) const override {
        auto shown = [&d](std::initializer_list<const char*> names, bool on) {
            for (const char* n : names) d.SetControlShown(n, on);
        };
        switch (code) {
        case scStart: case scOpen: case scPrint:
            // The description follows the code: START, then OPEN, and anything else that reaches
            // here (PRINT).
            d.SetTitle("lblExecuteText", code == scStart ? "Starts a program: any kind of executable file, with parameters and a start folder."
                                         : code == scOpen ? "Opens a document in the program that its kind of file is registered to."
                                                          : "Prints a document with the program that its kind of file is registered to.");
            // Parameters, default directory and window state are shown only for START and hidden
            // for OPEN and PRINT.
            shown({"edtParams", "lblParams", "edtDefaultDir", "lblDefaultDir", "rdgWindowState"}, code == scStart);
            Focus(d, "edtCommandLine");
            break;
        case scCopy: case scRename: case scMove:
            shown({"edtDestFile", "lblIODest", "comDestBrowse", "lblIONote"}, true);
            d.SetTitle("lblIOSource", "&Source:");
            Focus(d, "edtSourceFile");
            break;
        case scDelete: case scMakeDir: case scRemDir:
            shown({"edtDestFile", "lblIODest", "comDestBrowse", "lblIONote"}, false);
            // Delete keeps "&Source:"; make-directory and remove-directory relabel the same box
            // "&Directory Name:".
            d.SetTitle("lblIOSource", code == scDelete ? "&Source:" : "&Directory Name:");
            Focus(d, "edtSourceFile");
            break;
        case scFtpCd: case scCd:
            d.SetTitle("lblCDText", code == scFtpCd
                                        ? "Use this command to change the current working directory of the connected FTP server."
                                        : "Use this command to change the current working directory of the system.");
            // The Browse button is shown only for CD; for FTPCD it is hidden.
            shown({"comDirBrowse"}, code == scCd);
            Focus(d, "edtDirectory");
            break;
        case scOs: Focus(d, "rdgWin"); break;
        case scDde: Focus(d, "edtDDEName"); break;
        case scSound: Focus(d, "edtSound"); break;
        default: break;
        }
    }

    // SourcePath and FolderPath depend on the code: CD and FTPCD use edtDirectory, and every other
    // code uses edtSourceFile. For example, FolderPath with scMakeDir gives edtSourceFile. Other
    // fields go through the table, and an unknown field gives nullptr.
    const char* BoxOf(int code, const AnsiString& field) const override {
        static const FieldBox boxes[] = {
            {"ProgramPath", "edtCommandLine"}, {"DocumentPath", "edtCommandLine"}, {"ProgramArguments", "edtParams"},
            {"StartFolder", "edtDefaultDir"}, {"DdeService", "edtDDEName"}, {"DdeTopic", "edtDDETopic"},
            {"DdeMacro", "edtDDEItem"}, {"SoundFile", "edtSound"}, {"LoginUser", "edtUsername"},
            {"LoginPassword", "edtPassword"}, {"LoginDomain", "edtDomain"}, {"TargetPath", "edtDestFile"},
        };
        if (field == "SourcePath" || field == "FolderPath")
            return code == scFtpCd || code == scCd ? "edtDirectory" : "edtSourceFile";
        return Lookup(boxes, field);
    }

    // The quote checks, for text that came in without typing (pasted): on leaving the box.
    void BoxLeft(TfrmParameters& d, HWND box) const override {
        // The box losing focus is matched by window handle against the three checked boxes; any
        // other box is ignored.
        if (box == d.FindControl("edtCommandLine")->Handle())
            d.CheckQuotes("edtCommandLine", "The command line cannot contain quotes.");
        else if (box == d.FindControl("edtParams")->Handle())
            d.CheckQuotes("edtParams", "The parameters cannot contain quotes.");
        else if (box == d.FindControl("edtDefaultDir")->Handle())
            d.CheckQuotes("edtDefaultDir", "The command line cannot contain quotes.");
    }

private:
    // rdoStopPlay is not in this list, so it stays enabled and the user can switch back.
    static void SoundControls(TfrmParameters& d, bool on) {
        for (const char* c : {"edtSound", "comSBrowse", "comPlay", "comStopPlay", "chkWaitForSound"})
            d.FindControl(c)->SetEnabled(on);
    }
    // The login boxes, shown exactly while "Login to system" is chosen.
    static void LoginShown(TfrmParameters& d, bool on) {
        for (const char* c : {"lblUsername", "edtUsername", "lblPassword", "edtPassword", "lblDomain", "edtDomain"})
            d.SetControlShown(c, on);
    }
};

// A single function-local static instance, made on first call; StepPageFamilies keeps its address.
const StepPageFamily& ProgramPages() {
    static const ProgramFamily family;
    return family;
}

}  // namespace steppages

void TfrmParameters::CheckQuotes(const char* box, const char* message) {
    TControl* c = FindControl(box);
    // Only while the dialog is up: hiding it moves the focus too.
    if (!Visible() || c->Text().find('"') == AnsiString::npos) return;
    MessageBoxes().Show(message, "Can't Add Step", mbOK | mbIconInformation);
    // With lParam TRUE, WM_NEXTDLGCTL treats wParam as the handle of the control to focus, so the
    // box with the quote takes the focus back. The message is posted, so it is handled after the
    // current focus change has finished.
    PostMessageA(Handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(c->Handle()), TRUE);
}
