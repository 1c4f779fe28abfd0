// A comment of a flow document from its "{{comment}}" signal to the XFDF of
// its page: the signal's JSON read back as the flow output reads it, then
// exported and checked by xmllint, with the content as markup.
#include <string>

#include <gtest/gtest.h>

#include "Common/WorkerVar.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Paginate/CommentExport.h"
#include "Layout/Paginate/CommentXfdfExporter.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::Layout {
namespace {

// Takes a comment with a reply from the model to signal text, parses that text back into records,
// and feeds both records to the exporter to get one page of XFDF. The record checks come first, so
// a failure there points at the signal and not at the export. The finished file is then queried
// with XPath for its spans and annotation names.
constexpr double kSignalDay = 86400000000.0;

// Cuts off the 11 characters of "{{comment}}" and parses the rest as JSON. A wrong prefix is
// reported but does not stop the parse, because the fatal assertions of GoogleTest cannot be used
// in a function that returns a value.
WorkerVar SignalRecord(const std::string& signal) {
    EXPECT_EQ(signal.rfind("{{comment}}", 0), 0u) << signal;
    return WorkerVar::FromJson(StringRef(signal).SubStr(11));
}

TEST(CommentSignal, RecordOfTheModelsCommentReachesTheXfdf) {
    KZR_REQUIRE_TOOL("xmllint");
    SimpleFlowDocument document;
    SimpleCommentManager& comments = document.CommentManager();
    iAuthorManager::Author* ann = comments.FindOrAddAuthor("Ann <a&b>");
    iAuthorManager::Author* bob = comments.FindOrAddAuthor("Bob");
    // The time is a day count multiplied up to microseconds; the signal must turn it back into
    // days, so 45000.5 is expected as "45000.500000" below. The final true marks the comment
    // resolved.
    CommentBase* comment = comments.AddComment(ann, 4, static_cast<Int64>(kSignalDay * 45000.5), true);
    ASSERT_NE(comment, nullptr);
    const StyleHandle style = document.StyleManager().NewTextStyle();
    // The angle brackets must come through JSON and XML as plain characters. This paragraph and
    // the next are joined by a line break in plain_text.
    comment->GetContent()->AddChild<SimpleParagraph>(ChildPosition::End())->InsertTextRun("one <two>", style,
                                                                                          ChildPosition::End());
    comment->GetContent()->AddChild<SimpleParagraph>(ChildPosition::End())->InsertTextRun("three", style,
                                                                                          ChildPosition::End());
    // The reaction becomes one state annotation in the export, next to the one for the resolved
    // comment.
    ASSERT_NE(comment->AddReaction(bob, static_cast<Int64>(kSignalDay * 45001), 1), nullptr);
    // Created without a time and left without content, so that the record has no date key and the
    // export has no span for it.
    CommentBase* reply = comments.AddComment(bob, 5);
    ASSERT_TRUE(comment->AddReply(reply));

    const WorkerVar main = SignalRecord(CommentSignalText(*comment));
    ASSERT_TRUE(main.IsDict());
    EXPECT_EQ(main.GetByKey(StringRef("id")).AsInt(), 4);
    EXPECT_EQ(main.GetByKey(StringRef("author")).AsStdString(), "Ann <a&b>");
    EXPECT_EQ(main.GetByKey(StringRef("date")).AsStdString(), "45000.500000");
    EXPECT_TRUE(main.GetByKey(StringRef("resolved")).AsBool());
    // Only a reply carries the key parent, so its absence marks a main comment.
    EXPECT_FALSE(main.HasKey(std::string("parent")));
    EXPECT_EQ(main.GetByKey(StringRef("reactions")).Size(), 1u);
    EXPECT_EQ(main.GetByKey(StringRef("plain_text")).AsStdString(), "one <two>\nthree");
    const WorkerVar answer = SignalRecord(CommentSignalText(*reply));
    EXPECT_EQ(answer.GetByKey(StringRef("parent")).AsInt(), 4);
    EXPECT_FALSE(answer.HasKey(std::string("date")));  // no time value

    Filters::MemoryFilter memory(4096, false);
    Filters::FilterWriter out(&memory);
    CommentXfdfExporter exporter(1);
    // Both records share the single area, and the result of 2 counts the reply as well as the main
    // comment.
    EXPECT_EQ(exporter.AddComment({{40, 40, 400, 40}}, {main, answer}), 2u);
    exporter.Write(out);
    const std::string xfdf(reinterpret_cast<const char*>(memory.GetBuffer()), std::size_t(memory.Count()));
    support::ScratchDir dir("kzr-comment-signal");
    const std::string path = dir.Write("page.xfdf", xfdf);
    const support::CommandResult lint = support::RunCommand({"xmllint", "--noout", path});
    EXPECT_TRUE(lint.ran && lint.status == 0) << lint.output << "\n" << xfdf;
    // The main comment's markup holds its two runs and the line break
    // between them as spans; the reply has no content, so no span.
    const std::string spans = "//*[local-name()='contents-richtext']/*[local-name()='body']//*[local-name()='span']";
    // The elements are matched by local-name() because an unprefixed name in XPath 1.0 matches
    // only elements outside any namespace. The expected strings include the newline that xmllint
    // prints after a result.
    EXPECT_EQ(support::RunCommand({"xmllint", "--xpath", "count(" + spans + ")", path}).output, "3\n");
    EXPECT_EQ(support::RunCommand({"xmllint", "--xpath", "string((" + spans + ")[1])", path}).output, "one <two>\n");
    const std::string names = "count(//*[starts-with(@name, 'comment-4-page-0')])";
    // The prefix also matches the names derived from it for the states, while the reply is left
    // out because its name starts with comment-5. Page number 1 appears as page-0 in the names.
    EXPECT_EQ(support::RunCommand({"xmllint", "--xpath", names, path}).output, "3\n");  // highlight, two states
}

}  // namespace
}  // namespace kzr::Layout
