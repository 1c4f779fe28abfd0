/*
 * Turns comment records and their marked areas into XFDF annotation text held in memory, then
 * wraps that text in a document on Write. AddComment merges the areas once, then for each record
 * reads a note, picks the element kind, and lets the record writer put out that element and its
 * state replies. Each record goes through its own buffer, and the bytes join the shared annotation
 * string only once the whole record has succeeded. The name counter is shared with the record
 * writer by reference and starts again at zero per record.
 */
#include "Layout/Paginate/CommentXfdfExporter.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>
#include <utility>

#include "Common/DataFormatter.h"
#include "Common/Exception.h"
#include "Common/StringRef.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Filters/XmlWriter.h"
#include "XMLParserGen/XMLParser.h"

namespace kzr::Layout {

namespace {

// An author equal to this exact text, case included, makes a record without a parent a note
// instead of a highlight, and puts "speaker-note-" before the element's name.
constexpr const char kXfdfPresenter[] = "Presenter";

// What one annotation element is made of, taken from a record (or made for
// a state reply).
struct XfdfNote {
    // Stays 0 when the record has no numeric "id", so the element is then named from 0. The has_
    // flags below tell an absent field from one present but empty.
    Int32 id = 0;
    bool has_author = false;
    std::string author;
    bool has_date = false;
    std::string date;
    bool has_parent = false;
    Int32 parent = 0;
    bool has_plain = false;
    std::string plain;
    bool has_rich = false;
    std::string rich;
    bool resolved = false;
    std::vector<std::pair<std::string, std::string>> reactions;  // date, author
};

// Strings as they are, numbers as "%f" (a day count written as a number).
bool XfdfText(const WorkerVar& record, const char* key, std::string& out) {
    // On false, `out` keeps what it held, so callers rely on their default. A number such as
    // 45000.5 becomes "45000.500000", which gives a date the same string form whichever way the
    // record stored it.
    if (!record.IsDict()) return false;
    const WorkerVar v = record.GetByKey(StringRef(key));
    if (v.IsString()) {
        out = v.AsStdString();
        return true;
    }
    if (v.IsNumber()) {
        char text[64];
        std::snprintf(text, sizeof text, "%f", v.AsDouble());
        out = text;
        return true;
    }
    return false;
}

// Accepts numbers only: the string "7" answers false and leaves `out` alone.
bool XfdfInt(const WorkerVar& record, const char* key, Int32& out) {
    if (!record.IsDict()) return false;
    const WorkerVar v = record.GetByKey(StringRef(key));
    if (!v.IsNumber()) return false;
    out = v.AsInt();
    return true;
}

// Never refuses a record: a field of the wrong type just counts as absent. A record that isn't a
// dictionary gives a note with every field at its default.
XfdfNote XfdfNoteOf(const WorkerVar& record) {
    XfdfNote note;
    XfdfInt(record, "id", note.id);
    note.has_author = XfdfText(record, "author", note.author);
    note.has_date = XfdfText(record, "date", note.date);
    note.has_parent = XfdfInt(record, "parent", note.parent);
    note.has_plain = XfdfText(record, "plain_text", note.plain);
    note.has_rich = XfdfText(record, "rich_text", note.rich);
    if (record.IsDict()) {
        note.resolved = record.GetByKey(StringRef("resolved")).AsBool();
        const WorkerVar reactions = record.GetByKey(StringRef("reactions"));
        if (reactions.IsArray()) {
            for (UInt32 i = 0; i < reactions.Size(); ++i) {
                std::string date, author;
                XfdfText(reactions.At(i), "date", date);
                XfdfText(reactions.At(i), "author", author);
                // A reaction is kept even when its date or author couldn't be read; the missing
                // part is then an empty string.
                note.reactions.emplace_back(std::move(date), std::move(author));
            }
        }
    }
    return note;
}

// Attributes in the order they are set; setting one again keeps its place.
class XfdfAttributes {
public:
    // Replacing in place lets StateReply override "flags" late without moving it or writing the
    // attribute twice, which XML forbids.
    void Set(const char* name, std::string value) {
        for (auto& entry : m_list) {
            if (entry.first == name) {
                entry.second = std::move(value);
                return;
            }
        }
        m_list.emplace_back(name, std::move(value));
    }
    // The writer puts out the last queued first.
    void Queue(XmlWriter& writer) const {
        // Walks the list backwards to cancel the writer's reversal, so the attributes come out in
        // the order of the Set calls.
        for (auto it = m_list.rbegin(); it != m_list.rend(); ++it) writer.AddAttribute(it->first, it->second);
    }

private:
    std::vector<std::pair<std::string, std::string>> m_list;
};

// Markup that stands alone as one element: no declaration, document type,
// comment or processing instruction, and well-formed by the parser's rules.
void XfdfCheckRichText(const std::string& markup) {
    // "<!" also catches CDATA sections, and the search runs over the whole markup, not just its
    // start.
    if (markup.find("<!") != std::string::npos || markup.find("<?") != std::string::npos) {
        KZR_FAIL("The rich text of a comment holds a declaration or instruction");
    }
    Filters::ExtBufInputFilter input(reinterpret_cast<const unsigned char*>(markup.data()), markup.size());
    Filters::FilterReader reader(&input);
    XML::XMLParser parser(&reader, false);
    // The parse is done only for its errors: nothing read is kept, and a failure leaves as an
    // exception that makes AddComment drop the record.
    parser.ReadToEnd();
}

// "%g" keeps six significant digits and drops trailing zeros: 72.25 gives "72.25", 1234.567 gives
// "1234.57".
std::string XfdfNumber(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Corners instead of sizes, in 64 bits, because the sum of two Int32 values may not fit in 32.
// Solid is false for a zero or negative width or height.
struct XfdfRect {
    Int64 x1, y1, x2, y2;
    bool Solid() const noexcept { return x2 > x1 && y2 > y1; }
};

}  // namespace

std::string FormatCommentDate(const std::string& days) {
    Common::DataFormatter formatter;
    return "D" + formatter.Format(days, 2, ":YYYYMMDDHHmmSS-07'00'", std::string()).m_text;
}

CommentGeometry MergeCommentAreas(const std::vector<CommentArea>& areas) {
    std::vector<XfdfRect> merged;
    for (const CommentArea& a : areas) {
        // Widening comes before the addition; x = 2147483647 with width 10 would otherwise
        // overflow.
        const XfdfRect r{a.x, a.y, Int64{a.x} + a.width, Int64{a.y} + a.height};
        if (!merged.empty()) {
            XfdfRect& last = merged.back();
            // Compares with the last merged area only, so overlapping areas that don't follow each
            // other stay apart. The strict tests also keep areas apart that merely share an edge.
            // Areas (0,0,400,200) and (200,100,400,200), as x, y, width, height, unite to the
            // corners 0,0 and 600,300.
            if (r.Solid() && last.Solid() && r.x1 < last.x2 && last.x1 < r.x2 && r.y1 < last.y2 && last.y1 < r.y2) {
                last = XfdfRect{std::min(last.x1, r.x1), std::min(last.y1, r.y1), std::max(last.x2, r.x2),
                                std::max(last.y2, r.y2)};
                continue;
            }
        }
        merged.push_back(r);
    }
    CommentGeometry geometry;
    if (merged.empty()) return geometry;
    // The bounding box covers every merged entry, including those without a positive size, which
    // were kept as they came.
    XfdfRect box = merged.front();
    for (const XfdfRect& r : merged) {
        box = XfdfRect{std::min(box.x1, r.x1), std::min(box.y1, r.y1), std::max(box.x2, r.x2), std::max(box.y2, r.y2)};
        const double x1 = r.x1 / 40.0, x2 = r.x2 / 40.0, y1 = r.y1 / 40.0, y2 = r.y2 / 40.0;
        // Corner order is (x1,y2), (x2,y2), (x1,y1), (x2,y1). The corners 0,0 and 600,300 give
        // "0,7.5,15,7.5,0,0,15,0" after the division by 40.
        for (const double v : {x1, y2, x2, y2, x1, y1, x2, y1}) {
            if (!geometry.coords.empty()) geometry.coords += ',';
            geometry.coords += XfdfNumber(v);
        }
    }
    geometry.rect = XfdfNumber(box.x1 / 40.0) + "," + XfdfNumber(box.y1 / 40.0) + "," + XfdfNumber(box.x2 / 40.0) +
                    "," + XfdfNumber(box.y2 / 40.0);
    return geometry;
}

// Page 0 is treated like page 1, since subtracting from an unsigned 0 would wrap to a huge index.
CommentXfdfExporter::CommentXfdfExporter(UInt32 page_number) : m_page_index(page_number ? page_number - 1 : 0) {}

std::string CommentXfdfExporter::BaseName(Int32 id) const {
    return "comment-" + std::to_string(id) + "-page-" + std::to_string(m_page_index);
}

namespace {

// Writes one record's elements; the exporter's name counter runs per record.
class XfdfRecordWriter {
public:
    // Keeps references to the exporter, counter, writer and rectangle text, so all four must
    // outlive this object; only the page text is its own copy.
    XfdfRecordWriter(const CommentXfdfExporter& exporter, UInt32 page_index, UInt32& counter, XmlWriter& writer,
                     const std::string& rect)
        : m_exporter(exporter), m_page(std::to_string(page_index)), m_counter(counter), m_writer(writer), m_rect(rect) {}

