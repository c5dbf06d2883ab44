// The step parameter dialog's network pages: pnlInternet (dial-up), pnlcheckMail (POP),
// pnlFTPUpload (FTP upload and download), pnlFTPFileIO (the FTP file and folder commands),
// pnlFTPLogin and pnlSMTP.
#include "administrator/win/StepPages.h"
#include "classlib/Services.h"

namespace steppages {

namespace {

// Names the six codes that share pnlFTPFileIO, including the two folder codes. Show uses it to lay
// out that page per code before it reaches its switch over the other pages.
bool IsFtpFileCode(int code) {
    return code == scFtpRename || code == scFtpDelete || code == scFtpMakeDir || code == scFtpRemDir ||
           code == scFtpUploadEx || code == scFtpDnloadEx;
}

}  // namespace

// One family covers the six network pages. The dialog calls Wire from its constructor, Defaults
// once its window handle exists, NewStep or EditCaption and Edited when a step is set up, Read and
// Write to move StepFields in and out, Show when the dialog appears, and BoxOf after a refusal to
// pick the box that gets the focus.
class NetworkFamily : public StepPageFamily {
public:
    void AddPages(PageTable& t) const override {
        t.Page("pnlInternet", "lblTitle_Internet", "Dial-up Support", "Connects or disconnects a dial-up connection.");
        // The list's width of 276 - kBoxX makes it end at x 276, the right edge the other pages
        // also use. For a drop-down list the height of 100 covers the opened list, not just the
        // closed box.
        t.Row("lblDialups", "&Use this dial-up:", ComboBox("cboDialups", "", kBoxX, 40, 276 - kBoxX, 100, CBS_DROPDOWNLIST | WS_VSCROLL));
        t.Add(RadioButton("rdoConnect", "&Establish this connection", 8, 60, 160, 10, true));
        t.Add(RadioButton("rdoDisconnect", "&Disconnect this connection", 8, 74, 160, 10, false));

        t.Page("pnlcheckMail", "lblTitle_checkMail", "Check For Mail",
               "Looks for waiting mail on a POP3 server and goes on or stops.");
        t.Row("lblServer", "POP &Server:", Edit("edtServer", "", kBoxX, 36, kBoxW, kH));
        t.Row("lblPOPUsername", "&Username:", Edit("edtPOPUsername", "", kBoxX, 52, kBoxW, kH));
        t.Row("lblPOPPassword", "&Password:", Edit("edtPOPPassword", "", kBoxX, 68, kBoxW, kH, ES_PASSWORD));
        // The two groups offer the same items, 0 Stop and 1 Continue. The OnClick handlers in Wire
        // keep them opposite.
        t.Add(RadioGroup("rdgWaitingMail", "If mail is &waiting:  ", "Stop this task\nContinue this task", 8, 88, 130, 36));
        t.Add(RadioGroup("rdgNoWaitingMail", "If mail is NOT waiting:  ", "Stop this task\nContinue this task", 146, 88, 130, 36));

        t.Page("pnlFTPUpload", "lblFTPTitle", "FTP Upload",
               "Sends a file to an FTP server or fetches one from it.");
        t.Row("lblFTPHost", "&Host (ftp.example.com)", Edit("edtFTPHost", "", kBoxX, 36, kBoxW, kH));
        t.Row("lblFTPUsername", "&Username", Edit("edtFTPUsername", "", kBoxX, 50, kBoxW, kH));
        t.Row("lblFTPPassword", "&Password", Edit("edtFTPPassword", "", kBoxX, 64, kBoxW, kH, ES_PASSWORD));
        // The port starts as 21 in a narrow box, and Wire lets only digits be typed into it.
        t.Row("lblFTPPort", "Port", Edit("edtFTPPort", "21", kBoxX, 78, 30, kH));
        t.Row("lblLocal", "&Local File", Edit("edtLocal", "", kBoxX, 92, kBoxW, kH));
        t.Add(Button("comFTPUpBrowse", "&Browse", kBrowseX, 92, kBrowseW, 13));
        t.Row("lblRemote", "&Remote File (/pub/file.txt)", Edit("edtRemote", "", kBoxX, 106, kBoxW, kH));
        // Overwrite is the log file's: beside its box, clear of OK and Cancel below.
        t.Row("lblFTPLogFile", "FTP &Log File", Edit("edtFTPLogFile", "", kBoxX, 120, kBoxW - 16, kH));
        // The log box is kBoxW - 16 wide and so ends at kBoxX + kBoxW - 16. The check box starts 4
        // units further right, at kBoxX + kBoxW - 12, and its width runs it to x 276.
        t.Add(CheckBox("chkOverwrite", "Overwrite", kBoxX + kBoxW - 12, 121, 276 - (kBoxX + kBoxW - 12), 10));

        // This title is only a starting text: NewStep and EditCaption replace it with the title of
        // the code being set up.
        t.Page("pnlFTPFileIO", "lblFTPFileIO", "FTP Rename File", "Works on files and folders of the connected FTP server.");
        t.Row("lblFTPSource", "&Source:", Edit("edtFTPSource", "", kBoxX, 40, 276 - kBoxX, kH));
        t.Row("lblFTPDest", "&Destination:", Edit("edtFTPDest", "", kBoxX, 56, 276 - kBoxX, kH));
        // Items are 0 Default, 1 ASCII and 2 Binary, and Read stores the chosen index as
        // TransferMode.
        t.Add(RadioGroup("rdoTransferType", "Transfer Type: ", "Default\nASCII\nBinary", 8, 76, 200, 28, 3));

        t.Page("pnlFTPLogin", "lblTitle_FTPLogin", "FTP Login", "Logs on to an FTP server for the FTP steps that follow.");
        t.Row("lblLoginHost", "&Host (ftp.example.com)", Edit("edtLoginHost", "", kBoxX, 36, kBoxW, kH));
        t.Row("lblLoginUsername", "&Username", Edit("edtLoginUsername", "anonymous", kBoxX, 50, kBoxW, kH));
        t.Row("lblLoginPassword", "&Password", Edit("edtLoginPassword", "", kBoxX, 64, kBoxW, kH, ES_PASSWORD));
        t.Row("lblLoginPort", "Port", Edit("edtLoginPort", "21", kBoxX, 78, 30, kH));
        t.Row("lblFTPLogFilename", "FTP &Log File", Edit("edtFTPLogFilename", "", kBoxX, 92, kBoxW, kH));
        t.Add(Button("comLogFileBrowse", "&Browse", kBrowseX, 92, kBrowseW, 13));
        t.Add(CheckBox("chkFTPLogOverwrite", "Overwrite Log File", kBoxX, 108, 100, 10));

        t.Page("pnlSMTP", "lblTitle_SMTP", "Send SMTP Message", "Sends a mail message through an SMTP server.");
        // Short captions: the boxes start close to them and the body gets the width.
        constexpr short x = 48, w = 276 - x;
        t.Row("lblSMTPServer", "&Server:", Edit("edtSMTPServer", "", x, 36, w, kH));
        t.Row("lblSMTPUsername", "S&ender::", Edit("edtSMTPUsername", "", x, 49, w, kH));
        t.Row("lblSMTPTo", "&To:", Edit("edtSMTPTo", "", x, 62, w, kH));
        t.Row("lblSMTPCC", "Cc:", Edit("edtSMTPCC", "", x, 75, w, kH));
        t.Row("lblSMTPSubject", "Sb&j:", Edit("edtSMTPSubject", "", x, 88, w, kH));
        // The body ends a line above OK and Cancel.
        TControlDef body = Memo("memBody", x, 101, w, 37, WS_VSCROLL);
        body.WordWrap = true;
        t.Row("lblBody", "&Bdy:", body);
    }

