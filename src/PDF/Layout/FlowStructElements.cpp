/*
 * Turns an element of the layout's tag tree into a PDF structure element in two steps.
 * MakeFlowTagRecord sorts the element's parts into text and attributes according to its kind, and
 * AddFlowStructElement writes a dictionary from that record alone. What the text means therefore
 * depends on the tag, and both functions must agree on it.
 */
#include "PDF/Layout/FlowStructElements.h"

#include <memory>
#include <string>

#include "Common/UString.h"
#include "Common/UTF8Repair.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/Layout/StructAttributeList.h"
#include "PDF/Layout/StructTree.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/Str.h"

namespace kzr::PDF {

FlowTagRecord MakeFlowTagRecord(const Layout::StructElement& element) {
    FlowTagRecord record;
    record.tag = element.GetName();
    // The tree's list kinds are PDF's one list type.
    if (record.tag == "UL" || record.tag == "OL") record.tag = StringRef("L");
    record.owner = &element;
    if (element.IsTableCell()) {
        record.attributes = element.GetTrailer();
    } else if (element.IsParagraphOrHeading()) {
        record.text = element.GetTrailer();
    } else if (element.GetName() == "NonStruct") {
        record.text = element.GetSecondPart();
        record.attributes = element.GetTrailer();
    } else if (element.GetName() == "Figure" || element.IsLink()) {
        record.text = element.GetSecondPart();
    }
    return record;
}

namespace {

// A text string of layout text, which may hold any bytes: what is not
// UTF-8 becomes U+FFFD rather than failing the page.
UString LayoutText(StringRef text) { return UString(StringRef(RepairUTF8(text))); }

// One entry of the user properties array, with the name under N and the repaired value under V.
// The caller owns it until it is released into the array.
std::unique_ptr<SDF::Obj> MakeUserProperty(const char* name, StringRef value) {
    auto property = std::make_unique<SDF::Dict>();
    SDF::PutString(*property, "N", name);
    SDF::PutText(*property, "V", LayoutText(value));
    return property;
}

void PutCellSpans(SDF::Obj& element, StringRef attributes) {
    SDF::Obj* a = SDF::PutDict(element, "A");
    SDF::PutName(*a, "O", "Table");
    // A list of {rs:2, cs:3} gives RowSpan 2 and ColSpan 3. A value that does not parse skips its
    // own key only, and the rest of the list is still read.
    for (Layout::AttributeListCursor cursor(attributes); !cursor.AtEnd(); cursor.Next()) {
        const auto [key, value] = cursor.Current();
        Int32 number = 0;
        if (!Layout::ParseAttributeInt(value, number)) continue;
        if (key == "rs") SDF::PutNumberByName(*a, "RowSpan", number);
        else if (key == "cs") SDF::PutNumberByName(*a, "ColSpan", number);
    }
}

}  // namespace

SElement AddFlowStructElement(FlowToPDFStream& stream, const FlowTagRecord& record, SDF::Obj& parent) {
    SDF::Obj* dict = stream.CreateDict();
    const std::string tag = record.tag.ToString();
    SDF::PutName(*dict, "S", tag.c_str());
    SElement element(dict);
    // The current number of kids is the index after the last one, so elements must be added in
    // reading order.
    SElement::InsertKid(parent, element, SElement::GetNumKids(&parent));

    // The limit counts bytes, not characters, and applies to P only: a Figure gets its Alt even
    // when the text is empty, and a heading gets none.
    if (record.tag == "Figure" || (record.tag == "P" && record.text.size() >= 4)) {
        SDF::PutText(*dict, "Alt", LayoutText(record.text));
    }
    const bool cell = record.tag == "TD" || record.tag == "TH";
    if (cell && !record.attributes.empty()) PutCellSpans(*dict, record.attributes);
    if (record.tag == "NonStruct") {
        // This A entry cannot collide with the one for cell spans, because a record has one tag
        // and the two cases exclude each other.
        SDF::Obj* a = SDF::PutDict(*dict, "A");
        SDF::PutName(*a, "O", "UserProperties");
        SDF::Obj* properties = SDF::PutArray(*a, "P");
        std::unique_ptr<SDF::Obj> id = MakeUserProperty("id", record.text);
        std::unique_ptr<SDF::Obj> alias = MakeUserProperty("alias", record.attributes);
        properties->PushBack(id.release());
        properties->PushBack(alias.release());
    }
    if (record.tag == "Link") {
        const std::string id = "Link" + record.text.ToString();
        element.RegisterID(reinterpret_cast<const UInt8*>(id.data()), static_cast<UInt32>(id.size()));
    }
    return element;
}

}  // namespace kzr::PDF
