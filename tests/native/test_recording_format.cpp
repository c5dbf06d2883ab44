// The recording file and the recorder's rules, without Windows.
#include "journal/RecordingBuilder.h"
#include "journal/RecordingFormat.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace journal;

namespace {

// Every kind, the edges of each field, delays from 0 to the cap.
std::vector<JournalEvent> SampleEvents() {
    return {
        KeyEvent(EventKind::KeyDown, 0x41, 0x1E, false, 0),
        KeyEvent(EventKind::KeyUp, 0x41, 0x1E, false, 35),
        KeyEvent(EventKind::KeyDown, 0x2E, 0x53, true, 1),     // Delete on the extended block
        KeyEvent(EventKind::KeyUp, 0xFE, 0xFFFF, true, 2),
        KeyEvent(EventKind::KeyDown, VkPacket, 0x20AC, false, 3),  // a euro sign typed as such
        MouseEvent(EventKind::MouseMove, 0, 0, 0, MaxDelayMs),
        MouseEvent(EventKind::MouseMove, 65535, 65535, 0, 16),
        MouseEvent(EventKind::ButtonDown, 100, 200, ButtonLeft, 0),
        MouseEvent(EventKind::ButtonUp, 100, 200, ButtonLeft, 90),
        MouseEvent(EventKind::ButtonDown, 1, 2, ButtonX2, 0),
        MouseEvent(EventKind::ButtonUp, 1, 2, ButtonMiddle, 0),
        MouseEvent(EventKind::Wheel, 3, 4, -120, 0),
        MouseEvent(EventKind::HWheel, 5, 6, 32767, 0),
        MouseEvent(EventKind::Wheel, 7, 8, -32768, 0),
    };
}

// EXPECT_TRUE is used because ASSERT cannot stand in a function that returns a value. On failure,
// the test records it and goes on with the bytes as they are.
std::string Encoded(const std::vector<JournalEvent>& events) {
    std::string bytes;
    EXPECT_TRUE(EncodeRecording(events, bytes));
    return bytes;
}

// Writes v little-endian, low byte first, at offset at: 0x12345678 becomes 78 56 34 12. The string
// must already be at least at + 4 bytes long.
void Put32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Sets the header's checksum to match the records, so a test reaches the record checks.
void Reseal(std::string& s) { Put32(s, 12, Crc32(s.data() + HeaderSize, s.size() - HeaderSize)); }

}  // namespace

// A decoded file gives back events equal to those written. An empty list encodes to a file that
// decodes to no events.
TEST(RecordingFormat, EveryKindOfEventSurvivesTheFile) {
    const std::vector<JournalEvent> events = SampleEvents();
    std::vector<JournalEvent> back;
    ASSERT_EQ(DecodeRecording(Encoded(events), back), DecodeError::None);
    EXPECT_EQ(back, events);

    // back still holds the first decode's events here, so back.empty() shows that a successful
    // decode replaces the output rather than appending to it.
    ASSERT_EQ(DecodeRecording(Encoded({}), back), DecodeError::None);
    EXPECT_TRUE(back.empty());
}

// The layout the format comment promises, byte for byte.
TEST(RecordingFormat, BytesAreTheDocumentedLayout) {
    const std::string bytes = Encoded({KeyEvent(EventKind::KeyDown, 0x2E, 0x53, true, MaxDelayMs),
                                       MouseEvent(EventKind::Wheel, 0x1234, 0xABCD, -120, 7)});
    // Each record is 12 bytes, all fields little-endian: a 32-bit delay (here MaxDelayMs, then 7),
    // a kind byte (1 for the key press, 6 for the wheel), a flags byte whose low bit marks the
    // extended key, then three 16-bit fields. For keys these are virtual key, scan code and data;
    // for the mouse they are x, y and data. The -120 of the wheel is stored as 88 FF.
    const std::string records("\x60\xEA\x00\x00" "\x01\x01" "\x2E\x00" "\x53\x00" "\x00\x00"
                              "\x07\x00\x00\x00" "\x06\x00" "\x34\x12" "\xCD\xAB" "\x88\xFF",
                              24);
    // The 16-byte header is the magic TVJR, a 16-bit version 1, a 16-bit reserved zero, and the
    // 32-bit event count. At offset 12 comes the CRC-32 of the record bytes alone, which Put32
    // fills in.
    std::string header("TVJR" "\x01\x00" "\x00\x00" "\x02\x00\x00\x00" "\x00\x00\x00\x00", 16);
    Put32(header, 12, Crc32(records.data(), records.size()));
    EXPECT_EQ(bytes, header + records);
    // The standard CRC-32 check value, so other tools can verify a file.
    EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
}