    // This must name the same pages AddPages builds, or those pages would have no family to fill
    // them.
    bool Owns(const std::string& page) const override {
        return page == "pnlInternet" || page == "pnlcheckMail" || page == "pnlFTPUpload" || page == "pnlFTPFileIO" ||
               page == "pnlFTPLogin" || page == "pnlSMTP";
    }

    // Runs once, from the dialog's constructor. The handlers hold a plain pointer to the dialog,
    // so they rely on the dialog outliving its own controls.
    void Wire(TfrmParameters& d) const override {
        for (const char* box : {"edtFTPPort", "edtLoginPort"})
            d.Control<TEdit>(box)->OnKeyPress = [](char& key) { return TEdit::DigitsOnly(key); };
        // The handler returns false for a double quote, so that key is refused in the destination
        // box.
        d.Control<TEdit>("edtFTPDest")->OnKeyPress = [](char& key) { return key != '"'; };

        TfrmParameters* p = &d;
        d.Control<TButton>("comFTPUpBrowse")->OnClick = [p] {
            p->Browse("edtLocal", "Select File", "All files (*.*)|*.*", "*.*", true, false);
        };
        d.Control<TButton>("comLogFileBrowse")->OnClick = [p] {
            p->Browse("edtFTPLogFilename", "Select Log File", "Log Files (*.log)|*.log|All files (*.*)|*.*", "*.log", true,
                      false);
        };
        d.Control<TRadioButton>("rdoConnect")->OnClick = [p] {
            // Only enables the list. Nothing happens when the button ends up unchecked.
            if (p->Control<TRadioButton>("rdoConnect")->Checked()) p->Control<TComboBox>("cboDialups")->SetEnabled(true);
        };
        // Exactly one of the two mail cases goes on with the task.
        d.Control<TRadioGroup>("rdgWaitingMail")->OnClick = [p] {
            // Example: choosing Continue (1) in the waiting group sets the other group to Stop
            // (0). Choosing Stop, or having no choice (-1), sets the other group to Continue (1).
            p->Control<TRadioGroup>("rdgNoWaitingMail")
                ->SetItemIndex(p->Control<TRadioGroup>("rdgWaitingMail")->ItemIndex() == 1 ? 0 : 1);
        };
        d.Control<TRadioGroup>("rdgNoWaitingMail")->OnClick = [p] {
            p->Control<TRadioGroup>("rdgWaitingMail")
                ->SetItemIndex(p->Control<TRadioGroup>("rdgNoWaitingMail")->ItemIndex() == 1 ? 0 : 1);
        };

        // The dial-up entries: the phone book, as the component reports it entry by entry.
        d.inetConns = std::make_unique<TinetNetDial>();
        // The phone-book entries arrive through the callback while SetAction runs, and are
        // collected into a vector that is local to this lambda.
        d.ListDialEntries = [p] {
            std::vector<AnsiString> entries;
            p->inetConns->OnPhonebookEntry = [&entries](TinetNetDial*, const AnsiString& entry) {
                // Nameless entries are dropped.
                if (!entry.empty()) entries.push_back(entry);
            };
            // The callback holds a reference to the local vector, so it must be removed before
            // leaving, on a throw as well as on return. Otherwise it would point at a vector that
            // no longer exists.
            try {
                p->inetConns->SetAction(ntdListPhonebook);
            } catch (...) {
                p->inetConns->OnPhonebookEntry = nullptr;
                throw;
            }
            p->inetConns->OnPhonebookEntry = nullptr;
            return entries;
        };
    }

