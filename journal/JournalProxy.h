// TJournalProxy: records the user's mouse and keyboard input into a file and replays it.
//
// The administrator records with it and task runs replay with it. Every call is made on the
// GUI thread of the program that owns the object.
//
// Recording uses the low-level keyboard and mouse hooks on a thread of its own, which does
// nothing but serve them: input of the whole desktop passes through those hooks, and a GUI
// thread busy with something else must not hold it up. (Journal hooks would be the classic
// tool, but under Wine a record hook sees only its own process and a playback hook is never
// called.) Replay sends the events with SendInput, keeping the time between them.
//
// The file format is described in journal/RecordingFormat.h.
#pragma once

#include "classlib/AnsiString.h"

#include <memory>

namespace journal {
class RecordingBuilder;
}

class TJournalProxy {
public:
    static const char DefaultFileName[];  // "TVRecording.dat"

    // The owner is accepted for the callers' sake; freeing stays with whoever holds the object.
    explicit TJournalProxy(void* owner = nullptr);
    // A recording still running is stopped and thrown away. Deleting the object from a message
    // handler that runs inside its own PlayBack ends the replay: PlayBack returns at once and
    // touches the object no more.
    ~TJournalProxy();
    TJournalProxy(const TJournalProxy&) = delete;
    TJournalProxy& operator=(const TJournalProxy&) = delete;

    // The file StartRecord writes (taken when StartRecord is called).
    AnsiString RecordFileName;
    // The file PlayBack replays.
    AnsiString PlayBackFileName;

    // Starts capturing input and returns at once. A recording of this object that is still
    // running is first stopped and saved. False, with LastError, when the hooks could not be
    // installed or another object of this program is recording.
    bool StartRecord();
    // Stops capturing and writes the recording. When nothing is being recorded it does
    // nothing and returns false; false with LastError when the file could not be written.
    bool StopRecord();
    // Replays PlayBackFileName and returns when the replay has ended. The caller's messages
    // keep being dispatched meanwhile, so its windows stay alive and receive what is replayed;
    // after the last event a short settle time lets them take it in. Keys and buttons the
    // recording leaves pressed are released at the end. A missing, damaged or foreign file
    // replays nothing: false with LastError. A call made while this object replays (from a
    // message handler) is refused; WM_QUIT ends the replay early and stays queued.
    bool PlayBack();

    bool Recording() const;
    bool Playing() const { return playing_; }
    // Why the last call that returned false failed.
    const AnsiString& LastError() const { return lastError_; }

private:
    class HookThread;

    std::unique_ptr<HookThread> hookThread_;
    std::unique_ptr<journal::RecordingBuilder> builder_;
    AnsiString recordingTo_;
    // Shared with a running PlayBack, which checks it after every dispatch of messages.
    std::shared_ptr<bool> alive_;
    bool playing_ = false;
    AnsiString lastError_;
};
