// The BASIC engine: what each statement and built-in gives, the errors scripts make (with
// their numbers and lines), and the limits that keep a script from taking its host down.
#include "basic/Basic.h"
#include "basic/Format.h"
#include "basic/Values.h"

#include "classlib/DateTime.h"
#include "TempName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Collects Print output one line each; answers boxes from a queue.
class TestHost : public basic::Host {
public:
    std::string Out;
    std::vector<std::string> Boxes, Keys;
    int BoxAnswer = 1;
    std::string InputAnswer = "typed";
    int Waited = 0, DoEventsCalls = 0;
    basic::Engine* Engine = nullptr;

    void Print(const std::string& text) override { Out += text + "\n"; }
    int MsgBox(const std::string& prompt, int buttons, const std::string& title) override {
        Boxes.push_back(title + "|" + prompt + "|" + std::to_string(buttons));
        return BoxAnswer;
    }
    bool InputBox(const std::string& prompt, const std::string& title, const std::string& def,
                  std::string& answer) override {
        Boxes.push_back(title + "|" + prompt + "|" + def);
        answer = InputAnswer;
        return true;
    }
    void SendKeys(const std::string& keys, bool wait) override {
        Keys.push_back(keys + (wait ? "|wait" : ""));
    }
    double Shell(const std::string& command, int style) override {
        return command == "missing.exe" ? 0 : 4242;
    }
    bool AppActivate(const std::string& title) override { return title == "Notepad"; }
    void Wait(int ms) override { Waited += ms; }
    void DoEvents() override { ++DoEventsCalls; }
};

struct Outcome {
    bool Ok;
    std::string Out;
    int Number;
    int Line;
    std::string Text;
};

Outcome RunScript(const std::string& src, TestHost* given = nullptr) {
    TestHost local;
    TestHost& host = given ? *given : local;
    basic::Engine engine(&host);
    host.Engine = &engine;
    const bool ok = engine.RunText(src);
    return {ok, host.Out, engine.LastError().Number, engine.ErrorLine(), engine.LastError().Text};
}

struct Case {
    const char* Name;
    const char* Source;
    const char* Expected;  // the Print output, one line each
};

// A failing row names itself and its script in the log.
void PrintTo(const Case& c, std::ostream* os) { *os << c.Name << ": " << testing::PrintToString(std::string(c.Source)); }

class Statements : public testing::TestWithParam<Case> {};

TEST_P(Statements, PrintWhatTheyShould) {
    const Outcome r = RunScript(GetParam().Source);
    ASSERT_TRUE(r.Ok) << r.Text << " at line " << r.Line;
    EXPECT_EQ(r.Out, GetParam().Expected);
}

const Case StatementCases[] = {
    {"AssignAndArithmetic", "x = 7\nPrint x * 6 - 2 / 4; 7 \\ 2; 7 Mod 3; 2 ^ 10; -2 ^ 2",
     " 41.5  3  1  1024 -4 \n"},
    {"ConcatAndCompare", "a = \"ab\" & 1 & True\nPrint a, a = \"ab1True\", \"b\" > \"a\", 10 < 9",
     "ab1True\tTrue\tTrue\tFalse\n"},
    {"NumberAgainstText", "Print \"10\" = 10, \"abc\" > 5, 2 + \"3\"", "True\tTrue\t 5 \n"},
    {"LogicAndBits", "Print True And False, True Or False, Not True, 12 And 10, 12 Or 3, 5 Xor 1",
     "False\tTrue\tFalse\t 8 \t 15 \t 4 \n"},
    {"ContinuationAndColons", "x = 1 + _\n  2 : y = x * 2\nPrint y ' a comment\nRem also one",
     " 6 \n"},
    {"IfBlocks",
     "For i = 1 To 4\n If i = 1 Then\n Print \"one\"\n ElseIf i = 2 Then\n Print \"two\"\n Else\n"
     " Print \"many\"\n End If\nNext",
     "one\ntwo\nmany\nmany\n"},
    {"OneLineIf", "x = 3\nIf x > 2 Then Print \"big\" Else Print \"small\"\nIf x > 5 Then Print \"no\"\n"
     "If x = 3 Then y = 1: Print y",
     "big\n 1 \n"},
    {"SelectCase",
     "For Each v In Array(1, 5, 12, \"x\", 99)\nSelect Case v\nCase 1: Print \"one\"\n"
     "Case 2 To 6, 8: Print \"few\"\nCase \"x\": Print \"ex\"\nCase Is > 50: Print \"lots\"\n"
     "Case Else: Print \"other\"\nEnd Select\nNext",
     "one\nfew\nother\nex\nlots\n"},
    {"ForStep", "For i = 10 To 1 Step -3: s = s & i & \",\": Next\nPrint s\nFor j = 1 To 0: Print \"never\": Next\nPrint j",
     "10,7,4,1,\n 1 \n"},
    {"ForFractionalStep", "For x = 0 To 1 Step 0.25: n = n + 1: Next x\nPrint n, x", " 5 \t 1.25 \n"},
    {"DoLoops",
     "i = 0\nDo While i < 3: i = i + 1: Loop\nDo: i = i + 10: Loop Until i > 30\nDo Until i < 0\n"
     "i = i - 40\nLoop\nPrint i\nWhile i < 0: i = i + 1: Wend\nPrint i",
     "-7 \n 0 \n"},
    {"ExitStatements",
     "For i = 1 To 100\nIf i = 4 Then Exit For\nNext\nDo\nk = k + 1\nIf k = 7 Then Exit Do\nLoop\n"
     "Print i; k\nCall Early\nSub Early()\nPrint \"in\"\nExit Sub\nPrint \"not\"\nEnd Sub",
     " 4  7 \nin\n"},
    {"SubsAndFunctions",
     "Function Fact(n)\nIf n <= 1 Then Fact = 1 Else Fact = n * Fact(n - 1)\nEnd Function\n"
     "Sub Show(ByVal s, Optional t = \"!\")\nPrint s & t\nEnd Sub\nShow Fact(10)\nShow \"x\", \"?\"\n"
     "Call Show(\"y\")",
     "3628800!\nx?\ny!\n"},
    {"ByRefAndByVal",
     "Sub Bump(a, ByVal b)\na = a + 1: b = b + 1\nEnd Sub\nx = 1: y = 1\nBump x, y\nPrint x; y",
     " 2  1 \n"},
    {"LocalsAndGlobals",
     "Dim g\ng = 5\nSub S()\nDim g\ng = 9\nh = 3\nEnd Sub\nSub T()\ng = g + 1\nEnd Sub\nS\nT\nPrint g; h",
     " 6 \n"},
    {"LocalDeclaredAfterTheGlobalWasUsed",
     "Sub S(n)\nPrint g\nDim g\ng = n\nPrint g\nIf n < 3 Then S n + 1\nEnd Sub\ng = 1\nS 2\nPrint g",
     " 1 \n 2 \n 1 \n 3 \n 1 \n"},
    {"Arrays",
     "Dim a(3), m(1 To 2, 1 To 3)\na(3) = \"last\"\nm(2, 3) = 6\nPrint UBound(a); LBound(m, 2); UBound(m, 2); a(3); m(2, 3)\n"
     "ReDim a(5)\nPrint IsEmpty(a(3)); UBound(a)\na(1) = 1\nReDim Preserve a(8)\nPrint a(1); UBound(a)\n"
     "b = a\nb(1) = 2\nPrint a(1); b(1)",
     " 3  1  3 last 6 \nTrue 5 \n 1  8 \n 1  2 \n"},
    {"ForEachAndSplitJoin",
     "parts = Split(\"a,b,,c\", \",\")\nFor Each p In parts: n = n + 1: s = s & \"[\" & p & \"]\": Next\n"
     "Print n; s; Join(parts, \"-\"); UBound(Split(\"\", \",\"))",
     " 4 [a][b][][c]a-b--c-1 \n"},
    {"Constants", "Const Pi = 3.5, Name = \"n\"\nPrint Pi * 2; Name", " 7 n\n"},
    {"OnErrorResumeNext",
     "On Error Resume Next\nx = 1 / 0\nPrint Err.Number; Err.Description\nErr.Clear\nPrint Err.Number\n"
     "y = 5\nPrint y",
     " 11 Division by zero\n 0 \n 5 \n"},
    {"OnErrorGoto",
     "Sub Risky()\nOn Error GoTo Handler\nPrint \"before\"\nx = UndefinedThing(1)\nPrint \"skipped\"\n"
     "Exit Sub\nHandler:\nPrint \"caught\"; Err.Number\nEnd Sub\nRisky\nPrint \"after\"",
     "before\ncaught 35 \nafter\n"},
    {"ErrRaise",
     "On Error Resume Next\nErr.Raise 1234, , \"mine\"\nPrint Err.Number; Err.Description",
     " 1234 mine\n"},
    {"ErrorInCalleeCaughtByCaller",
     "Function Bad()\nBad = Mid(\"x\", 0)\nEnd Function\nOn Error Resume Next\nv = Bad()\nPrint Err.Number",
     " 5 \n"},
    {"OnErrorGotoZero",
     "On Error Resume Next\nOn Error GoTo 0\nPrint \"ok\"", "ok\n"},
    {"TypeCharactersAndHex", "s$ = Left$(\"abc\", 2)\nPrint s$; &HFF; &H10&; &O17", "ab 255  16  15 \n"},
    {"EndStopsTheScript", "Print 1\nEnd\nPrint 2", " 1 \n"},
    {"WholeNumbersPastThirtyTwoBitsBecomeDoubles",
     "s = 0\nFor i = 1 To 100000\ns = s + i\nNext\nPrint s; TypeName(s); TypeName(2147483646 + 1)\n"
     "Print 65536 * 65536; -2147483647 - 2; TypeName(-(-2147483647 - 1)); 2147483647 + 1 - 1; "
     "TypeName(2147483647 + 1 - 1)",
     " 5000050000 DoubleLong\n 4294967296 -2147483649 Double 2147483647 Double\n"},
    {"AppendsInPlaceAsTheyWouldByCopy",
     "t = \"ab\"\nt = t & t\nt = t & 1 & Empty & True & \"-\"\nDim d: d = DateSerial(2021, 3, 5)\n"
     "t = t & d\nn = 5\nn = n & \"x\"\nDim e\ne = e & \"y\"\n"
     "Function Bump(): t = t & \"X\": Bump = \"b\": End Function\nt = t & Bump()\n"
     "On Error Resume Next\nt = t & 1 & Array(1)\nPrint t; \"|\"; n; \"|\"; e; \"|\"; Err.Number",
     "abab1True-03/05/2021b|5x|y| 13 \n"},
    // What a script lets go of no longer counts against its limit (256 MB: 16 such texts):
    // replaced texts, ended calls, results, erased arrays.
    {"MemoryLetGoOfCountsNoMore",
     "Sub Hold()\nDim s\ns = Space(16000000)\nEnd Sub\n"
     "Function Big()\nBig = Space(16000000)\nEnd Function\n"
     "For i = 1 To 40\nHold\nx = Big()\ns = Space(16000000)\nNext\n"
     "Dim a(3)\nFor i = 1 To 40\na(i Mod 4) = Space(16000000)\nNext\nErase a\n"
     "For i = 1 To 40\nb = Split(Space(15000000), \"x\")\nNext\nPrint \"done\"",
     "done\n"},
    // Sized so that copying the text, or walking the array, on every pass would take minutes.
    {"TextsAndArraysBuiltInALoopCostInProportion",
     "t = \"\"\nFor i = 1 To 100000\nt = t & Chr(65 + i Mod 26) & Space(99)\nNext\n"
     "Dim a(200000)\nFor i = 0 To 200000\na(i) = Chr(65 + i Mod 26) & i\nNext\n"
     "Print Len(t); Mid(t, 2401, 2) & Mid(t, 2501, 2); a(200000)",
     " 10000000 Z A I200000\n"},
    {"RandomizeTakesAnyNumber",
     "For Each seed In Array(-1, 0, 0.5, 1E308, -1E308, 2147483648)\nRandomize seed\na = Rnd\n"
     "Randomize seed\nIf a <> Rnd Or a < 0 Or a >= 1 Then Print \"bad\"; seed\nNext\n"
     "Randomize 1: a = Rnd: Randomize 2\nPrint a <> Rnd",
     "True\n"},
};