    // FormCreateHandle runs this before it records each radio group's starting index. These
    // indices are therefore the ones SetCommand restores for a new step; for example,
    // rdgWaitingMail goes back to 1.
    void Defaults(TfrmParameters& d) const override {
        d.Control<TRadioButton>("rdoConnect")->SetChecked(true);
        d.Control<TRadioGroup>("rdgWaitingMail")->SetItemIndex(1);
        d.Control<TRadioGroup>("rdgNoWaitingMail")->SetItemIndex(0);
        d.Control<TCheckBox>("chkOverwrite")->SetChecked(true);
        d.Control<TCheckBox>("chkFTPLogOverwrite")->SetChecked(true);
        d.Control<TRadioGroup>("rdoTransferType")->SetItemIndex(0);
    }

    // Resets only the dial-up list, the FTP file boxes and the SMTP page. The POP, FTP upload and
    // FTP login boxes keep whatever they held before.
    void NewStep(TfrmParameters& d, const CodeInfo& info) const override {
        auto edit = [&d](const char* name) { return d.Control<TEdit>(name); };
        switch (info.Code) {
        // The list is rebuilt every time, so it shows the phone book as it is now.
        case scInternet: d.FillDialEntries(); break;
        case scFtpUpload: case scFtpDownload: d.SetTitle("lblFTPTitle", info.Caption); break;
        case scFtpRename: case scFtpDelete: case scFtpMakeDir: case scFtpRemDir: case scFtpUploadEx: case scFtpDnloadEx:
            // scFtpDnloadEx gets a fixed title, while the other file codes use their caption.
            d.SetTitle("lblFTPFileIO", info.Code == scFtpDnloadEx ? "FTP Download File(s)" : info.Caption);
            edit("edtFTPSource")->SetText("");
            edit("edtFTPDest")->SetText("");
            break;
        case scSmtp:
            for (const char* c : {"edtSMTPServer", "edtSMTPUsername", "edtSMTPTo", "edtSMTPCC", "edtSMTPSubject"})
                edit(c)->SetText("");
            d.Control<TMemo>("memBody")->Clear();
            // The new step starts with no mail file, so nothing from an earlier edit is carried
            // into it.
            d.Mail.MailFile.clear();
            break;
        default: break;
        }
    }