// Each case damages a valid file; the reader must refuse it whole and leave its output alone.
TEST(RecordingFormat, ReaderRefusesDamagedAndForeignFiles) {
    const std::string valid = Encoded(SampleEvents());
    // Offsets from rec0 follow the record layout: +4 kind, +5 flags, +6 key or x, +10 data. In
    // SampleEvents, rec0 + 5 * RecordSize is the first mouse move and rec0 + 7 * RecordSize the
    // first button press.
    const size_t rec0 = HeaderSize;  // first record
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        DecodeError expected;
    };
    // A count of 0xFFFFFFFF is reported as TooManyEvents, not Truncated, though the file is far
    // too short for it. When the length differs from what the count calls for, the result is
    // Truncated if the file is short and TrailingBytes if it is long. A header with no records at
    // all counts as Truncated.
    const Case cases[] = {
        {"empty file", [](std::string& s) { s.clear(); }, DecodeError::TooShort},
        {"half a header", [](std::string& s) { s.resize(HeaderSize - 1); }, DecodeError::TooShort},
        {"text file", [](std::string& s) { s = "RECORD: C:\\x.dat, and some more text\r\n"; }, DecodeError::BadMagic},
        {"magic in lower case", [](std::string& s) { s[0] = 't'; }, DecodeError::BadMagic},
        {"version 2", [](std::string& s) { s[4] = 2; }, DecodeError::BadVersion},
        {"version 0x0101", [](std::string& s) { s[5] = 1; }, DecodeError::BadVersion},
        {"reserved field set", [](std::string& s) { s[7] = 1; }, DecodeError::BadReserved},
        {"count above the limit", [](std::string& s) { Put32(s, 8, MaxEvents + 1); }, DecodeError::TooManyEvents},
        {"count 0xFFFFFFFF", [](std::string& s) { Put32(s, 8, 0xFFFFFFFFu); }, DecodeError::TooManyEvents},
        {"last byte cut off", [](std::string& s) { s.pop_back(); }, DecodeError::Truncated},
        {"last record cut off", [](std::string& s) { s.resize(s.size() - RecordSize); }, DecodeError::Truncated},
        {"header only", [](std::string& s) { s.resize(HeaderSize); }, DecodeError::Truncated},
        {"one byte added", [](std::string& s) { s.push_back('\0'); }, DecodeError::TrailingBytes},
        {"count one less", [](std::string& s) { Put32(s, 8, static_cast<uint32_t>(SampleEvents().size() - 1)); },
         DecodeError::TrailingBytes},
        {"flipped bit in a key", [&](std::string& s) { s[rec0 + 6] ^= 0x01; }, DecodeError::BadChecksum},
        {"flipped bit in the checksum", [](std::string& s) { s[12] ^= 0x80; }, DecodeError::BadChecksum},
        // Sealed again: records no writer makes, which only the record checks catch.
        {"kind 0", [&](std::string& s) { s[rec0 + 4] = 0; Reseal(s); }, DecodeError::BadRecord},
        {"kind 8", [&](std::string& s) { s[rec0 + 4] = 8; Reseal(s); }, DecodeError::BadRecord},
        {"unknown flag bit", [&](std::string& s) { s[rec0 + 5] = 2; Reseal(s); }, DecodeError::BadRecord},
        {"delay over the cap", [&](std::string& s) { Put32(s, rec0, MaxDelayMs + 1); Reseal(s); }, DecodeError::BadRecord},
        {"delay of days", [&](std::string& s) { Put32(s, rec0, 0xFFFFFFFFu); Reseal(s); }, DecodeError::BadRecord},
        {"virtual key 0", [&](std::string& s) { s[rec0 + 6] = 0; Reseal(s); }, DecodeError::BadRecord},
        {"virtual key 255", [&](std::string& s) { s[rec0 + 6] = '\xFF'; Reseal(s); }, DecodeError::BadRecord},
        {"virtual key above a byte", [&](std::string& s) { s[rec0 + 7] = 1; Reseal(s); }, DecodeError::BadRecord},
        {"key with data", [&](std::string& s) { s[rec0 + 10] = 1; Reseal(s); }, DecodeError::BadRecord},
        {"extended mouse move", [&](std::string& s) { s[rec0 + 5 * RecordSize + 5] = 1; Reseal(s); },
         DecodeError::BadRecord},
        {"mouse move with data", [&](std::string& s) { s[rec0 + 5 * RecordSize + 10] = 1; Reseal(s); },
         DecodeError::BadRecord},
        {"button 0", [&](std::string& s) { s[rec0 + 7 * RecordSize + 10] = 0; Reseal(s); }, DecodeError::BadRecord},
        {"button 6", [&](std::string& s) { s[rec0 + 7 * RecordSize + 10] = 6; Reseal(s); }, DecodeError::BadRecord},
    };
    // Each case starts from a fresh copy of valid, so one case's damage does not carry into the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = valid;
        c.damage(bytes);
        // out starts with one unrelated event and must still hold exactly that after a refusal. So
        // the reader may not clear or partly fill its output before the whole file has passed.
        const std::vector<JournalEvent> before = {KeyEvent(EventKind::KeyDown, 0x51, 0, false)};
        std::vector<JournalEvent> out = before;
        EXPECT_EQ(DecodeRecording(bytes, out), c.expected);
        EXPECT_EQ(out, before);
    }
}

