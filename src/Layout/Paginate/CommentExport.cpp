/*
 * Turns a comment into the text of a signal. CommentSignalText gathers the model's values in a
 * record, serializes that as JSON, has WriteRichText walk the content, and appends both texts to
 * the same JSON object before putting the prefix in front. WriteRichText feeds a
 * CommentRichTextWriter, which builds XHTML and plain text side by side and needs Finish before
 * either is read.
 */
#include "Layout/Paginate/CommentExport.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "Common/JsonSerializer.h"
#include "Common/KeyValueSerializerBase.h"
#include "Common/StringStream.h"
#include "Layout/Model/Group.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Model/iContentNode.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {

namespace {

// 24 * 60 * 60 seconds of 1000000 microseconds each.
constexpr double kCommentMicrosecondsPerDay = 86400000000.0;

bool CommentIsPlainFamilyByte(unsigned char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
           c == '_';
}

// A CSS string: quotes, backslashes and controls as hexadecimal escapes, so
// the family can neither end the string nor start a declaration.
void CommentAppendCssFamily(std::string& css, StringRef family) {
    // An empty name, or one starting with a hyphen or digit, is quoted even if its other bytes are
    // plain, because a CSS identifier may not start with a digit. "3D Sans" therefore comes out in
    // quotes.
    bool plain = !family.empty() && family[0] != '-' && !(family[0] >= '0' && family[0] <= '9');
    for (UInt32 i = 0; plain && i < family.size(); ++i) plain = CommentIsPlainFamilyByte(family[i]);
    if (plain) {
        css.append(family.data(), family.size());
        return;
    }
    css += '"';
    for (UInt32 i = 0; i < family.size(); ++i) {
        const unsigned char c = family[i];
        if (c == '"' || c == '\\' || c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == '&' || c == ';' ||
            c == '{' || c == '}') {
            char escape[8];
            // The space ends the escape. Without it a hex digit that follows would be read as part
            // of the code: a quote before "A" gives "\22 A", not "\22A".
            std::snprintf(escape, sizeof escape, "\\%X ", unsigned(c));
            css += escape;
        } else {
            // Bytes from 0x80 up pass unchanged, so UTF-8 names stay intact inside the quotes.
            css += static_cast<char>(c);
        }
    }
    css += '"';
}

}  // namespace

CommentExportRecord MakeCommentExportRecord(const iComment& comment) {
    CommentExportRecord record;
    record.id = comment.GetCommentId();
    // The own author, the date and the reactions are reachable only through CommentBase. For
    // another implementation this is null, and the record keeps time 0 and no reactions.
    const auto* full = dynamic_cast<const CommentBase*>(&comment);
    const auto& authors = comment.GetAuthorEntries();
    if (full && full->GetAuthor()) {
        record.has_author = true;
        record.author = full->GetAuthor()->GetName().ToString();
    } else if (!authors.empty() && authors.front()) {
        record.has_author = true;
        record.author = authors.front()->GetName().ToString();
    }
    record.resolved = comment.GetCommentFlag();
    if (const iCommentThread* parent = comment.GetParentThread()) {
        // The id is taken only when the thread is itself a comment. The separate flag is needed
        // because a parent id of 0 would look like the default.
        if (const iComment* parent_comment = const_cast<iCommentThread*>(parent)->AsComment()) {
            record.has_parent = true;
            record.parent = parent_comment->GetCommentId();
        }
    }
    if (full) {
        record.time = static_cast<double>(full->GetDate());
        for (const CommentReactionEntry& reaction : full->Reactions()) {
            CommentReaction entry;
            entry.time = static_cast<double>(reaction.m_date);
            // A reaction without an author is still exported, with an empty name.
            if (reaction.m_author) entry.author = reaction.m_author->GetName().ToString();
            record.reactions.push_back(std::move(entry));
        }
    }
    return record;
}

std::string CommentDays(double time) {
    // Large enough for any double: "%f" prints up to 309 digits before the point, plus sign,
    // point, six decimals and the terminator. For example, 129600000000 microseconds become
    // "1.500000".
    char text[328];
    std::snprintf(text, sizeof text, "%f", time / kCommentMicrosecondsPerDay);
    return text;
}

void SerializeComment(const CommentExportRecord& comment, KeyValueSerializerBase& serializer) {
    serializer.PutInt32("id", comment.id);
    if (comment.has_author) serializer.PutString("author", comment.author);
    const double days = comment.time / kCommentMicrosecondsPerDay;
    if (days != 0.0) serializer.PutString("date", CommentDays(comment.time));
    serializer.PutBool("resolved", comment.resolved);
    if (comment.has_parent) serializer.PutInt32("parent", comment.parent);
    if (!comment.reactions.empty()) {
        // Each call returns the serializer to go on with, so the pointer is carried through the
        // chain and the array is closed on the last one returned.
        KeyValueSerializerBase* s = &serializer.StartArray("reactions");
        for (const CommentReaction& reaction : comment.reactions) {
            s = &s->StartObject(StringRef());
            s = &s->PutString("date", CommentDays(reaction.time));
            s = &s->PutString("author", reaction.author);
            s = &s->EndObject();
        }
        s->EndArray();
    }
}

