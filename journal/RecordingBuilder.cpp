#include "journal/RecordingBuilder.h"

namespace journal {

namespace {

const uint16_t VkF12 = 0x7B;
// Generic, left and right: the hooks report the sided keys, injected input may use either.
const uint16_t CtrlKeys[] = {0x11, 0xA2, 0xA3};
const uint16_t AltKeys[] = {0x12, 0xA4, 0xA5};

bool IsIn(uint16_t vk, const uint16_t* vks, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (vks[i] == vk) return true;
    return false;
}

bool IsChordModifier(uint16_t vk) { return IsIn(vk, CtrlKeys, 3) || IsIn(vk, AltKeys, 3); }

}  // namespace

bool RecordingBuilder::ModifierDown(const uint16_t* vks, size_t n) const {
    for (size_t i = 0; i < n; ++i)
        if (down_[vks[i]]) return true;
    return false;
}

void RecordingBuilder::Add(uint32_t timeMs, const JournalEvent& e) {
    if (events_.size() >= MaxEvents) return;
    events_.push_back({timeMs, e});
}

void RecordingBuilder::Key(uint32_t timeMs, uint16_t vk, uint16_t scan, bool extended, bool up) {
    if (vk == 0 || vk > 254) return;

    if (vk == VkF12) {
        if (!up) {
            if (f12Dropped_) return;  // auto-repeat of the chord's F12
            if (ModifierDown(CtrlKeys, 3) && ModifierDown(AltKeys, 3)) {
                // The stop chord: the program that owns the recording stops it on this key.
                // Replaying it would stop the next recording, or reach whatever window has
                // the focus then.
                f12Dropped_ = true;
                down_[vk] = true;
                DropChordPresses();
                return;
            }
        } else if (f12Dropped_) {
            f12Dropped_ = false;
            down_[vk] = false;
            return;
        }
    }

    if (chordHeld_[vk]) {
        // Auto-repeats and the release of a modifier whose press went with the chord.
        if (up) {
            chordHeld_[vk] = false;
            down_[vk] = false;
        }
        return;
    }

    down_[vk] = !up;
    Add(timeMs, KeyEvent(up ? EventKind::KeyUp : EventKind::KeyDown, vk, scan, extended));
}

void RecordingBuilder::DropChordPresses() {
    // The chord's Control and Alt presses are the last key events before its F12; mouse
    // movement in between is the user's and stays.
    std::bitset<256> removed;
    size_t i = events_.size();
    while (i > 0) {
        const JournalEvent& e = events_[i - 1].Event;
        if (e.Kind == EventKind::MouseMove) {
            --i;
        } else if (e.Kind == EventKind::KeyDown && IsChordModifier(e.Vk) && down_[e.Vk]) {
            removed[e.Vk] = true;
            events_.erase(events_.begin() + static_cast<std::ptrdiff_t>(i - 1));
            --i;
        } else {
            break;
        }
    }
    // A modifier pressed before other input (Control held for Control-S, then Alt-F12) keeps
    // its press in the recording, so its release must stay too; otherwise the replay would
    // leave it down.
    for (size_t vk = 0; vk < removed.size(); ++vk) {
        if (!removed[vk]) continue;
        bool pressKept = false;
        for (size_t j = events_.size(); j > 0; --j) {
            const JournalEvent& e = events_[j - 1].Event;
            if (e.IsKey() && e.Vk == vk) {
                pressKept = e.Kind == EventKind::KeyDown;
                break;
            }
        }
        if (!pressKept) chordHeld_[vk] = true;
    }
}

void RecordingBuilder::Mouse(uint32_t timeMs, EventKind kind, uint16_t x, uint16_t y, int16_t data) {
    const JournalEvent e = MouseEvent(kind, x, y, data);
    if (e.IsKey() || !IsValidEvent(e)) return;
    Add(timeMs, e);
}

std::vector<JournalEvent> RecordingBuilder::Events() const {
    std::vector<JournalEvent> out;
    out.reserve(events_.size());
    for (size_t i = 0; i < events_.size(); ++i) {
        JournalEvent e = events_[i].Event;
        if (i == 0) {
            e.DelayMs = 0;
        } else {
            // Signed difference: survives the tick's wrap, and a time stamp that goes back
            // (an injected event with a time of its own) counts as no delay.
            const int32_t d = static_cast<int32_t>(events_[i].Time - events_[i - 1].Time);
            e.DelayMs = d <= 0 ? 0 : (static_cast<uint32_t>(d) > MaxDelayMs ? MaxDelayMs : static_cast<uint32_t>(d));
        }
        out.push_back(e);
    }
    return out;
}

}  // namespace journal
