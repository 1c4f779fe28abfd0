/*
 * Applies the entries of an extended graphics state dictionary to a graphics state. One walk over
 * the dictionary compares each key with the known ones, checks or converts the value and passes it
 * to the matching setter; unknown keys fall through untouched. Pairs of keys that govern the same
 * parameter are settled so that the order of entries does not matter. The walk is not read-only:
 * in some conformance modes a bad blend-mode name is logged and replaced in the dictionary itself,
 * so the document can change along with the state.
 */
#include "PDF/Content/ExtGState.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "PDF/Content/GStateImpl.h"
#include "PDF/Font/Font.h"
#include "SDF/ConformanceLog.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocInternal.h"

namespace kzr::PDF {

namespace {

// An object without a document yields mode 0, which lies outside the 3 to 11 range of
// ChecksBlendModes, so its blend modes are never mended.
UInt32 ConformanceModeOf(SDF::Obj* obj) {
    SDF::SDFDoc* doc = obj->GetDoc();
    SDF::SDFDocImpl* impl = doc ? doc->GetImpl() : nullptr;
    return impl ? SDF::GetConformanceMode(*impl) : 0;
}

// With no document there is no log to write to, and the issue is silently dropped.
void RecordIssue(SDF::Obj* obj, UInt32 code) {
    SDF::SDFDoc* doc = obj->GetDoc();
    if (SDF::SDFDocImpl* impl = doc ? doc->GetImpl() : nullptr) SDF::GetConformanceLog(*impl).AddIssue(code);
}

// Parts 2 to 4 of the conformance levels check blend-mode names.
bool ChecksBlendModes(UInt32 mode) { return mode >= 3 && mode <= 11; }

// NaN fails both comparisons and would come back unchanged, so callers test with FiniteNumber
// first.
double Clamp01(double x) { return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x); }

// The number of an entry, or false when it is not finite (the entry is then
// ignored). A value that is no number fails in the accessor.
bool FiniteNumber(SDF::Obj* value, double& out) {
    // Written even when the result is false, so a caller may use it only after testing the result.
    out = value->GetNumber();
    return std::isfinite(out);
}

bool NameEquals(SDF::Obj* value, const char* text) {
    return value->IsName() && std::strcmp(value->GetName(), text) == 0;
}

// The /BM entry: the code to set, and the name the entry is mended to when
// the document checks blend modes and an unknown name was met.
struct BlendChoice {
    int code = -1;       // -1: the entry is ignored
    bool mend = false;   // an unknown name came before the one chosen
    bool found = false;  // a name of the table was chosen
};

// Takes a single name or an array of names in order of preference, where the first known one wins.
// For [Foo Multiply] the result is Multiply with mend set; for [Multiply Foo] the loop returns
// before it sees Foo, so mend stays false. Any other type leaves code at -1.
BlendChoice ChooseBlendMode(SDF::Obj* value) {
    BlendChoice choice;
    if (value->IsName()) {
        choice.code = GStateImpl::BlendModeFromName(value->GetName());
        choice.found = choice.code >= 0;
        if (!choice.found) {
            choice.code = GState::e_bl_compatible;
            choice.mend = true;
        }
        return choice;
    }
    if (!value->IsArray()) return choice;
    const UInt32 n = value->Size();
    for (UInt32 i = 0; i < n; ++i) {
        SDF::Obj* item = value->GetAt(i);
        // An element that is no name is no blend mode either.
        const int code = (item && item->IsName()) ? GStateImpl::BlendModeFromName(item->GetName()) : -1;
        if (code >= 0) {
            choice.code = code;
            choice.found = true;
            return choice;
        }
        choice.mend = true;
    }
    // Reached when no element was known. An empty array also ends here, but with mend false, so it
    // selects the compatible mode without being logged or rewritten.
    choice.code = GState::e_bl_compatible;
    return choice;
}

}  // namespace

