// The import half of measures: the "measure" element, its axis elements
// and their "numberformat" children.
#include <cstring>

#include "FDF/XFDFParser.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"

namespace kzr::FDF {

void XFDFParser::ImportMeasure(SDF::Obj* annot, const char** attributes) {
    m_measure = GetOrCreateDict(*annot, "Measure");
    if (!attributes) return;
    for (UInt32 i = 0; attributes[i] && attributes[i + 1]; i += 2) {
        const auto known = m_measure_attrs.m_keys.find(attributes[i]);
        if (known != m_measure_attrs.m_keys.end()) {
            // Without the Latin-1 fold the applier gives name keys.
            PutKey(m_measure, known->second, attributes[i + 1], m_measure_attrs);
        } else if (std::strcmp(attributes[i], "origin") == 0) {
            ParseNumberList(attributes[i + 1], *SDF::PutArray(*m_measure, "O"));
        }
    }
}

void XFDFParser::BeginMeasureAxis(const std::string& name) {
    static const struct {
        const char* element;
        const char* key;
    } kAxes[] = {{"axis", "X"}, {"axis-y", "Y"}, {"distance", "D"}, {"area", "A"}, {"angle", "T"}, {"slope", "S"}};
    if (!m_measure) return;
    for (const auto& axis : kAxes) {
        if (name == axis.element) {
            m_number_formats = GetOrCreateArray(*m_measure, axis.key);
            return;
        }
    }
}

void XFDFParser::ImportNumberFormat(const char** attributes) {
    if (!m_number_formats) return;
    ApplyAttributes(SDF::PushBackDict(*m_number_formats), attributes, m_measure_attrs);
}

}  // namespace kzr::FDF