INSTANTIATE_TEST_SUITE_P(Engine, Statements, testing::ValuesIn(StatementCases),
                         [](const testing::TestParamInfo<Case>& i) { return i.param.Name; });

// ---- ReDim Preserve: every element keeps its subscripts

struct PreserveCase {
    const char* Name;
    const char* Dim;     // the table as it was, each element holding its subscripts ("1,0")
    const char* ReDim;   // the ReDim Preserve
    const char* Layout;  // every element afterwards, in storage order, "|" between; or
    int Error;           // the error the ReDim raises, the table left as it was
};

void PrintTo(const PreserveCase& c, std::ostream* os) { *os << c.Name; }

class Preserve : public testing::TestWithParam<PreserveCase> {};

TEST_P(Preserve, KeepsEachElementAtItsSubscripts) {
    const PreserveCase& c = GetParam();
    // Fills the table of two or three dimensions with the subscripts of each element.
    const std::string fill =
        "Dim " + std::string(c.Dim) +
        "\nOn Error Resume Next: n = 3: x = UBound(m, 3): If Err.Number <> 0 Then n = 2\nOn Error GoTo 0\n"
        "For i = LBound(m, 1) To UBound(m, 1)\nFor j = LBound(m, 2) To UBound(m, 2)\n"
        "If n = 2 Then\nm(i, j) = i & \",\" & j\nElse\n"
        "For k = LBound(m, 3) To UBound(m, 3): m(i, j, k) = i & \",\" & j & \",\" & k: Next\nEnd If\n"
        "Next\nNext\n";
    const Outcome r = RunScript(fill + "On Error Resume Next\n" + c.ReDim + "\nPrint Err.Number; Join(m, \"|\")");
    ASSERT_TRUE(r.Ok) << r.Text << " at line " << r.Line;
    EXPECT_EQ(r.Out, " " + std::to_string(c.Error) + " " + c.Layout + "\n");
}

const PreserveCase PreserveCases[] = {
    {"TwoDimensionsGrowTheLast", "m(1, 1)", "ReDim Preserve m(1, 2)", "0,0|0,1||1,0|1,1|", 0},
    {"TwoDimensionsShrinkTheLast", "m(2, 2)", "ReDim Preserve m(2, 1)", "0,0|0,1|1,0|1,1|2,0|2,1", 0},
    {"TwoDimensionsWithLowerBounds", "m(1 To 2, 5 To 6)", "ReDim Preserve m(1 To 2, 5 To 8)",
     "1,5|1,6|||2,5|2,6||", 0},
    {"TwoDimensionsToNoneInTheLast", "m(1, 1)", "ReDim Preserve m(1, -1)", "", 0},
    {"ThreeDimensionsGrowTheLast", "m(1, 1, 1)", "ReDim Preserve m(1, 1, 2)",
     "0,0,0|0,0,1||0,1,0|0,1,1||1,0,0|1,0,1||1,1,0|1,1,1|", 0},
    {"ThreeDimensionsShrinkTheLast", "m(1, 2, 2)", "ReDim Preserve m(1, 2, 0)",
     "0,0,0|0,1,0|0,2,0|1,0,0|1,1,0|1,2,0", 0},
    // Only the last dimension may change: any other change is error 9 and keeps the table.
    {"AnotherDimensionChanges", "m(1, 1)", "ReDim Preserve m(2, 1)", "0,0|0,1|1,0|1,1", 9},
    {"ALowerBoundBeforeTheLastChanges", "m(1, 1, 1)", "ReDim Preserve m(1 To 1, 1, 1)",
     "0,0,0|0,0,1|0,1,0|0,1,1|1,0,0|1,0,1|1,1,0|1,1,1", 9},
    {"TheNumberOfDimensionsChanges", "m(1, 1)", "ReDim Preserve m(1, 1, 1)", "0,0|0,1|1,0|1,1", 9},
};

INSTANTIATE_TEST_SUITE_P(Engine, Preserve, testing::ValuesIn(PreserveCases),
                         [](const testing::TestParamInfo<PreserveCase>& i) { return i.param.Name; });

// A stock table gets two more days: each item's total is its own four days.
TEST(BasicEngine, AStockTableGrownByDaysKeepsItsRows) {
    const Outcome r = RunScript(
        "Dim stock(1 To 3, 0 To 1)\n"
        "For i = 1 To 3: stock(i, 0) = 30 * i + 1: stock(i, 1) = 30 * i: Next\n"
        "ReDim Preserve stock(1 To 3, 0 To 3)\n"
        "For i = 1 To 3: stock(i, 2) = 30 * i: stock(i, 3) = 30 * i: Next\n"
        "For i = 1 To 3\nt = 0\nFor d = 0 To 3: t = t + stock(i, d): Next\ntotals = totals & \" \" & t\nNext\n"
        "Print totals");
    ASSERT_TRUE(r.Ok) << r.Text;
    EXPECT_EQ(r.Out, " 121 241 361\n");
}

// ---- the statements users write: Mid(...) = , Like, Split with a limit, an element of a
// call's result

const Case WrittenStatementCases[] = {
    // Mid(v, start, length) = text: as many characters as length, text and v's end allow.
    {"MidReplacesWithinTheText",
     "s = \"abcdef\": Mid(s, 2, 3) = \"XYZW\": Print s\n"
     "s = \"abcdef\": Mid$(s, 5) = \"XYZ\": Print s\n"
     "s = \"abcdef\": Mid(s, 2, 4) = \"Q\": Print s\n"
     "s = \"abcdef\": Mid(s, 2, 0) = \"Q\": Print s\n"
     "s = \"abcdef\": Mid(s, 6) = \"ZZ\": Print s; Len(s)\n"
     "s = \"abcd\": Mid(s, 2) = s: Print s\n"
     "s = \"abc\": Let Mid(s, 1, 1) = 7: Print s",
     "aXYZef\nabcdXY\naQcdef\nabcdef\nabcdeZ 6 \naabc\n7bc\n"},
    {"MidChangesElementsParametersAndProperties",
     "Dim a(2), g(1, 1)\na(1) = \"hello\": Mid(a(1), 1, 1) = \"J\"\ng(1, 0) = \"grid\": Mid(g(1, 0), 4) = \"l\"\n"
     "Sub Cap(t)\nMid(t, 1, 1) = UCase(Left(t, 1))\nEnd Sub\nw = \"word\": Cap w: Cap a(1)\n"
     "Err.Description = \"abc\": Mid(Err.Description, 2, 1) = \"X\"\n"
     "Print a(1); \" \"; g(1, 0); \" \"; w; \" \"; Err.Description",
     "Jello gril Word aXc\n"},
    // A number, date or Boolean becomes the text it reads as, changed.
    {"MidMakesOtherKindsTexts",
     "n = 12345: Mid(n, 2, 1) = \"9\": Print n; TypeName(n)\n"
     "b = True: Mid(b, 1, 1) = \"t\": Print b; TypeName(b)\n"
     "Dim a(1): a(0) = 3.25: Mid(a(0), 2) = \",\": Print a(0); TypeName(a(0))",
     "19345String\ntrueString\n3,25String\n"},
    {"AMidStatementThatFailsChangesNothing",
     "On Error Resume Next\nn = 5: Mid(n, 3) = \"x\": Print n; TypeName(n); Err.Number\n"
     "s = \"abc\": Mid(s, 1, -1) = \"x\": Print s; Err.Number",
     " 5 Long 5 \nabc 5 \n"},
    // A script's own array or variable named Mid stays what it was.
    {"AnArrayNamedMid",
     "Dim mid(2, 2)\nmid(1, 2) = \"x\"\nPrint mid(1, 2); UBound(mid)",
     "x 2 \n"},
    // Like stands among the comparisons, left to right; Not and And bind less.
    {"LikeAmongTheOperators",
     "Print \"abc\" Like \"a*\"; \"abc\" Like \"A*\"; \"abc\" Like \"a*\" = True; \"a\" = \"a\" Like \"T*\"\n"
     "Print Not \"x\" Like \"y\"; \"b\" Like \"[a-c]\" And \"q\" Like \"[!a-c]\"; 123 Like \"1#3\"; Empty Like \"\"\n"
     "For Each f In Array(\"report.csv\", \"Report.CSV\", \"data.txt\")\n"
     "If LCase(f) Like \"*.csv\" Then Print f\nNext",
     "TrueFalseTrueTrue\nTrueTrueTrueTrue\nreport.csv\nReport.CSV\n"},
    // An element of what a call gives, also of an element and of a Function without arguments.
    {"ElementsOfResults",
     "Function Steps()\nSteps = Array(\"one\", \"two\")\nEnd Function\n"
     "Function Grid()\nGrid = Array(Array(\"x\", \"y\"), Array(\"z\"))\nEnd Function\n"
     "Print Split(\"a,b,c\", \",\")(1); Steps()(1); Grid()(0)(1); Grid()(1)(0); Array(10, 20)(1)\n"
     "m = Array(Array(1, 2), Array(3, Array(4, 5)))\nPrint m(1)(1)(0); UBound(m(1)(1)); UBound(Split(\"a b c\"))\n"
     "For Each p In Split(\"k=v;q=w\", \";\")\ns = s & Split(p, \"=\")(1)\nNext\nPrint s",
     "btwoyz 20 \n 4  1  2 \nvw\n"},
    // Subscripts that change the array they index: the element is of the array as it was.
    {"SubscriptsThatReplaceTheArray",
     "Function Shrink()\nm = Array(\"gone\")\nShrink = 1\nEnd Function\n"
     "m = Array(Array(\"p\", \"q\"))\nPrint m(0)(Shrink()); m(0)",
     "qgone\n"},
};

INSTANTIATE_TEST_SUITE_P(Written, Statements, testing::ValuesIn(WrittenStatementCases),
                         [](const testing::TestParamInfo<Case>& i) { return i.param.Name; });

// Split(text, delimiter, limit, compare): Join shows the items, "|" between.
TEST(BasicEngine, SplitWithALimitAndACompare) {
    const std::pair<const char*, const char*> cases[] = {
        {"Split(\"a,b,c,d\", \",\", 2)", "a|b,c,d"},
        {"Split(\"a,b,c,d\", \",\", 1)", "a,b,c,d"},
        {"Split(\"a,b,c,d\", \",\", -1)", "a|b|c|d"},
        {"Split(\"a,b,c,d\", \",\", 9)", "a|b|c|d"},
        {"Split(\"a,b,,\", \",\", 3)", "a|b|,"},
        {"Split(\"a,b\", \",\", 0)", ""},
        {"Split(\"aXbxc\", \"x\")", "aXb|c"},
        {"Split(\"aXbxc\", \"x\", -1, 1)", "a|b|c"},
        {"Split(\"1AND2and3\", \"and\", 2, vbTextCompare)", "1|2and3"},
        {"Split(\"a  b\")", "a||b"},
        {"Split(\"abc\", \"\")", "abc"},
        {"Split(\"abc\", \"\", 1)", "abc"},
    };
    for (const auto& c : cases) {
        const Outcome r = RunScript(std::string("Print Join(") + c.first + ", \"|\")");
        ASSERT_TRUE(r.Ok) << c.first << ": " << r.Text;
        EXPECT_EQ(r.Out, std::string(c.second) + "\n") << c.first;
    }
    // No text, or a limit of 0, gives an array of no elements.
    const Outcome r = RunScript("Print UBound(Split(\"\")); UBound(Split(\"\", \",\", 3)); UBound(Split(\"a\", \",\", 0)); "
                                "LBound(Split(\"\"))");
    ASSERT_TRUE(r.Ok) << r.Text;
    EXPECT_EQ(r.Out, "-1 -1 -1  0 \n");
}

