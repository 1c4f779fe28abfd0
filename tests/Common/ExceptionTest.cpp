/*
 * Checks how Exception builds its text from a condition, a place and a message, how the reporting
 * macros fill those parts in, and how WarningCapture collects warnings. Expected descriptions come
 * from one helper that spells out the layout, so a change to the layout needs a matching change
 * there. Warnings throw nothing: they reach the captures alive on the reporting thread, which is
 * why those tests open a capture before they report. The platform names are fixed texts, so the
 * tests expect a Linux build for AMD64.
 */
#include "Common/Exception.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Matrix2D.h"
#include "Common/PlatformInfo.h"
#include "Common/WarningCapture.h"

namespace kzr::Common {
namespace {

// The version is asked for at run time, so a new version needs no edit here, while platform and
// architecture are literals. The line comes as text, so a caller writes a negative one as it
// should appear.
std::string ExpectedDescription(const std::string& message, const std::string& condition,
                                const std::string& file, const std::string& function,
                                const std::string& line) {
    return "Exception: \n\t Message: " + message + "\n\t Conditional expression: " + condition +
           "\n\t Version      : " + GetVersionText() + "\n\t Platform     : Linux" +
           "\n\t Architecture : AMD64" + "\n\t Filename     : " + file +
           "\n\t Function     : " + function + "\n\t Linenumber   : " + line + "\n";
}

// The text is wholly empty, not a description with blank fields, and the code is -1, whereas
// KZR_FAIL gives 0.
TEST(Exception, DefaultIsEmpty) {
    const Exception e;
    EXPECT_STREQ(e.what(), "");
    EXPECT_STREQ(e.GetTypeName(), "unspecified");
    EXPECT_EQ(e.GetLineNumber(), 0);
    EXPECT_EQ(e.GetCode(), -1);
}

struct FileCutCase {
    const char* path;
    const char* cut;
};

class ExceptionFileCut : public ::testing::TestWithParam<FileCutCase> {};

// Both kinds of separator count on every path and the last of either decides, so "a/b\c.cpp" is
// cut to "c.cpp". The description must carry the cut name too, not the full path.
TEST_P(ExceptionFileCut, KeepsTheNameBehindTheLastSeparator) {
    const Exception e("c", 7, GetParam().path, "f", "m", 0);
    EXPECT_STREQ(e.GetFileName(), GetParam().cut);
    EXPECT_EQ(e.what(), ExpectedDescription("m", "c", GetParam().cut, "f", "7"));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ExceptionFileCut,
    ::testing::Values(FileCutCase{"/src/Common/AlignedBuffer.cpp", "AlignedBuffer.cpp"},
                      FileCutCase{"a/b\\c.cpp", "c.cpp"},   // backslash after a slash
                      FileCutCase{"a\\b/c.cpp", "c.cpp"},   // slash after a backslash
                      FileCutCase{"plain.cpp", "plain.cpp"},  // no separator
                      FileCutCase{"dir/", ""},              // ends in a separator
                      FileCutCase{"", ""}));

TEST(Exception, DescriptionHasNineLinesAndNegativeLine) {
    const Exception e("x<y", -12, "f.cpp", "Fn(int a)", "msg", 3);
    const std::string d = e.what();
    EXPECT_EQ(d, ExpectedDescription("msg", "x<y", "f.cpp", "Fn(int a)", "-12"));
    // The heading and eight fields each end in one newline; a message with a newline of its own
    // would raise the count.
    EXPECT_EQ(std::count(d.begin(), d.end(), '\n'), 9);
    EXPECT_EQ(e.GetCode(), 3);
}

TEST(Exception, ReportingFormFormatsLongMessagesWhole) {
    // The finished message has 700 + 1 + 2 + 1 + 700 = 1404 characters, so formatting that cut it
    // short would fail the comparison.
    const std::string piece(700, 'x');
    try {
        KZR_FAIL("%s|%d|%s", piece.c_str(), 42, piece.c_str());
        FAIL() << "no throw";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.GetMessage()), piece + "|42|" + piece);
        EXPECT_STREQ(e.GetConditionalExpression(), "false");
        // Taken from the place of the macro call, so renaming this source file changes the
        // expected name.
        EXPECT_STREQ(e.GetFileName(), "ExceptionTest.cpp");
        EXPECT_EQ(e.GetCode(), 0);
    }
}

