/*
 * Checks the text that identifies this process, the random UUIDs and the shared name setting for
 * temporary files. The identity is built once from process id and start time and then handed out
 * by reference. The fork test sends the child's UUIDs through a pipe as fixed-width text, so the
 * parent can cut them apart without separators.
 */
#include "Common/ProcessIdentity.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Common/TempFilePrefix.h"
#include "Common/UString.h"

namespace kzr {
namespace {

TEST(ProcessIdentityTest, IdentityIsProcessIdAndFirstUseTimeAndStaysTheSame) {
    const std::string& text = GetProcessInstanceId();
    EXPECT_EQ(text, std::to_string(GetProcessId()) + "-" + std::to_string(GetProcessStartTime()));
    EXPECT_EQ(GetProcessId(), static_cast<Int32>(getpid()));
    const std::size_t dash = text.find('-');
    ASSERT_NE(dash, std::string::npos);
    EXPECT_EQ(text.substr(0, dash), std::to_string(getpid()));
    const long long seconds = std::atoll(text.c_str() + dash + 1);
    EXPECT_GT(seconds, 1600000000LL);
    EXPECT_LE(seconds, static_cast<long long>(std::time(nullptr)));
    EXPECT_EQ(text.find_first_not_of("0123456789-"), std::string::npos);
    // The same address shows that one stored string is returned, not a text built anew with a
    // later time.
    EXPECT_EQ(&GetProcessInstanceId(), &text);
    EXPECT_EQ(GetProcessInstanceId(), text);
}

TEST(ProcessIdentityTest, UuidsAreVersionFourTextsThatDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string uuid = NewRandomUuidText();
        ASSERT_EQ(uuid.size(), 36u) << uuid;
        for (std::size_t k = 0; k < uuid.size(); ++k) {
            // Four dashes and 32 hexadecimal digits make up the 36 characters, in groups of 8, 4,
            // 4, 4 and 12.
            if (k == 8 || k == 13 || k == 18 || k == 23) {
                EXPECT_EQ(uuid[k], '-') << uuid;
            } else {
                EXPECT_NE(std::string("0123456789abcdef").find(uuid[k]), std::string::npos) << uuid;
            }
        }
        EXPECT_EQ(uuid[14], '4') << uuid;
        // This digit carries the variant in its two top bits, binary 10, which leaves 8, 9, a and
        // b.
        EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos) << uuid;
        EXPECT_TRUE(seen.insert(uuid).second) << uuid;
    }
}

// A forked child never hands out a UUID its parent hands out too, however
// far the parent had used its random bytes.
TEST(ProcessIdentityTest, ForkedChildrenDrawTheirOwnUuids) {
    (void)NewRandomUuidText();  // the parent has random bytes in hand
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string texts;
        for (int i = 0; i < 40; ++i) texts += NewRandomUuidText();
        // The 40 texts come to 1440 bytes, which a pipe takes in one write, so the child can
        // finish before the parent starts reading.
        const ssize_t n = ::write(pipe_fds[1], texts.data(), texts.size());
        ::_exit(n == static_cast<ssize_t>(texts.size()) ? 0 : 1);
    }
    ::close(pipe_fds[1]);
    std::set<std::string> parent;
    for (int i = 0; i < 40; ++i) parent.insert(NewRandomUuidText());
    std::string texts(40 * 36, '\0');
    std::size_t got = 0;
    while (got < texts.size()) {
        // A read may deliver only part of the data, hence the loop. It sees the end of the data
        // only because the parent has closed its own write end.
        const ssize_t n = ::read(pipe_fds[0], &texts[got], texts.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(got, texts.size());
    // Text i starts at byte i * 36.
    for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(parent.count(texts.substr(i * 36, 36)), 0u);
}

TEST(TempFilePrefixTest, DefaultNameAndBothNamesShareOneSetting) {
    const std::string before = GetTempSubfolderName();
    EXPECT_EQ(before, "vantrel");  // nothing in this suite changes it before
    SetTempFilePrefix(UString(StringRef("caf\xc3\xa9")));
    EXPECT_EQ(GetTempSubfolderName(), "caf\xc3\xa9");
    SetTempSubfolderName("other");
    EXPECT_EQ(GetTempFilePrefix(), "other");
    // The setting belongs to the whole process, so the name found at the start is put back for
    // later tests.
    SetTempSubfolderName(before);
}

}  // namespace
}  // namespace kzr