// Converting a double outside the range of int is undefined behaviour, so the limits are tested
// before the cast. The fraction is dropped toward zero: 2.9 gives 2, -2.9 gives -2, and 3e9 is
// held at 2147483647.
int TruncateToInt(double value) noexcept {
    if (std::isnan(value)) return 0;
    constexpr double kLow = std::numeric_limits<int>::min();
    constexpr double kHigh = std::numeric_limits<int>::max();
    if (value <= kLow) return std::numeric_limits<int>::min();
    if (value >= kHigh) return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

// Returns 1 in both cases, a null dictionary being a no-op. Setters run as entries are met and
// nothing is rolled back, so if an accessor throws midway, the entries before it stay applied.
int ApplyExtGState(GStateImpl& gs, SDF::Obj* ext_gstate, iFontSelection* font_selection) {
    if (!ext_gstate) return 1;
    SDF::Obj* dict = ext_gstate->Resolve(true);
    const UInt32 mode = ConformanceModeOf(dict);
    // Looked up before the walk because OP also sets the fill overprint when op is absent. With OP
    // true and op false, the fill ends up false whichever key comes first.
    const bool has_fill_overprint = dict->FindObj(SDF::Name("op")) != nullptr;
    // The keys ending in 2 take precedence over their plain forms. If BG2 is met first, its flag
    // makes BG skipped; if BG is met first, BG2 simply overwrites it.
    bool seen_bg2 = false, seen_tr2 = false, seen_ucr2 = false;
    // The /BM array is mended after the walk, not under its iterator.
    const char* blend_array_name = nullptr;

    for (auto it = dict->DictBegin(), end = dict->DictEnd(); it != end; ++it) {
        const char* key = it->first->GetNameText();
        SDF::Obj* value = it->second;
        if (!value) continue;
        double number = 0.0;
        if (!std::strcmp(key, "AIS")) {
            gs.SetAlphaIsShape(value->GetBool());
        } else if (!std::strcmp(key, "BG2")) {
            gs.SetBlackGeneration(value);
            seen_bg2 = true;
        } else if (!std::strcmp(key, "BG")) {
            if (!seen_bg2) gs.SetBlackGeneration(value);
        } else if (!std::strcmp(key, "BM")) {
            const BlendChoice choice = ChooseBlendMode(value);
            if (choice.code < 0) continue;
            gs.SetBlendMode(choice.code);
            if (choice.mend && ChecksBlendModes(mode)) {
                RecordIssue(dict, kIssueBlendModeName);
                // When nothing was recognised the state holds the compatible mode, but the name
                // written back is that of the normal mode. Otherwise the chosen mode's own name is
                // used.
                const char* name = GStateImpl::BlendModeName(choice.found ? choice.code : GState::e_bl_normal);
                if (value->IsName()) {
                    // Renaming changes the value in place and leaves the dictionary's entries
                    // alone, so it can be done during the walk.
                    value->SetName(name);
                } else {
                    blend_array_name = name;
                }
            }
        } else if (!std::strcmp(key, "CA")) {
            if (FiniteNumber(value, number)) gs.SetStrokeAlpha(Clamp01(number));
        } else if (!std::strcmp(key, "ca")) {
            if (FiniteNumber(value, number)) gs.SetFillAlpha(Clamp01(number));
        } else if (!std::strcmp(key, "D")) {
            SDF::Obj* lengths = value->GetAt(0);
            const double phase = value->GetAt(1)->GetNumber();
            // The array is as long as the file made it: its elements are
            // already in memory.
            const UInt32 n = lengths->Size();
            std::vector<double> dashes;
            // Size counts elements only for an array, so for another type it is not used to
            // reserve memory.
            dashes.reserve(lengths->IsArray() ? n : 0);
            for (UInt32 i = 0; i < n; ++i) dashes.push_back(lengths->GetAt(i)->GetNumber());
            gs.SetDashPattern(dashes, phase);
        } else if (!std::strcmp(key, "FL")) {
            if (FiniteNumber(value, number)) gs.SetFlatness(number);
        } else if (!std::strcmp(key, "Font")) {
            SDF::Obj* font_dict = value->GetAt(0);
            const double size = value->GetAt(1)->GetNumber();
            const Font font(font_dict);
            // A caller that supplies a font selection receives the font and size instead of the
            // graphics state, whose font is then not set here.
            if (font_selection) {
                font_selection->SelectFont(font, size);
            } else {
                gs.SetFont(font, size);
            }
        } else if (!std::strcmp(key, "HT")) {
            gs.SetHalftone(value);
        } else if (!std::strcmp(key, "LC")) {
            // The style arrives as a number that may have a fraction, so it is truncated: 1.9
            // selects style 1.
            if (FiniteNumber(value, number)) gs.SetLineCap(TruncateToInt(number));
        } else if (!std::strcmp(key, "LJ")) {
            if (FiniteNumber(value, number)) gs.SetLineJoin(TruncateToInt(number));
        } else if (!std::strcmp(key, "LW")) {
            if (FiniteNumber(value, number)) gs.SetLineWidth(number);
        } else if (!std::strcmp(key, "ML")) {
            if (FiniteNumber(value, number)) gs.SetMiterLimit(number);
        } else if (!std::strcmp(key, "OP")) {
            const bool overprint = value->GetBool();
            gs.SetStrokeOverprint(overprint);
            if (!has_fill_overprint) gs.SetFillOverprint(overprint);
        } else if (!std::strcmp(key, "op")) {
            gs.SetFillOverprint(value->GetBool());
        } else if (!std::strcmp(key, "OPM")) {
            if (FiniteNumber(value, number)) gs.SetOverprintMode(TruncateToInt(number));
        } else if (!std::strcmp(key, "RI")) {
            if (value->IsName()) gs.SetRenderingIntent(GStateImpl::RenderingIntentFromName(value->GetName()));
        } else if (!std::strcmp(key, "SA")) {
            gs.SetStrokeAdjustment(value->GetBool());
        } else if (!std::strcmp(key, "SM")) {
            if (FiniteNumber(value, number)) gs.SetSmoothness(number);
        } else if (!std::strcmp(key, "SMask")) {
            if (value->IsDict()) {
                const SoftMask mask(value);
                gs.SetSoftMask(&mask);
                // The matrix in force now is stored with the mask, since the CTM may change after
                // this dictionary has been applied.
                gs.SetSoftMaskMatrix(gs.GetCTM());
            } else if (value->IsName()) {
                // A name in place of a dictionary removes the current mask, and its matrix is
                // reset with it so that none is left over from the earlier mask.
                gs.SetSoftMask(nullptr);
                gs.SetSoftMaskMatrix(Common::Matrix2D());
            }
        } else if (!std::strcmp(key, "TK")) {
            gs.SetTextKnockout(value->GetBool());
        } else if (!std::strcmp(key, "TR2")) {
            gs.SetTransfer(value);
            seen_tr2 = true;
        } else if (!std::strcmp(key, "TR")) {
            if (seen_tr2) continue;
            if (SDF::IsCheckingMode(mode) && NameEquals(value, "Default")) value->SetName("Bad");
            gs.SetTransfer(value);
        } else if (!std::strcmp(key, "UCR2")) {
            gs.SetUndercolorRemoval(value);
            seen_ucr2 = true;
        } else if (!std::strcmp(key, "UCR")) {
            if (!seen_ucr2) gs.SetUndercolorRemoval(value);
        }
    }

    // Replaces the whole array with the single chosen name, so [Foo Multiply] becomes Multiply.
    // The unique_ptr frees the name if Put throws; once Put has returned, release leaves it to the
    // dictionary.
    if (blend_array_name) {
        auto name = std::make_unique<SDF::Name>(blend_array_name);
        dict->Put(SDF::Name("BM"), name.get());
        name.release();
    }
    return 1;
}

}  // namespace kzr::PDF
