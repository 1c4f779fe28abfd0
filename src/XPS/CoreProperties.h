#pragma once
// The core properties of a package ("DocProps/core.xml") and its document
// structure with the outline ("Documents/1/Structure/DocStruct.struct"):
// two records and the writers of their markup (the root element and what is
// inside it; the part writer writes the XML declaration).
#include <string>
#include <vector>

#include "Common/Types.h"
#include "XPS/URI.h"

namespace kzr::Filters {
class FilterWriter;
}  // namespace kzr::Filters

namespace kzr::xps {

class XPSContext;

// Sixteen UTF-8 texts, written in this order when not empty.
class CoreProperties {
public:
    void SetCreated(std::string text) { created = std::move(text); }
    void SetCreator(std::string text) { creator = std::move(text); }
    void SetKeywords(std::string text) { keywords = std::move(text); }
    void SetModified(std::string text) { modified = std::move(text); }
    void SetSubject(std::string text) { subject = std::move(text); }
    void SetTitle(std::string text) { title = std::move(text); }

    std::string category, contentStatus, contentType, created, creator, description, identifier, keywords,
        language, lastModifiedBy, lastPrinted, modified, revision, subject, title, version;
};

struct OutlineEntryData {
    UInt32 level = 0;
    URI target;  // "/" when made
    std::string name;
    std::string description;
    std::string language;
    UInt32 page = 0;              // not written
    double area[4] = {0, 0, 0, 0};  // not written
};

struct DocumentStructureData {
    std::vector<OutlineEntryData> entries;
    std::string language = "und";
};

void WriteCoreProperties(const CoreProperties& record, const XPSContext& context, Filters::FilterWriter& out);
// Writes nothing for a record without entries.
void WriteDocumentStructure(const DocumentStructureData& record, const XPSContext& context,
                            Filters::FilterWriter& out);

}  // namespace kzr::xps
