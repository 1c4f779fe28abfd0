// The run information of a layout run, read back by Python's json module.
#include "Layout/Stream/RunInfoSink.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/FormatArg.h"
#include "PDF/Annots/PythonJsonTestUtil.h"
#include "Support/Missing.h"

namespace kzr::Layout {
namespace {

// The result as Python reads it, printed compactly in the written key order.
std::string RunInfoAsPython(RunInfoSink& sink) {
    // One document goes in, so exactly one line is expected back. Any other count becomes a
    // readable text, which makes the caller's EXPECT_EQ fail with a message instead of indexing an
    // empty vector.
    const std::vector<std::string> read = PDF::testing::ReadJsonInPython({sink.GetResult().ToString()}, "", "");
    return read.size() == 1 ? read[0] : std::string("<python could not read it>");
}

class RunInfoSinkJson : public ::testing::Test {
protected:
    void SetUp() override {
        // The cases of this fixture compare Python's reading. The plain RunInfoSink tests further
        // down look at the written text or the counts and run without python3.
        if (!PDF::testing::HavePythonJson()) KZR_SKIP_MISSING("python3 (python3)");
    }
};

TEST_F(RunInfoSinkJson, ErrorsPrecedeWarningsEachInReportOrder) {
    RunInfoSink sink;
    sink.Report("first warning", 3, 926, "a/b/c", RunInfoSink::kWarning);
    sink.Report("an error", 7, -1, "src/x.cpp", RunInfoSink::kError);
    // The code is the greatest UInt32 and has to come out as 4294967295, not as -1, while the
    // signed line -1 of the error above keeps its sign. Quote, newline and a two-byte character
    // test the escaping.
    sink.Report("second \"warning\"\n\xC3\xA9", 4294967295u, 12, "w.cpp", RunInfoSink::kWarning);
    sink.AddToGroup("fonts", "found Serif 12pt using the fc");
    EXPECT_EQ(RunInfoAsPython(sink),
              R"({"Errors":[{"msg":"an error","file":"x.cpp","line":-1,"code":7}],)"
              R"("Warnings":[{"msg":"first warning","file":"c","line":926,"code":3},)"
              "{\"msg\":\"second \\\"warning\\\"\\n\xC3\xA9\",\"file\":\"w.cpp\",\"line\":12,\"code\":4294967295}],"
              R"("fonts":["found Serif 12pt using the fc"]})");
}

TEST_F(RunInfoSinkJson, DirectKeysComeFirstAndOtherSeveritiesAreDropped) {
    RunInfoSink sink;
    sink.PutString("engine", "14");
    sink.StartObject("page").PutInt32("count", 2).EndObject();
    // Severities 2 and 5 leave neither a message nor an empty "Errors" or "Warnings" list: the
    // keys are missing altogether.
    sink.Report("note", 1, 1, "n", 2);
    sink.Report("debug", 1, 1, "n", 5);
    EXPECT_EQ(RunInfoAsPython(sink), R"({"engine":"14","page":{"count":2}})");
    EXPECT_EQ(sink.PendingMessageCount(), 0u);

    RunInfoSink empty;
    EXPECT_EQ(RunInfoAsPython(empty), "{}");
}

TEST_F(RunInfoSinkJson, GroupsComeInByteOrderOfTheirKeys) {
    RunInfoSink sink;
    // More keys than the recent index holds, so later lookups go through the
    // sorted index; "\xC3\xA9" sorts after every ASCII key.
    const std::vector<std::string> keys{"m", "b", "zz", "\xC3\xA9", "a", "ab", "Z", "k", "c", "aa", "y", "q"};
    for (const std::string& key : keys) sink.AddToGroup(key, "1" + key);
    // The second pass has to find each group again: one array per key, with its "1" text before
    // its "2" text. In byte order "Z" (0x5A) comes before "a" (0x61), and "a" before "aa" before
    // "ab".
    for (const std::string& key : keys) sink.AddToGroup(key, "2" + key);
    // Equal texts are not merged, so "b" ends with "2b" twice.
    sink.AddToGroup("b", "2b");
    EXPECT_EQ(RunInfoAsPython(sink),
              R"({"Z":["1Z","2Z"],"a":["1a","2a"],"aa":["1aa","2aa"],"ab":["1ab","2ab"],"b":["1b","2b","2b"],)"
              R"("c":["1c","2c"],"k":["1k","2k"],"m":["1m","2m"],"q":["1q","2q"],"y":["1y","2y"],)"
              "\"zz\":[\"1zz\",\"2zz\"],\"\xC3\xA9\":[\"1\xC3\xA9\",\"2\xC3\xA9\"]}");
}

TEST_F(RunInfoSinkJson, KeysAndTextsOutliveTheCallersStrings) {
    RunInfoSink sink;
    {
        std::string key = "images";
        std::string text = "skipped an SVG image";
        std::string file = "dir/FlowImages.cpp";
        sink.AddToGroup(key, text);
        sink.Report(text, 9, 3, file, RunInfoSink::kWarning);
        // Overwriting at the same length changes the characters in place. A sink that had kept
        // only references would print a row of x here, even before the strings go out of scope.
        key.assign(key.size(), 'x');
        text.assign(text.size(), 'x');
        file.assign(file.size(), 'x');
    }
    // The key must match the stored "images" although it comes from a different string, so both
    // texts land in one group.
    sink.AddToGroup(std::string("images"), std::string("second"));
    EXPECT_EQ(RunInfoAsPython(sink),
              R"({"Warnings":[{"msg":"skipped an SVG image","file":"FlowImages.cpp","line":3,"code":9}],)"
              R"("images":["skipped an SVG image","second"]})");
}

TEST_F(RunInfoSinkJson, DamagedBytesStillGiveValidJson) {
    // Messages carry document text (font and file names): not always UTF-8.
    RunInfoSink sink;
    sink.Report(std::string("a\xff\x01\0z", 5), 1, 2, "dir/f\xfe", RunInfoSink::kWarning);
    // 0xC3 announces a second byte that never comes. The cut sequence gives one U+FFFD, in a key
    // just as in a value.
    sink.AddToGroup(std::string("k\xc3", 2), "x");
    EXPECT_EQ(RunInfoAsPython(sink), "{\"Warnings\":[{\"msg\":\"a\xEF\xBF\xBD\\u0001\\u0000z\",\"file\":\"f\xEF\xBF\xBD\","
                                     "\"line\":2,\"code\":1}],\"k\xEF\xBF\xBD\":[\"x\"]}");
}

TEST(RunInfoSink, FileNamesAreCutToTheirLastComponent) {
    // Slash and backslash both separate, and the last of either kind wins. A path that ends in a
    // separator keeps an empty name.
    struct Case {
        const char* file;
        const char* kept;
    };
    const Case cases[] = {
        {"C:\\x\\y.txt", "y.txt"}, {"dir/sub\\name", "name"}, {"dir\\sub/name", "name"},
        {"ends/in/", ""},          {"plain.cpp", "plain.cpp"}, {"", ""},
    };
    for (const Case& c : cases) {
        RunInfoSink sink;
        sink.Report("m", 1, 2, c.file, RunInfoSink::kError);
        const std::string json = sink.GetResult().ToString();
        // This searches the sink's own text, which has a space after the colon, unlike the compact
        // form that RunInfoAsPython returns.
        EXPECT_NE(json.find(std::string("\"file\": \"") + c.kept + "\""), std::string::npos) << c.file << "\n" << json;
    }
}

// Every report reaches an override of Report, whatever form it came in.
class CountingRunInfoSink : public RunInfoSink {
public:
    void Report(StringRef message, UInt32 code, Int32 line, StringRef file, Int32 severity) override {
        m_seen.push_back(message.ToString());
        // Passing the call on keeps the base class's count of pending messages right, which the
        // test below checks as well.
        RunInfoSink::Report(message, code, line, file, severity);
    }
    std::vector<std::string> m_seen;
};

TEST(RunInfoSink, FormattedAndTextReportsGoThroughReport) {
    CountingRunInfoSink sink;
    const FormatArg page("page ");
    // Each argument points to the one before it and the last is handed over, yet the text reads
    // from the first: "page ", then 1234567, then the 300 letters. The named locals keep the whole
    // chain alive during the call.
    const FormatArg number(1234567, &page);
    const std::string long_text(300, 'w');
    const FormatArg tail(long_text, &number);
    sink.ReportFormatted(tail, 3, 1, "f", RunInfoSink::kWarning);
    // A null text is still reported, as an empty message, and counts as one of the three pending
    // ones.
    sink.ReportText(nullptr, 1, 1, "f", RunInfoSink::kWarning);
    sink.ReportText("plain", 1, 1, "f", RunInfoSink::kWarning);
    EXPECT_EQ(sink.m_seen, (std::vector<std::string>{"page 1234567" + long_text, "", "plain"}));
    EXPECT_EQ(sink.PendingMessageCount(), 3u);
}

TEST(RunInfoSink, ASecondResultAddsOnlyWhatCameSince) {
    RunInfoSink sink;
    sink.AddToGroup("fonts", "one");
    const std::string first = sink.GetResult().ToString();
    // With nothing new in between, the same text comes back.
    EXPECT_EQ(sink.GetResult().ToString(), first);
    sink.AddToGroup("fonts", "two");
    const std::string second = sink.GetResult().ToString();
    // ASSERT, because the substr below needs the second text to begin with all of the first.
    ASSERT_EQ(second.compare(0, first.size(), first), 0);
    const std::string added = second.substr(first.size());
    EXPECT_NE(added.find("two"), std::string::npos);
    EXPECT_EQ(added.find("one"), std::string::npos);
}

}  // namespace
}  // namespace kzr::Layout