// The writer refuses what the reader would refuse, so a saved recording always plays.
TEST(RecordingFormat, WriterRefusesEventsTheReaderWouldRefuse) {
    // The extended flag is set on the field after MouseEvent builds the move, since the reader
    // refuses that flag on a mouse move.
    JournalEvent extendedMove = MouseEvent(EventKind::MouseMove, 1, 1);
    extendedMove.Extended = true;
    // Each bad event breaks one record rule: a delay over MaxDelayMs, virtual key 0 or 255, button
    // 0 or one above ButtonX2, or an extended flag on a move.
    const JournalEvent bad[] = {
        KeyEvent(EventKind::KeyDown, 0x41, 0, false, MaxDelayMs + 1),
        KeyEvent(EventKind::KeyUp, 0, 0, false),
        KeyEvent(EventKind::KeyUp, 255, 0, false),
        MouseEvent(EventKind::ButtonDown, 1, 1, 0),
        MouseEvent(EventKind::ButtonUp, 1, 1, ButtonX2 + 1),
        extendedMove,
    };
    // The bad event follows a valid one, so EncodeRecording must check the whole list before it
    // writes anything; out keeps its old text when the call returns false.
    for (const JournalEvent& e : bad) {
        std::string out = "untouched";
        EXPECT_FALSE(EncodeRecording({KeyEvent(EventKind::KeyDown, 0x41, 0, false), e}, out));
        EXPECT_EQ(out, "untouched");
    }
}

// SendInput maps a normalised value v back to origin + v * extent / 65536; every pixel of
// the screen must come back as itself, also left of the primary screen.
TEST(RecordingFormat, EveryPixelSurvivesNormalisation) {
    // The screens include an origin left of zero, widths such as 1366 that do not divide 65536,
    // and a two-pixel screen. The loop checks every pixel of each.
    const struct {
        int origin, extent;
    } screens[] = {{0, 640}, {0, 768}, {0, 1024}, {0, 1366}, {-1920, 3840}, {0, 7680}, {-100, 2}};
    for (const auto& s : screens) {
        SCOPED_TRACE(s.extent);
        // On a 1024-pixel screen, each pixel spans 64 normalised values. The value chosen must map
        // back to the same pixel, and the ASSERT stops at the first pixel that does not.
        for (int px = s.origin; px < s.origin + s.extent; ++px) {
            const uint16_t v = NormaliseCoordinate(px, s.origin, s.extent);
            ASSERT_EQ(PixelFromNormalised(v, s.origin, s.extent), px) << "pixel " << px;
        }
        // Off the screen: the nearest edge.
        EXPECT_EQ(NormaliseCoordinate(s.origin - 5, s.origin, s.extent), 0);
        // A pixel past the right edge is clamped so that its normalised value maps back to the
        // last pixel, origin + extent - 1.
        EXPECT_EQ(PixelFromNormalised(NormaliseCoordinate(s.origin + s.extent + 5, s.origin, s.extent), s.origin,
                                      s.extent),
                  s.origin + s.extent - 1);
    }
}

