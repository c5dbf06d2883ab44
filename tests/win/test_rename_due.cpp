// Renames that meet a task's due second: the administrator's main window in this process (its
// list and Task Properties), the real launcher beside it running tasks every few seconds, some
// of them late-run-at-once and some late-skipped. Each rename is aimed at a moment from 1.5 s
// before to 0.5 s after the due second of one task; it is saved or refused with a box. However
// they fall, every due time runs once, under the old name or the new one, and every move of a
// next run reaches the task file.
#include "AdminFixture.h"

#include "administrator/Properties.h"
#include "classlib/DateTime.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace {

// Each task runs every Period seconds. The tasks of one pair (one run at once when late, one
// skipped) fall due in the same second, the pairs in the first DueSeconds of the period; the
// rest of the period nothing is due, and the file and the log can be compared at rest.
constexpr int Period = 6;
constexpr int DueSeconds = 3;
constexpr int RenamesEachWay = 50;

struct Lineage {
    std::string Name;        // as the file has it now
    std::set<std::string> Names;  // every name it has had
    bool RunsWhenLate;
    TDateTime FirstDue;
};

class RenameDueTest : public AdminFixture {
protected:
    RenameDueTest() : AdminFixture("tvrenamedue") {}

    void TearDown() override {
        delete frmProperties;
        frmProperties = nullptr;
        AdminFixture::TearDown();
    }

    // The task's first due second after at (whole seconds) that is no earlier than at.
    TDateTime NextDue(const Lineage& l, TDateTime at) const {
        const double periods = (double(at) - double(l.FirstDue)) / (Period * OneSecond);
        const int k = periods <= 0 ? 0 : int(std::ceil(periods - 1e-9));
        return l.FirstDue + k * Period * OneSecond;
    }

    // Waits with the window answering until moment.
    void PumpUntil(TDateTime moment) {
        const double left = (double(moment) - double(Now())) / OneSecond;
        if (left > 0) Pump(static_cast<DWORD>(left * 1000));
    }

    // A rename in place: the editor opened and the name typed before, Enter at the moment.
    // True when the file took the new name.
    bool RenameInPlace(Lineage& l, const std::string& to, TDateTime moment) {
        const int row = RowOf(l.Name);
        EXPECT_GE(row, 0) << l.Name;
        if (row < 0) return false;
        form->lstProcesses->SetSelected(row);
        form->lstProcesses->EditCaption(row);
        HWND edit = form->lstProcesses->EditControl();
        EXPECT_NE(edit, nullptr);
        if (!edit) return false;
        SetWindowTextA(edit, to.c_str());
        PumpUntil(moment);
        PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 1);
        Pump(60000, [&] { return !form->lstProcesses->IsEditing(); });
        return RowOf(to) >= 0;
    }

    // A rename in Task Properties: the dialog opened and the name typed before, OK at the
    // moment; a refused rename leaves the dialog open, and it is cancelled.
    bool RenameInProperties(Lineage& l, const std::string& to, TDateTime moment) {
        const int row = RowOf(l.Name);
        EXPECT_GE(row, 0) << l.Name;
        if (row < 0) return false;
        bool ran = false;
        modals.WhenModal(*frmProperties, [&] {
            ran = true;
            frmProperties->edtTaskName->SetText(to);
            PumpUntil(moment);
            const size_t told = boxes.Shown.size();
            frmProperties->OKBtn->Click();
            if (boxes.Shown.size() != told) frmProperties->CancelBtn->Click();
        });
        form->lstProcesses->SetSelected(row);
        form->lstProcessesDblClick();
        EXPECT_TRUE(ran);
        return FileTask(to) != nullptr;
    }

    // The starts the launcher logged, by task name.
    std::map<std::string, int> Starts() const {
        std::map<std::string, int> starts;
        const std::string log = ReadText(folder + "TASKVANE.LOG");
        const std::string tail = "::Task Started";
        for (size_t at = log.find(tail); at != std::string::npos; at = log.find(tail, at + 1)) {
            const size_t begin = log.rfind(") - ", at);
            if (begin != std::string::npos) ++starts[log.substr(begin + 4, at - begin - 4)];
        }
        return starts;
    }

    // What the file and the log say of each task, when they agree: its due times that passed
    // (by its next run in the file) against its runs under any of its names. Empty when all
    // agree.
    std::string Disagreements(const std::vector<Lineage>& lines) const {
        TVTaskList file(taskFile);
        try {
            file.LoadTasks(TVTaskList::LoadMode::Append, fileio::ReadWait());
        } catch (const std::exception& e) {
            return e.what();
        }
        const std::map<std::string, int> starts = Starts();
        std::string out;
        for (const Lineage& l : lines) {
            const int i = file.IndexOfName(l.Name);
            if (i < 0) {
                out += l.Name + " is not in the file; ";
                continue;
            }
            const int64_t moved = DateTimeToMSecs(file.GetTask(i)->NextRun) - DateTimeToMSecs(l.FirstDue);
            const int dues = int(moved / (Period * 1000));
            int runs = 0;
            for (const std::string& n : l.Names) {
                auto it = starts.find(n);
                if (it != starts.end()) runs += it->second;
            }
            // A late task that is skipped moves on without running; on a machine that holds the
            // launcher back for seconds, a skipped task may rightly run fewer times.
            const bool agree = moved % (Period * 1000) == 0 && (l.RunsWhenLate ? runs == dues : runs <= dues);
            if (!agree)
                out += l.Name + ": " + std::to_string(runs) + " runs, next run moved " + std::to_string(moved) +
                       " ms (" + std::to_string(dues) + " due times); ";
        }
        return out;
    }
};

