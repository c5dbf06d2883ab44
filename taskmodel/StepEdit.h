// Editing step lines: reading a line back into the fields of its page, the checks a page runs
// before its line is composed, the loop check over a task's lines, and the working copy of a
// task's steps that the step builder edits.
//
// The step parameter dialog and the step builder are thin windows over this: they copy
// StepFields to and from their controls and show the refusals. Pure code: no Windows header.
#pragma once

#include "taskmodel/StepLine.h"

#include <vector>

// A message box that refuses something: its text, caption and icon flags (mbIcon...).
// Field names the StepFields member whose box gets the focus back; empty for none. A Silent
// refusal shows nothing (a recording step without a file name).
struct StepRefusal {
    AnsiString Message, Caption;
    unsigned Icon = 0;
    AnsiString Field;
    bool Silent = false;
};

// The command code whose page edits lines of this keyword; -1 for a keyword no page edits.
int StepCodeOfKeyword(const AnsiString& keyword);

// A line is a loop's begin, a loop's end or a mail step by its keyword, never by a text that
// merely appears somewhere in it (a message that mentions "ENDLOOP: ").
bool IsLoopBeginLine(const AnsiString& line);
bool IsLoopEndLine(const AnsiString& line);
bool IsMailStepLine(const AnsiString& line);

// The mail-body file an SMTP line names (its sixth field, read as every field is); empty for
// any other line.
AnsiString MailFileOfLine(const AnsiString& line);

// Whether path is a mail-body file this program named in folder: the folder, then only the
// digits of a moment, optionally "-" and more digits. Other files a line may name are never
// deleted.
bool IsOwnMailFile(const AnsiString& path, const AnsiString& folder);

// The result of reading a line back for its page.
struct StepEditFields {
    int Code = -1;          // the page's command code
    StepFields Fields;      // the page's fields: previous, with what the line holds put in
    AnsiString MailFile;    // SMTP: the file the line names
};

// Reads line into the fields of its page, starting from previous (what the dialog's controls
// hold; fields the line does not carry keep those values). False for lines that open no page:
// the fixed OS lines, FTPLOGOUT, BEGINLOOP and unknown keywords. A number field that is not a
// number raises EConvertError, except for the window commands, whose reading then stops and
// clears the exact-title flag.
bool ReadStepLine(const AnsiString& line, const StepFields& previous, StepEditFields& out);

// A count typed into one of the administrator's count boxes (the task dialogs' interval, the
// step pages' counts and ports): whether its digits make a whole number from 1 to max. Digits
// beyond what a number holds are above max, not zero; an empty text or one that is not plain
// digits is not above zero.
enum class CountFit { Fits, NotAboveZero, AboveMax };
CountFit FitCount(const AnsiString& text, int max);
// Why a count above max is refused: "This value must not be greater than <max>."
AnsiString CountAboveMaxText(int max);

// The checks a page runs before its line is composed, in order; the first that fails is put in
// why. body: the SMTP page's body lines. Counts (a pause, a loop, a reminder's minutes, a
// wait's amount and interval) must be whole numbers from 1 to what a step converts (32 bits),
// FTP ports from 1 to 65535.
bool ValidateStepFields(int code, const StepFields& f, const TStringList& body, StepRefusal& why);

// The loop check over a task's lines, top to bottom: every refusal to show, in order; empty
// when the loops are sound (none nested, every begin closed by an end after it).
std::vector<StepRefusal> CheckLoops(const std::vector<AnsiString>& lines);

// The step builder's working copy of a task's steps: one row per line, its check mark
// (unchecked rows are the task's disabled steps) and its selection. Every operation keeps the
// rows and the lines together; the task itself is touched only by the caller on OK.
struct StepRow {
    AnsiString Line;
    bool Checked = true;
    bool Selected = false;
};

class StepBuilderList {
public:
    std::vector<StepRow> Rows;
    // Mail-body files of SMTP steps removed since loading: deleted on commit when they are the
    // program's own and no step names them any more (FilesToDelete).
    std::vector<AnsiString> RemovedMailFiles;

    // Loads the lines; the rows whose indexes disabled names (decimal texts) are unchecked,
    // indexes that name no row are skipped.
    void Load(const TStringList& steps, const TStringList& disabled);

    TStringList Lines() const;
    // The indexes of the unchecked rows, in decimal text.
    TStringList DisabledIndexes() const;
    std::vector<AnsiString> SelectedLines() const;
    // The lines a test sends: the selected rows, or all checked rows without a selection.
    std::vector<AnsiString> LinesToTest() const;
    int FirstSelected() const;  // -1 when none
    int SelectedCount() const;

    // Adds a line from the command tree: an ENDLOOP line wraps the whole list in a loop (a
    // BEGINLOOP first, the ENDLOOP last); any other line goes before the first selected row,
    // or at the end. Returns the index of the row added (the ENDLOOP's for a loop).
    int Add(const AnsiString& line);
    // Inserts lines before the first selected row, or appends them; checked, not selected.
    void Insert(const std::vector<AnsiString>& lines);
    // Removes the selected rows, keeping the mail-body files of removed SMTP steps for commit.
    void RemoveSelected();
    void Clear();
    // Moves the selected rows up or down by one, as a block; nothing moves when a selected
    // row is already at the edge. True when something moved.
    bool MoveUp();
    bool MoveDown();
    // Replaces the line of row index, keeping its check mark and place.
    void Replace(int index, const AnsiString& line);

    // Of RemovedMailFiles, the ones to delete on commit: the program's own files in folder that
    // none of stillNamed (every step line of every task, the committed lines included) names.
    std::vector<AnsiString> FilesToDelete(const std::vector<AnsiString>& stillNamed,
                                          const AnsiString& folder) const;
};

// Clipboard text of lines: each ended by CR LF. And back: the lines of a text (a break at the
// very end starts no line).
AnsiString StepLinesToText(const std::vector<AnsiString>& lines);
std::vector<AnsiString> StepLinesFromText(const AnsiString& text);
