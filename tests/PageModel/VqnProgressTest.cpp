// Progress reports: throttling by processor time, delivery of changed texts,
// cancellation, and the log when there is no host. The clock is a fake one.
#include "PageModel/VqnProgress.h"

#include "PageModel/VqnStatus.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace kzr::PageModel;

namespace progress_test {

std::int64_t g_now = 0;
std::int64_t FakeClock() { return g_now; }

struct Host {
    std::vector<std::pair<int, std::string>> reports;
    int checks = 0;
    int cancelAnswer = 0;
    int finished = 0;
};

void OnProgress(void* host, std::int32_t value, const char* text) {
    static_cast<Host*>(host)->reports.emplace_back(value, text);
}
int OnCancelCheck(void* host) {
    auto* h = static_cast<Host*>(host);
    ++h->checks;
    return h->cancelAnswer;
}
void OnFinish(void* host) { ++static_cast<Host*>(host)->finished; }

class VqnProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 0;
        vqnProgressSetClock(FakeClock);
        vqnClearError();
        // Heap-allocated at its exact size, so an overrun of the text shows.
        record = static_cast<VqnProgress*>(std::calloc(1, sizeof(VqnProgress)));
        record->progress = OnProgress;
        record->cancelCheck = OnCancelCheck;
        record->finish = OnFinish;
        record->host = &host;
    }
    void TearDown() override {
        vqnProgressFree(record);
        vqnProgressSetClock(nullptr);
        vqnClearError();
    }
    VqnProgress* record = nullptr;
    Host host;
};

TEST_F(VqnProgressTest, ThrottlesByProcessorTimeAndDeliversOnlyChanges) {
    // (time in microseconds, page number, delivered?, cancel check asked?)
    const struct {
        std::int64_t at;
        int page;
        bool delivered;
        int checks;
    } steps[] = {
        {100000, 1, true, 0},   // the first report gets through; no check before a third of a second
        {200000, 2, false, 0},  // within a third of a second of the last report
        {433332, 3, false, 0},  // exactly 333,332 later: still too soon
        {433333, 4, true, 1},   // later than that: delivered, and the host is asked
        {800000, 4, false, 1},   // the same text again: neither delivered nor checked
        {1000000, 5, false, 1},  // too soon: the unchanged text above renewed the stamp
        {1200000, 5, true, 2},
    };
    for (const auto& s : steps) {
        g_now = s.at;
        const std::size_t before = host.reports.size();
        EXPECT_EQ(vqnProgress(record, s.page * 10, "Page %d of %d", s.page, 9), 0);
        EXPECT_EQ(host.reports.size() > before, s.delivered) << s.at;
        EXPECT_EQ(host.checks, s.checks) << s.at;
    }
    ASSERT_EQ(host.reports.size(), 3u);
    EXPECT_EQ(host.reports[1], (std::pair<int, std::string>{40, "Page 4 of 9"}));
    EXPECT_STREQ(record->lastText, "Page 5 of 9");
    EXPECT_EQ(vqnGetError(), 0);
}

TEST_F(VqnProgressTest, ACancelStaysAndEveryLaterChangeReportsIt) {
    host.cancelAnswer = 1;
    g_now = 400000;
    EXPECT_EQ(vqnProgress(record, 1, "Reading"), kVqnCancelled);
    EXPECT_EQ(record->cancelled, 1);
    EXPECT_EQ(vqnGetError(), kVqnCancelled);
    EXPECT_STREQ(vqnGetErrorMessage(), "User cancelled operation");

    vqnClearError();
    g_now = 800000;
    EXPECT_EQ(vqnProgress(record, 1, "Reading"), 0);  // unchanged: no report, no status
    EXPECT_EQ(vqnGetError(), 0);
    g_now = 1200000;
    EXPECT_EQ(vqnProgress(record, 2, "Writing"), kVqnCancelled);
    EXPECT_EQ(vqnGetError(), kVqnCancelled);
    EXPECT_EQ(host.checks, 1);  // once cancelled, the host is not asked again
    EXPECT_EQ(host.reports.size(), 2u);
}

// Decodes the bytes as strict UTF-8 in Python and answers the character count, or -1.
int Utf8Chars(const std::string& bytes) {
    const kzr::support::CommandResult r = kzr::support::RunCommand(
        {kzr::support::Python(), "-c",
         "import sys\ntry: print(len(sys.argv[1].encode('utf-8', 'surrogateescape').decode('utf-8')))\n"
         "except UnicodeDecodeError: print(-1)",
         bytes});
    return r.ran && r.status == 0 ? std::atoi(r.output.c_str()) : -2;
}