    // Sets both the dialog caption and the page title when a line is edited. scFtpDelete gets its
    // own title here, although NewStep gives it the plain caption. Codes not listed fall back to
    // the base family's behaviour.
    void EditCaption(TfrmParameters& d, const CodeInfo& info) const override {
        switch (info.Code) {
        case scInternet:
            d.FillDialEntries();
            d.SetCaption(info.Caption);
            break;
        case scFtpUpload: case scFtpDownload:
            d.SetCaption(info.Caption);
            d.SetTitle("lblFTPTitle", info.Caption);
            break;
        case scFtpRename: case scFtpDelete: case scFtpMakeDir: case scFtpRemDir: case scFtpUploadEx: case scFtpDnloadEx: {
            const char* title = info.Code == scFtpDelete     ? "FTP Delete File(s)"
                                : info.Code == scFtpDnloadEx ? "FTP Download File(s)"
                                                             : info.Caption;
            d.SetCaption(title);
            d.SetTitle("lblFTPFileIO", title);
            break;
        }
        default: StepPageFamily::EditCaption(d, info); break;
        }
    }

    void Edited(TfrmParameters& d, const StepEditFields& e) const override {
        // Only SMTP steps keep anything outside the line itself, namely the body file.
        if (e.Code != scSmtp) return;
        // The body comes from the step's file; OK writes it to a new one.
        auto* body = d.Control<TMemo>("memBody");
        // The body is cleared first, so a file that fails to load leaves an empty body rather than
        // the previous step's text.
        body->Clear();
        d.Mail.MailFile = e.MailFile;
        TStringList lines;
        if (d.Mail.LoadMailBody(lines)) body->SetText(lines.Text());
        // The file name is set only for the load and then dropped.
        d.Mail.MailFile.clear();
    }

