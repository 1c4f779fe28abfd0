#pragma once
// Comments of a flow document on their way into the PDF: the paginator
// writes each as a JSON record with its content as XHTML and as plain text,
// and sends it as a "{{comment}}" signal.
//
// Everything a user typed (author, text, font family) is data: it is
// escaped for the XML it lands in, and the font family also for the CSS of
// the style attribute, so no comment can add markup, attributes or style
// declarations.
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Filters/XmlWriter.h"

namespace kzr {
class KeyValueSerializerBase;
}  // namespace kzr

namespace kzr::Layout {

class iContentNode;
class iComment;

// Text for a memory-backed XML writer.
struct CommentXmlText {
    Filters::MemoryFilter memory{4096, false};
    Filters::FilterWriter out{&memory};
    XmlWriter writer{out, true, false};

    std::string Take() {
        out.Flush();
        return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), std::size_t(memory.Count()));
    }
};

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

// What the comment model keeps: id, author (a comment's own, else its first
// author entry), date, resolved flag, parent and reactions.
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

// The signal the paginator sends for a comment: "{{comment}}" and the JSON
// record with "rich_text" and "plain_text" of the comment's content (empty
// texts' markup for a comment without content).
std::string CommentSignalText(const iComment& comment);

}  // namespace kzr::Layout
