// Printing a report without a default printer: the user's message, no crash.
#include "administrator/ReportPrinter.h"

#include "classlib/SysUtils.h"

#include <windows.h>
#include <winspool.h>

#include <gtest/gtest.h>

TEST(ReportPrinter, NoDefaultPrinterIsReportedNotACrash) {
    DWORD size = 0;
    GetDefaultPrinterA(nullptr, &size);
    if (size != 0) GTEST_SKIP() << "this set-up has a default printer";
    TStringList lines;
    lines.Add("TASK STEPS");
    try {
        PrintLines(lines, "Task Steps");
        FAIL() << "printing without a printer succeeded";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, NoPrinterMessage);
    }
}
