// Outside text in the log: whatever bytes a name or a command holds, each event stays one line
// of the log as the viewers' index finds them, and a quoted name stays short.
#include "taskmodel/LogIndex.h"
#include "taskmodel/LogText.h"
#include "TempName.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const Stamp = "(12/14/2026 6:00:00 AM) - ";
const std::string Forged = std::string("x\n\r") + Stamp + "Taskvane Launcher shutdown.";

TEST(LogLineText, ControlCharactersAreWrittenAsEscapesAndTheRestAsItIs) {
    const struct {
        std::string text, written;
    } cases[] = {
        {"Backup", "Backup"},
        {"C:\\inbox\\*.csv\tnow", "C:\\inbox\\*.csv\tnow"},  // backslashes and tabs as they are
        {"a\nb", "a\\nb"},
        {"a\r\nb", "a\\r\\nb"},
        {"a\n\rb", "a\\n\\rb"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x0B\x0C\x1B\x7F", "\\x0B\\x0C\\x1B\\x7F"},
        {"\xA0\xE9\x85", "\xA0\xE9\x85"},  // characters of the code page, NEL's byte among them
        {Forged, std::string("x\\n\\r") + Stamp + "Taskvane Launcher shutdown."},
    };
    for (const auto& c : cases) EXPECT_EQ(LogLineText(c.text), c.written) << c.written;
}

TEST(LogQuoted, InQuotesAndCutAfterTheMostCharactersAsWritten) {
    EXPECT_EQ(LogQuoted("Backup"), "\"Backup\"");
    EXPECT_EQ(LogQuoted(""), "\"\"");
    EXPECT_EQ(LogQuoted("a\nb"), "\"a\\nb\"");
    const std::string most(MaxLoggedChars, 'n');
    EXPECT_EQ(LogQuoted(most), "\"" + most + "\"");
    EXPECT_EQ(LogQuoted(most + "x"), "\"" + most + "\"...");
    // An escape is not split: one that does not fit is left out whole.
    const std::string near(MaxLoggedChars - 1, 'n');
    EXPECT_EQ(LogQuoted(near + "\x01"), "\"" + near + "\"...");
    // A name an atom holds, of nothing but control characters, stays as short.
    EXPECT_LE(LogQuoted(std::string(255, '\x01')).size(), MaxLoggedChars + 5);
}

// Every byte value in a text, at its start, middle and end: the line written for it is one line
// for the index the log viewer and the event log read the file with, and shows the text.
TEST(LogLineText, NoTextMakesALineOfItsOwnForTheViewersIndex) {
    const std::string path = CaseTempPath("tv_logtext", ".log");
    std::vector<std::string> texts = {Forged, "\n\n", "\r", "last\n"};
    for (int b = 0; b < 256; ++b) {
        const std::string c(1, static_cast<char>(b));
        texts.push_back(c + "Name" + c + "x" + c);
    }
    std::string file;
    for (const std::string& t : texts) file += Stamp + LogLineText(t) + "\n\r";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);

    for (size_t piece : {size_t(511), size_t(1023)}) {
        TLogIndex index(piece, TWaitPolicy::OneTry());
        ASSERT_TRUE(index.Update(path));
        ASSERT_EQ(index.Count(), texts.size()) << "piece " << piece;
        for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(index.Piece(i), Stamp + LogLineText(texts[i])) << i;
    }
    std::remove(path.c_str());
}

}  // namespace
