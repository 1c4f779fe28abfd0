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