std::string RunStyleCss(const RichTextRunStyle& style) {
    char text[64];
    // Alpha moves from the top byte to the end: 0xFF336699 gives "#336699" and 0x80336699 gives
    // "#33669980".
    const unsigned r = (style.color >> 16) & 0xFF, g = (style.color >> 8) & 0xFF, b = style.color & 0xFF;
    const unsigned a = style.color >> 24;
    if (a == 0xFF) std::snprintf(text, sizeof text, "color:#%02x%02x%02x", r, g, b);
    else std::snprintf(text, sizeof text, "color:#%02x%02x%02x%02x", r, g, b, a);
    std::string css = text;
    css += ";font-family:";
    CommentAppendCssFamily(css, style.family);
    std::snprintf(text, sizeof text, ";font-size:%g", style.size);
    css += text;
    if (style.bold) css += ";font-weight:bold";
    if (style.decoration != 0) css += ";text-decoration:word";
    if (style.italic) css += ";font-style:italic";
    return css;
}

struct CommentRichTextWriter::Impl {
    CommentXmlText xml;
};

// Both elements stay open until Finish, so all paragraphs share one "p" and are parted only by
// line feed spans.
CommentRichTextWriter::CommentRichTextWriter() : mp_impl(new Impl) {
    mp_impl->xml.writer.StartElement("body");
    mp_impl->xml.writer.StartElement("p");
}

// Covers a writer that was never finished; after Finish the pointer is null and the delete does
// nothing.
CommentRichTextWriter::~CommentRichTextWriter() { delete mp_impl; }

// The first call only clears the flag, so two paragraphs get one line feed between them and none
// at either end. Must not be called after Finish, which frees the XML writer.
void CommentRichTextWriter::Paragraph() {
    if (m_first_paragraph) {
        m_first_paragraph = false;
        return;
    }
    mp_impl->xml.writer.CreateChild("span", "\n");
    m_plain += '\n';
}

void CommentRichTextWriter::Run(StringRef text, const RichTextRunStyle& style) {
    // The style is handed over ahead of the child so that it lands on the span of this run.
    mp_impl->xml.writer.AddAttribute("style", RunStyleCss(style));
    mp_impl->xml.writer.CreateChild("span", text);
    m_plain.append(text.data(), text.size());
}

void CommentRichTextWriter::Finish() {
    // A second call does nothing and leaves the texts as they are.
    if (!mp_impl) return;
    // Open elements have to be closed before Take copies the buffer, or the XHTML would lack its
    // end tags.
    mp_impl->xml.writer.EndAllElements();
    m_xhtml = mp_impl->xml.Take();
    delete mp_impl;
    mp_impl = nullptr;
}

CommentText WriteRichText(const iContentNode& node) {
    CommentRichTextWriter writer;
    // Depth first without recursion; the path from the node down is kept.
    std::vector<const iConstElement*> path;
    // Only room set aside in advance; the depth is bounded by the nesting check below.
    path.reserve(16);
    const iConstElement* at = node.FirstChild();
    while (at || !path.empty()) {
        if (!at) {
            // A level is used up: go on with the sibling after its container, which may again be
            // null and lead one level further up.
            at = path.back()->Next();
            path.pop_back();
            continue;
        }
        const iContentNode* container = at->AsContentNode();
        if (at->IsKind(TypeId::kParagraph)) writer.Paragraph();
        if (at->IsKind(TypeId::kTextRun)) {
            if (const auto* run = dynamic_cast<const iTextRun*>(at)) {
                // Without a text style the run keeps these defaults: opaque black, 12 points and
                // an empty family, written as a pair of quotes.
                RichTextRunStyle style;
                if (const iTextStyle* text_style = run->GetTextStyle()) {
                    style.color = text_style->GetColor().argb;
                    style.family = text_style->GetFontFace();
                    style.size = text_style->GetFontSize();
                    style.bold = text_style->GetBold();
                    style.italic = text_style->GetItalic();
                    // Underline and strikethrough merge into one flag, so the CSS does not tell
                    // them apart.
                    style.decoration = text_style->GetUnderlineStyle() != 0 || text_style->GetStrikeThrough();
                }
                writer.Run(run->GetText(), style);
            }
        }
        // A container at the depth limit is not entered; its children are skipped and the walk
        // continues with its sibling.
        if (container && container->FirstChild() && path.size() < Limits::kMaxNesting) {
            path.push_back(at);
            at = container->FirstChild();
        } else {
            at = at->Next();
        }
    }
    writer.Finish();
    return CommentText{writer.GetXHTML(), writer.GetPlainText()};
}

std::string CommentSignalText(const iComment& comment) {
    JsonSerializer json(false, false, true);
    SerializeComment(MakeCommentExportRecord(comment), json);
    CommentText text;
    const auto* full = dynamic_cast<const CommentBase*>(&comment);
    if (full && full->GetContent()) {
        text = WriteRichText(*full->GetContent());
    } else {
        // Finishing an unused writer yields the bare "body" and "p" markup, so both keys are
        // present even without content.
        CommentRichTextWriter empty;
        empty.Finish();
        text = CommentText{empty.GetXHTML(), empty.GetPlainText()};
    }
    json.PutString("rich_text", text.xhtml);
    json.PutString("plain_text", text.plain);
    FlexStringStream<512u> signal;
    static const StringRef kCommentSignal = "{{comment}}";
    // Refers to text held by the serializer, which therefore has to live until the copy below is
    // done.
    const StringRef body = json.GetJsonText();
    // One block for prefix and JSON: the 11 bytes of the prefix go first and the record follows at
    // offset 11.
    char* at = signal.Grow(kCommentSignal.size() + body.size());
    std::memcpy(at, kCommentSignal.data(), kCommentSignal.size());
    std::memcpy(at + kCommentSignal.size(), body.data(), body.size());
    return std::string(signal.GetStringRef().data(), signal.GetStringRef().size());
}

}  // namespace kzr::Layout
