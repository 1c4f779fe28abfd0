/*
 * Calls RunFrontEnd as a command line would and checks the exit status and the text it writes,
 * using runs that end without converting a document: help, version, no inputs, a bad option,
 * missing paths. RunWith builds the argument list and returns both results as a RunResult, which
 * the tests compare or search with Contains. Each call makes its own settings and stream, so no
 * run sees what another left behind. The last test calls FindRunDirectory directly.
 */
#include "Apps/Wendle/FrontEnd.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kzr::tesselink {
namespace {

struct RunResult {
    int status;
    std::string out;
};

RunResult RunWith(std::vector<const char*> args) {
    // The program name takes slot 0, so tests list only options and inputs; an empty list still
    // gives an argument count of 1.
    args.insert(args.begin(), "tesselink");
    ConversionSettings settings;
    std::ostringstream out;
    const int status =
        RunFrontEnd(static_cast<int>(args.size()), args.data(), settings, "/nowhere", out);
    return {status, out.str()};
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(FrontEnd, HelpForNoArgumentsAndForTheHelpOption) {
    // The third case names an input as well: help wins over it, and the status stays 0 although no
    // a.pdf is set up here.
    for (const auto& args : {std::vector<const char*>{}, std::vector<const char*>{"--help"},
                             std::vector<const char*>{"-h", "a.pdf"}}) {
        const RunResult r = RunWith(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(Contains(r.out, "Usage: tesselink [<options>] file...\n\nOPTIONS:\n")) << r.out;
        EXPECT_TRUE(Contains(r.out, "-o [ --output ] arg"));
        EXPECT_TRUE(Contains(r.out, "-d [ --dpi ] arg (=92)"));
        EXPECT_TRUE(Contains(r.out, "--enhance_thin_lines"));
        EXPECT_TRUE(Contains(r.out, "Examples:\n  tesselink -o test_out/ex1"));
        EXPECT_FALSE(Contains(r.out, "not built yet"));
    }
}

TEST(FrontEnd, VersionOnlyWritesTheBanner) {
    const RunResult r = RunWith({"--verb", "2", "-v"});
    EXPECT_EQ(r.status, 0);
    // Searching backwards from position 0 can match only at the very start, so nothing may precede
    // the banner.
    EXPECT_EQ(r.out.rfind("\ntesselink V", 0), 0u) << r.out;
    EXPECT_FALSE(Contains(r.out, "Usage"));
}

TEST(FrontEnd, OptionsWithoutInputs) {
    const RunResult r = RunWith({"--verb", "2", "-o", "somewhere"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "No input files specified.\n");
    // An option is given, so this is not the help case; level 0 silences the message about missing
    // inputs.
    EXPECT_EQ(RunWith({"--verb", "0", "--norender"}).out, "");
}

TEST(FrontEnd, UnrecognisedOptionIsReportedWithStatus5) {
    const RunResult r = RunWith({"--no-such-option", "a.pdf"});
    EXPECT_EQ(r.status, 5);
    EXPECT_TRUE(Contains(r.out, "no-such-option")) << r.out;
}

TEST(FrontEnd, MissingInputsFailTheRun) {
    const RunResult r = RunWith({"/nowhere/a.pdf", "/nowhere/folder"});
    EXPECT_EQ(r.status, kExitUnreadable);
    EXPECT_TRUE(Contains(r.out, "Error: Wrong input filename or path: /nowhere/a.pdf\n")) << r.out;
    // The second path is reported too, so the first failure does not end the run.
    EXPECT_TRUE(Contains(r.out, "Error: Wrong input filename or path: /nowhere/folder\n"));
}

TEST(FrontEnd, HelpListsTheExitStatuses) {
    const RunResult r = RunWith({"--help"});
    const auto examples = r.out.find("Examples:\n");
    const auto statuses = r.out.find("Exit status:\n");
    ASSERT_NE(statuses, std::string::npos) << r.out;
    // If the examples were absent, their position would be npos, the largest value, and this would
    // fail as well.
    EXPECT_LT(examples, statuses);
    // The leading newline ties each status to the start of a line.
    for (const char* line : {"\n  0  every input", "\n  1  a conversion error", "\n  2  a document needs a password",
                             "\n  4  the output folder", "\n  5  an input is missing"}) {
        EXPECT_TRUE(Contains(r.out, line)) << line;
    }
}

TEST(FrontEnd, RunDirectory) {
    std::ostringstream out;
    std::string folder;
    EXPECT_EQ(FindRunDirectory(folder, "", out), -1);
    EXPECT_EQ(out.str(), "Error: Unable to find run directory.\n");
    // A bare name resolves through /proc/self/exe: the folder of this test program.
    ASSERT_EQ(FindRunDirectory(folder, "AppsTests", out), 0);
    EXPECT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), '/');
    ASSERT_EQ(FindRunDirectory(folder, "/bin/sh", out), 0);
    EXPECT_FALSE(folder.empty());
}

}  // namespace
}  // namespace kzr::tesselink
