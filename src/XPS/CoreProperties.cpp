/*
 * Turns the two records into XML text for the package. Both writers stream straight to the filter
 * in one pass, open their root element with the namespaces it needs, and escape the texts taken
 * from the record. Core properties are driven by a table of element names and member pointers,
 * whereas the outline is a flat run of entries. Neither writer changes its record.
 */
#include "XPS/CoreProperties.h"

#include "Common/XMLUtils.h"
#include "Filters/FilterWriter.h"
#include "XPS/FixedPage.h"
#include "XPS/ValueFormats.h"
#include "XPS/XPSContext.h"

namespace kzr::xps {

namespace {

// "<name>escaped text</name>" and a line feed.
void WriteTextElement(Filters::FilterWriter& out, const char* name, const std::string& text) {
    // The name goes out unescaped, so it must already be a valid element name; only the text is
    // escaped.
    out.WriteUChar('<');
    out.WriteString(name);
    out.WriteUChar('>');
    out.WriteStringRef(XMLEscape(text));
    out.WriteStringRef("</");
    out.WriteString(name);
    out.WriteStringRef(">\n");
}

// A W3CDTF date, without a line feed after it. The text is escaped too:
// for a date text that changes nothing, and a record filled by other code
// cannot break the markup with it.
void WriteDateElement(Filters::FilterWriter& out, const char* name, const std::string& text) {
    out.WriteUChar('<');
    out.WriteString(name);
    WriteRawAttribute(out, "xsi:type", "dcterms:W3CDTF");
    out.WriteUChar('>');
    out.WriteStringRef(XMLEscape(text));
    out.WriteStringRef("</");
    out.WriteString(name);
    out.WriteUChar('>');
}

}  // namespace

void WriteCoreProperties(const CoreProperties& record, const XPSContext&, Filters::FilterWriter& out) {
    out.WriteStringRef("<coreProperties");
    // The prefixes used in the table below must be declared here. dcterms and xsi are declared
    // even when no date follows.
    WriteRawAttribute(out, "xmlns", kCorePropertiesNamespace);
    WriteRawAttribute(out, "xmlns:dc", kDublinCoreNamespace);
    WriteRawAttribute(out, "xmlns:dcterms", kDublinCoreTermsNamespace);
    WriteRawAttribute(out, "xmlns:xsi", kXMLSchemaInstanceNamespace);
    out.WriteStringRef(">\n");

    struct Field {
        const char* element;
        const std::string CoreProperties::*text;
        bool date;
    };
    // The table order is the output order. The last column selects the writer that adds the W3CDTF
    // type; lastPrinted goes out as plain text without it.
    static const Field kFields[] = {
        {"category", &CoreProperties::category, false},
        {"contentStatus", &CoreProperties::contentStatus, false},
        {"contentType", &CoreProperties::contentType, false},
        {"dcterms:created", &CoreProperties::created, true},
        {"dc:creator", &CoreProperties::creator, false},
        {"dc:description", &CoreProperties::description, false},
        {"dc:identifier", &CoreProperties::identifier, false},
        {"keywords", &CoreProperties::keywords, false},
        {"dc:language", &CoreProperties::language, false},
        {"lastModifiedBy", &CoreProperties::lastModifiedBy, false},
        {"lastPrinted", &CoreProperties::lastPrinted, false},
        {"dcterms:modified", &CoreProperties::modified, true},
        {"revision", &CoreProperties::revision, false},
        {"dc:subject", &CoreProperties::subject, false},
        {"dc:title", &CoreProperties::title, false},
        {"version", &CoreProperties::version, false},
    };
    for (const Field& field : kFields) {
        const std::string& text = record.*field.text;
        // A record with all texts empty still yields the root element, with nothing inside.
        if (text.empty()) continue;
        if (field.date) {
            WriteDateElement(out, field.element, text);
        } else {
            WriteTextElement(out, field.element, text);
        }
    }
    out.WriteStringRef("</coreProperties>\n");
}

void WriteDocumentStructure(const DocumentStructureData& record, const XPSContext& context,
                            Filters::FilterWriter& out) {
    if (record.entries.empty()) return;
    out.WriteStringRef("<DocumentStructure");
    // The namespace follows the target format, because the same markup belongs to a different
    // namespace in OpenXPS.
    WriteRawAttribute(out, "xmlns",
                      context.IsOpenXPS() ? kOpenXPSDocumentStructureNamespace : kDocumentStructureNamespace);
    out.WriteStringRef(">\n<DocumentStructure.Outline>\n<DocumentOutline");
    // A new record holds "und", so the attribute is missing only after the language has been
    // cleared.
    if (!record.language.empty()) WriteEscapedAttribute(out, "xml:lang", record.language);
    out.WriteStringRef(">\n");
    // Entries are siblings in the markup; nesting is expressed by OutlineLevel alone, so their
    // order in the vector must be the reading order of the outline.
    for (const OutlineEntryData& entry : record.entries) {
        out.WriteStringRef("<OutlineEntry");
        WriteNumberAttribute(out, "OutlineLevel", double(entry.level));
        const std::string& target = entry.target.GetText();
        // Joins part and anchor: target "/a.fdoc" with name "p1" gives "/a.fdoc#p1". With an empty
        // target the name stands alone.
        WriteEscapedAttribute(out, "OutlineTarget", target.empty() ? entry.name : target + "#" + entry.name);
        // Written even when empty, unlike the language attributes.
        WriteEscapedAttribute(out, "Description", entry.description);
        if (!entry.language.empty()) WriteEscapedAttribute(out, "xml:lang", entry.language);
        out.WriteStringRef("/>\n");
    }
    out.WriteStringRef("</DocumentOutline>\n</DocumentStructure.Outline>\n</DocumentStructure>\n");
}

}  // namespace kzr::xps