// Like's patterns, on the matcher itself: text, pattern, whether it matches.
TEST(BasicEngine, LikePatterns) {
    const struct {
        const char* Text;
        const char* Pattern;
        bool Matches;
    } cases[] = {
        {"abc", "abc", true}, {"abc", "ABC", false}, {"abc", "ab", false}, {"", "", true},
        {"a", "", false}, {"abc", "a?c", true}, {"ac", "a?c", false}, {"", "*", true},
        {"", "?", false}, {"abc", "*", true}, {"abc", "a*", true}, {"abc", "*c", true},
        {"abc", "*b*", true}, {"abc", "*d*", false}, {"aXbXc", "a*b*c", true}, {"a5", "a#", true},
        {"ax", "a#", false}, {"b", "[abc]", true}, {"d", "[abc]", false}, {"d", "[!abc]", true},
        {"a", "[!abc]", false}, {"m", "[a-z]", true}, {"M", "[a-z]", false}, {"F7", "[A-F]#", true},
        {"q", "[a-cx-z]", false}, {"y", "[a-cx-z]", true}, {"-", "[a-]", true}, {"-", "[-a]", true},
        {"b", "[a-]", false}, {"!", "[a!]", true}, {"*", "[*]", true}, {"x", "[*]", false},
        {"?", "[?]", true}, {"#", "[#]", true}, {"[", "[[]", true}, {"]", "]", true},
        {"ab", "a[]b", true}, {"a]", "a[]]", true}, {"x", "[!]", true}, {"", "[]", true},
        {"abcabc", "*abc", true}, {"abcab", "*abc", false}, {"mississippi", "m*iss*ppi", true},
        {"mississippi", "m*iss*ppx", false}, {"aaa", "a*a*a", true}, {"aa", "a*a*a", false},
        {"abc", "**c", true}, {"abc", "a*[]", true}, {"\xE9t\xE9", "[\xE0-\xEF]t?", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(basic::Like(c.Text, c.Pattern), c.Matches) << '"' << c.Text << "\" Like \"" << c.Pattern << '"';
    // A pattern that cannot be read is error 93 whatever the text, even one it could not match.
    for (const char* bad : {"[abc", "a[", "[", "x*[!", "[z-a]", "*[b-a]"}) {
        for (const char* text : {"", "abc", "zzz"}) {
            try {
                basic::Like(text, bad);
                ADD_FAILURE() << "\"" << text << "\" Like \"" << bad << "\" raised nothing";
            } catch (const basic::Error& e) {
                EXPECT_EQ(e.Number, 93) << bad << ": " << e.Text;
            }
        }
    }
}

// Stars on a long text cost the text's length times the longest stretch between stars, not
// a try of every way to share the text among them (which never ends).
TEST(BasicEngine, LikeOfManyStarsOnALongTextCostsInProportion) {
    const std::string text(100000, 'a');
    std::string stars;
    for (int i = 0; i < 40; ++i) stars += "*a";
    const struct {
        std::string Text, Pattern;
        bool Matches;
        size_t Longest;  // the longest stretch between stars
    } cases[] = {
        {text, stars + "*b", false, 1},
        {text + "b", stars + "*b", true, 1},
        {text, "*" + std::string(9, 'a') + "b*", false, 10},
        {text, stars + "*" + std::string(30, '?') + "[!a]", false, 31},
        {text + "ab", "*a*[a-b]b", true, 2},
    };
    for (const auto& c : cases) {
        size_t steps = 0;
        EXPECT_EQ(basic::Like(c.Text, c.Pattern, &steps), c.Matches) << c.Pattern;
        EXPECT_LE(steps, (c.Text.size() + 1) * (c.Longest + 1)) << c.Pattern;
    }
    // Through a script as well: the statement ends.
    const Outcome r = RunScript("t = String(200000, \"a\")\nPrint t Like \"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b\"");
    ASSERT_TRUE(r.Ok) << r.Text;
    EXPECT_EQ(r.Out, "False\n");
}

class Builtins : public testing::TestWithParam<Case> {};

TEST_P(Builtins, GiveWhatTheyShould) {
    const Outcome r = RunScript(std::string("Print ") + GetParam().Source);
    ASSERT_TRUE(r.Ok) << GetParam().Source << ": " << r.Text;
    EXPECT_EQ(r.Out, std::string(GetParam().Expected) + "\n") << GetParam().Source;
}

const Case BuiltinCases[] = {
    {"Len", "Len(\"abcd\"); Len(\"\")", " 4  0 "},
    {"LeftRightMid", "Left(\"hello\", 2) & Right(\"hello\", 3) & Mid(\"hello\", 2, 2) & Mid(\"hello\", 4) & Mid(\"hi\", 9) & Left(\"a\", 5)", "helloelloa"},
    {"InStr", "InStr(\"abcabc\", \"c\"); InStr(4, \"abcabc\", \"c\"); InStr(\"abc\", \"z\"); InStr(1, \"ABC\", \"b\", 1); InStrRev(\"abcabc\", \"b\")", " 3  6  0  2  5 "},
    {"Case", "UCase(\"aBc\") & LCase(\"DeF\")", "ABCdef"},
    {"Trims", "\"[\" & Trim(\"  a b  \") & \"][\" & LTrim(\" x \") & \"][\" & RTrim(\" y \") & \"]\"", "[a b][x ][ y]"},
    {"SpaceString", "\"[\" & Space(3) & String(3, \"z\") & String(2, 65) & \"]\"", "[   zzzAA]"},
    {"ChrAsc", "Chr(65) & Asc(\"a\")", "A97"},
    {"StrVal", "Str(5) & Str(-2) & \"|\"; Val(\"12.5abc\"); Val(\" 1 2\"); Val(\"x\")", " 5-2| 12.5  12  0 "},
    {"Conversions", "CInt(2.5); CInt(3.5); CLng(\"42\"); CDbl(\"1.25\"); CBool(\"True\"); CStr(1.5) & \"!\"", " 2  4  42  1.25 True1.5!"},
    {"IntFixRound", "Int(-2.5); Fix(-2.5); Abs(-3); Sgn(-7); Round(3.14159, 2); Round(0.5); Round(1.5)", "-3 -2  3 -1  3.14  0  2 "},
    {"Maths", "Sqr(16); Exp(0); Log(1); Sin(0); Cos(0); Atn(0); Tan(0)", " 4  1  0  0  1  0  0 "},
    {"HexOct", "Hex(255) & \" \" & Hex(-1) & \" \" & Oct(8)", "FF FFFFFFFF 10"},
    {"Replace", "Replace(\"a.b.c\", \".\", \"::\")", "a::b::c"},
    {"StrComp", "StrComp(\"a\", \"b\"); StrComp(\"B\", \"b\", 1); StrComp(\"b\", \"a\")", "-1  0  1 "},
    {"StrReverse", "StrReverse(\"abc\")", "cba"},
    {"IsFunctions", "IsNumeric(\"1e3\"); IsNumeric(\"abc\"); IsEmpty(nothingYet); IsArray(Array()); IsDate(\"2/30/2020\"); IsDate(\"2/29/2020\")", "TrueFalseTrueTrueFalseTrue"},
    {"TypeName", "TypeName(1) & TypeName(1.5) & TypeName(\"s\") & TypeName(True) & TypeName(Empty) & TypeName(Array(1)) & TypeName(Now)", "LongDoubleStringBooleanEmptyVariant()Date"},
    {"IIf", "IIf(1 > 2, \"yes\", \"no\")", "no"},
    {"DateParts", "Year(\"3/15/2021 1:02:03 PM\"); Month(\"3/15/2021\"); Day(\"3/15/2021\"); Hour(\"13:02\"); Minute(\"1:02:03 PM\"); Second(\"1:02:03 PM\")", " 2021  3  15  13  2  3 "},
    {"DateSerialAndWeekday", "DateSerial(2021, 14, 1); Weekday(DateSerial(2024, 6, 2)); TimeSerial(13, 5, 0)", "02/01/2022 1 1:05:00 PM"},
    {"DateAddDiff", "DateAdd(\"m\", 1, \"1/31/2021\"); DateAdd(\"d\", -1, \"3/1/2020\"); DateDiff(\"d\", \"1/1/2020\", \"3/1/2020\"); DateDiff(\"m\", \"12/31/2020\", \"1/1/2021\"); DateDiff(\"s\", \"1:00:00 AM\", \"1:01:30 AM\")", "02/28/202102/29/2020 60  1  90 "},
    // "ww" counts calendar weeks (the Sundays passed, the second date's own counted), "w" whole
    // weeks of seven days.
    {"DateDiffWeeks", "DateDiff(\"ww\", \"1/1/2026\", \"3/1/2026\"); DateDiff(\"w\", \"1/1/2026\", \"3/1/2026\"); DateDiff(\"ww\", \"3/1/2026\", \"1/1/2026\"); DateDiff(\"ww\", \"2/28/2026\", \"3/1/2026\"); DateDiff(\"ww\", \"3/1/2026\", \"3/7/2026 11:00 PM\"); DateDiff(\"ww\", \"12/27/1899\", \"12/31/1899\")",
     " 9  8 -9  1  0  1 "},
    {"CDate", "CDate(\"2021-03-15 08:30\")", "03/15/2021 8:30:00 AM"},
    // Texts of numbers as Format writes them, thousands separators included, read back by every
    // conversion but Val (which stops at the comma); a comma anywhere else makes no number.
    {"ThousandsSeparators",
     "CDbl(\"1,234.5\"); CLng(\"-12,345,678\"); CDbl(Format(1234567.891, \"Standard\")); \"1,000\" + 1; Val(\"1,234\"); "
     "IsNumeric(\"1,234\"); IsNumeric(\"3,5\"); IsNumeric(\"1,2345\"); IsNumeric(\"1234,567\"); IsNumeric(\",123\"); "
     "IsNumeric(\"1,234.5,6\")",
     " 1234.5 -12345678  1234567.89  1001  1 TrueFalseFalseFalseFalseFalse"},
    // The first day of the week: Weekday counts from it, DateDiff "ww" counts those days.
    // Thursday 5 March 2026, Sunday 1 March.
    {"WeekdayFromTheFirstDay",
     "Weekday(DateSerial(2026, 3, 5), vbMonday); Weekday(DateSerial(2026, 3, 5)); Weekday(DateSerial(2026, 3, 5), vbThursday); "
     "Weekday(DateSerial(2026, 3, 5), vbUseSystemDayOfWeek); Weekday(DateSerial(2026, 3, 1), vbMonday)",
     " 4  5  1  5  7 "},
    {"DateDiffFromTheFirstDay",
     "DateDiff(\"ww\", \"3/1/2026\", \"3/9/2026\", vbMonday); DateDiff(\"ww\", \"3/1/2026\", \"3/9/2026\"); "
     "DateDiff(\"ww\", \"3/2/2026\", \"3/8/2026\", vbMonday); DateDiff(\"d\", \"3/1/2026\", \"3/9/2026\", vbMonday, vbFirstFourDays); "
     "DateDiff(\"w\", \"3/1/2026\", \"3/9/2026\", vbMonday)",
     " 2  1  0  8  1 "},
    // A date as Format's named formats write it reads back as the same date.
    {"DatesReadBackFromFormat",
     "CDate(Format(DateSerial(2026, 12, 13), \"Long Date\")) = DateSerial(2026, 12, 13); "
     "DateValue(Format(DateSerial(2026, 3, 5) + TimeSerial(15, 4, 0), \"General Date\")); "
     "TimeValue(\"Mar 5, 2026 3:04 PM\")",
     "True03/05/20263:04:00 PM"},
    {"Format", "Format(1234.567, \"#,##0.00\") & \"|\" & Format(0.25, \"Percent\") & \"|\" & Format(DateSerial(2021, 3, 5), \"yyyy-mm-dd\")", "1,234.57|25.00%|2021-03-05"},
    // Format: the date and time codes, the named formats and the number codes, as an en-US
    // desktop with the short date format "mm/dd/yyyy" shows them.
    {"FormatDateCodes", "Format(DateSerial(2026, 1, 2), \"d dd ddd dddd m mm mmm mmmm yy yyyy\")",
     "2 02 Fri Friday 1 01 Jan January 26 2026"},
    {"FormatTimeCodes",
     "Format(TimeSerial(9, 7, 8), \"h hh n nn s ss\") & \"|\" & Format(TimeSerial(15, 4, 5), \"h:mm AM/PM\") & \"|\" & "
     "Format(TimeSerial(15, 4, 5), \"hh:nn:ss am/pm\") & \"|\" & Format(TimeSerial(0, 30, 0), \"h:nn AM/PM\")",
     "9 09 7 07 8 08|3:04 PM|03:04:05 pm|12:30 AM"},
    {"FormatReportLine", "Format(DateSerial(2026, 12, 13), \"dddd, mmmm d\") & \"|\" & Format(\"12/13/2026\", \"yyyy-mm-dd\")",
     "Sunday, December 13|2026-12-13"},
    {"FormatNamedDates",
     "Format(DateSerial(2026, 12, 13) + TimeSerial(15, 4, 5), \"General Date\") & \"|\" & "
     "Format(DateSerial(2026, 12, 13), \"general date\") & \"|\" & Format(TimeSerial(15, 4, 5), \"General Date\") & \"|\" & "
     "Format(DateSerial(2026, 12, 13), \"Long Date\") & \"|\" & Format(DateSerial(2026, 12, 13), \"Short Date\") & \"|\" & "
     "Format(TimeSerial(15, 4, 5), \"Long Time\") & \"|\" & Format(TimeSerial(15, 4, 5), \"Short Time\")",
     "12/13/2026 3:04:05 PM|12/13/2026|3:04:05 PM|Sunday, December 13, 2026|12/13/2026|3:04:05 PM|15:04"},
    {"FormatNamedNumbers",
     "Format(1234.5, \"General Number\") & \"|\" & Format(1234.5, \"Currency\") & \"|\" & Format(-1234.5, \"Currency\") & \"|\" & "
     "Format(1234.5, \"Fixed\") & \"|\" & Format(-0.5, \"Fixed\") & \"|\" & Format(1234567.891, \"Standard\") & \"|\" & "
     "Format(0.255, \"Percent\") & \"|\" & Format(3, \"Yes/No\") & Format(0, \"Yes/No\") & \"|\" & "
     "Format(True, \"True/False\") & Format(0, \"True/False\") & \"|\" & Format(-1, \"On/Off\") & Format(0, \"On/Off\")",
     "1234.5|$1,234.50|($1,234.50)|1234.50|-0.50|1,234,567.89|25.50%|YesNo|TrueFalse|OnOff"},
    {"FormatNumberCodes",
     "Format(1234.567, \"0\") & \"|\" & Format(0.5, \"0.00\") & \"|\" & Format(1234.5, \"#.##\") & \"|\" & "
     "Format(0.25, \".00\") & \"|\" & Format(123456789, \"000-00-0000\") & \"|\" & Format(-1234.5, \"$#,##0;($#,##0)\") & \"|\" & "
     "Format(0, \"#,##0;-#,##0;\"\"none\"\"\") & \"|\" & Format(-7, \"#,##0;-#,##0;\"\"none\"\"\") & \"|\" & Format(0.1234, \"0.0%\")",
     "1235|0.50|1234.5|.25|123-45-6789|($1,235)|none|-7|12.3%"},
    // Halves round away from zero, taken as the decimal the script wrote (1.005 is 1.01).
    {"FormatRounding", "Format(2.5, \"0\") & Format(-2.5, \"0\") & \"|\" & Format(1.005, \"0.00\") & \"|\" & Format(-0.001, \"0.00\")",
     "3-3|1.01|0.00"},
    {"FormatLiteralsAndTexts",
     "Format(DateSerial(2026, 12, 13), \"\\d\\a\\y d\") & \"|\" & Format(5, \"\"\"n = \"\"0\") & \"|\" & Format(\"abc\", \"0.00\") & \"|\" & "
     "Format(\"abc\", \"dddd\") & \"|\" & Format(12.5) & \"|\" & Format(12.5, \"\")",
     "day 13|n = 5|abc|abc|12.5|12.5"},
    {"RndInRange", "Rnd() >= 0 And Rnd() < 1", "True"},
};

INSTANTIATE_TEST_SUITE_P(Engine, Builtins, testing::ValuesIn(BuiltinCases),
                         [](const testing::TestParamInfo<Case>& i) { return i.param.Name; });

// Dates as people write them: the text, and the date and time read from it ("" when it is no
// date: IsDate False, CDate error 13).
TEST(BasicEngine, DatesAsPeopleWriteThem) {
    const std::pair<const char*, const char*> forms[] = {
        {"March 5, 2026", "2026-03-05 00:00:00"},
        {"march 5 2026", "2026-03-05 00:00:00"},
        {"Mar 5, 2026", "2026-03-05 00:00:00"},
        {"5 March 2026", "2026-03-05 00:00:00"},
        {"5 MAR 2026", "2026-03-05 00:00:00"},
        {"5-Mar-2026", "2026-03-05 00:00:00"},
        {"05-Mar-26", "2026-03-05 00:00:00"},
        {"Thursday, March 5, 2026", "2026-03-05 00:00:00"},
        {"Thu, 5 Mar 2026", "2026-03-05 00:00:00"},
        {"  March 5, 2026 3:04 PM ", "2026-03-05 15:04:00"},
        {"Sep 30, 1999 23:59:59", "1999-09-30 23:59:59"},
        {"3/5/2026", "2026-03-05 00:00:00"},
        {"3/5/26", "2026-03-05 00:00:00"},
        {"12/31/99", "1999-12-31 00:00:00"},
        {"1/1/0126", "0126-01-01 00:00:00"},
        {"1/1/0026", ""},  // before the first date a value holds
        {"2026/3/5", "2026-03-05 00:00:00"},
        {"2026-03-05 15:04:05", "2026-03-05 15:04:05"},
        {"03-05-2026", "2026-03-05 00:00:00"},
        {"03-05-26", "2026-03-05 00:00:00"},
        {"12-31-99", "1999-12-31 00:00:00"},
        {"15:04:05", "1899-12-30 15:04:05"},
        {"Monday, March 5, 2026", ""},  // 5 March 2026 is a Thursday
        {"Sept 30, 1999", ""},
        {"March 32, 2026", ""},
        {"March 2026", ""},
        {"Smarch 5, 2026", ""},
        {"13/5/2026", ""},
        {"1,234", ""},
        {"Thursday", ""},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.first);
        const Outcome r = RunScript(std::string("t = \"") + form.first +
                                    "\"\nPrint IsDate(t)\nPrint Format(CDate(t), \"yyyy-mm-dd hh:nn:ss\")\n"
                                    "Print Format(DateValue(t), \"yyyy-mm-dd hh:nn:ss\")");
        if (*form.second) {
            EXPECT_TRUE(r.Ok) << r.Text;
            EXPECT_EQ(r.Out, "True\n" + std::string(form.second) + "\n" + std::string(form.second, 10) + " 00:00:00\n");
        } else {
            EXPECT_EQ(r.Number, 13) << r.Text;
            EXPECT_EQ(r.Out, "False\n");
        }
    }
}

TEST(BasicEngine, ClockBuiltinsFollowTheSystemClock) {
    SetNowHook([] { return TDateTime(EncodeDate(2022, 7, 4) + EncodeTime(6, 30, 15, 250)); });
    const Outcome r = RunScript("Print Now; Date; Time; Timer");
    SetNowHook({});
    ASSERT_TRUE(r.Ok) << r.Text;
    EXPECT_EQ(r.Out, "07/04/2022 6:30:15 AM07/04/20226:30:15 AM 23415.25 \n");
}

// ---- dates either side of 30 December 1899

// An independent calendar for the dates below: the proleptic Gregorian calendar counted a year
// and a month at a time from 1 January of the year 1, and instants as seconds from its midnight.
namespace calendar {

bool Leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int MonthLength(int64_t y, int m) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return days[m - 1] + (m == 2 && Leap(y) ? 1 : 0);
}

struct Civil {
    int64_t Y;
    int M, D, H, N, S;
};

int64_t Instant(const Civil& c) {
    int64_t days = 0;
    for (int64_t y = 1; y < c.Y; ++y) days += Leap(y) ? 366 : 365;
    for (int m = 1; m < c.M; ++m) days += MonthLength(c.Y, m);
    days += c.D - 1;
    return ((days * 24 + c.H) * 60 + c.N) * 60 + c.S;
}

Civil CivilOf(int64_t t) {
    Civil c{1, 1, 1, 0, 0, 0};
    int64_t days = t / 86400, secs = t % 86400;
    while (days >= (Leap(c.Y) ? 366 : 365)) days -= Leap(c.Y) ? 366 : 365, ++c.Y;
    while (days >= MonthLength(c.Y, c.M)) days -= MonthLength(c.Y, c.M), ++c.M;
    c.D = static_cast<int>(days) + 1;
    c.H = static_cast<int>(secs / 3600);
    c.N = static_cast<int>(secs / 60 % 60);
    c.S = static_cast<int>(secs % 60);
    return c;
}

std::string Text(int64_t t) {
    const Civil c = CivilOf(t);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(c.Y), c.M, c.D, c.H, c.N,
                  c.S);
    return buf;
}