namespace {

// Key events as text: "+41" a press of virtual key 0x41, "-41" its release, "m" a mouse move.
std::string Keys(const std::vector<JournalEvent>& events) {
    // Each event adds one blank-separated token. Any kind other than MouseMove is printed with its
    // virtual key, '+' for KeyDown and '-' for anything else, since only keys and moves are fed
    // in.
    std::string s;
    char buf[8];
    for (const JournalEvent& e : events) {
        if (!s.empty()) s += ' ';
        if (e.Kind == EventKind::MouseMove) {
            s += 'm';
        } else {
            // %02X prints the key as upper-case hex digits, so 0x41 gives "+41". The 8-byte buffer
            // holds the sign, up to four digits of a 16-bit key and the terminator.
            snprintf(buf, sizeof buf, "%c%02X", e.Kind == EventKind::KeyDown ? '+' : '-', e.Vk);
            s += buf;
        }
    }
    return s;
}

// Feeds a script in the same notation to a builder, one event per 10 ms.
std::vector<JournalEvent> Record(const std::string& script) {
    RecordingBuilder b;
    // Each token advances the time by 10 ms, whether or not the builder keeps its event.
    uint32_t t = 1000;
    size_t i = 0;
    while (i < script.size()) {
        if (script[i] == ' ') {
            ++i;
            continue;
        }
        t += 10;
        if (script[i] == 'm') {
            b.Mouse(t, EventKind::MouseMove, 5, 5);
            ++i;
            continue;
        }
        // A key token is a sign and two hex digits: "-A2" gives virtual key 0xA2 as a release, and
        // i then skips all three characters. The scan code is 0 and the key is never extended.
        const uint16_t vk = static_cast<uint16_t>(std::stoi(script.substr(i + 1, 2), nullptr, 16));
        b.Key(t, vk, 0, false, script[i] == '-');
        i += 3;
    }
    return b.Events();
}

}  // namespace

// Control (A2/A3/11), Alt (A4/A5/12), F12 (7B).
TEST(RecordingBuilder, StopChordIsLeftOut) {
    // The cases show the rule. The builder drops F12 pressed while a Control and an Alt key are
    // both down, together with those modifiers and any auto-repeats, but keeps the moves in
    // between. A modifier under which other keys were recorded before F12 stays, with its release.
    // When F12 is pressed before the modifiers, everything is kept.
    const struct {
        const char* name;
        const char* input;
        const char* recorded;
    } cases[] = {
        {"typing stays as it is", "+10 +41 -41 -10 +42 -42", "+10 +41 -41 -10 +42 -42"},
        {"chord at the end", "+41 -41 +A2 +A4 +7B -7B -A4 -A2", "+41 -41"},
        {"stopped while the chord is still held", "+41 -41 +A2 +A4 +7B", "+41 -41"},
        {"chord released in another order", "+41 -41 +A4 +A3 +7B -A4 -7B -A3", "+41 -41"},
        {"auto-repeat while the chord is held", "+A2 +A2 +A4 +A4 +7B +7B +7B -7B -A4 -A2", ""},
        {"generic virtual keys of injected input", "+11 +12 +7B -7B -12 -11", ""},
        {"mouse moves between the chord's keys stay", "+A2 m +A4 m +7B m -7B -A4 -A2 m", "m m m m"},
        {"recording goes on after the chord", "+A2 +A4 +7B -7B -A4 -A2 +41 -41", "+41 -41"},
        {"F12 alone is recorded", "+7B -7B", "+7B -7B"},
        {"Control-F12 is recorded", "+A2 +7B -7B -A2", "+A2 +7B -7B -A2"},
        {"Alt-F12 is recorded", "+A4 +7B -7B -A4", "+A4 +7B -7B -A4"},
        // Control pressed for Control-S before the chord: its press stays, so its release must.
        {"Control held from an earlier shortcut", "+A2 +53 -53 +A4 +7B -7B -A4 -A2", "+A2 +53 -53 -A2"},
        {"a click between modifier and F12 keeps the modifier", "+A2 +A4 +41 -41 +7B -7B -A4 -A2",
         "+A2 +A4 +41 -41 -A4 -A2"},
        {"F12 pressed first, modifiers after", "+7B +A2 +A4 -A4 -A2 -7B", "+7B +A2 +A4 -A4 -A2 -7B"},
    };
    // Record assigns the times, and Keys turns the builder's kept events back into the same
    // notation for the comparison.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Keys(Record(c.input)), c.recorded);
    }
}

