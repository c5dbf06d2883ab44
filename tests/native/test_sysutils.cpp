/*
 * Checks the class library's conversions between text and integers, that Format grows to any
 * length, that each exception reports its most derived class name, and the service hooks for
 * message boxes, shell execution and termination. The service test installs recording fakes and
 * checks that calls reach them. It then passes nullptr to put back the platform objects it
 * captured first.
 */
#include "classlib/Services.h"
#include "classlib/SysUtils.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

// Each accepted text goes to all three entry points, which must agree. Leading zeros of any length
// are allowed as long as the value fits in 32 bits, so both INT_MAX and INT_MIN pass.
TEST(StrToInt, AcceptsSignAndDigitsWithin32Bits) {
    struct Case { const char* text; int value; };
    const Case cases[] = {
        {"0", 0}, {"7", 7}, {"+7", 7}, {"-7", -7}, {"007", 7}, {"-0", 0},
        {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
        {"00000000000000000000042", 42},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
        EXPECT_EQ(AnsiString(c.text).ToInt(), c.value) << c.text;
        EXPECT_EQ(StrToIntDef(c.text, 99), c.value) << c.text;
    }
}

// Only an optional sign followed by decimal digits is accepted. Whitespace on either side, hex
// prefixes and values one past either 32-bit limit are all rejected.
TEST(StrToInt, RejectsAnythingElseQuotingTheText) {
    const char* cases[] = {
        "", "+", "-", " 1", "1 ", "1\r\n", "\t1", "1a", "a1", "0x10", "$10", "1.0", "1e3", "--1", "+-1", "1,000",
        "2147483648", "-2147483649", "99999999999999999999", "\xB9", "\xEF\xBC\x91",
    };
    for (const char* text : cases) {
        try {
            StrToInt(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message, std::string("'") + text + "' is not a valid integer value");
        }
        // On the same texts StrToIntDef returns its default instead of raising.
        EXPECT_EQ(StrToIntDef(text, -5), -5) << text;
    }
}

TEST(IntToStr, PlainDecimal) {
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-42), "-42");
    EXPECT_EQ(IntToStr(INT_MIN), "-2147483648");
    // The 64-bit minimum is written as -9223372036854775807 - 1 because 9223372036854775808 does
    // not fit a signed long long literal.
    EXPECT_EQ(IntToStr(-9223372036854775807LL - 1), "-9223372036854775808");
}

TEST(Format, GrowsPastAnyFixedBuffer) {
    const std::string longText(5000, 'x');
    AnsiString s = Format("[%s|%d]", longText.c_str(), 12);
    EXPECT_EQ(s, "[" + longText + "|12]");
    EXPECT_EQ(Format("%s", ""), "");
}

// Catching by the base class still gives the thrown type's name, and the message comes back
// through what().
TEST(Exceptions, ClassNameIsTheMostDerivedOne) {
    auto nameOf = [](auto&& raise) -> std::string {
        try {
            raise();
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "m");
            return e.ClassName();
        }
        return "nothing raised";
    };
    EXPECT_EQ(nameOf([] { throw Exception("m"); }), "Exception");
    EXPECT_EQ(nameOf([] { throw EConvertError("m"); }), "EConvertError");
    EXPECT_EQ(nameOf([] { throw EStringListError("m"); }), "EStringListError");
    EXPECT_EQ(nameOf([] { throw EInOutError("m"); }), "EInOutError");
    EXPECT_EQ(nameOf([] { throw EOSError("m"); }), "EOSError");
    EXPECT_THROW(throw EStringListError("m"), EListError);
}

namespace {

struct RecordingBoxes : IMessageBoxService {
    int Show(const AnsiString& text, const AnsiString& caption, unsigned flags) override {
        // Joins the three arguments with bars and answers No, so the test sees both what reached
        // the fake and what came back.
        last = text + "|" + caption + "|" + IntToStr(static_cast<int>(flags));
        return idNo;
    }
    AnsiString last;
};
struct RecordingShell : IShellService {
    bool Execute(const AnsiString& verb, const AnsiString& file, const AnsiString&, const AnsiString&, int) override {
        last = verb + " " + file;
        return true;
    }
    AnsiString last;
};
struct CountingApp : IApplicationService {
    void Terminate() override { ++calls; }
    int calls = 0;
};

}  // namespace

TEST(Services, InstalledOnesAreUsedUntilRemoved) {
    IMessageBoxService* platformBoxes = &MessageBoxes();
    IShellService* platformShell = &Shell();
    IApplicationService* platformApp = &AppControl();

    RecordingBoxes boxes;
    RecordingShell shell;
    CountingApp app;
    SetMessageBoxService(&boxes);
    SetShellService(&shell);
    SetApplicationService(&app);

    // The expected 36 is the two flags OR'd together, as the fake formats them through IntToStr.
    EXPECT_EQ(MessageBoxes().Show("Delete?", "Taskvane", mbYesNo | mbIconQuestion), idNo);
    EXPECT_EQ(boxes.last, "Delete?|Taskvane|36");
    EXPECT_TRUE(Shell().Execute("open", "notes.txt", "", "", swShowNormal));
    EXPECT_EQ(shell.last, "open notes.txt");
    AppControl().Terminate();
    EXPECT_EQ(app.calls, 1);

    // nullptr uninstalls each fake, and the accessors must then return the very objects captured
    // at the start.
    SetMessageBoxService(nullptr);
    SetShellService(nullptr);
    SetApplicationService(nullptr);
    EXPECT_EQ(&MessageBoxes(), platformBoxes);
    EXPECT_EQ(&Shell(), platformShell);
    EXPECT_EQ(&AppControl(), platformApp);
}

#ifndef _WIN32
TEST(Services, NativeDefaultsAnswerOkAndStartNothing) {
    EXPECT_EQ(MessageBoxes().Show("text", "caption", mbYesNo), idOK);
    // Outside Windows the default box answers OK even to a yes/no question, and the default shell
    // reports failure.
    EXPECT_FALSE(Shell().Execute("open", "/bin/true", "", "", swShowNormal));
    AppControl().Terminate();  // nothing to end; must simply return
}
#endif