const int64_t Epoch = Instant({1899, 12, 30, 0, 0, 0});
const int64_t First = Instant({100, 1, 1, 0, 0, 0}), Last = Instant({9999, 12, 31, 23, 59, 59});

// The day count a date value holds: days from the epoch's midnight, and the time of day as the
// fraction, counted away from zero before the epoch.
double DayCount(int64_t t) {
    const int64_t s = t - Epoch;
    const int64_t day = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
    const double time = static_cast<double>(s - day * 86400) / 86400;
    return day >= 0 ? day + time : day - time;
}
int64_t DayOf(int64_t t) { return t / 86400; }

}  // namespace calendar

// Every date function that does arithmetic, on dates either side of 30 December 1899 and at
// both ends of the range, against the calendar above: DateAdd and DateDiff in every interval,
// a date plus days, a day plus a time of day, the days between two dates, Int and Fix, the
// parts and the weekday, comparisons, and CDate of CStr. A date result shows as its text and
// its day count ("1899-12-29 06:00:00|-1.25"), a result past the range as "error".
TEST(BasicEngine, DateArithmeticAgreesWithTheCalendarAcrossTheWholeRange) {
    using namespace calendar;
    const Civil bases[] = {
        {100, 1, 1, 0, 0, 0},     {100, 1, 1, 12, 0, 0},    {100, 1, 18, 23, 57, 0}, {200, 2, 28, 13, 0, 0},
        {1600, 2, 29, 6, 30, 15}, {1700, 3, 1, 0, 0, 1},    {1850, 1, 1, 0, 0, 0},   {1899, 12, 29, 6, 0, 0},
        {1899, 12, 29, 7, 0, 0},  {1899, 12, 29, 23, 59, 59}, {1899, 12, 30, 0, 0, 0}, {1899, 12, 30, 12, 0, 0},
        {1899, 12, 31, 6, 0, 0},  {1900, 3, 1, 18, 45, 0},  {2026, 12, 13, 15, 4, 5}, {9999, 12, 31, 23, 59, 59},
    };
    const size_t count = sizeof bases / sizeof bases[0];
    std::vector<int64_t> at;
    std::string script =
        "Function Show(e, r)\n"
        "If e <> 0 Then\nShow = \"error\"\n"
        "ElseIf TypeName(r) = \"Date\" Then\nShow = Format(r, \"yyyy-mm-dd hh:nn:ss\") & \"|\" & CDbl(r)\n"
        "Else\nShow = CStr(r)\nEnd If\nEnd Function\n"
        "On Error Resume Next\nDim b(" + std::to_string(count - 1) + ")\n";
    std::vector<std::pair<std::string, std::string>> lines;  // the expression, what it gives
    auto line = [&](const std::string& expr, const std::string& expected) { lines.push_back({expr, expected}); };
    auto date = [&](int64_t t) {
        if (t < First || t > Last) return std::string("error");
        char serial[40];
        std::snprintf(serial, sizeof serial, "%.17g", DayCount(t));
        return Text(t) + "|" + serial;
    };
    auto name = [](size_t i) { return "b(" + std::to_string(i) + ")"; };
    for (size_t i = 0; i < count; ++i) {
        at.push_back(Instant(bases[i]));
        script += name(i) + " = CDate(\"" + Text(at[i]) + "\")\n";
    }
    const struct {
        const char* Unit;
        int64_t Seconds;  // 0: months
        int Months;
        std::vector<int> N;
    } adds[] = {
        {"s", 1, 0, {-86401, -1, 1, 259207}}, {"n", 60, 0, {-1441, -1, 1, 90}},
        {"h", 3600, 0, {-391, -25, -1, 1, 30}}, {"d", 86400, 0, {-36500, -2, -1, 1, 2}},
        {"y", 86400, 0, {-1, 1}},              {"w", 86400, 0, {-1, 3}},
        {"ww", 7 * 86400, 0, {-1, 1, 53}},     {"m", 0, 1, {-13, -1, 1, 12}},
        {"q", 0, 3, {-1, 3}},                  {"yyyy", 0, 12, {-1, 1, 100}},
    };
    for (size_t i = 0; i < count; ++i) {
        const int64_t t = at[i];
        const Civil c = bases[i];
        line(name(i), date(t));
        const int64_t day = DayOf(t) - DayOf(Epoch);
        line("Int(" + name(i) + ") & \" \" & Fix(" + name(i) + ")", std::to_string(day) + " " + std::to_string(day));
        line("DateValue(" + name(i) + ")", date(t - t % 86400));
        line("TimeValue(" + name(i) + ")", date(Epoch + t % 86400));
        line("DateSerial(" + std::to_string(c.Y) + ", " + std::to_string(c.M) + ", " + std::to_string(c.D) +
                 ") + TimeSerial(" + std::to_string(c.H) + ", " + std::to_string(c.N) + ", " + std::to_string(c.S) + ")",
             date(t));
        char parts[80];
        std::snprintf(parts, sizeof parts, "%d %d %d %d %d %d %d", static_cast<int>((DayOf(t) + 1) % 7 + 1),
                      static_cast<int>(c.Y), c.M, c.D, c.H, c.N, c.S);
        const std::string b = name(i);
        line("Weekday(" + b + ") & \" \" & Year(" + b + ") & \" \" & Month(" + b + ") & \" \" & Day(" + b +
                 ") & \" \" & Hour(" + b + ") & \" \" & Minute(" + b + ") & \" \" & Second(" + b + ")",
             parts);
        line("CDate(CStr(" + b + ")) = " + b, "True");
        line(b + " + 1.5", date(t + 129600));
        line(b + " - 0.25", date(t - 21600));
        line(b + " + 2", date(t + 2 * 86400));
        for (const auto& a : adds)
            for (int n : a.N) {
                int64_t r;
                if (a.Seconds) {
                    r = t + n * a.Seconds;
                } else {
                    const int64_t months = c.Y * 12 + (c.M - 1) + static_cast<int64_t>(n) * a.Months;
                    Civil m = c;
                    m.Y = months / 12;
                    m.M = static_cast<int>(months % 12) + 1;
                    m.D = std::min(c.D, MonthLength(m.Y, m.M));
                    r = m.Y < 100 || m.Y > 9999 ? First - 1 : Instant(m);
                }
                line("DateAdd(\"" + std::string(a.Unit) + "\", " + std::to_string(n) + ", " + b + ")", date(r));
            }
    }
    for (size_t i = 0; i < count; ++i)
        for (size_t j = 0; j < count; ++j) {
            const int64_t t1 = at[i], t2 = at[j];
            const Civil c1 = bases[i], c2 = bases[j];
            const std::string args = name(i) + ", " + name(j) + ")";
            const int64_t days = DayOf(t2) - DayOf(t1);
            const std::pair<const char*, int64_t> diffs[] = {
                {"s", t2 - t1},
                {"n", t2 / 60 - t1 / 60},
                {"h", t2 / 3600 - t1 / 3600},
                {"d", days},
                {"y", days},
                {"w", days / 7},  // whole weeks, counted towards zero
                {"ww", (DayOf(t2) + 1) / 7 - (DayOf(t1) + 1) / 7},  // Sundays passed (1 January 1 was a Monday)
                {"m", (c2.Y * 12 + c2.M) - (c1.Y * 12 + c1.M)},
                {"q", (c2.Y * 4 + (c2.M - 1) / 3) - (c1.Y * 4 + (c1.M - 1) / 3)},
                {"yyyy", c2.Y - c1.Y},
            };
            for (const auto& d : diffs) line("DateDiff(\"" + std::string(d.first) + "\", " + args, std::to_string(d.second));
            line(name(i) + " < " + name(j), t1 < t2 ? "True" : "False");
            char between[40];
            std::snprintf(between, sizeof between, "~%.17g", static_cast<double>(t2 - t1) / 86400);
            line(name(j) + " - " + name(i), between);
        }
    // A time before the epoch's midnight is on the day before it.
    line("TimeSerial(-1, 0, 0)", date(Epoch - 3600));
    line("TimeSerial(0, 0, -1) + 1", date(Epoch + 86400 - 1));

    for (const auto& l : lines) script += "r = Empty: Err.Clear: r = " + l.first + ": Print Show(Err.Number, r)\n";
    const Outcome r = RunScript(script);
    ASSERT_TRUE(r.Ok) << r.Text << " at line " << r.Line;
    std::istringstream out(r.Out);
    std::string got;
    size_t wrong = 0;
    std::string report;
    for (const auto& l : lines) {
        if (!std::getline(out, got)) got = "(nothing)";
        const std::string& want = l.second;
        bool same = got == want;
        // A day count, or the days between two dates, to a millisecond.
        const size_t bar = want.find('|');
        if (!same && bar != std::string::npos && got.compare(0, bar + 1, want, 0, bar + 1) == 0)
            same = std::fabs(std::atof(got.c_str() + bar + 1) - std::atof(want.c_str() + bar + 1)) < 1e-8;
        if (!same && want[0] == '~') same = std::fabs(std::atof(got.c_str()) - std::atof(want.c_str() + 1)) < 1e-8;
        if (!same && ++wrong <= 30) report += l.first + "\n    gives " + got + "\n    not   " + want + "\n";
    }
    EXPECT_EQ(wrong, 0u) << "of " << lines.size() << " lines:\n" << report;
}