    // PageFields calls this only once the window handle exists, on top of InitialStepFields(code).
    // Codes not listed keep those starting values.
    void Read(const TfrmParameters& d, int code, StepFields& f) const override {
        switch (code) {
        case scInternet:
            f.DialEntry = SelectedText(d.Control<TComboBox>("cboDialups"));
            f.DialConnect = Checked(d, "rdoConnect");
            break;
        case scPop:
            f.MailServer = Text(d, "edtServer");
            f.MailUser = Text(d, "edtPOPUsername");
            f.MailPassword = Text(d, "edtPOPPassword");
            f.ContinueIfMail = Index(d, "rdgWaitingMail");
            f.ContinueIfNoMail = Index(d, "rdgNoWaitingMail");
            break;
        case scFtpUpload: case scFtpDownload:
            f.FtpHost = Text(d, "edtFTPHost");
            f.FtpUser = Text(d, "edtFTPUsername");
            f.FtpPassword = Text(d, "edtFTPPassword");
            f.FtpPort = Text(d, "edtFTPPort");
            f.LocalFile = Text(d, "edtLocal");
            f.RemoteFile = Text(d, "edtRemote");
            f.FtpLogFile = Text(d, "edtFTPLogFile");
            f.FtpLogOverwrite = Checked(d, "chkOverwrite");
            break;
        case scFtpRename: case scFtpDelete: case scFtpUploadEx: case scFtpDnloadEx:
            f.SourcePath = Text(d, "edtFTPSource");
            f.TargetPath = Text(d, "edtFTPDest");
            // A group with no item chosen reports -1. The clamp stores that as 0, Default.
            f.TransferMode = std::max(0, Index(d, "rdoTransferType"));
            break;
        // The folder codes reuse the source box as their folder path.
        case scFtpMakeDir: case scFtpRemDir: f.FolderPath = Text(d, "edtFTPSource"); break;
        case scFtpLogin:
            f.FtpHost = Text(d, "edtLoginHost");
            f.FtpUser = Text(d, "edtLoginUsername");
            f.FtpPassword = Text(d, "edtLoginPassword");
            f.FtpPort = Text(d, "edtLoginPort");
            f.FtpLogFile = Text(d, "edtFTPLogFilename");
            f.FtpLogOverwrite = Checked(d, "chkFTPLogOverwrite");
            break;
        case scSmtp:
            f.MailServer = Text(d, "edtSMTPServer");
            f.MailFrom = Text(d, "edtSMTPUsername");
            f.MailTo = Text(d, "edtSMTPTo");
            f.MailCc = Text(d, "edtSMTPCC");
            f.MailSubject = Text(d, "edtSMTPSubject");
            break;
        default: break;
        }
    }

    // Writes the boxes of one code's page. Boxes that the code's StepFields members don't cover
    // keep their current contents.
    void Write(TfrmParameters& d, int code, const StepFields& f) const override {
        switch (code) {
        case scInternet:
            SelectItem(d.Control<TComboBox>("cboDialups"), f.DialEntry);
            Check(d, "rdoConnect", f.DialConnect);
            // Both buttons are set, so the stored choice replaces whatever either button held, not
            // just one of them.
            Check(d, "rdoDisconnect", !f.DialConnect);
            break;
        case scPop:
            Text(d, "edtServer", f.MailServer);
            Text(d, "edtPOPUsername", f.MailUser);
            Text(d, "edtPOPPassword", f.MailPassword);
            Index(d, "rdgWaitingMail", f.ContinueIfMail);
            Index(d, "rdgNoWaitingMail", f.ContinueIfNoMail);
            break;
        case scFtpUpload: case scFtpDownload:
            Text(d, "edtFTPHost", f.FtpHost);
            Text(d, "edtFTPUsername", f.FtpUser);
            Text(d, "edtFTPPassword", f.FtpPassword);
            Text(d, "edtFTPPort", f.FtpPort);
            Text(d, "edtLocal", f.LocalFile);
            Text(d, "edtRemote", f.RemoteFile);
            Text(d, "edtFTPLogFile", f.FtpLogFile);
            Check(d, "chkOverwrite", f.FtpLogOverwrite);
            break;
        case scFtpRename: case scFtpDelete: case scFtpUploadEx: case scFtpDnloadEx:
            Text(d, "edtFTPSource", f.SourcePath);
            // A delete has no destination, so the box keeps what it held. It is hidden for this
            // code anyway.
            if (code != scFtpDelete) Text(d, "edtFTPDest", f.TargetPath);
            // Only the transfer codes carry a mode. A rename leaves the group as it was.
            if (code == scFtpUploadEx || code == scFtpDnloadEx) Index(d, "rdoTransferType", f.TransferMode);
            break;
        case scFtpMakeDir: case scFtpRemDir: Text(d, "edtFTPSource", f.FolderPath); break;
        case scFtpLogin:
            Text(d, "edtLoginHost", f.FtpHost);
            Text(d, "edtLoginUsername", f.FtpUser);
            Text(d, "edtLoginPassword", f.FtpPassword);
            Text(d, "edtLoginPort", f.FtpPort);
            Text(d, "edtFTPLogFilename", f.FtpLogFile);
            Check(d, "chkFTPLogOverwrite", f.FtpLogOverwrite);
            break;
        case scSmtp:
            Text(d, "edtSMTPServer", f.MailServer);
            Text(d, "edtSMTPUsername", f.MailFrom);
            Text(d, "edtSMTPTo", f.MailTo);
            Text(d, "edtSMTPCC", f.MailCc);
            Text(d, "edtSMTPSubject", f.MailSubject);
            break;
        default: break;
        }
    }

