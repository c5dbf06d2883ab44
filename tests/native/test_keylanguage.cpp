// The key language compiled against a made-up layout: US letters, digits and punctuation, a
// character on AltGr ("@" as on a German keyboard, Ctrl+Alt+Q) and one no key makes.
#include "interpreter/KeyLanguage.h"

#include "classlib/SysUtils.h"

#include <gtest/gtest.h>

#include <string>

namespace {

short FakeScan(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<short>('A' + (c - 'a'));
    if (c >= 'A' && c <= 'Z') return static_cast<short>(0x100 | c);
    if (c >= '0' && c <= '9') return c;
    switch (c) {
    case ' ': return 0x20;
    case '!': return 0x131;     // Shift+1
    case '.': return 0xBE;
    case '@': return 0x651;     // Ctrl+Alt+Q: AltGr
    case '}': return 0x1DD;     // Shift+]
    default: return -1;         // includes 0xE9 (e-acute in Latin-1)
    }
}

// Events as text: "d16" press, "u16" release, "D233" and "U233" Unicode press and release,
// "w500" wait.
std::string Show(const std::vector<KeyEvent>& events) {
    std::string out;
    for (const KeyEvent& e : events) {
        if (!out.empty()) out += ' ';
        out += "duDUw"[e.Type];
        out += std::to_string(e.Value);
    }
    return out;
}

std::string Compile(const std::string& text, bool caps = false) {
    KeyLayout layout;
    layout.Scan = FakeScan;
    layout.CapsLockOn = caps;
    return Show(CompileKeyText(text, layout));
}

TEST(KeyLanguage, CompilesToKeyEvents) {
    struct Case {
        const char* text;
        bool caps;
        const char* events;
    } cases[] = {
        {"ab", false, "d65 u65 d66 u66"},
        {"A!", false, "d16 d65 u65 u16 d16 d49 u49 u16"},
        // A held Shift is not pressed again for a character that needs it, and stays held.
        {"+(A!)", false, "d16 d65 u65 d49 u49 u16"},
        // AltGr characters get Ctrl and Alt, never Shift.
        {"@", false, "d17 d18 d81 u81 u18 u17"},
        // No key makes it: typed as itself, no key 255.
        {"\xE9", false, "D233 U233"},
        {"{\xE9 2}", false, "D233 U233 D233 U233"},
        {"^a", false, "d17 d65 u65 u17"},
        {"^(ab)c", false, "d17 d65 u65 d66 u66 u17 d67 u67"},
        // A braced key keeps the modifiers down; the next letter lets them go.
        {"^{F4}abc", false, "d17 d115 u115 d65 u65 u17 d66 u66 d67 u67"},
        {"%+x", false, "d18 d16 d88 u88 u16 u18"},
        {"{TAB 3}", false, "d9 u9 d9 u9 d9 u9"},
        {"{a 2}", false, "d65 u65 d65 u65"},
        {"{xyz}", false, "d88 u88 d89 u89 d90 u90"},
        {"{enter}~", false, "d13 u13 d13 u13"},
        {"{F12}{f1}{F13}", false, "d123 u123 d112 u112 d16 d70 u70 u16 d49 u49 d51 u51"},
        {"a{DELAY 500}b", false, "d65 u65 w500 d66 u66"},
        {"{delay 0}", false, ""},
        {"{CAPSON}", false, "d20 u20"},
        {"{CAPSON}", true, ""},
        {"{CAPSOFF}", true, "d20 u20"},
        // An unclosed brace is dropped and the rest typed one by one.
        {"{ab", false, "d65 u65 d66 u66"},
        {"{}}", false, "d16 d221 u221 u16"},
        {"+", false, "d16 u16"},
        {"", false, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Compile(c.text, c.caps), c.events) << c.text;
}

TEST(KeyLanguage, BadNumbersInTokensRaise) {
    for (const char* text : {"{TAB x}", "{DELAY soon}", "{a }"})
        EXPECT_THROW(Compile(text), EConvertError) << text;
    EXPECT_THROW(Compile("{a 99999999}"), Exception);
}

TEST(KeyLanguage, OneTextComesToAtMostAMillionEvents) {
    // 4,000 letters repeated 10,000 times would be 80 million events.
    const std::string letters(4000, 'a');
    try {
        Compile("{" + letters + " 10000}");
        ADD_FAILURE() << "compiled";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "The keys come to more than 1000000 key events; split them into smaller SEND steps");
    }
    // Exactly the limit still compiles: 2,500 letters 200 times, two events each.
    KeyLayout layout;
    layout.Scan = FakeScan;
    EXPECT_EQ(CompileKeyText("{" + std::string(2500, 'a') + " 200}", layout).size(), MaxKeyEvents);
}

TEST(KeyLanguage, ReadsSendFields) {
    struct Case {
        const char* params;
        bool valid;
        int delayFirst, delayMs;
        const char* keys;
    } cases[] = {
        {"1,\"50\",Hello, \"you\"", true, 1, 50, "Hello, \"you\""},
        {"0,\"250\",", true, 0, 250, ""},
        {"x,\"50\",abc", false, 0, 0, "abc"},
        {"1,\"\",abc", false, 0, 0, "abc"},
    };
    for (const Case& c : cases) {
        const SendFields f = ReadSendFields(c.params);
        EXPECT_EQ(f.Valid, c.valid) << c.params;
        EXPECT_EQ(f.DelayFirst, c.delayFirst) << c.params;
        EXPECT_EQ(f.DelayMs, c.delayMs) << c.params;
        EXPECT_EQ(f.KeyText, c.keys) << c.params;
    }
}

}  // namespace