// ---- parameters: by reference unless ByVal, whatever the argument names

class CallForms : public testing::TestWithParam<Case> {};

TEST_P(CallForms, ChangeWhatTheyShould) {
    const std::string procs =
        "Sub Inc(n)\nn = n + 1\nEnd Sub\n"
        "Sub IncV(ByVal n)\nn = n + 1\nEnd Sub\n"
        "Function IncF(n)\nn = n + 1\nIncF = n\nEnd Function\n"
        "Sub Swap(ByRef a, ByRef b)\nDim t\nt = a: a = b: b = t\nEnd Sub\n"
        "Sub SwapV(ByVal a, ByVal b)\nDim t\nt = a: a = b: b = t\nEnd Sub\n"
        "Sub IncSecond(list)\nInc list(1)\nEnd Sub\n"
        "Sub IncSecondV(ByVal list)\nInc list(1)\nEnd Sub\n"
        "Dim arr(3), grid(2, 2)\narr(0) = 10: arr(1) = 20: arr(2) = 30: grid(1, 1) = 5: v = 1\n";
    const Outcome r = RunScript(procs + GetParam().Source);
    ASSERT_TRUE(r.Ok) << r.Text << " at line " << r.Line;
    EXPECT_EQ(r.Out, GetParam().Expected);
}

const Case CallFormCases[] = {
    {"Variable", "Inc v\nPrint v\nIncV v\nPrint v", " 2 \n 2 \n"},
    {"Element", "Inc arr(0)\nPrint arr(0)\nIncV arr(0)\nPrint arr(0)", " 11 \n 11 \n"},
    {"ElementOfTwoDimensions", "Inc grid(1, 1)\nPrint grid(1, 1)\nIncV grid(1, 1)\nPrint grid(1, 1)",
     " 6 \n 6 \n"},
    {"CallStatement", "Call Inc(arr(2))\nPrint arr(2)\nCall IncV(arr(2))\nPrint arr(2)", " 31 \n 31 \n"},
    {"FunctionCall", "x = IncF(arr(1)) + IncF(arr(1))\nPrint x; arr(1)", " 43  22 \n"},
    {"SwapElements", "Swap arr(0), arr(1)\nPrint arr(0); arr(1)\nSwapV arr(0), arr(1)\nPrint arr(0); arr(1)",
     " 20  10 \n 20  10 \n"},
    {"SwapElementWithVariable", "Swap arr(2), v\nPrint arr(2); v", " 1  30 \n"},
    {"SwapAnElementWithItself", "Swap arr(0), arr(0)\nPrint arr(0)", " 10 \n"},
    {"ElementOfAnArrayPassedOn", "IncSecond arr\nPrint arr(1)\nIncSecondV arr\nPrint arr(1)",
     " 21 \n 21 \n"},
    {"SubscriptWorkedOutOnce", "i = 0\nInc arr(IncF(i))\nPrint i; arr(1)", " 1  21 \n"},
    // The parameter is the element: a change shows through the array at once.
    {"ChangeSeenThroughTheArray", "Sub Show(x)\nx = \"new\"\nPrint arr(3)\nEnd Sub\nShow arr(3)", "new\n"},
    // An argument in brackets of its own is worked out and given as a value: "Inc (v)",
    // "Call Inc((v))", and "Inc(v)" without Call, whose brackets are the argument's own too.
    // "Call Inc(v)" passes v itself.
    {"VariableInBracketsGoesByValue",
     "Inc (v)\nPrint v\nCall Inc((v))\nPrint v\nInc(v)\nPrint v\nx = IncF((v))\nPrint v; x\nCall Inc(v)\nPrint v",
     " 1 \n 1 \n 1 \n 1  2 \n 2 \n"},
    {"ElementInBracketsGoesByValue",
     "Inc (arr(0))\nCall Inc((arr(1)))\nInc(grid(1, 1))\nx = IncF((arr(2)))\nPrint arr(0); arr(1); grid(1, 1); arr(2); x",
     " 10  20  5  30  31 \n"},
    {"BracketsOnOneArgumentOfTwo", "Swap (v), arr(1)\nPrint v; arr(1)\nSwap v, (arr(1))\nPrint v; arr(1)",
     " 1  1 \n 1  1 \n"},
    {"BubbleSort",
     "Sub Sort(items)\nDim i, j\nFor i = UBound(items) - 1 To LBound(items) Step -1\n"
     "For j = LBound(items) To i\nIf items(j) > items(j + 1) Then Swap items(j), items(j + 1)\n"
     "Next\nNext\nEnd Sub\ndata = Array(5, 3, 9, 1, 7, 2)\nSort data\nPrint Join(data, \",\")",
     "1,2,3,5,7,9\n"},
    // While a parameter stands for an element, its array stays as it is (error 10), and the
    // element is still the parameter's; once the call ends the array may change again.
    {"ArrayPinnedWhileAnElementIsPassed",
     "Sub Change(x)\nOn Error Resume Next\nReDim Preserve arr(10)\nPrint Err.Number; UBound(arr)\n"
     "Err.Clear\nErase arr\nPrint Err.Number\nErr.Clear\narr = Array(1)\nPrint Err.Number\nx = \"kept\"\n"
     "End Sub\nChange arr(0)\nPrint arr(0)\nReDim Preserve arr(10)\nPrint UBound(arr); arr(0)",
     " 10  3 \n 10 \n 10 \nkept\n 10 kept\n"},
    {"ElementOfAnArrayInAnElement",
     "Dim outer(1)\nouter(0) = Array(1, 2)\nSub IncIn(list)\nIncKeeping list(1)\nEnd Sub\n"
     "Sub IncKeeping(n)\nOn Error Resume Next\nouter(0) = 5\nPrint Err.Number\nn = n + 1\nEnd Sub\n"
     "IncIn outer(0)\ninner = outer(0)\nPrint inner(1)",
     " 10 \n 3 \n"},
};

INSTANTIATE_TEST_SUITE_P(Engine, CallForms, testing::ValuesIn(CallFormCases),
                         [](const testing::TestParamInfo<Case>& i) { return i.param.Name; });

