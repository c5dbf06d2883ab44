// The recording file: mouse and keyboard input as the recorder caught it and the player
// replays it. No Windows header here, so the reader is tested natively under the sanitizers.
//
// File layout, all numbers little-endian:
//
//   header, 16 bytes
//     0  4  magic "TVJR"
//     4  2  version, 1
//     6  2  reserved, 0
//     8  4  number of records N (at most MaxEvents)
//    12  4  CRC-32 (the zlib/PNG one) of the N records' bytes
//   N records, 12 bytes each
//     0  4  delay in ms since the previous record (the first one's is 0), at most MaxDelayMs
//     4  1  kind: 1 key down, 2 key up, 3 mouse move, 4 button down, 5 button up,
//               6 wheel, 7 horizontal wheel
//     5  1  flags: bit 0 = extended key (key records only); other bits 0
//     6  2  key: virtual key 1..254       mouse: x, 0..65535 across the virtual screen
//     8  2  key: scan code                mouse: y, 0..65535 down the virtual screen
//               (for VK_PACKET, the UTF-16 unit typed)
//    10  2  key: 0                        button: 1 left, 2 right, 3 middle, 4 X1, 5 X2
//                                         wheel: signed delta (120 = one notch); move: 0
//   nothing after the last record.
//
// The reader accepts a file only when every part of this holds: a file that is truncated,
// has bytes added, or was damaged anywhere is refused whole, so the player never replays
// half of a recording or keys read from garbage.
//
// One record's delay is capped at 60 s. The recorder clamps a longer pause of the user to it
// (a recording that needs a long wait belongs in a task's PAUSE step), and the reader refuses
// a larger value, so no file can hold a run on a single event for longer than that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace journal {

constexpr char Magic[4] = {'T', 'V', 'J', 'R'};
constexpr uint16_t FormatVersion = 1;
constexpr size_t HeaderSize = 16;
constexpr size_t RecordSize = 12;
constexpr uint32_t MaxDelayMs = 60000;
// 12 MB of records: hours of continuous mouse movement, and a bound on what a reader loads.
constexpr uint32_t MaxEvents = 1000000;
constexpr size_t MaxFileSize = HeaderSize + RecordSize * MaxEvents;

enum class EventKind : uint8_t {
    KeyDown = 1,
    KeyUp = 2,
    MouseMove = 3,
    ButtonDown = 4,
    ButtonUp = 5,
    Wheel = 6,
    HWheel = 7,
};

enum MouseButton : int16_t { ButtonLeft = 1, ButtonRight = 2, ButtonMiddle = 3, ButtonX1 = 4, ButtonX2 = 5 };

constexpr uint16_t VkPacket = 0xE7;  // a character typed as such, not as a key

// One recorded input event. Key records use Vk, Scan and Extended; mouse records use X, Y
// and Data; the fields a kind does not use stay 0.
struct JournalEvent {
    uint32_t DelayMs = 0;
    EventKind Kind = EventKind::KeyDown;
    bool Extended = false;
    uint16_t Vk = 0;
    uint16_t Scan = 0;
    uint16_t X = 0;
    uint16_t Y = 0;
    int16_t Data = 0;

    bool IsKey() const { return Kind == EventKind::KeyDown || Kind == EventKind::KeyUp; }
    bool operator==(const JournalEvent& o) const {
        return DelayMs == o.DelayMs && Kind == o.Kind && Extended == o.Extended && Vk == o.Vk &&
               Scan == o.Scan && X == o.X && Y == o.Y && Data == o.Data;
    }
    bool operator!=(const JournalEvent& o) const { return !(*this == o); }
};

JournalEvent KeyEvent(EventKind kind, uint16_t vk, uint16_t scan, bool extended, uint32_t delayMs = 0);
JournalEvent MouseEvent(EventKind kind, uint16_t x, uint16_t y, int16_t data = 0, uint32_t delayMs = 0);

// True when the event can be written and read back as it is.
bool IsValidEvent(const JournalEvent& e);

enum class DecodeError {
    None,
    TooShort,       // not even a header
    BadMagic,
    BadVersion,
    BadReserved,
    TooManyEvents,  // count above MaxEvents
    Truncated,      // fewer bytes than the count promises
    TrailingBytes,  // more bytes than the count promises
    BadChecksum,
    BadRecord,      // a record no writer of this format makes
};
const char* DecodeErrorText(DecodeError e);

// False (and out untouched) when an event is invalid or there are more than MaxEvents.
bool EncodeRecording(const std::vector<JournalEvent>& events, std::string& out);
// out receives the events only on success.
DecodeError DecodeRecording(const std::string& bytes, std::vector<JournalEvent>& out);

uint32_t Crc32(const void* data, size_t size);

// Screen positions. extent is the width (or height) of the virtual screen in pixels and
// origin its left (or top) edge. The player hands the normalised value to SendInput, which
// maps it back as origin + value * extent / 65536; NormaliseCoordinate rounds up so that this
// lands on the same pixel. Pixels off the screen are clamped to its edge.
uint16_t NormaliseCoordinate(int pixel, int origin, int extent);
int PixelFromNormalised(uint16_t value, int origin, int extent);

// The key releases and button releases that leave nothing held after the events have been
// replayed: one per key or button whose last event is a press. Keys come first, in the order
// of their presses, then buttons at the last mouse position.
std::vector<JournalEvent> ReleasesForHeld(const std::vector<JournalEvent>& events);

}  // namespace journal