    void Highlight(const XfdfNote& note, const std::string& coords) {
        XfdfAttributes attributes;
        attributes.Set("flags", "print");
        attributes.Set("color", "#FFFF00");
        attributes.Set("subject", "Highlight");
        attributes.Set("opacity", "0.25");
        attributes.Set("coords", coords);
        if (note.has_date) attributes.Set("creationdate", FormatCommentDate(note.date));
        Main("highlight", note, attributes);
    }

    void Reply(const XfdfNote& note) {
        XfdfAttributes attributes;
        NoteAttributes(note, attributes);
        Main("text", note, attributes);
    }

private:
    // Shared by replies and state replies. Call it before CommonAttributes, because the call order
    // fixes the attribute order.
    void NoteAttributes(const XfdfNote& note, XfdfAttributes& attributes) {
        if (note.has_date) attributes.Set("creationdate", FormatCommentDate(note.date));
        if (note.has_parent) attributes.Set("inreplyto", m_exporter.BaseName(note.parent));
        attributes.Set("flags", "print,nozoom,norotate");
        attributes.Set("color", "#FFFF00");
        attributes.Set("subject", "Note");
        attributes.Set("statemodel", "Review");
        attributes.Set("icon", "Comment");
    }

    void CommonAttributes(const XfdfNote& note, XfdfAttributes& attributes) {
        std::string name = m_exporter.BaseName(note.id);
        // The first element of a record gets the bare base name and later ones a number:
        // "comment-7-page-2", then "comment-7-page-2-1". "inreplyto" is built from the bare base
        // name, so the main element has to be written first.
        if (m_counter != 0) name += "-" + std::to_string(m_counter);
        ++m_counter;
        if (note.has_author && note.author == kXfdfPresenter) name = "speaker-note-" + name;
        attributes.Set("name", std::move(name));
        if (note.has_date) attributes.Set("date", FormatCommentDate(note.date));
        if (note.has_author) attributes.Set("title", note.author);
        attributes.Set("rect", m_rect);
        attributes.Set("page", m_page);
    }

