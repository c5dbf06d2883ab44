// RECORD: replays a recording file through the run's journal control, on the GUI thread
// where the control lives.
#include "interpreter/TaskInterpreter.h"

#include "classlib/FileIO.h"
#include "journal/JournalProxy.h"
#include "taskmodel/StepLine.h"

StepResult TVTaskInterpreter::DoRecord(AnsiString params) {
    RecordingFile = NextParameter(params);
    if (!GetJournal()) {
        // The run makes its control only for lines with "RECORD: "; a line written without
        // the blank gets here with none.
        Log("(!) RECORD: this run has no journal control (the line needs a blank after \"RECORD:\")",
            90);
        return StepFailed;
    }
    if (!fileio::Exists(RecordingFile)) {
        Log("Taskvane Recording file: '" + RecordingFile + "' not found.", 90);
        PostStatus(StartName + ": Taskvane Recording file: '" + RecordingFile + "' not found.");
        return StepFailed;
    }
    bool played = false;
    AnsiString error;
    Synchronize([&] {
        played = PlayJournal();
        if (!played && Journal) error = Journal->LastError();
    });
    if (!played) {
        // A damaged or foreign file replays nothing: that is no success.
        Log("(!) RECORD: " + error, 90);
        return StepFailed;
    }
    return StepOk;
}

bool TVTaskInterpreter::PlayJournal() {
    if (!Journal) return false;
    Journal->PlayBackFileName = RecordingFile;
    return Journal->PlayBack();
}
