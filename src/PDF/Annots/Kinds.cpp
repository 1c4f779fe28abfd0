#include "PDF/Annots/Kinds.h"

#include <string>

#include "Filters/FilterReader.h"
#include "PDF/PDFLimits.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"

namespace kzr::PDF::Annots {

namespace {

// The graphics state the stamp's appearance is drawn with; its name in the
// appearance's /ExtGState marks content that already sets it.
constexpr char kStampOpacityState[] = "KzrStampOpacity";

// The decoded content, or false when it is larger than the rewrite takes.
bool ReadContent(SDF::Obj& stream, std::string& out) {
    Filters::FilterPtr decoded = stream.GetDecodedStream();
    Filters::FilterReader reader(decoded.get());
    unsigned char chunk[8192];
    for (;;) {
        const UInt64 n = reader.Read(chunk, sizeof chunk);
        if (n == 0) return true;
        if (out.size() + n > kMaxStampAppearanceBytes) return false;
        out.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(n));
    }
}

SDF::Obj* DictEntry(SDF::Obj& holder, const char* key) {
    SDF::Obj* dict = holder.FindObj(SDF::Name(key));
    if (dict && dict->IsDict()) return dict;
    return SDF::PutDict(holder, key);
}

// Makes the appearance draw with the two opacities: an ExtGState with CA
// and ca in its resources, set at the start of its content. Content that
// starts by setting it already is not wrapped again.
void CarryOpacityIntoAppearance(SDF::Obj& stream, double stroke, double fill) {
    std::string content;
    if (!ReadContent(stream, content)) return;
    SDF::Obj* resources = DictEntry(stream, "Resources");
    SDF::Obj* states = DictEntry(*resources, "ExtGState");
    SDF::Obj* state = SDF::PutDict(*states, kStampOpacityState);
    SDF::PutName(*state, "Type", "ExtGState");
    SDF::PutNumberByName(*state, "CA", stroke);
    SDF::PutNumberByName(*state, "ca", fill);
    const std::string prefix = std::string("q /") + kStampOpacityState + " gs\n";
    if (content.compare(0, prefix.size(), prefix) == 0) return;
    std::string text = prefix;
    text += content;
    text += "\nQ\n";
    stream.SetStreamData(reinterpret_cast<const UInt8*>(text.data()), text.size(), nullptr);
}

}  // namespace

bool RubberStamp::SupportsNonStandardRotation() const {
    CheckValid("SupportsNonStandardRotation");
    return true;
}

void RubberStamp::SetOpacity(double opacity) {
    Markup::SetOpacity(opacity);
    SDF::Obj* appearance = GetAppearance();
    if (appearance && appearance->IsStream()) {
        CarryOpacityIntoAppearance(*appearance, GetStrokeOpacity(), GetFillOpacity());
    }
}

}  // namespace kzr::PDF::Annots
