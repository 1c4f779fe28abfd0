// Fuzz target for the comparison rules of the XFDF merge: the input is a
// file, opened through the document handle. Neighbouring objects among the
// first ones are compared by every dictionary rule, every value rule (on
// their entries of the rule's key, and on the objects themselves), the
// action and target rules, the /NM and /IRT rules and the key-rule count;
// the raw input, cut in two, is compared as rich-text markup too.
// Contract: every rule returns or throws kzr::Common::Exception (caught
// here); EqualMarkup and EqualIgnoringWhitespace never throw; the count is
// never negative; no sanitizer report; time and memory in proportion to
// the input, whatever loops the references, "Next" chains, nested targets
// or /Parent chains hold.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Common/Exception.h"
#include "PDF/Annots/XFDFActionRules.h"
#include "PDF/Annots/XFDFCompare.h"
#include "PDF/Annots/XFDFEntryRules.h"
#include "PDF/Annots/XFDFNameRules.h"
#include "PDF/PDFDoc.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;
using namespace kzr::PDF;

constexpr UInt32 kMaxObjects = 48;

template <class Step>
void Attempt(Step&& step) {
    try {
        step();
    } catch (const Common::Exception&) {
    }
}

struct KeyRule {
    const char* key;
    MergeValueRule rule;
};

const KeyRule kValueRules[] = {
    {"Q", CompareQuadding},      {"Open", CompareOpen},           {"Rotate", CompareRotate},
    {"CA", CompareOpacity},      {"Contents", CompareContents},   {"Subj", CompareOptionalText},
    {"T", CompareTitle},         {"RC", CompareRichText},         {"LE", CompareLineEndings},
    {"IC", CompareOptionalArray}, {"RD", CompareRectDifferences}, {"C", CompareColor},
    {"MK", CompareAppearanceCharacteristics}, {"Name", ComparePresence}, {"IRT", ReferenceMatchesIRT},
};

const MergeDictRule kDictRules[] = {
    CompareBorderStyle, CompareBorderEffect, CompareBorder,  CompareRect,          CompareLineCoords,
    CompareVertices,    CompareInkList,      CompareOptions, CompareWidgetOnState, NameMatchesNM,
    CompareURIActions,  CompareNamedActions, CompareJavaScriptActions, CompareHideActions,
    CompareSubmitFormActions, CompareResetFormActions, CompareEmbeddedTargets, CompareFieldLists,
    CompareText,        CompareColorValues,
};

SDF::Obj* EntryOrNull(SDF::Obj* dict, const char* key) {
    return dict->IsDict() ? dict->FindObj(SDF::Name(key)) : nullptr;
}

void Compare(SDF::Obj* a, SDF::Obj* b) {
    for (const KeyRule& r : kValueRules) {
        Attempt([&] { r.rule(EntryOrNull(a, r.key), EntryOrNull(b, r.key)); });
        Attempt([&] { r.rule(a, b); });
        Attempt([&] { r.rule(nullptr, b); });
    }
    for (MergeDictRule rule : kDictRules) Attempt([&] { rule(a, b); });
    Attempt([&] { CountNextActions(a); });
    Attempt([&] { FieldNameOf(a); });
    Attempt([&] { XmlTextOf(a); });
    Attempt([&] { TextOrNameOf(a); });
    if (a->IsDict() && b->IsDict()) {
        Attempt([&] {
            MergeValueRules values;
            for (const KeyRule& r : kValueRules) values[r.key] = r.rule;
            const MergeDictRules dicts = {{"BS", CompareBorderStyle}, {"Rect", CompareRect}, {"NM", NameMatchesNM}};
            const char* const keys[] = {"Subtype", "F", "M", nullptr};
            if (CountDictionaryDifferences(a, b, keys, values, dicts) < 0) __builtin_trap();
        });
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 256 * 1024) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string_view first = text.substr(0, size / 2);
    const std::string_view second = text.substr(size / 2);
    EqualMarkup(first, second);
    EqualMarkup(second, first);
    EqualIgnoringWhitespace(first, second);
    try {
        PDFDoc doc(data, size);
        SDF::SDFDoc& sdf = *doc.GetSDFDoc();
        const UInt32 objects = sdf.XRefSize() < kMaxObjects ? sdf.XRefSize() : kMaxObjects;
        SDF::Obj* previous = nullptr;
        for (UInt32 number = 1; number < objects; ++number) {
            SDF::Obj* entry = nullptr;
            Attempt([&] {
                SDF::Indirect* found = sdf.FindEntry(number);
                if (found && !found->IsFree()) entry = found->Resolve(true);
            });
            if (!entry) continue;
            Compare(entry, previous ? previous : entry);
            if (previous) Compare(previous, entry);
            previous = entry;
        }
    } catch (const Common::Exception&) {
    }
    return 0;
}