    void Contents(const XfdfNote& note) {
        if (note.has_rich) {
            // The check must come before the write, since the markup then goes in unescaped. Plain
            // text needs no check because the writer escapes it.
            XfdfCheckRichText(note.rich);
            m_writer.CreateChild("contents-richtext", note.rich, false);
        }
        if (note.has_plain) m_writer.CreateChild("contents", note.plain);
    }

    void Main(const char* element, const XfdfNote& note, XfdfAttributes& attributes) {
        CommonAttributes(note, attributes);
        // Attributes are queued ahead of StartElement so that they belong to the element being
        // opened.
        attributes.Queue(m_writer);
        m_writer.StartElement(element);
        Contents(note);
        m_writer.EndElement();
        if (note.resolved) {
            // The reply copies the note, so it carries the note's author and date, while its
            // parent becomes the note itself even if the note was a reply. The state replies
            // follow the main element as siblings, not as children.
            XfdfNote reply = note;
            reply.has_parent = true;
            reply.parent = note.id;
            reply.has_plain = true;
            reply.plain = "Completed set by " + note.author;
            StateReply(reply, "Completed");
        }
        for (const auto& [date, author] : note.reactions) {
            // Date and author come from the reaction here, but the id stays the note's, so the
            // counter alone keeps the names distinct.
            XfdfNote reply = note;
            reply.has_parent = true;
            reply.parent = note.id;
            reply.has_date = true;
            reply.date = date;
            reply.has_author = true;
            reply.author = author;
            reply.has_plain = true;
            reply.plain = "Accepted set by " + author;
            StateReply(reply, "Accepted");
        }
    }

