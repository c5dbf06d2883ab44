// Turns the input events the recorder's hooks see into the events of a recording: the times
// of the events become delays, and the Control-Alt-F12 chord that stops a recording is left
// out. No Windows header, so the chord rules are tested natively.
#pragma once

#include "journal/RecordingFormat.h"

#include <bitset>
#include <cstdint>
#include <vector>

namespace journal {

class RecordingBuilder {
public:
    // timeMs is the event's time stamp in the system's millisecond tick (it may wrap).
    void Key(uint32_t timeMs, uint16_t vk, uint16_t scan, bool extended, bool up);
    // kind is one of the mouse kinds; x, y normalised (NormaliseCoordinate); data as in the file.
    void Mouse(uint32_t timeMs, EventKind kind, uint16_t x, uint16_t y, int16_t data = 0);

    // The recording so far: the first event has delay 0, each other one the time since the
    // event kept before it, capped at MaxDelayMs. Stops growing at MaxEvents.
    std::vector<JournalEvent> Events() const;
    size_t Size() const { return events_.size(); }

private:
    struct Timed {
        uint32_t Time;
        JournalEvent Event;
    };
    void Add(uint32_t timeMs, const JournalEvent& e);
    bool ModifierDown(const uint16_t* vks, size_t n) const;
    void DropChordPresses();

    std::vector<Timed> events_;
    std::bitset<256> down_;       // keys pressed now, from every key event seen
    std::bitset<256> chordHeld_;  // modifiers of the chord whose presses were left out
    bool f12Dropped_ = false;     // an F12 press of the chord was left out; so is its release
};

}  // namespace journal
