#pragma once
// Comments of a flow document on their way into the PDF: the paginator
// writes each as a JSON record with its content as XHTML and as plain text,
// the flow output files the records and turns those of a page, with the
// areas the layout reported for them, into annotations through XFDF.
//
// Everything a user typed (author, text, font family) is data: it is
// escaped for the XML it lands in, and the font family also for the CSS of
// the style attribute, so no comment can add markup, attributes or style
// declarations. Rich text taken from a record goes into the XFDF as markup
// only when it is well-formed; otherwise as text.
#include <map>
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Common/WorkerVar.h"

namespace kzr {
class KeyValueSerializerBase;
}  // namespace kzr

namespace kzr::Layout {

class iContentNode;
class iComment;

struct CommentReaction {
    double time = 0.0;  // microseconds, as the comment manager keeps them
    std::string author;
};

struct CommentExportRecord {
    Int32 id = 0;
    bool has_author = false;
    std::string author;
    double time = 0.0;  // microseconds; 0: no date
    bool resolved = false;
    bool has_parent = false;
    Int32 parent = 0;
    std::vector<CommentReaction> reactions;
};

// What the comment model keeps: id, first author, resolved flag and parent.
CommentExportRecord MakeCommentExportRecord(const iComment& comment);

// "id", "author", "date" (days since the epoch, "%f"), "resolved",
// "parent", "reactions", in that order, each only when it applies.
void SerializeComment(const CommentExportRecord& comment, KeyValueSerializerBase& serializer);

// The "%f" text of a time value in days.
std::string CommentDays(double time);

struct RichTextRunStyle {
    UInt32 color = 0xFF000000;  // 0xAARRGGBB
    StringRef family;
    double size = 12.0;
    bool bold = false;
    bool italic = false;
    Int32 decoration = 0;
};

// The CSS of a run: "color:#rrggbb" (or "#rrggbbaa" when not opaque),
// ";font-family:" the family (quoted and escaped unless it is plain
// letters, digits, spaces, "-" and "_"), ";font-size:" (%g), then
// ";font-weight:bold", ";text-decoration:word", ";font-style:italic".
std::string RunStyleCss(const RichTextRunStyle& style);

// The XHTML of a comment's content: "body" and "p" holding one "span" per
// run (with its style) and a "span" with a line feed between paragraphs,
// and the plain text beside it.
class CommentRichTextWriter {
public:
    CommentRichTextWriter();
    ~CommentRichTextWriter();
    CommentRichTextWriter(const CommentRichTextWriter&) = delete;
    CommentRichTextWriter& operator=(const CommentRichTextWriter&) = delete;

    // A paragraph begins; every one but the first is set off by a line feed.
    void Paragraph();
    void Run(StringRef text, const RichTextRunStyle& style);
    // Closes the elements; the texts are complete afterwards.
    void Finish();

    const std::string& GetXHTML() const noexcept { return m_xhtml; }
    const std::string& GetPlainText() const noexcept { return m_plain; }

private:
    struct Impl;
    Impl* mp_impl;
    std::string m_xhtml;
    std::string m_plain;
    bool m_first_paragraph = true;
};

struct CommentText {
    std::string xhtml;
    std::string plain;
};

// Walks the content node: paragraphs, text runs (with their styles) and the
// children of other containers, at most Limits::kMaxNesting levels deep.
CommentText WriteRichText(const iContentNode& node);

}  // namespace kzr::Layout

namespace kzr::PDF {

// One area of a comment on its page, in points (y up).
struct CommentPlacement {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The XFDF of the comments that have an area: one "text" annotation per
// comment record with "page" (from 0), "rect", "name", "title" (author),
// "date", replies in reply to their comment, and "contents" and
// "contents-richtext". Records are untrusted JSON: every value is escaped.
std::string WriteCommentsXFDF(const std::map<Int32, std::vector<CommentPlacement>>& areas,
                              const std::map<Int32, std::vector<WorkerVar>>& records, UInt32 page_index);

// Whether the text stands as the content of an element: well-formed and
// within the parser's limits.
bool IsWellFormedXmlContent(StringRef markup);

}  // namespace kzr::PDF
