/*
 * Builds a DeviceN colour space for named image channels out of objects in the target document.
 * CreateDeviceNColorSpace first walks the document for Separation arrays, then writes the colorant
 * names, a type 4 tint function whose text comes from DeviceNTintProgram, and the NChannel
 * attributes. One converter, null when the engine cannot supply it, serves both the tint program
 * and the attributes, so both derive CMYK from Lab in the same way. The map filled by the walk
 * decides which colorants reuse a space.
 */
#include "PDF/Color/ImageDeviceN.h"

#include <cstring>
#include <memory>

#include "CMS/ColorProfile.h"
#include "CMS/ColorTransform.h"
#include "CMS/LittleCMS.h"
#include "Common/ColorComponents.h"
#include "Common/DoubleToText.h"
#include "Common/Exception.h"
#include "PDF/Color/Separation.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF::Color {

namespace {

// Lab (D50) to the engine's CMYK, for the life of one space's creation.
class EngineLabToCMYK : public iLabCMYKConverter {
public:
    // A null result is an ordinary outcome: no engine, no profile or no transform.
    // DeviceNTintProgram and FillNChannelAttributes both accept a null converter, so the space is
    // still built, only without colours taken from Lab.
    static std::unique_ptr<EngineLabToCMYK> Make() {
        CMS::CMSBase* engine = CMS::LittleCMS::GetInstance();
        if (!engine) return nullptr;
        std::unique_ptr<CMS::ColorProfile> lab = engine->CreateLabProfile(0.9642, 1.0, 0.8249);
        CMS::ColorProfile* cmyk = engine->GetCMYKProfile();
        if (!lab || !cmyk) return nullptr;
        std::unique_ptr<CMS::ColorTransform> transform = engine->CreateTransform(*lab, *cmyk);
        if (!transform) return nullptr;
        auto converter = std::make_unique<EngineLabToCMYK>();
        converter->m_transform = std::move(transform);
        return converter;
    }

    void Convert(const double lab[3], double cmyk[4]) override {
        Common::ColorComponents in, out;
        in.SetCount(3);
        for (int i = 0; i < 3; ++i) in[i] = lab[i];
        m_transform->TransformColor(in, out);
        // Channels the transform did not return count as no ink, so the caller gets four defined
        // values whatever the count.
        for (int i = 0; i < 4; ++i) cmyk[i] = i < static_cast<int>(out.GetCount()) ? out[i] : 0.0;
    }

private:
    std::unique_ptr<CMS::ColorTransform> m_transform;
};

void AppendNumber(std::string& text, double value) {
    text += Common::DoubleToText(6, value);
}

}  // namespace

void SepCollector::Visit(SDF::Array& array) {
    if (array.Size() != 4) return;
    SDF::Obj* kind = array.GetAt(0);
    if (!kind || !kind->IsName() || std::strcmp(kind->GetName(), "Separation") != 0) return;
    SDF::Obj* name = array.GetAt(1);
    if (!name || !name->IsName()) return;
    // The lookup adds a null entry for a new name and only a null entry is filled. As the walk
    // goes up in object numbers, the lowest-numbered array of a name wins.
    SDF::Obj*& slot = m_spaces[name->GetName()];
    if (!slot) slot = &array;
}

void CollectSeparations(SDF::SDFDoc& doc, SepCollector& collector) {
    const UInt32 size = doc.XRefSize();
    // Object 0 heads the free list of a PDF cross-reference table, so there is nothing in it to
    // visit.
    for (UInt32 n = 1; n < size; ++n) {
        SDF::Indirect* entry = doc.FindEntry(n);
        if (!entry || entry->IsFree()) continue;
        try {
            entry->Accept(collector);
        } catch (const Common::Exception& e) {
            // One damaged object only hides the spaces it might have held.
            if (Common::IsResourceFailure(e)) throw;
        }
    }
}