TEST_F(VqnProgressTest, LongAndNonAsciiTextsAreCutWholeAndKept) {
    if (!kzr::support::HaveTool(kzr::support::Python())) KZR_SKIP_MISSING("python3 (python3)");
    // 380 euro signs are 388 characters but 1,148 bytes: more than the
    // record's text holds. The text is cut at a character boundary to what
    // fits: 8 + 338 characters.
    std::string euros;
    for (int k = 0; k < 380; ++k) euros += "\xE2\x82\xAC";
    std::string accents;
    for (int k = 0; k < 450; ++k) accents += "\xC3\xA9";
    const struct {
        std::string argument;
        int chars;
    } cases[] = {
        {"caf\xC3\xA9.pdf", 16},  // "Reading caf\u00e9.pdf"
        {euros, 346},              // 1,022 bytes
        {accents, 399},            // 8 + 391 accents: the character limit comes first
        {std::string(3000, 'x'), 399},
    };
    for (const auto& c : cases) {
        g_now += 400000;
        const std::size_t before = host.reports.size();
        vqnProgress(record, 0, "Reading %s", c.argument.c_str());
        if (host.reports.size() != before + 1) {
            ADD_FAILURE() << "not delivered: " << c.chars;
            continue;
        }
        const std::string& text = host.reports.back().second;
        EXPECT_LE(text.size(), sizeof record->lastText - 1);
        EXPECT_EQ(Utf8Chars(text), c.chars);
        EXPECT_EQ(text.compare(0, 8, "Reading "), 0);
        EXPECT_EQ(text, std::string(record->lastText));
    }
    // The same when the long text is the format itself: 341 euro signs are
    // the 1,023 bytes that fit.
    const std::string format = euros + " page %d";
    g_now += 400000;
    vqnProgress(record, 0, format.c_str(), 7);
    ASSERT_FALSE(host.reports.empty());
    EXPECT_EQ(host.reports.back().second, euros.substr(0, 341 * 3));
    EXPECT_EQ(Utf8Chars(record->lastText), 341);
}

TEST_F(VqnProgressTest, WithoutAHostTheTextGoesToTheLog) {
    kzr::support::ScratchDir dir;
    const std::string path = dir.File("engine.log");
    VqnLogFile* log = vqnLogFileCreate(path.c_str(), 1 << 20, 1024, false);
    ASSERT_NE(log, nullptr);
    VqnLogFile* saved = vqnGetGlobal().logFile;
    vqnGetGlobal().logFile = log;

    g_now = 400000;
    EXPECT_EQ(vqnProgress(nullptr, 3, "Saved %d pages", 3), 0);
    record->progress = nullptr;
    g_now = 800000;
    // Longer than any format buffer: cut, never written past.
    const std::string huge(5000, 'z');
    EXPECT_EQ(vqnProgress(record, 0, "%s", huge.c_str()), 0);
    EXPECT_EQ(host.reports.size(), 0u);
    EXPECT_EQ(host.checks, 0);

    vqnGetGlobal().logFile = saved;
    vqnLogFileFree(log);
    const std::string written = kzr::support::ReadFile(path);
    EXPECT_EQ(written.compare(0, 15, "Saved 3 pages\n\n"), 0) << written.substr(0, 40);
    EXPECT_NE(written.find(std::string(1000, 'z')), std::string::npos);

    // No log file: nothing to write and nothing fails.
    g_now = 1200000;
    EXPECT_EQ(vqnProgress(nullptr, 0, "nowhere"), 0);
}

TEST_F(VqnProgressTest, FreeFinishesAndTheGlobalRecordIsMadeAgain) {
    vqnProgressFree(record);
    record = nullptr;
    EXPECT_EQ(host.finished, 1);
    vqnProgressFree(nullptr);

    VqnProgress* global = vqnProgressGlobal();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(vqnProgressGlobal(), global);
    EXPECT_EQ(global->cancelled, 0);
    EXPECT_EQ(global->progress, nullptr);
    vqnProgressFree(global);
    VqnProgress* again = vqnProgressGlobal();
    ASSERT_NE(again, nullptr);
    vqnProgressFree(again);
}

}  // namespace progress_test