// Texts written through a parameter that stands for an element count once, in the array,
// however the element is reached meanwhile: a count off either way would refuse the last
// statements, which fill the script's 256 MB to within 12 MB and each array's 64 MB.
TEST(BasicEngine, TextsWrittenThroughAnElementParameterCountOnce) {
    const Outcome r = RunScript(
        "Dim a(3)\na(0) = Space(16000000)\n"
        "Sub Clear(x)\nx = \"\"\nEnd Sub\n"
        "Sub Fill(x)\nx = Space(16000000)\nEnd Sub\n"
        "Sub Both(x, y)\nx = Space(16000000)\na(0) = \"\"\nx = Space(8000000)\ny = Space(16000000)\nEnd Sub\n"
        "Clear a(0)\nErase a\n"
        "For i = 1 To 10\nFill a(i Mod 4)\na(i Mod 4) = \"\"\nNext\n"
        "Both a(0), a(0)\nBoth a(1), a(2)\nb = a\n"
        "Erase a\nErase b\n"
        "Dim c(3), d(3), e(3)\n"
        "For i = 0 To 3\na(i) = Space(16000000): c(i) = a(i): d(i) = a(i): e(i) = a(i)\nNext\n"
        "Print \"fits\"");
    EXPECT_TRUE(r.Ok) << r.Text << " at line " << r.Line;
    EXPECT_EQ(r.Out, "fits\n");
}

// ---- errors: number, text and the script line that raised them

struct ErrorCase {
    const char* Source;
    int Number;
    int Line;
    const char* TextPart;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << testing::PrintToString(std::string(c.Source)) << " -> error " << c.Number << " at line " << c.Line;
}

class Errors : public testing::TestWithParam<ErrorCase> {};

TEST_P(Errors, StopTheRunWithNumberAndLine) {
    const Outcome r = RunScript(GetParam().Source);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Number, GetParam().Number) << r.Text;
    EXPECT_EQ(r.Line, GetParam().Line) << r.Text;
    EXPECT_NE(r.Text.find(GetParam().TextPart), std::string::npos) << r.Text;
}

const ErrorCase ErrorCases[] = {
    {"x = 1\ny = x / 0", 11, 2, "Division by zero"},
    {"x = 1\n\ny = \"abc\" * 2", 13, 3, "Type mismatch"},
    {"Dim a(2)\na(3) = 1", 9, 2, "Subscript out of range"},
    // Whole-number results past 32 bits are Doubles; \, Mod and CLng cannot take them.
    {"x = 2147483647\nx = CLng(x + 1)", 6, 2, "Overflow"},
    {"x = 2147483647 + 1\ny = x \\ 2", 6, 2, "Overflow"},
    {"x = -2147483647 - 2\n\ny = x Mod 2", 6, 3, "Overflow"},
    // Numbers a statement converts are checked before they are converted.
    {"Err.Raise 2147483648", 6, 1, "Overflow"},
    {"x = 1\nErr.Number = 1E308", 6, 2, "Overflow"},
    {"Err.Raise 65536", 5, 1, "Err.Raise"},
    {"Print Year(1E300)", 6, 1, "Overflow"},
    {"Print DateDiff(\"d\", -1E300, 0)", 6, 1, "Overflow"},
    {"d = Now\nx = DateAdd(\"m\", -32769, d)", 5, 2, "DateAdd"},
    {"Print 1\nNoSuchSub 1, 2", 35, 2, "NoSuchSub"},
    {"Print Mid(\"a\", 0)", 5, 1, "Invalid procedure call"},
    {"Print 1\nIf x Then\nPrint 2", 1002, 3, "Syntax error"},
    {"x = (1 + 2\n", 1002, 1, "Expected ')'"},
    {"Print \"open", 1002, 1, "Unterminated string"},
    {"For i = 1 To 3\nPrint i\n", 1002, 3, "Unexpected end of script"},
    {"x = 5 @ 3", 1002, 1, "Invalid character"},
    {"Sub A()\nEnd Sub\nSub A()\nEnd Sub", 1002, 3, "Name redefined"},
    {"Sub S(a)\nEnd Sub\nS 1, 2", 450, 3, "Wrong number of arguments"},
    // A file in a folder that is not there: "path not found", as for output; a file that is
    // not there in a folder that is: "file not found".
    {"Open \"/nonexistent/dir/f.txt\" For Input As #1", 76, 1, "Path not found"},
    {"Open \"/nonexistent/dir/f.txt\" For Output As #1", 76, 1, "Path not found"},
    {"Open \"/no such file.txt\" For Input As #1", 53, 1, "File not found"},
    {"Open \"no such file.txt\" For Input As #1", 53, 1, "File not found"},
    // A number constant past every number is Overflow at its own line.
    {"x = 1\ny = 1E999", 6, 2, "Overflow"},
    {"x = CDbl(\"3,5\")", 13, 1, "Type mismatch"},
    {"x = Weekday(Now, 8)", 5, 1, "first day of the week"},
    {"x = DateDiff(\"d\", Now, Now, 1, 4)", 5, 1, "first week of the year"},
    {"x = DateDiff(\"d\", Now, Now, 1, 1, 1)", 450, 1, "DateDiff"},
    {"Print #3, \"x\"", 52, 1, "Bad file name or number"},
    {"Set x = 5", 424, 1, "Object required"},
    {"Err.Raise 513, , \"custom\"", 513, 1, "custom"},
    {"Sub Inner()\n  x = 1\n  y = Sqr(-1)\nEnd Sub\nInner", 5, 3, "Invalid procedure call"},
    {"x = Shell(\"missing.exe\")", 53, 1, "missing.exe"},
    {"AppActivate \"No such window\"", 5, 1, "No such window"},
    {"Exit For", 5, 1, "Exit for"},
    // Mid(v, start, length) = text: start inside v, length not negative, v a variable.
    {"s = \"abc\"\nMid(s, 0) = \"x\"", 5, 2, "Mid statement start"},
    {"s = \"abc\"\nMid(s, 4) = \"x\"", 5, 2, "Mid statement start"},
    {"s = \"\"\nMid(s, 1) = \"x\"", 5, 2, "Mid statement start"},
    {"Mid(never, 1, 1) = \"x\"", 5, 1, "Mid statement start"},
    {"s = \"abc\"\nMid(s, 1, -1) = \"x\"", 5, 2, "Mid statement length"},
    {"s = \"abc\"\nMid(s, 2147483648#) = \"x\"", 6, 2, "Overflow"},
    {"a = Array(1)\nMid(a, 1) = \"x\"", 13, 2, "Type mismatch"},
    {"Mid(\"abc\", 1) = \"x\"", 1002, 1, "expected a variable"},
    {"s = \"abc\"\nMid((s), 1) = \"x\"", 1002, 2, "expected a variable"},
    {"Const c = \"abc\"\nMid(c, 1) = \"x\"", 5, 2, "constant"},
    {"Dim g(1)\ng(0) = \"ab\"\nMid(g(2), 1) = \"x\"", 9, 3, "Subscript out of range"},
    // Like: a pattern that cannot be read, a value that is no text.
    {"x = 1\ny = \"abc\" Like \"[a\"", 93, 2, "Invalid pattern"},
    {"y = \"abc\" Like \"[c-a]*\"", 93, 1, "Invalid pattern"},
    {"y = Array(1) Like \"*\"", 13, 1, "Type mismatch"},
    // Split: a limit below -1, a compare other than binary or text, too many arguments.
    {"x = Split(\"a,b\", \",\", -2)", 5, 1, "Split limit"},
    {"x = Split(\"a,b\", \",\", 1, 2)", 5, 1, "Split compare"},
    {"x = Split(\"a,b\", \",\", 1, 0, 9)", 450, 1, "Split"},
    // An element of what a call gives: an array it must be, and the element in it.
    {"x = 1\ny = Len(\"ab\")(0)", 13, 2, "Not an array: Len"},
    {"y = Split(\"a,b\", \",\")(2)", 9, 1, "Subscript out of range"},
    {"y = Array(1)(0, 0)", 9, 1, "Subscript out of range"},
    {"Function F()\nF = Array(1)\nEnd Function\nx = F()(0)(0)", 13, 4, "Not an array: F"},
    {"x = 1\nSplit(\"a\")(0) = 1", 1002, 2, "Only an element of an array variable"},
    {"Split(\"a\")(0)", 1002, 1, "Expected '='"},
    {"Erase Err.Number", 1002, 1, "Expected the name of an array"},
};

INSTANTIATE_TEST_SUITE_P(Engine, Errors, testing::ValuesIn(ErrorCases),
                         [](const testing::TestParamInfo<ErrorCase>& i) {
                             return "Error" + std::to_string(i.param.Number) + "AtLine" + std::to_string(i.param.Line) +
                                    "_" + std::to_string(i.index);
                         });

// Format raises error 5 for a code it does not know, whatever the value: never digits that
// look like an answer.
TEST(BasicEngine, FormatRefusesCodesItDoesNotKnow) {
    for (const char* code : {"q", "w", "ww", "y", "yyy", "ddddd", "mmmmm", "hhh", "c", "ttttt", "a/p",
                             "Medium Date", "Scientific", "0.00E+00", "@", "x0", "0 d", "\"open",
                             "0;0;0;0;0", "yyyy\\"}) {
        SCOPED_TRACE(code);
        std::string quoted;  // the code as a text constant of the script
        for (const char* c = code; *c; ++c) quoted += *c == '"' ? std::string(2, '"') : std::string(1, *c);
        for (const char* value : {"Now", "1234.5", "\"text\""}) {
            const Outcome r = RunScript(std::string("x = Format(") + value + ", \"" + quoted + "\")");
            EXPECT_EQ(r.Number, 5) << value << ": " << r.Text;
            EXPECT_NE(r.Text.find("Format"), std::string::npos) << r.Text;
        }
    }
}

// What is not a number, or past every number, is error 6 in every number format, never digits
// read from a text that has none.
TEST(BasicEngine, FormatOfNoNumberIsAnOverflow) {
    for (const double d : {std::nan(""), -std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        for (const char* format : {"0", "0.00", "#,##0.00", "0%", "0;(0);\"zero\"", "General Number",
                                   "Currency", "Fixed", "Standard", "Percent", "Yes/No", "True/False",
                                   "On/Off"}) {
            SCOPED_TRACE(std::to_string(d) + " " + format);
            try {
                const std::string text = basic::FormatNumber(d, format);
                ADD_FAILURE() << "gave " << text;
            } catch (const basic::Error& e) {
                EXPECT_EQ(e.Number, 6) << e.Text;
            }
        }
    }
}

TEST(BasicEngine, DeepRecursionIsAnErrorNotACrash) {
    const Outcome r = RunScript("Function F(n)\nF = F(n + 1)\nEnd Function\nx = F(1)");
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Number, 28);
    EXPECT_EQ(r.Line, 2);
}

TEST(BasicEngine, DeepNestingInTheSourceIsASyntaxError) {
    std::string deep = "x = " + std::string(5000, '(') + "1" + std::string(5000, ')');
    Outcome r = RunScript(deep);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Number, 1002);
    std::string blocks;
    for (int i = 0; i < 3000; ++i) blocks += "If 1 Then\n";
    r = RunScript(blocks);
    EXPECT_EQ(r.Number, 1002);
    r = RunScript("x = " + std::string(5000, '-') + "1");
    EXPECT_EQ(r.Number, 1002);
}

TEST(BasicEngine, TextsAndArraysHaveALimit) {
    // Doubling a text runs into the limit instead of the host's memory.
    Outcome r = RunScript("s = \"x\"\nDo\ns = s & s\nLoop");
    EXPECT_EQ(r.Number, 7);
    EXPECT_EQ(r.Line, 3);
    r = RunScript("Dim a(100000, 100000)");
    EXPECT_EQ(r.Number, 7);
    r = RunScript("Print String(2147483647, \"x\")");
    EXPECT_EQ(r.Number, 7);
    // Many large texts in one array count together.
    r = RunScript("Dim a(1000)\ns = Space(1000000)\nFor i = 0 To 1000\na(i) = s\nNext");
    EXPECT_EQ(r.Number, 7);
    EXPECT_EQ(r.Line, 4);
}

