// The export half of measures: one "measure" element with an axis element
// per number-format array of the measure dictionary, and a "numberformat"
// element per number format. The reader's XFDFMeasure.cpp takes the same
// names back.
#include "FDF/XFDFExport.h"
#include "Filters/XmlWriter.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::FDF {

namespace {

SDF::Obj* MeasureEntry(SDF::Obj* dict, const char* key) { return dict->FindObj(SDF::Name(key)); }

}  // namespace

void XFDFExportTables::WriteMeasureEntry(XmlWriter& writer, SDF::Obj* value, SDF::Obj*) { WriteMeasure(writer, value); }

void XFDFExportTables::WriteMeasure(XmlWriter& writer, SDF::Obj* measure) {
    if (!measure) return;
    writer.AddAttribute("scale", TextOrEmpty(MeasureEntry(measure, "R")));
    writer.AddAttributeUnlessDefault("cyx", NumberOrDefault(MeasureEntry(measure, "CYX"), 0), "0");
    if (SDF::Obj* origin = MeasureEntry(measure, "O")) writer.AddAttribute("origin", FormatNumberList(origin));
    // RL (rectilinear) is what a reader assumes without the attribute. A
    // subtype of another kind than a name fails here, as its GetName does.
    if (SDF::Obj* subtype = MeasureEntry(measure, "Subtype"); subtype && StringRef(subtype->GetName()) != "RL") {
        writer.AddAttribute("subtype", NameOrEmpty(subtype));
    }
    writer.StartElement("measure");
    static const struct {
        const char* key;
        const char* element;
    } kAxes[] = {{"X", "axis"}, {"Y", "axis-y"}, {"D", "distance"}, {"A", "area"}, {"T", "angle"}, {"S", "slope"}};
    for (const auto& axis : kAxes) WriteNumberFormatGroup(writer, measure, axis.key, axis.element);
    writer.EndElement();
}

void XFDFExportTables::WriteNumberFormatGroup(XmlWriter& writer, SDF::Obj* measure, StringRef key, StringRef element) {
    if (!measure || !measure->FindObj(SDF::Name(key))) return;
    writer.StartElement(element);
    WriteNumberFormats(writer, measure, key);
    writer.EndElement();
}

void XFDFExportTables::WriteNumberFormats(XmlWriter& writer, SDF::Obj* measure, StringRef key) {
    SDF::Obj* formats = measure ? measure->FindObj(SDF::Name(key)) : nullptr;
    if (!formats || !formats->IsArray()) return;
    const UInt32 count = formats->Size();
    for (UInt32 i = 0; i < count; ++i) WriteNumberFormat(writer, formats->GetAt(i));
}

void XFDFExportTables::WriteNumberFormat(XmlWriter& writer, SDF::Obj* number_format) {
    // An item of another kind than a dictionary (a null among them) fails
    // in FindObj, as every dictionary access on it does.
    if (!number_format) return;
    SDF::Obj* format = number_format;
    writer.AddAttribute("unit", TextOrEmpty(MeasureEntry(format, "U")));
    writer.AddAttribute("factor", NumberOrDefault(MeasureEntry(format, "C"), 0));
    writer.AddAttributeUnlessDefault("decimal-symbol", TextOrEmpty(MeasureEntry(format, "RD")), "");
    writer.AddAttributeUnlessDefault("thousand-symbol", TextOrEmpty(MeasureEntry(format, "RT")), "");
    writer.AddAttributeUnlessDefault("precision", NumberOrDefault(MeasureEntry(format, "D"), 0), "0");
    writer.AddAttributeUnlessDefault("display", NameOrEmpty(MeasureEntry(format, "F")), "");
    writer.AddAttributeUnlessDefault("unit-suffix", TextOrEmpty(MeasureEntry(format, "SS")), "");
    writer.AddAttributeUnlessDefault("unit-position", NameOrEmpty(MeasureEntry(format, "O")), "");
    writer.AddAttributeUnlessDefault("unit-prefix", TextOrEmpty(MeasureEntry(format, "PS")), "");
    writer.AddAttributeUnlessDefault("reduce", BoolAsYesNo(MeasureEntry(format, "FD")), "");
    writer.StartElement("numberformat");
    writer.EndElement();
}

}  // namespace kzr::FDF
