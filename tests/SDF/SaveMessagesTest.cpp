// A failed save reported again with its wrapping text: a report of the
// toolkit keeps where it was made and its code; any other failure is
// reported from the wrapper.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "Common/Exception.h"
#include "SDF/SaveMessages.h"
#include "Support/ExceptionText.h"

namespace kzr::SDF {
namespace {

// Each row holds a failure to raise and the report expected after wrapping. The failure is a plain
// function pointer, so the lambdas in the table must not capture anything.
struct WrapCase {
    const char* what;
    void (*fail)();
    const char* message;
    const char* condition;
    const char* file;
    const char* function;
    int line;  // 0: any
    int code;
};

// The percent signs check that a caught text is joined to the prefix as it is and never taken for
// a format string. The first row also shows the folder being dropped from the site: "SDF/Where" is
// reported as "Where".
const WrapCase kWrapCases[] = {
    {"a toolkit report keeps its site and code",
     [] { Common::ReportText({"block", 77, "SDF/Where", "Inner"}, "Bad 100%", 12); },
     "prefix: Bad 100%", "block", "Where", "Inner", 77, 12},
    {"a foreign exception is reported from the wrapper",
     [] { throw std::runtime_error("disk 50% full"); },
     "prefix: disk 50% full", "false", "SaveMessages.h", "Outer", 0, 0},
    {"anything else gives the unknown text",
     [] { throw 5; },
     "unknown failure", "false", "SaveMessages.h", "Outer", 0, 0},
};

TEST(SaveMessagesTest, RethrowSaveFailureWrapsEachKindOfFailure) {
    for (const WrapCase& c : kWrapCases) {
        const support::ExceptionReport r = support::CatchReport([&c] {
            // RethrowSaveFailure is given no exception, so it has to run inside a handler, where
            // the current one can still be found. What it throws leaves this inner try and is
            // caught by CatchReport.
            try {
                c.fail();
            } catch (...) {
                RethrowSaveFailure("prefix: ", "unknown failure", "Outer");
            }
        });
        ASSERT_TRUE(r.thrown) << c.what;
        EXPECT_EQ(r.message, c.message) << c.what;
        EXPECT_EQ(r.condition, c.condition) << c.what;
        EXPECT_EQ(r.file, c.file) << c.what;
        EXPECT_EQ(r.function, c.function) << c.what;
        // A report made by the wrapper carries a line of SaveMessages.h, which moves when that
        // header is edited, so only a positive number is asked for.
        if (c.line) {
            EXPECT_EQ(r.line, c.line) << c.what;
        } else {
            EXPECT_GT(r.line, 0) << c.what;
        }
        EXPECT_EQ(r.code, c.code) << c.what;
    }
}

}  // namespace
}  // namespace kzr::SDF
