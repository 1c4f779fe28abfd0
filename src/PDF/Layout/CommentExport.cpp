#include "PDF/Layout/CommentExport.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <utility>

#include "Common/Exception.h"
#include "Common/KeyValueSerializerBase.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Filters/XmlWriter.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Model/iContentNode.h"
#include "Layout/Style/iTextStyle.h"
#include "XMLParserGen/XMLParser.h"

namespace kzr::Layout {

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

namespace {

constexpr double kMicrosecondsPerDay = 86400000000.0;

bool IsPlainFamilyByte(unsigned char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
           c == '_';
}

// A CSS string: quotes, backslashes and controls as hexadecimal escapes, so
// the family can neither end the string nor start a declaration.
void AppendCssFamily(std::string& css, StringRef family) {
    bool plain = !family.empty() && family[0] != '-' && !(family[0] >= '0' && family[0] <= '9');
    for (UInt32 i = 0; plain && i < family.size(); ++i) plain = IsPlainFamilyByte(family[i]);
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
            std::snprintf(escape, sizeof escape, "\\%X ", unsigned(c));
            css += escape;
        } else {
            css += static_cast<char>(c);
        }
    }
    css += '"';
}

}  // namespace

CommentExportRecord MakeCommentExportRecord(const iComment& comment) {
    CommentExportRecord record;
    record.id = comment.GetCommentId();
    const auto& authors = comment.GetAuthorEntries();
    if (!authors.empty() && authors.front()) {
        record.has_author = true;
        record.author = authors.front()->GetName().ToString();
    }
    record.resolved = comment.GetCommentFlag();
    if (const iCommentThread* parent = comment.GetParentThread()) {
        if (const iComment* parent_comment = const_cast<iCommentThread*>(parent)->AsComment()) {
            record.has_parent = true;
            record.parent = parent_comment->GetCommentId();
        }
    }
    return record;
}

std::string CommentDays(double time) {
    char text[328];
    std::snprintf(text, sizeof text, "%f", time / kMicrosecondsPerDay);
    return text;
}