std::string DeviceNTintProgram(const std::vector<OptionalLab>& colours, iLabCMYKConverter* converter) {
    const std::size_t n = colours.size();
    // The caller of the function leaves the tints on the stack first to last, so the last tint
    // lies right below these zeros.
    std::string text = "{0 0 0 0 ";
    for (std::size_t i = 0; i < n; ++i) {
        double cmyk[4] = {0, 0, 0, 0};
        if (colours[i]) {
            if (!converter) continue;
            const double lab[3] = {colours[i]->l / 100.0, (colours[i]->a + 128.0) / 256.0,
                                   (colours[i]->b + 128.0) / 256.0};
            converter->Convert(lab, cmyk);
        } else if (i < 4) {
            cmyk[i] = 1.0;
        } else {
            continue;
        }
        // With n = 2, i = 1 and c = 2 the depth is 2 + 4 - 1 + 2 = 7: the value, two sums and four
        // accumulators lie above tint 1. After the mul, "4 index" reaches old accumulator c,
        // because each sum pushed brings the next accumulator to that same depth.
        for (std::size_t c = 0; c < 4; ++c) {
            // Tint i sits below the four accumulators, the c partial sums
            // pushed so far and the colour value itself.
            const std::size_t depth = n + 4 - i + c;
            AppendNumber(text, cmyk[c]);
            text += ' ';
            text += std::to_string(depth);
            text += " index mul 4 index add ";
        }
        // Swaps the four new sums below the four old accumulators and drops the old ones, so the
        // next colorant finds the same stack layout.
        text += "8 -4 roll pop pop pop pop ";
    }
    // Brings the tints above the result to be popped: for n = 3 this writes "7 -3 roll" and three
    // pops, leaving just C M Y K.
    text += std::to_string(n + 4);
    text += ' ';
    text += std::to_string(-static_cast<long long>(n));
    text += " roll ";
    for (std::size_t i = 0; i < n; ++i) text += "pop ";
    // Drops the trailing space. Without colours the program is {0 0 0 0 4 0 roll}, where the roll
    // moves nothing.
    text.pop_back();
    text += '}';
    return text;
}

ColorSpace CreateDeviceNColorSpace(SDF::SDFDoc& doc, const std::vector<std::string>& names,
                                   const std::vector<OptionalLab>& lab_colours,
                                   const std::vector<OptionalLab>& tint_colours) {
    SepCollector collector;
    // Runs before anything is created, so the walk meets only objects the document already had.
    CollectSeparations(doc, collector);

    SDF::Indirect* space = SDF::SDFDoc::CreateIndirectArray(doc);
    SDF::CreateNameObj(*space, "DeviceN");
    SDF::Indirect* colorants = SDF::SDFDoc::CreateIndirectArray(doc);
    ColorantLabMap labs;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string name = names[i].empty() ? "Color" + std::to_string(i) : names[i];
        SDF::CreateNameObj(*colorants, name);
        // emplace keeps the first Lab value when a name occurs twice.
        if (i < lab_colours.size() && lab_colours[i]) labs.emplace(name, *lab_colours[i]);
    }
    space->PushBack(colorants);
    SDF::CreateNameObj(*space, "DeviceCMYK");

    const std::unique_ptr<EngineLabToCMYK> converter = EngineLabToCMYK::Make();
    const std::vector<OptionalLab>& tints = tint_colours.size() == lab_colours.size() ? tint_colours : lab_colours;
    const std::string program = DeviceNTintProgram(tints, converter.get());
    SDF::Indirect* function = SDF::CreateIndirectStream(doc, StringRef(program));
    SDF::PutNumberByName(*function, "FunctionType", 4);
    SDF::Obj* domain = SDF::PutArray(*function, "Domain");
    // One 0..1 pair per entry of the list the program was built from, since its final roll and
    // pops expect exactly that many inputs.
    for (std::size_t i = 0; i < tints.size(); ++i) {
        SDF::PushBackNumber(*domain, 0);
        SDF::PushBackNumber(*domain, 1);
    }
    SDF::Obj* range = SDF::PutArray(*function, "Range");
    // The program adds without a limit; Range clips the result. Two inks that each add 0.7 cyan
    // sum to 1.4 and come out as 1.
    for (int i = 0; i < 4; ++i) {
        SDF::PushBackNumber(*range, 0);
        SDF::PushBackNumber(*range, 1);
    }
    space->PushBack(function);

    // A spot ink among the first four without a colour stands for that
    // process ink in the tint transform; its Separation must say the same,
    // or renderers that draw NChannel spaces by their colorants disagree
    // with those that use the tint transform.
    ColorSpaceMap spaces = collector.GetSpaces();
    for (std::size_t i = 0; i < 4 && i < tints.size() && i < names.size(); ++i) {
        const std::string name = names[i].empty() ? "Color" + std::to_string(i) : names[i];
        // The map lookup stands last because it adds a null entry for a new name; that entry is
        // filled just below.
        if (tints[i] || IsProcessColorant(name) || name == "Alpha" || spaces[name]) continue;
        // A third ink "Gold" without a colour gets 0 0 1 0, the same as its share in the tint
        // program.
        double unit[4] = {0, 0, 0, 0};
        unit[i] = 1.0;
        spaces[name] = CreateSeparationColorSpace(doc, name, unit[0], unit[1], unit[2], unit[3]);
    }
    SDF::Dict* attributes = SDF::PushBackDict(*space);
    // Needs the finished name array and the spaces added above; without those, such an ink with no
    // Lab value would get a blank Separation.
    FillNChannelAttributes(doc, *colorants, *attributes, spaces, labs, converter.get());
    return ColorSpace(space);
}

}  // namespace kzr::PDF::Color