// An array's limits are counted in elements and in characters of text, never in the bytes a
// value takes on the build, so a script meets them where it meets them on every build: a
// million elements, and 64 MB of text in them besides.
TEST(BasicEngine, ArrayLimitsAreTheSameOnEveryBuild) {
    Outcome r = RunScript("Dim a(1000000)\na(1000000) = 7\nPrint UBound(a); a(1000000)");
    EXPECT_EQ(r.Out, " 1000000  7 \n") << r.Text;
    r = RunScript("Dim a(1048575)\nDim b(1023, 1023)\nDim c(1048576)");
    EXPECT_EQ(r.Number, 7);
    EXPECT_EQ(r.Line, 3);
    r = RunScript("Dim a(1048575)\ns = Space(1048576)\nFor i = 0 To 63\na(i) = s\nNext\nPrint \"full\"\na(64) = s");
    EXPECT_EQ(r.Out, "full\n") << r.Text;
    EXPECT_EQ(r.Number, 7);
    EXPECT_EQ(r.Line, 7);
}

TEST(BasicEngine, AllTheVariablesOfAScriptTogetherHaveALimit) {
    // Sixteen texts of 16,000,000 characters fit in 256 MB, the seventeenth does not: the
    // statement that would pass the limit fails, wherever the texts are held.
    std::string globals;
    for (int i = 1; i <= 20; ++i) globals += "v" + std::to_string(i) + " = Space(16000000)\n";
    Outcome r = RunScript(globals);
    EXPECT_EQ(r.Number, 7);
    EXPECT_EQ(r.Line, 17);
    EXPECT_EQ(r.Text, "Out of memory");
    r = RunScript("Sub Hold(n)\nDim s\ns = Space(16000000)\nIf n < 40 Then Hold n + 1\nEnd Sub\nHold 1");
    EXPECT_EQ(r.Number, 7);
    EXPECT_EQ(r.Line, 3);
    r = RunScript("s = Space(16000000)\nFor i = 1 To 20\nt = t & s\nIf Len(t) > 15000000 Then u = u & t: t = \"\"\n"
                  "If Len(u) > 15000000 Then w = w & u: u = \"\"\nNext");
    EXPECT_EQ(r.Number, 7);
}