    // Called from FormShow. For the file page, a rename shows the destination without the transfer
    // group. The two transfer codes show both. Delete and the folder codes show neither, and the
    // folder codes relabel the source box "Directory Name".
    void Show(TfrmParameters& d, int code) const override {
        if (IsFtpFileCode(code)) {
            const bool transfer = code == scFtpUploadEx || code == scFtpDnloadEx;
            for (const char* n : {"edtFTPDest", "lblFTPDest"}) d.SetControlShown(n, code == scFtpRename || transfer);
            d.SetControlShown("rdoTransferType", transfer);
            d.SetTitle("lblFTPSource", code == scFtpMakeDir || code == scFtpRemDir ? "&Directory Name:" : "&Source:");
            // The function returns here, so the switch below never sees the file codes.
            Focus(d, "edtFTPSource");
            return;
        }
        switch (code) {
        case scInternet: Focus(d, "cboDialups"); break;
        case scPop: Focus(d, "edtServer"); break;
        case scFtpUpload: case scFtpDownload: Focus(d, "edtFTPHost"); break;
        case scFtpLogin: Focus(d, "edtLoginHost"); break;
        case scSmtp: Focus(d, "edtSMTPServer"); break;
        default: break;
        }
    }

    // Maps a refused StepFields member to the box to focus. Members used by two pages are resolved
    // by code: FtpHost, for example, points to edtLoginHost for scFtpLogin and to edtFTPHost for
    // any other code. The table handles members that live on one page only.
    const char* BoxOf(int code, const AnsiString& field) const override {
        static const FieldBox boxes[] = {
            {"DialEntry", "cboDialups"}, {"MailUser", "edtPOPUsername"}, {"MailPassword", "edtPOPPassword"},
            {"LocalFile", "edtLocal"}, {"RemoteFile", "edtRemote"},
            {"MailFrom", "edtSMTPUsername"}, {"MailTo", "edtSMTPTo"}, {"MailCc", "edtSMTPCC"},
            {"MailSubject", "edtSMTPSubject"}, {"MailBody", "memBody"},
            {"SourcePath", "edtFTPSource"}, {"FolderPath", "edtFTPSource"}, {"TargetPath", "edtFTPDest"},
        };
        if (field == "FtpHost") return code == scFtpLogin ? "edtLoginHost" : "edtFTPHost";
        if (field == "FtpUser") return code == scFtpLogin ? "edtLoginUsername" : "edtFTPUsername";
        if (field == "FtpPort") return code == scFtpLogin ? "edtLoginPort" : "edtFTPPort";
        if (field == "FtpLogFile") return code == scFtpLogin ? "edtFTPLogFilename" : "edtFTPLogFile";
        // SMTP has its own server box, and every other code maps MailServer to the POP box.
        if (field == "MailServer") return code == scSmtp ? "edtSMTPServer" : "edtServer";
        return Lookup(boxes, field);
    }
};

// The family is a function-local static, built on the first call and shared by every later caller.
const StepPageFamily& NetworkPages() {
    static const NetworkFamily family;
    return family;
}

}  // namespace steppages

// The list is cleared before anything else, so it ends up empty when no lister is set or when
// listing fails.
void TfrmParameters::FillDialEntries() {
    auto* box = Control<TComboBox>("cboDialups");
    box->Clear();
    if (!ListDialEntries) return;
    try {
        // ListDialEntries hands back its entries only after the listing has finished. A throw
        // therefore adds no entries at all.
        for (const AnsiString& entry : ListDialEntries())
            if (!entry.empty()) box->Add(entry);
    } catch (const std::exception&) {
        MessageBoxes().Show("RAS is not properly installed, or you have no dial-up entries to access.", "Dial-up Error",
                            mbOK | mbIconInformation);
    }
}