void SerializeComment(const CommentExportRecord& comment, KeyValueSerializerBase& serializer) {
    serializer.PutInt32("id", comment.id);
    if (comment.has_author) serializer.PutString("author", comment.author);
    const double days = comment.time / kMicrosecondsPerDay;
    if (days != 0.0) serializer.PutString("date", CommentDays(comment.time));
    serializer.PutBool("resolved", comment.resolved);
    if (comment.has_parent) serializer.PutInt32("parent", comment.parent);
    if (!comment.reactions.empty()) {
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
    const unsigned r = (style.color >> 16) & 0xFF, g = (style.color >> 8) & 0xFF, b = style.color & 0xFF;
    const unsigned a = style.color >> 24;
    if (a == 0xFF) std::snprintf(text, sizeof text, "color:#%02x%02x%02x", r, g, b);
    else std::snprintf(text, sizeof text, "color:#%02x%02x%02x%02x", r, g, b, a);
    std::string css = text;
    css += ";font-family:";
    AppendCssFamily(css, style.family);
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

CommentRichTextWriter::CommentRichTextWriter() : mp_impl(new Impl) {
    mp_impl->xml.writer.StartElement("body");
    mp_impl->xml.writer.StartElement("p");
}

CommentRichTextWriter::~CommentRichTextWriter() { delete mp_impl; }

void CommentRichTextWriter::Paragraph() {
    if (m_first_paragraph) {
        m_first_paragraph = false;
        return;
    }
    mp_impl->xml.writer.CreateChild("span", "\n");
    m_plain += '\n';
}

void CommentRichTextWriter::Run(StringRef text, const RichTextRunStyle& style) {
    mp_impl->xml.writer.AddAttribute("style", RunStyleCss(style));
    mp_impl->xml.writer.CreateChild("span", text);
    m_plain.append(text.data(), text.size());
}

void CommentRichTextWriter::Finish() {
    if (!mp_impl) return;
    mp_impl->xml.writer.EndAllElements();
    m_xhtml = mp_impl->xml.Take();
    delete mp_impl;
    mp_impl = nullptr;
}

CommentText WriteRichText(const iContentNode& node) {
    CommentRichTextWriter writer;
    // Depth first without recursion; the path from the node down is kept.
    std::vector<const iConstElement*> path;
    path.reserve(16);
    const iConstElement* at = node.FirstChild();
    while (at || !path.empty()) {
        if (!at) {
            at = path.back()->Next();
            path.pop_back();
            continue;
        }
        const iContentNode* container = at->AsContentNode();
        if (at->IsKind(TypeId::kParagraph)) writer.Paragraph();
        if (at->IsKind(TypeId::kTextRun)) {
            if (const auto* run = dynamic_cast<const iTextRun*>(at)) {
                RichTextRunStyle style;
                if (const iTextStyle* text_style = run->GetTextStyle()) {
                    style.color = text_style->GetColor().argb;
                    style.family = text_style->GetFontFace();
                    style.size = text_style->GetFontSize();
                    style.bold = text_style->GetBold();
                    style.italic = text_style->GetItalic();
                    style.decoration = text_style->GetUnderlineStyle() != 0 || text_style->GetStrikeThrough();
                }
                writer.Run(run->GetText(), style);
            }
        }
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

}  // namespace kzr::Layout

namespace kzr::PDF {

namespace {

std::string StringMember(const WorkerVar& record, const char* key) {
    const WorkerVar v = record.GetByKey(StringRef(key));
    return v.GetType() == WorkerVar::e_string ? v.AsStdString() : std::string();
}

bool IntMember(const WorkerVar& record, const char* key, Int32& out) {
    const WorkerVar v = record.GetByKey(StringRef(key));
    if (v.GetType() != WorkerVar::e_int && v.GetType() != WorkerVar::e_double) return false;
    out = v.AsInt();
    return true;
}

// "D:YYYYMMDDHHmmSSZ" of a "%f" day count since 1970; empty when it is no
// number or outside the years a PDF date can hold.
std::string PdfDateOfDays(const std::string& days_text) {
    if (days_text.empty()) return std::string();
    char* end = nullptr;
    const double days = std::strtod(days_text.c_str(), &end);
    if (!end || *end != '\0' || !std::isfinite(days) || days < 0 || days > 2932896.0) return std::string();
    const std::time_t seconds = static_cast<std::time_t>(days * 86400.0);
    std::tm tm{};
    if (!gmtime_r(&seconds, &tm)) return std::string();
    char text[32];
    std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::string Coordinates(const CommentPlacement& area) {
    char text[160];
    std::snprintf(text, sizeof text, "%.4f,%.4f,%.4f,%.4f", area.x1, area.y1, area.x2, area.y2);
    return text;
}

void WriteCommentAnnot(XmlWriter& writer, const WorkerVar& record, const CommentPlacement& area, UInt32 page_index,
                       const std::string& name, const std::string& reply_to) {
    const std::string author = StringMember(record, "author");
    const std::string date = PdfDateOfDays(StringMember(record, "date"));
    const std::string plain = StringMember(record, "plain_text");
    const std::string rich = StringMember(record, "rich_text");
    // Attributes come out in the reverse order of the calls.
    if (!reply_to.empty()) writer.AddAttribute("inreplyto", reply_to);
    if (!date.empty()) writer.AddAttribute("date", date);
    if (!author.empty()) writer.AddAttribute("title", author);
    writer.AddAttribute("name", name);
    writer.AddAttribute("rect", Coordinates(area));
    writer.AddAttribute("page", std::to_string(page_index));
    writer.StartElement("text");
    if (!plain.empty()) writer.CreateChild("contents", plain);
    if (!rich.empty()) writer.CreateChild("contents-richtext", rich, !IsWellFormedXmlContent(rich));
    writer.EndElement();
}

}  // namespace

bool IsWellFormedXmlContent(StringRef markup) {
    if (markup.Find(StringRef("<!")) != StringRef::npos || markup.Find(StringRef("<?")) != StringRef::npos) {
        return false;
    }
    std::string document = "<r>";
    document.append(markup.data(), markup.size());
    document += "</r>";
    Filters::ExtBufInputFilter input(reinterpret_cast<const unsigned char*>(document.data()), document.size());
    Filters::FilterReader reader(&input);
    try {
        XML::XMLParser parser(&reader, false);
        parser.ReadToEnd();
        return true;
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        return false;
    }
}

std::string WriteCommentsXFDF(const std::map<Int32, std::vector<CommentPlacement>>& areas,
                              const std::map<Int32, std::vector<WorkerVar>>& records, UInt32 page_index) {
    Layout::CommentXmlText xml;
    XmlWriter& writer = xml.writer;
    writer.AddAttribute("xml:space", "preserve");
    writer.AddAttribute("xmlns", "http://ns.adobe.com/xfdf/");
    writer.StartElement("xfdf");
    writer.StartElement("annots");
    // "comment-<id>-page-<n>", then "-<k>" for every later name of the
    // page: the rule of Layout::CommentNameCounter, whose header cannot
    // join this file's build batch (its image helpers meet a neighbour's).
    const std::string page_text = std::to_string(page_index + 1);
    UInt32 count = 0;
    for (const auto& [id, placements] : areas) {
        const auto found = records.find(id);
        if (found == records.end() || placements.empty()) continue;
        std::string main_name;
        for (const WorkerVar& record : found->second) {
            Int32 own = 0;
            const bool has_id = IntMember(record, "id", own);
            const bool reply = record.HasKey(std::string("parent"));
            std::string name = "comment-" + std::to_string(has_id ? own : id) + "-page-" + page_text;
            if (count++ != 0) name += "-" + std::to_string(count - 1);
            WriteCommentAnnot(writer, record, placements.front(), page_index, name, reply ? main_name : std::string());
            if (!reply && main_name.empty()) main_name = name;
        }
    }
    writer.EndAllElements();
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + xml.Take();
}

}  // namespace kzr::PDF
