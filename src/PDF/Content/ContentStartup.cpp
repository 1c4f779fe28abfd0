#include "PDF/Content/ContentStartup.h"

#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/GState.h"
#include "PDF/Font/Type3GlyphReader.h"

namespace kzr::PDF {

namespace {

// Reads a glyph procedure as a stream of its own; it is placed by nothing,
// so its /Matrix (it has none) and the caller's state do not matter.
class ContentType3GlyphReader : public Fnt::iType3GlyphReader {
public:
    std::vector<double> GetGlyphMetrics(SDF::Obj* glyph_proc, SDF::Obj* resources) override {
        ElementReader reader;
        reader.Begin(glyph_proc, resources, nullptr, true);
        Element* first = reader.Next();
        const std::vector<double> metrics =
            first ? first->GetGState().GetType3GlyphMetrics() : reader.GetGState().GetType3GlyphMetrics();
        reader.End();
        return metrics;
    }

    bool YieldsElement(SDF::Obj* glyph_proc, SDF::Obj* resources) override {
        ElementReader reader;
        reader.Begin(glyph_proc, resources, nullptr, true);
        const bool yields = reader.Next() != nullptr;
        reader.End();
        return yields;
    }
};

}  // namespace

void InstallType3GlyphReader() {
    static ContentType3GlyphReader reader;
    if (Fnt::GetType3GlyphReader() != &reader) Fnt::SetType3GlyphReader(&reader);
}

}  // namespace kzr::PDF