TEST_F(RenameDueTest, ARenameAroundTheDueSecondRunsEachDueTimeOnceAndKeepsEveryMove) {
    // The first due seconds lie far enough ahead for both programs to start.
    const TDateTime base = DropMilliseconds(Now()) + 20 * OneSecond;
    std::vector<Lineage> lines;
    {
        TVTaskList tasks(taskFile);
        for (int pair = 0; pair < DueSeconds; ++pair)
            for (bool runsWhenLate : {true, false}) {
                Lineage l;
                l.Name = std::string(runsWhenLate ? "Now" : "Skip") + std::to_string(pair);
                l.Names.insert(l.Name);
                l.RunsWhenLate = runsWhenLate;
                l.FirstDue = base + pair * OneSecond;
                const TVTaskPtr t = tasks.Add();
                t->Name = l.Name;
                t->Active = true;
                t->TriggerBits = 1;
                t->Repeat = 1;
                t->Interval = Period;
                t->FrequencyUnit = fuSeconds;
                t->ScheduleOptions = (runsWhenLate ? 1 : 2) | 8;
                t->NextRun = l.FirstDue;
                t->Steps.Add("REM: " + l.Name);
                lines.push_back(l);
            }
        ASSERT_TRUE(tasks.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
    }
    StartLauncher();
    StartAdmin();
    ASSERT_TRUE(form->StartedUp());
    frmProperties = new TfrmProperties(form);

    // The moments, spread over the window and taken in a shuffled order, the same for both ways
    // and both kinds of task.
    std::vector<double> offsets;
    for (int i = 0; i < RenamesEachWay; ++i)
        offsets.push_back(-1.5 + 2.0 * ((i * 17) % RenamesEachWay) / (RenamesEachWay - 1));
    int saved = 0, refused = 0;
    std::map<std::string, int> refusals;
    for (int i = 0; i < 2 * RenamesEachWay; ++i) {
        const bool inPlace = i % 2 == 0;
        const double offset = offsets[size_t(i / 2)];
        // The way in place needs a moment to open its editor, the dialog longer.
        const TDateTime earliest = Now() + (inPlace ? 0.3 : 1.0) * OneSecond;
        // Of the tasks of the kind whose turn it is, the one whose aimed moment comes first.
        Lineage* chosen = nullptr;
        TDateTime moment;
        for (Lineage& l : lines) {
            if (l.RunsWhenLate != ((i / 2) % 2 == 0)) continue;
            TDateTime at = NextDue(l, earliest - offset * OneSecond) + offset * OneSecond;
            if (!chosen || at < moment) {
                chosen = &l;
                moment = at;
            }
        }
        ASSERT_NE(chosen, nullptr);
        const std::string to = chosen->Name.substr(0, chosen->Name.find('.')) + "." + std::to_string(i);
        SCOPED_TRACE(std::string(inPlace ? "in place " : "in Task Properties ") + chosen->Name + " -> " + to +
                     " at " + std::to_string(offset) + " s");
        boxes.Shown.clear();
        const bool renamed = inPlace ? RenameInPlace(*chosen, to, moment) : RenameInProperties(*chosen, to, moment);
        if (renamed) {
            ++saved;
            chosen->Name = to;
            chosen->Names.insert(to);
            EXPECT_TRUE(boxes.Shown.empty()) << boxes.Shown[0].Text;
        } else {
            ++refused;
            // Refused, and told why: the task runs or is due, or the lock stayed the
            // launcher's for longer than the rename waits on a loaded machine.
            ASSERT_EQ(boxes.Shown.size(), 1u);
            ++refusals[boxes.Shown[0].Text.substr(boxes.Shown[0].Text.find("  ") + 2)];
            EXPECT_TRUE(boxes.Shown[0].Caption == "Rename Task" || boxes.Shown[0].Caption == "Not saved")
                << boxes.Shown[0].Caption;
        }
    }
    std::printf("renames saved %d, refused %d\n", saved, refused);
    for (const auto& r : refusals) std::printf("  %d x %s\n", r.second, r.first.c_str());

    // At rest in the part of a period where nothing is due, the file and the log agree; a run
    // made twice or a move lost never comes right again. A loaded machine may hold a run or
    // its save past the due seconds: looked at again in later periods.
    std::string disagreements = "not looked at";
    for (int tries = 0; tries < 20 && !disagreements.empty(); ++tries) {
        const TDateTime rest = NextDue(lines.front(), Now()) - Period * OneSecond + (DueSeconds + 1.5) * OneSecond;
        PumpUntil(rest < Now() ? TDateTime(rest + Period * OneSecond) : rest);
        disagreements = Disagreements(lines);
    }
    EXPECT_EQ(disagreements, "") << ReadText(folder + "TASKVANE.LOG");
    // No move was dropped, and none failed.
    const std::string log = ReadText(folder + "TASKVANE.LOG");
    EXPECT_EQ(log.find("was not saved"), std::string::npos);
    EXPECT_EQ(log.find("(!)"), std::string::npos);
    // The list shows what the file holds.
    for (const Lineage& l : lines) EXPECT_GE(RowOf(l.Name), 0) << l.Name;
}

}  // namespace
