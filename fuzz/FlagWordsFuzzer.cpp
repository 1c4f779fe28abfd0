// Fuzz target for flag-word lists and default-appearance font names: the
// input is the text. It is split as getline reads it, parsed as field and
// annotation flag words, and read as a DA string for its font.
// Contract: returns without throwing; SplitText gives exactly the chunks
// std::getline gives; field words set only listed /Ff bits and never clear
// one; annotation words give /F within the bits the words name plus Print;
// a DA font name follows the first "/" of the DA text as read (XML-escaped);
// no sanitizer report; time and memory in proportion to the input.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "Common/XMLUtils.h"
#include "PDF/Annots/FlagWords.h"
#include "SDF/AnnotDataHelpers.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/Str.h"

namespace {

using namespace kzr;

// Every bit a field-flag word names.
constexpr UInt32 kFieldWordBits = 0x7FFF007u;
// Every bit an annotation word sets, and Print.
constexpr Int32 kAnnotWordBits = 0x3BF;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);

    for (char delimiter : {' ', ','}) {
        std::vector<std::string> expected;
        std::istringstream in(text);
        for (std::string chunk; std::getline(in, chunk, delimiter);) expected.push_back(chunk);
        if (PDF::SplitText(text, delimiter) != expected) __builtin_trap();
    }

    Int32 flags = 0x10;
    PDF::ParseFieldFlagWords(text, flags);
    const UInt32 bits = static_cast<UInt32>(flags);
    if (!(bits & 0x10) || (bits & ~(kFieldWordBits | 0x10))) __builtin_trap();

    SDF::Dict annot;
    PDF::SetAnnotFlagsFromWords(annot, text);
    SDF::Obj* f = annot.FindObj(SDF::Name("F"));
    if (!f || !f->IsNumber()) __builtin_trap();
    const Int32 value = PDF::FlagValueOf(f);
    if (value & ~kAnnotWordBits) __builtin_trap();
    // The comparisons agree with themselves on any word.
    if (!PDF::SameFlags(f, f) || !PDF::SameFlagsMasked(f, nullptr) != ((value & kAnnotWordBits) != 0)) {
        __builtin_trap();
    }

    const SDF::Str da(data, static_cast<UInt32>(size));
    double font_size = -1;
    const std::string font = SDF::FontFromDA(&da, font_size);
    UString da_text;
    da.GetAsPDFText(da_text);
    // The name starts after the first "/" of the escaped text, or at its
    // start when it has none.
    const std::string shown = XMLEscape(da_text);
    const std::size_t slash = shown.find('/');
    const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    if (!font.empty() && shown.compare(name_start, font.size(), font) != 0) __builtin_trap();
    return 0;
}