    void StateReply(const XfdfNote& note, const char* state) {
        XfdfAttributes attributes;
        NoteAttributes(note, attributes);
        CommonAttributes(note, attributes);
        // Replaces the value NoteAttributes set; done earlier, it would be overwritten by that
        // call.
        attributes.Set("flags", "hidden,print,nozoom,norotate");
        attributes.Set("state", state);
        attributes.Queue(m_writer);
        m_writer.StartElement("text");
        // Only the plain text is written, so rich text copied along from the note isn't repeated
        // in its replies.
        m_writer.CreateChild("contents", note.plain);
        m_writer.EndElement();
    }

    const CommentXfdfExporter& m_exporter;
    std::string m_page;
    UInt32& m_counter;
    XmlWriter& m_writer;
    const std::string& m_rect;
};

}  // namespace

UInt32 CommentXfdfExporter::AddComment(const std::vector<CommentArea>& areas, const std::vector<WorkerVar>& records) {
    if (areas.empty() || records.empty()) return 0;
    const CommentGeometry geometry = MergeCommentAreas(areas);
    UInt32 written = 0;
    for (const WorkerVar& record : records) {
        // Each record is written on its own, so a bad one costs only itself.
        try {
            Filters::MemoryFilter memory(4096, false);
            Filters::FilterWriter out(&memory);
            {
                // The inner scope destroys the writer before the flush, so its destructor has run
                // by the time the buffer is read.
                XmlWriter writer(out, true, false);
                m_name_counter = 0;
                XfdfRecordWriter annots(*this, m_page_index, m_name_counter, writer, geometry.rect);
                const XfdfNote note = XfdfNoteOf(record);
                // A parent wins whoever the author is; the areas' quadrilaterals are used for
                // highlights only.
                if (note.has_parent || (note.has_author && note.author == kXfdfPresenter)) {
                    annots.Reply(note);
                } else {
                    annots.Highlight(note, geometry.coords);
                }
            }
            out.Flush();
            // Reached only when the main element and all its replies were written, so the string
            // never holds half a record.
            m_annots.append(reinterpret_cast<const char*>(memory.GetBuffer()), std::size_t(memory.Count()));
            ++written;
        } catch (const Common::Exception& e) {
            // Running out of resources isn't the record's fault, so it ends the export instead of
            // counting as a skip.
            if (Common::IsResourceFailure(e)) throw;
            ++m_skipped;
        } catch (const std::bad_alloc&) {
            // Needs its own handler ahead of std::exception, its base class, which would otherwise
            // count it as a skipped record.
            throw;
        } catch (const std::exception&) {
            // The date formatter's own range errors.
            ++m_skipped;
        }
    }
    return written;
}

// Leaves the collected annotations untouched. With none added, the output is still a complete
// document with an empty "annots".
UInt64 CommentXfdfExporter::Write(Filters::FilterWriter& out) const {
    static const StringRef kHead =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xfdf xmlns=\"http://ns.adobe.com/xfdf/\" "
        "xml:space=\"preserve\"><annots>";
    static const StringRef kTail = "</annots></xfdf>";
    UInt64 written = out.WriteBuffer(kHead);
    written += out.WriteBuffer(m_annots.data(), m_annots.size());
    written += out.WriteBuffer(kTail);
    out.Flush();
    return written;
}

UInt64 ExportPageComments(const CommentAreasById& areas, const CommentRecordsById& records, UInt32 page_number,
                          Filters::FilterWriter& out) {
    CommentXfdfExporter exporter(page_number);
    for (const auto& [id, list] : areas) {
        const auto found = records.find(id);
        // Records whose identifier has no entry in `areas` are never looked up and so don't reach
        // the output. The count of written records isn't used here.
        if (found != records.end()) exporter.AddComment(list, found->second);
    }
    return exporter.Write(out);
}

}  // namespace kzr::Layout