TEST(Exception, VerifyCarriesTheConditionAndSubclassIdentity) {
    const int size = 3;
    EXPECT_NO_THROW(KZR_VERIFY(size == 3, "never"));
    try {
        KZR_VERIFY(size < 2, "size is %d", size);
        FAIL() << "no throw";
    } catch (const Exception& e) {
        // The condition is kept as its source text, with size unevaluated, while the message holds
        // the value 3.
        EXPECT_STREQ(e.GetConditionalExpression(), "size < 2");
        EXPECT_STREQ(e.GetMessage(), "size is 3");
    }
    try {
        KZR_THROW(StorageCapacityException, "cap", "too big");
    } catch (const Exception& e) {  // the family is caught by its base
        EXPECT_STREQ(e.GetTypeName(), "StorageCapacityException");
        // Copying into the base type drops the subclass, so the type name falls back to
        // "unspecified" although the text stays.
        const Exception copy(e);  // a plain copy keeps the description, character for character
        EXPECT_STREQ(copy.what(), e.what());
        EXPECT_STREQ(copy.GetTypeName(), "unspecified");
    }
    EXPECT_STREQ(BadAllocException().GetTypeName(), "BadAllocException");
}

TEST(Exception, StreamInsertionWritesTheDescription) {
    const Exception e("c", 1, "f", "g", "m", 0);
    std::ostringstream os;
    os << e;
    EXPECT_EQ(os.str(), e.GetDescription());
}

TEST(Exception, ForeignExceptionBecomesAFamilyMember) {
    try {
        // The rethrow happens inside a handler, and handlers of the same try block do not catch
        // it, so an outer try is needed.
        try {
            throw std::runtime_error("foreign text");
        } catch (const std::exception& e) {
            KZR_RETHROW_FOREIGN(e);
        }
    } catch (const Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "foreign text");
        EXPECT_STREQ(e.GetConditionalExpression(), "false");
    }
}

TEST(Exception, WarningWithNullTextsDoesNothing) {
    Warn({nullptr, 0, nullptr, nullptr}, nullptr);
    KZR_WARN("m", "non-inv mtx");
}

using Texts = std::vector<std::string>;

TEST(WarningCapture, CountsAndKeepsTheFormattedMessages) {
    WarningCapture capture;
    EXPECT_EQ(capture.Count(), 0u);
    KZR_WARN("a < b", "object %u %s", 7u, "skipped");
    Warn({nullptr, 0, nullptr, nullptr}, nullptr);
    // A module's own report goes the same way.
    EXPECT_TRUE(Matrix2D(0, 0, 0, 0, 1, 2).Inverse().IsIdentity());
    // Three reports: the macro, the one with null texts, which is kept as an empty message, and
    // the one from inverting a matrix whose determinant is 0.
    EXPECT_EQ(capture.Count(), 3u);
    EXPECT_EQ(capture.Messages(), (Texts{"object 7 skipped", "", "non-inv mtx"}));
    EXPECT_TRUE(capture.Contains("7 skip"));
    EXPECT_FALSE(capture.Contains("8"));
    capture.Clear();
    EXPECT_EQ(capture.Count(), 0u);
    EXPECT_TRUE(capture.Messages().empty());
}

TEST(WarningCapture, NestedCapturesEachSeeWhatIsReportedWhileTheyLive) {
    WarningCapture outer;
    KZR_WARN("false", "before");
    {
        // The inner capture does not take the warning away from the outer one: "during" reaches
        // both.
        WarningCapture inner;
        KZR_WARN("false", "during");
        EXPECT_EQ(inner.Messages(), (Texts{"during"}));
    }
    KZR_WARN("false", "after");
    EXPECT_EQ(outer.Messages(), (Texts{"before", "during", "after"}));
    EXPECT_EQ(outer.Count(), 3u);
}

TEST(WarningCapture, SeesOnlyItsOwnThread) {
    WarningCapture here;
    std::size_t seen_there = 0;
    std::thread other([&] {
        KZR_WARN("false", "unobserved");  // no capture on this thread
        WarningCapture there;
        KZR_WARN("false", "there");
        seen_there = there.Count();
    });
    // The join must come before seen_there is read, since the other thread writes it without a
    // lock.
    other.join();
    EXPECT_EQ(seen_there, 1u);
    EXPECT_EQ(here.Count(), 0u);
}

TEST(PlatformInfo, ArchitectureNames) {
    EXPECT_STREQ(ArchitectureNameForCode(1), "x86");
    EXPECT_STREQ(ArchitectureNameForCode(2), "AMD64");
    EXPECT_STREQ(ArchitectureNameForCode(4), "Arm");
    EXPECT_STREQ(ArchitectureNameForCode(8), "Emscripten");
    // Codes are matched whole: 3 is not read as 1 and 2 combined.
    EXPECT_STREQ(ArchitectureNameForCode(3), "unknown Arch");
    EXPECT_STREQ(GetArchitectureName(), "AMD64");
    EXPECT_STREQ(GetPlatformName(), "Linux");
}

}  // namespace
}  // namespace kzr::Common
