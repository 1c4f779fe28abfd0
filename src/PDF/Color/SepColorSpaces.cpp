/*
 * Creates the PDF objects that describe single colorants. CreateSeparationColorSpace is the base
 * of the rest: the blank variant calls it with zero ink, and FillNChannelAttributes calls either
 * one for names that have no known space. The objects made are indirect ones of the given
 * document.
 */
#include "PDF/Color/SepColorSpaces.h"

#include "PDF/Color/Separation.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF::Color {

SDF::Obj* CreateSeparationColorSpace(SDF::SDFDoc& doc, const std::string& name, double c, double m, double y,
                                     double k) {
    // A type 2 function with N = 1 is a straight line from C0 to C1: for C1 = 0 0 1 0, tint 0.4
    // gives 0 0 0.4 0.
    SDF::Indirect* fn = SDF::SDFDoc::CreateIndirectDict(doc);
    SDF::Obj* c0 = SDF::PutArray(*fn, "C0");
    SDF::Obj* c1 = SDF::PutArray(*fn, "C1");
    // C0, C1 and Range all describe the four CMYK outputs, so one loop fills them in step: one
    // number each for C0 and C1, one 0..1 pair for Range.
    SDF::Obj* range = SDF::PutArray(*fn, "Range");
    for (double v : {c, m, y, k}) {
        SDF::PushBackNumber(*c0, 0.0);
        SDF::PushBackNumber(*c1, v);
        SDF::PushBackNumber(*range, 0.0);
        SDF::PushBackNumber(*range, 1.0);
    }
    // A single pair, as a Separation has exactly one tint.
    SDF::Obj* domain = SDF::PutArray(*fn, "Domain");
    SDF::PushBackNumber(*domain, 0.0);
    SDF::PushBackNumber(*domain, 1.0);
    SDF::PutNumberByName(*fn, "FunctionType", 2);
    SDF::PutNumberByName(*fn, "N", 1);

    SDF::Indirect* space = SDF::SDFDoc::CreateIndirectArray(doc);
    SDF::CreateNameObj(*space, "Separation");
    SDF::CreateNameObj(*space, name);
    SDF::CreateNameObj(*space, "DeviceCMYK");
    space->PushBack(fn);
    return space;
}

// Used where nothing is known about an ink: the name stays usable, but no tint of it leaves any
// CMYK.
SDF::Obj* CreateBlankSeparationColorSpace(SDF::SDFDoc& doc, const std::string& name) {
    return CreateSeparationColorSpace(doc, name, 0.0, 0.0, 0.0, 0.0);
}

void FillNChannelAttributes(SDF::SDFDoc& doc, SDF::Obj& colorants, SDF::Obj& attributes, const ColorSpaceMap& spaces,
                            const ColorantLabMap& labs, iLabCMYKConverter* converter) {
    // Names the four process inks in CMYK order, whether or not the colorant array contains them.
    SDF::Indirect* process = SDF::SDFDoc::CreateIndirectDict(doc);
    SDF::PutName(*process, "ColorSpace", "DeviceCMYK");
    SDF::Indirect* components = SDF::SDFDoc::CreateIndirectArray(doc);
    for (const char* c : {"Cyan", "Magenta", "Yellow", "Black"}) SDF::CreateNameObj(*components, c);
    process->Put(SDF::Name("Components"), components);
    attributes.Put(SDF::Name("Process"), process);

    SDF::Indirect* by_name = SDF::SDFDoc::CreateIndirectDict(doc);
    attributes.Put(SDF::Name("Colorants"), by_name);
    const UInt32 count = colorants.Size();
    for (UInt32 i = 0; i < count; ++i) {
        SDF::Obj* item = colorants.GetAt(i);
        if (item == nullptr || !item->IsName()) continue;
        const std::string name = item->GetName();
        // Process inks are already described by the Process dictionary.
        if (IsProcessColorant(name) || name == "Alpha") continue;
        auto known = spaces.find(name);
        // A null entry counts as unknown, because callers may have added it by a mere lookup.
        if (known != spaces.end() && known->second != nullptr) {
            SDF::PutClone(*by_name, name.c_str(), *known->second);
            continue;
        }
        SDF::Obj* made = nullptr;
        auto lab = labs.find(name);
        if (lab != labs.end() && converter != nullptr) {
            // Scales Lab to the converter's input: L = 50, a = 0, b = -128 becomes 0.5, 0.5, 0.
            const double in[3] = {lab->second.l / 100.0, (lab->second.a + 128.0) / 256.0,
                                  (lab->second.b + 128.0) / 256.0};
            double cmyk[4] = {0.0, 0.0, 0.0, 0.0};
            converter->Convert(in, cmyk);
            made = CreateSeparationColorSpace(doc, name, cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
        } else {
            // Also reached when a Lab value exists but there is no converter to turn it into CMYK.
            made = CreateBlankSeparationColorSpace(doc, name);
        }
        by_name->Put(SDF::Name(name), made);
    }
    SDF::PutName(attributes, "Subtype", "NChannel");
}

}  // namespace kzr::PDF::Color