// Each delay is measured from the last kept event, not the last event given. The move at 5100 gets
// 60 from the release at 5040, because the three chord presses between are left out.
TEST(RecordingBuilder, DelaysComeFromTheEventTimes) {
    RecordingBuilder b;
    b.Key(5000, 0x41, 0, false, false);                       // first: no delay
    b.Key(5040, 0x41, 0, false, true);                        // 40
    b.Key(5050, 0xA2, 0, false, false);                       // the chord's: left out
    b.Key(5060, 0xA4, 0, false, false);
    b.Key(5070, 0x7B, 0, false, false);
    b.Mouse(5100, EventKind::MouseMove, 1, 1);                // 60 after the last one kept
    // The differences are taken modulo 2^32. 5090 - 5100 wraps to a huge value, and a step back
    // like that is recorded as 0.
    b.Mouse(5090, EventKind::MouseMove, 1, 1);                // a time going back: 0
    b.Mouse(5090 + 200000, EventKind::MouseMove, 1, 1);       // a long pause: capped
    b.Mouse(0xFFFFFFF0u, EventKind::MouseMove, 1, 1);         // half the tick's range back: 0
    // 0x10 - 0xFFFFFFF0 is 0x20 modulo 2^32. So this move gets 32, measured from the previous
    // event's time, even though that event's own delay was 0.
    b.Mouse(0x10, EventKind::MouseMove, 1, 1);                // across the tick's wrap: 32
    std::vector<uint32_t> delays;
    for (const JournalEvent& e : b.Events()) delays.push_back(e.DelayMs);
    EXPECT_EQ(delays, (std::vector<uint32_t>{0, 40, 60, 0, MaxDelayMs, 0, 32}));
}

// Keys 0 and 255, button value 9, and a key kind passed to Mouse are each dropped rather than
// stored, so the builder ends with no events.
TEST(RecordingBuilder, InputTheFileCannotHoldIsNotRecorded) {
    RecordingBuilder b;
    b.Key(1, 0, 0, false, false);
    b.Key(2, 255, 0, false, false);
    b.Mouse(3, EventKind::ButtonDown, 1, 1, 9);
    b.Mouse(4, EventKind::KeyDown, 1, 1);
    EXPECT_EQ(b.Size(), 0u);
}

// ReleasesForHeld returns one release for each key or button still down, even one pressed twice. A
// button is released at the last position the events reached, 30,40 here, not where it was
// pressed. A release with no press adds nothing.
TEST(RecordingFormat, ReleasesLeaveNothingHeld) {
    const struct {
        const char* name;
        std::vector<JournalEvent> events;
        std::vector<JournalEvent> releases;
    } cases[] = {
        {"balanced", {KeyEvent(EventKind::KeyDown, 0x41, 0x1E, false), KeyEvent(EventKind::KeyUp, 0x41, 0x1E, false)}, {}},
        {"keys left down, in the order pressed",
         {KeyEvent(EventKind::KeyDown, 0xA0, 0x2A, false), KeyEvent(EventKind::KeyDown, 0x2E, 0x53, true),
          KeyEvent(EventKind::KeyDown, 0xA0, 0x2A, false)},
         {KeyEvent(EventKind::KeyUp, 0x2E, 0x53, true), KeyEvent(EventKind::KeyUp, 0xA0, 0x2A, false)}},
        {"button left down, released where the mouse was last",
         {MouseEvent(EventKind::ButtonDown, 10, 20, ButtonRight), MouseEvent(EventKind::MouseMove, 30, 40),
          MouseEvent(EventKind::ButtonDown, 30, 40, ButtonLeft), MouseEvent(EventKind::ButtonUp, 30, 40, ButtonLeft)},
         {MouseEvent(EventKind::ButtonUp, 30, 40, ButtonRight)}},
        {"a release without a press needs nothing", {KeyEvent(EventKind::KeyUp, 0x41, 0, false)}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReleasesForHeld(c.events), c.releases);
    }
}
