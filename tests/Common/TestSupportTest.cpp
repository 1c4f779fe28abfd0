// The shared test helpers: a tool runs without a shell and reports how it
// ended, a missing tool is told apart from a failing one, and a scratch
// folder goes with everything in it.
#include <gtest/gtest.h>

#include <filesystem>

#include "Common/Exception.h"
#include "Support/Command.h"
#include "Support/ExceptionText.h"
#include "Support/RandomBytes.h"
#include "Support/ScratchDir.h"
#include "Support/Missing.h"

namespace kzr::support {
namespace {

TEST(TestSupport, CommandGetsItsArgumentsWithoutAShell) {
    if (!HaveTool("sh")) KZR_SKIP_MISSING("sh");
    // Spaces, quotes and shell characters reach the program as one argument each.
    const CommandResult r = RunCommand({"sh", "-c", "printf '%s|' \"$@\"; echo err >&2; exit 3", "sh", "a b", "'q'", "$HOME;x"});
    EXPECT_TRUE(r.ran);
    EXPECT_EQ(r.status, 3);
    // The argument after the script becomes $0, so "$@" holds the last three, and printf repeats
    // its format for each. The error text lands in the same output unless e_discard is passed.
    EXPECT_EQ(r.output, "a b|'q'|$HOME;x|err\n");
    const CommandResult quiet = RunCommand({"sh", "-c", "echo out; echo err >&2"}, ErrorOutput::e_discard);
    EXPECT_EQ(quiet.output, "out\n");
}

TEST(TestSupport, MissingToolIsNotAFailingTool) {
    const CommandResult missing = RunCommand({"kzr-no-such-tool-here"});
    EXPECT_FALSE(missing.ran);
    // A tool killed by a signal gives -1 as well, so ran has to be checked to tell the two apart.
    EXPECT_EQ(missing.status, -1);
    EXPECT_FALSE(HaveTool("kzr-no-such-tool-here"));
    EXPECT_FALSE(HaveTool(""));
    if (!HaveTool("false")) KZR_SKIP_MISSING("false");
    const CommandResult failing = RunCommand({"false"});
    EXPECT_TRUE(failing.ran);
    EXPECT_EQ(failing.status, 1);
}

TEST(TestSupport, ToolKilledBySignalHasNoStatus) {
    if (!HaveTool("sh")) KZR_SKIP_MISSING("sh");
    // The shell expands $$ to its own process id, so it kills itself and leaves no exit status.
    const CommandResult r = RunCommand({"sh", "-c", "kill -9 $$"});
    EXPECT_TRUE(r.ran);
    EXPECT_EQ(r.status, -1);
}

TEST(TestSupport, ScratchDirGoesWithItsContents) {
    std::filesystem::path kept;
    {
        ScratchDir dir("kzr-support");
        kept = dir.Path();
        EXPECT_TRUE(std::filesystem::is_directory(kept));
        // The explicit length keeps the zero byte; built from the literal alone, the string would
        // end after "x".
        const std::string path = dir.Write("a.bin", std::string("x\0y", 3));
        EXPECT_EQ(ReadFile(path), std::string("x\0y", 3));
        std::filesystem::create_directory(dir.Path() / "sub");
        EXPECT_TRUE(WriteFile(dir.File("sub/b"), "b"));
        // Lists the top level: "sub" appears, the file inside it does not.
        EXPECT_EQ(dir.Entries(), (std::set<std::string>{"a.bin", "sub"}));
        // The folder "none" does not exist, and WriteFile reports that instead of creating it.
        // Reading the absent file gives an empty string.
        EXPECT_FALSE(WriteFile(dir.File("none/c"), "c"));
        EXPECT_EQ(ReadFile(dir.File("none/c")), "");
        // Same prefix while the first folder still exists, so the names must differ by more than
        // the prefix.
        ScratchDir other("kzr-support");
        EXPECT_NE(other.Path(), kept);
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(TestSupport, MessageOfAndRandomBytes) {
    EXPECT_EQ(MessageOf([] {}), "");
    EXPECT_EQ(MessageOf([] { KZR_VERIFY(false, "broken %d", 7); }), "broken 7");
    // MessageOf lets exceptions of foreign types pass through.
    EXPECT_THROW(MessageOf([] { throw std::runtime_error("other"); }), std::runtime_error);
    EXPECT_EQ(RandomBytes(1000, 5), RandomBytes(1000, 5));
    EXPECT_NE(RandomBytes(1000, 5), RandomBytes(1000, 6));
    // The third argument is an exclusive upper bound: 3 allows the bytes 0 to 2. The cast keeps
    // high bytes from comparing as negative numbers.
    for (char c : RandomBytes(1000, 5, 3)) EXPECT_LT(static_cast<unsigned char>(c), 3u);
}

}  // namespace
}  // namespace kzr::support