TEST(BasicEngine, ARunIsStoppedFromAnotherThread) {
    TestHost host;
    basic::Engine engine(&host);
    // The run is seen running once it has served the host's messages for the first time.
    std::atomic<bool> served{false};
    engine.OnDoEvents = [&] { served.store(true); };
    bool ok = false;
    std::thread runner([&] { ok = engine.RunText("Do\nx = x + 1\nLoop"); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!served.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    engine.Stop();
    runner.join();
    ASSERT_TRUE(served.load()) << "the run served no messages within a minute";
    EXPECT_TRUE(ok);  // a stop is not an error
    EXPECT_FALSE(engine.Running());
    EXPECT_GT(host.DoEventsCalls, 0);  // long loops let the host serve its messages
}

TEST(BasicEngine, AnEmptyLoopStillSeesTheStop) {
    TestHost host;
    basic::Engine engine(&host);
    int calls = 0;
    engine.OnDoEvents = [&] {
        if (++calls == 3) engine.Stop();
    };
    EXPECT_TRUE(engine.RunText("Do\nLoop"));
    EXPECT_EQ(calls, 3);
}


// The stop flag of the thread that runs the engine, set by whoever stops the task, is read
// before every statement: a loop of statements that each work long ends after the one that
// runs when the flag goes up, not thousands of statements later when the engine next offers
// to serve messages. Here the host sets it from inside a statement, as another thread would
// while that statement runs.
TEST(BasicEngine, AWatchedStopFlagEndsTheRunAfterItsCurrentStatement) {
    class Stopping : public TestHost {
    public:
        std::atomic<bool> Flag{false};
        int KeysToStop = 0, WaitsToStop = 0;
        void SendKeys(const std::string& keys, bool wait) override {
            TestHost::SendKeys(keys, wait);
            if (static_cast<int>(Keys.size()) == KeysToStop) Flag.store(true);
        }
        void Wait(int ms) override {
            TestHost::Wait(ms);
            if (Waited / 1000 == WaitsToStop) Flag.store(true);
        }
    };
    const std::string loop =
        "big = String(100000, \"a\")\n"
        "For i = 1 To 10000\n"
        "SendKeys \"k\"\n"
        "Wait 1\n"
        "t = Replace(big, \"a\", \"b\")\n"
        "Print \"done \" & i\n"
        "Next\n"
        "Print \"after\"\n";
    struct Case {
        const char* Where;
        int KeysToStop, WaitsToStop;
        size_t Keys;
        const char* Out;
    };
    for (const Case& c : {Case{"in a statement", 3, 0, 3, "done 1\ndone 2\n"},
                          Case{"in a wait of the host", 0, 2, 2, "done 1\n"}}) {
        SCOPED_TRACE(c.Where);
        Stopping host;
        host.KeysToStop = c.KeysToStop;
        host.WaitsToStop = c.WaitsToStop;
        basic::Engine engine(&host);
        engine.WatchStop(&host.Flag);
        EXPECT_TRUE(engine.RunText(loop)) << engine.LastError().Text;  // a stop is not an error
        EXPECT_EQ(host.Keys.size(), c.Keys);
        EXPECT_EQ(host.Out, c.Out);
        EXPECT_EQ(host.DoEventsCalls, 0);  // no service of messages was needed to see it
        // The flag is the thread's: the engine never clears it, and the next run under it does
        // not begin.
        EXPECT_TRUE(host.Flag.load());
        EXPECT_TRUE(engine.Stopping());
        EXPECT_TRUE(engine.RunText("Print \"again\""));
        EXPECT_EQ(host.Out, c.Out);
        // Watched no longer, it stops nothing.
        engine.WatchStop(nullptr);
        EXPECT_TRUE(engine.RunText("Print \"again\""));
        EXPECT_EQ(host.Out, c.Out + std::string("again\n"));
    }
}
TEST(BasicEngine, DesktopStatementsGoToTheHost) {
    TestHost host;
    host.BoxAnswer = 6;
    basic::Engine engine(&host);
    engine.Caption = "Taskvane Basic";
    ASSERT_TRUE(engine.RunText(
        "r = MsgBox(\"Go on?\", 4)\nMsgBox \"Titled\", 0, \"Mine\"\nn = InputBox(\"Name?\", , \"def\")\n"
        "SendKeys \"abc{ENTER}\", True\nSendKeys \"x\"\npid = Shell(\"notepad.exe\")\n"
        "AppActivate \"Notepad\"\nWait 1.5\nDoEvents\nPrint r; n; pid"))
        << engine.LastError().Text;
    EXPECT_EQ(host.Boxes, (std::vector<std::string>{"Taskvane Basic|Go on?|4", "Mine|Titled|0",
                                                    "Taskvane Basic|Name?|def"}));
    EXPECT_EQ(host.Keys, (std::vector<std::string>{"abc{ENTER}|wait", "x"}));
    EXPECT_EQ(host.Waited, 1500);
    EXPECT_EQ(host.DoEventsCalls, 1);
    EXPECT_EQ(host.Out, " 6 typed 4242 \n");
}

TEST(BasicEngine, HostFailuresBecomeScriptErrors) {
    class Throwing : public TestHost {
        void SendKeys(const std::string&, bool) override { throw std::runtime_error("bad key"); }
    } host;
    const Outcome r = RunScript("SendKeys \"{NOPE 1\"", &host);
    EXPECT_EQ(r.Number, 5);
    EXPECT_NE(r.Text.find("bad key"), std::string::npos);

    // So do those of the host's objects, and a script may handle them.
    class Refusing : public basic::Object {
        bool Get(const std::string&, const std::vector<basic::Value>&, basic::Value&) override {
            throw std::runtime_error("no record");
        }
        bool Let(const std::string&, const std::vector<basic::Value>&, const basic::Value&) override {
            throw std::runtime_error("read-only");
        }
    };
    TestHost host2;
    basic::Engine engine(&host2);
    engine.AddExtension("Rec.", std::make_shared<Refusing>());
    ASSERT_TRUE(engine.RunText("On Error Resume Next\nx = Rec.Data\nPrint Err.Number; Err.Description\n"
                               "Err.Clear\nRec.Data = 1\nPrint Err.Number; Err.Description"))
        << engine.LastError().Text;
    EXPECT_EQ(host2.Out, " 5 Data: no record\n 5 Data: read-only\n");
}

// ---- files by number

class BasicFiles : public testing::Test {
protected:
    // Each case has a file of its own: the cases run side by side as separate processes.
    std::string Path = CaseTempPath("basic_files", ".txt");
    void TearDown() override { std::remove(Path.c_str()); }
};

TEST_F(BasicFiles, WriteAppendAndReadBack) {
    const std::string script =
        "f = FreeFile\nOpen P For Output As #f\nPrint #f, \"first line\"\nWrite #f, \"a,b\", 42, True\n"
        "Close #f\nOpen P For Append As #1\nPrint #1, \"x\"; \"y\"\nClose\n"
        "Open P For Input As #2\nLine Input #2, l1\nInput #2, t, n, b\nLine Input #2, l3\n"
        "Print l1; \"|\"; t; \"|\"; n + 1; \"|\"; b; \"|\"; l3; EOF(2); LOF(2)\nClose #2";
    const Outcome r = RunScript("P = \"" + Path + "\"\n" + script);
    ASSERT_TRUE(r.Ok) << r.Text << " line " << r.Line;
    EXPECT_EQ(r.Out, "first line|a,b| 43 |True|xyTrue 33 \n");
    std::ifstream in(Path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str(), "first line\r\n\"a,b\",42,#TRUE#\r\nxy\r\n");
}

// What Write # writes, Input # gives back as the same kind of value: numbers, texts, Booleans
// and dates (a date, a time of day, both).
TEST_F(BasicFiles, WriteThenInputKeepsEachKind) {
    const Outcome r = RunScript(
        "Open \"" + Path + "\" For Output As #1\n"
        "Write #1, 42, 1.5, \"text\", True, False, DateSerial(2026, 3, 5), TimeSerial(15, 4, 5), "
        "DateSerial(2026, 3, 5) + TimeSerial(15, 4, 5), CDate(\"12/29/1899 6:00 AM\")\n"
        "Close #1\nOpen \"" + Path + "\" For Input As #1\nInput #1, a, b, c, d, e, f, g, h, i\nClose #1\n"
        "For Each v In Array(a, b, c, d, e, f, g, h, i): s = s & TypeName(v) & \" \" & v & \"|\": Next\nPrint s");
    ASSERT_TRUE(r.Ok) << r.Text << " line " << r.Line;
    EXPECT_EQ(r.Out, "Long 42|Double 1.5|String text|Boolean True|Boolean False|Date 03/05/2026|"
                     "Date 3:04:05 PM|Date 03/05/2026 3:04:05 PM|Date 12/29/1899 6:00:00 AM|\n");
    std::ifstream in(Path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str(), "42,1.5,\"text\",#TRUE#,#FALSE#,#2026-03-05#,#15:04:05#,#2026-03-05 15:04:05#,"
                         "#1899-12-29 06:00:00#\r\n");
}

// Every kind of value Write # writes, Input # reads back as the same value, on one line
// between commas and each on a line of its own: Doubles to their last digit, texts holding
// quotes, commas, blanks at either end and line ends, Empty, Booleans, dates at the ends of the
// range and with milliseconds. A whole number reads back as a number written in a script
// does: a Long when it fits 32 bits, so a Double holding 5 comes back as the Long 5.
TEST_F(BasicFiles, WhatWriteWritesInputReadsBackAsTheSameValue) {
    const std::pair<const char*, const char*> values[] = {
        {"-93918.95833333334", "Double"},
        {"0.1 + 0.2", "Double"},
        {"1 / 3", "Double"},
        {"CSng(1 / 3)", "Double"},
        {"123456.5", "Double"},
        {"1.7976931348623157E+308", "Double"},
        {"-1.7976931348623157E+308", "Double"},
        {"2.2250738585072014E-308", "Double"},
        {"4.9406564584124654E-324", "Double"},
        {"1E+15 + 1", "Double"},
        {"2 ^ 53 + 2", "Double"},
        {"2147483648", "Double"},
        {"CDbl(5)", "Long"},
        {"2147483647", "Long"},
        {"-2147483648", "Long"},
        {"0", "Long"},
        {"True", "Boolean"},
        {"False", "Boolean"},
        {"Empty", "Empty"},
        {"\"\"", "String"},
        {"\"say \"\"hi\"\"\"", "String"},
        {"\"\"\"\"", "String"},
        {"\"\"\",\"\"\"", "String"},
        {"\"a,b\"", "String"},
        {"\"  padded  \"", "String"},
        {"\"one\" & vbCrLf & \"two\" & vbLf & \"\"\"three\"\"\" & vbCr", "String"},
        {"\"42\"", "String"},
        {"\"#TRUE#\"", "String"},
        {"\"#2026-03-05#\"", "String"},
        {"DateSerial(2026, 3, 5)", "Date"},
        {"TimeSerial(15, 4, 5)", "Date"},
        {"CDate(\"12/29/1899 6:00 AM\")", "Date"},
        {"CDate(\"1/1/100 12:00 PM\")", "Date"},
        {"CDate(\"1/18/100 11:57 PM\")", "Date"},
        {"CDate(\"12/31/9999 11:59:59 PM\")", "Date"},
        {"Now", "Date"},
    };
    const size_t n = sizeof values / sizeof values[0];
    std::string script = "Dim v(" + std::to_string(n - 1) + "), k(" + std::to_string(n - 1) + ")\n";
    for (size_t i = 0; i < n; ++i)
        script += "v(" + std::to_string(i) + ") = " + values[i].first + ": k(" + std::to_string(i) + ") = \"" +
                  values[i].second + "\"\n";
    script += "Open \"" + Path + "\" For Output As #1\nWrite #1";
    for (size_t i = 0; i < n; ++i) script += ", v(" + std::to_string(i) + ")";
    script += "\nFor i = 0 To " + std::to_string(n - 1) + ": Write #1, v(i): Next\nClose #1\n"
              "Open \"" + Path + "\" For Input As #1\n"
              "For pass = 1 To 2\nFor i = 0 To " + std::to_string(n - 1) + "\nInput #1, x\n"
              "If TypeName(x) <> k(i) Or Not (x = v(i)) Or Len(x) <> Len(v(i)) Then Print pass; i; TypeName(x); \"[\" & x & \"]\"\n"
              "Next\nNext\nPrint EOF(1)\nClose #1";
    SetNowHook([] { return TDateTime(EncodeDate(2026, 3, 5) + EncodeTime(15, 4, 5, 250)); });
    const Outcome r = RunScript(script);
    SetNowHook({});
    ASSERT_TRUE(r.Ok) << r.Text << " line " << r.Line;
    EXPECT_EQ(r.Out, "True\n");
    std::ifstream in(Path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    const std::string written = all.str();
    // A quote inside a text is written twice; the milliseconds of a date after its seconds.
    for (const char* piece : {"-93918.95833333334,0.30000000000000004,", ",\"say \"\"hi\"\"\",",
                              ",\"\"\"\",", ",#TRUE#,#FALSE#,,\"\",", ",#2026-03-05 15:04:05.250#\r\n"})
        EXPECT_NE(written.find(piece), std::string::npos) << piece << " in " << written;
}

TEST_F(BasicFiles, ReadingPastTheEndAndWrongModesAreErrors) {
    std::ofstream(Path) << "only\n";
    Outcome r = RunScript("Open \"" + Path + "\" For Input As #1\nLine Input #1, a\nLine Input #1, b");
    EXPECT_EQ(r.Number, 62);
    EXPECT_EQ(r.Line, 3);
    r = RunScript("Open \"" + Path + "\" For Input As #1\nPrint #1, \"x\"");
    EXPECT_EQ(r.Number, 54);
    r = RunScript("Open \"" + Path + "\" For Input As #1\nOpen \"" + Path + "\" For Input As #1");
    EXPECT_EQ(r.Number, 55);
}

// ---- objects given by the host, and the hidden code

class Counter : public basic::Object {
public:
    int Value = 0;
    bool Get(const std::string& m, const std::vector<basic::Value>& args, basic::Value& r) override {
        if (m == "Value" || m == "value") {
            r = basic::Value::FromLong(Value);
            return true;
        }
        if ((m == "Add" || m == "add") && args.size() == 1) {
            Value += static_cast<int>(args[0].Num);
            return true;
        }
        return false;
    }
    bool Let(const std::string& m, const std::vector<basic::Value>&, const basic::Value& v) override {
        if (m != "Value" && m != "value") return false;
        Value = static_cast<int>(v.Num);
        return true;
    }
};

TEST(BasicEngine, ExtensionsAreReachedByTheirPrefix) {
    TestHost host;
    basic::Engine engine(&host);
    auto counter = std::make_shared<Counter>();
    engine.AddExtension("Counter.", counter);
    ASSERT_TRUE(engine.RunText("Counter.Value = 5\nCounter.Add 3\nCounter.add(2)\nPrint Counter.Value\n"
                               "Set c = Counter\nc.Value = c.Value * 2"))
        << engine.LastError().Text;
    EXPECT_EQ(host.Out, " 10 \n");
    EXPECT_EQ(counter->Value, 20);

    EXPECT_FALSE(engine.RunText("Counter.Missing = 1"));
    EXPECT_EQ(engine.LastError().Number, 438);

    const std::string prefix = "Counter.";
    EXPECT_TRUE(engine.RemoveExtensions(&prefix));
    EXPECT_FALSE(engine.RunText("Counter.Value = 1"));
    EXPECT_EQ(engine.LastError().Number, 424);
}

// A chain read by a loop ("1 + 1 + 1...", "a.b.b.b...") still makes a tree as deep as the
// chain is long, and the machine walks trees by recursion: each kind of chain ends in a result
// (or the script's own error) up to the depth limit, and in "Nesting too deep" past it, never
// in a crash of the thread that runs it.
TEST(BasicEngine, LongChainsEndInAResultOrAnError) {
    struct Chain {
        const char* Kind;
        std::function<std::string(int)> Script;  // the chain as deep as its argument
        const char* AtTheLimit;                  // what the deepest chain allowed prints
    };
    auto repeat = [](const std::string& s, int n) {
        std::string r;
        for (int i = 0; i < n; ++i) r += s;
        return r;
    };
    const int limit = basic::MaxExprDepth;
    const Chain chains[] = {
        {"members", [&](int n) { return "x = Counter" + repeat(".b", n - 1); }, ""},
        {"plus", [&](int n) { return "x = 1" + repeat(" + 1", n - 1) + "\nPrint x"; },
         " 1000 \n"},
        {"concatenation", [&](int n) { return "x = \"a\"" + repeat(" & \"a\"", n - 1) + "\nPrint Len(x)"; },
         " 1000 \n"},
        {"and", [&](int n) { return "x = True" + repeat(" And True", n - 1) + "\nPrint x"; }, "True\n"},
        {"power", [&](int n) { return "x = 1" + repeat(" ^ 1", n - 1) + "\nPrint x"; }, " 1 \n"},
        {"comparison", [&](int n) { return "x = 1" + repeat(" = 1", n - 1) + "\nPrint TypeName(x)"; },
         "Boolean\n"},
    };
    for (const Chain& c : chains) {
        for (const int n : {limit / 2, limit, limit + 1, 10000}) {
            SCOPED_TRACE(std::string(c.Kind) + " " + std::to_string(n));
            TestHost host;
            basic::Engine engine(&host);
            engine.AddExtension("Counter.", std::make_shared<Counter>());
            const bool ok = engine.RunText(c.Script(n));
            if (n > limit) {
                EXPECT_FALSE(ok);
                EXPECT_EQ(engine.LastError().Number, 1002);
                EXPECT_NE(engine.LastError().Text.find("Nesting too deep"), std::string::npos);
            } else if (std::string(c.Kind) == "members") {
                // Worked out from the deepest member up: the first one is not there.
                EXPECT_EQ(engine.LastError().Number, 438) << engine.LastError().Text;
            } else {
                EXPECT_TRUE(ok) << engine.LastError().Text;
                if (n == limit) {
                    EXPECT_EQ(host.Out, c.AtTheLimit);
                }
            }
        }
    }
    // Calls as arguments of calls nest like brackets.
    const std::string f = "Function F(v)\nF = v + 1\nEnd Function\n";
    Outcome r = RunScript(f + "Print " + repeat("F(", 40) + "1" + std::string(40, ')'));
    EXPECT_EQ(r.Out, " 41 \n") << r.Text;
    r = RunScript(f + "x = " + repeat("F(", 10000) + "1" + std::string(10000, ')'));
    EXPECT_EQ(r.Number, 1002);
}

TEST(BasicEngine, HiddenCodeRunsFirstAndLendsItsProcedures) {
    TestHost host;
    basic::Engine engine(&host);
    engine.HiddenCode = "Print \"hidden\"\nFunction Twice(x)\nTwice = x * 2\nEnd Function";
    ASSERT_TRUE(engine.RunText("Print Twice(21)")) << engine.LastError().Text;
    EXPECT_EQ(host.Out, "hidden\n 42 \n");

    // An error in the hidden code has no line of the script.
    engine.HiddenCode = "Sub Boom()\nx = 1 / 0\nEnd Sub";
    EXPECT_FALSE(engine.RunText("\nBoom"));
    EXPECT_EQ(engine.ErrorLine(), 0);
    EXPECT_NE(engine.LastError().Text.find("hidden code, line 2"), std::string::npos);

    engine.HiddenCode = "If";
    EXPECT_FALSE(engine.RunText("Print 1"));
    EXPECT_NE(engine.LastError().Text.find("hidden code"), std::string::npos);
}

// A check reads the script as a run would, after the hidden code, and runs nothing of either:
// the same error and line as the run's, and a check that passes leaves no error behind.
TEST(BasicEngine, CheckTextFindsWhatStopsARunBeforeItStarts) {
    const struct {
        const char* Hidden;
        const char* Source;
        bool Ok;
        int Line;
        const char* Says;
    } cases[] = {
        {"", "Print 1\r\nx = (1 + 2\r\nPrint 3\r\n", false, 2, "Syntax error: Expected ')'"},
        {"", "x = 1\ny = 1E999", false, 2, "Overflow"},
        {"Sub Tidy()\nEnd Sub", "Sub Tidy()\nEnd Sub\nTidy", false, 1, "Name redefined"},
        {"If", "Print 1", false, 0, "(in the hidden code)"},
        // Errors a run meets later are not the check's: the script is read, not run.
        {"Print \"hidden\"\nFunction Twice(x)\nTwice = x * 2\nEnd Function",
         "Print Twice(21)\nx = 1 / 0\nNoSuchSub 1", true, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Source);
        TestHost host;
        basic::Engine engine(&host);
        host.Engine = &engine;
        engine.HiddenCode = c.Hidden;
        EXPECT_EQ(engine.CheckText(c.Source), c.Ok);
        EXPECT_EQ(engine.ErrorLine(), c.Line);
        EXPECT_NE(engine.LastError().Text.find(c.Says), std::string::npos) << engine.LastError().Text;
        EXPECT_EQ(host.Out, "");
        EXPECT_FALSE(engine.Running());
        if (c.Ok) continue;
        // The run stops on the same error at the same line.
        EXPECT_FALSE(engine.RunText(c.Source));
        EXPECT_EQ(engine.ErrorLine(), c.Line);
        EXPECT_NE(engine.LastError().Text.find(c.Says), std::string::npos) << engine.LastError().Text;
    }
}

TEST(BasicEngine, RunFileReadsTheScript) {
    const std::string path = CaseTempPath("basic_runfile", ".bas");
    std::ofstream(path, std::ios::binary) << "x = 6\r\nPrint x * 7\r\n";
    TestHost host;
    basic::Engine engine(&host);
    EXPECT_TRUE(engine.RunFile(path));
    EXPECT_EQ(host.Out, " 42 \n");
    std::remove(path.c_str());
    EXPECT_FALSE(engine.RunFile(path));
    EXPECT_EQ(engine.LastError().Number, 53);
}

}  // namespace
