#pragma once
// Text shaping: a run of UTF-8 text set in one FreeType face becomes
// positioned glyphs, each tied to the code points of the text it draws.
//
// - TextShaper: one per face, made and owned by the face
//   (FreeTypeFace::GetTextShaper) and dropped when the face's size or
//   resolution changes, since its scale is the face's size when it is made.
//   It holds the shaping engine's font over the face and one buffer that
//   every call reuses.
// - ShapingBuffers: the caller's work area: the glyph records of the last
//   run, scratch space and the feature lists built so far.
// - ShapeText: shapes one run into a GlyphRun whose records live in the
//   ShapingBuffers until the next call with the same buffers.
//
// Contract: font programs are untrusted; the engine validates the font's
// layout tables itself, and every cluster it reports is checked against the
// text before a byte is read. Invalid UTF-8 is shaped as U+FFFD, one per bad
// byte, and never fails. Failures: a shaper that cannot be made reports
// "Failed to Create hb_font object"; an engine that runs out of memory
// reports kzr::Common::BadAllocException; texts longer than
// kMaxShapedTextBytes report kzr::StorageCapacityException; growing the
// glyph records throws as std::vector does. No locks: a shaper and a set of
// buffers are used by one thread at a time.
#include <map>
#include <memory>
#include <vector>

#include "Common/FlexVector.h"
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "FontSupport/ShapedGlyph.h"

struct hb_font_t;
struct hb_buffer_t;

namespace kzr {

namespace FT {
class FreeTypeFace;
}

// The shaping features that callers switch, numbered from 1; bit n - 1 of a
// FeatureMask word stands for feature n.
enum ShapingFeature : UInt32 {
    e_feature_liga = 1,
    e_feature_rlig = 2,
    e_feature_dlig = 3,
    e_feature_smcp = 4,
    e_feature_sups = 5,
    e_feature_subs = 6,
    e_feature_falt = 7,
    e_feature_hist = 8,
    e_feature_init = 9,
    e_feature_hlig = 10,
    e_feature_ccmp = 11,
    e_feature_locl = 12,
    e_feature_mark = 13,
    e_feature_mkmk = 14,
    e_feature_rclt = 15,
    e_feature_curs = 16,
    e_feature_kern = 17,
    e_feature_calt = 18,
    e_feature_clig = 19,
    e_feature_half = 20,
    e_feature_mset = 21,
    e_feature_abvm = 22,
};
inline constexpr UInt32 kShapingFeatureCount = 22;

// The features a run switches on and off: two 32-bit words, passed as one
// 64-bit value with the enabled word in the low half. A bit is never set in
// both words through Enable and Disable; feature numbers outside 1 to 22 are
// ignored.
class FeatureMask {
public:
    constexpr FeatureMask() noexcept = default;
    constexpr explicit FeatureMask(UInt64 packed) noexcept
        : m_enabled(static_cast<UInt32>(packed)), m_disabled(static_cast<UInt32>(packed >> 32)) {}

    FeatureMask& Enable(UInt32 feature) noexcept;
    FeatureMask& Disable(UInt32 feature) noexcept;
    FeatureMask& Set(UInt32 feature, bool on) noexcept { return on ? Enable(feature) : Disable(feature); }

    constexpr UInt32 GetEnabled() const noexcept { return m_enabled; }
    constexpr UInt32 GetDisabled() const noexcept { return m_disabled; }
    constexpr UInt64 GetPacked() const noexcept { return static_cast<UInt64>(m_disabled) << 32 | m_enabled; }

    // The order of the feature cache: the disabled word, then the enabled one.
    friend constexpr bool operator<(FeatureMask a, FeatureMask b) noexcept {
        return a.m_disabled != b.m_disabled ? a.m_disabled < b.m_disabled : a.m_enabled < b.m_enabled;
    }
    friend constexpr bool operator==(FeatureMask a, FeatureMask b) noexcept {
        return a.m_enabled == b.m_enabled && a.m_disabled == b.m_disabled;
    }

private:
    UInt32 m_enabled = 0;
    UInt32 m_disabled = 0;
};

// One feature setting as the shaping engine takes it: the OpenType tag, the
// value (1 on, 0 off) and the byte range of the text it applies to.
struct FeatureRecord {
    UInt32 tag = 0;
    UInt32 value = 0;
    UInt32 start = 0;
    UInt32 end = 0;
};

// The enabled features in ascending number, then the disabled ones, each
// over the whole text. Room for one more than the table inline.
using FeatureArray = FlexVector<FeatureRecord, kShapingFeatureCount + 1>;
using FeatureArrayPtr = std::shared_ptr<const FeatureArray>;

// The feature table entry of a feature number, "-liga" to "-abvm" (the text
// after the minus enables the feature); null outside 1 to 22.
const char* GetShapingFeatureText(UInt32 feature) noexcept;

// A pair of signed 32-bit values in one 64-bit value, x in the low half.
constexpr UInt64 PackShapingPair(Int32 x, Int32 y) noexcept {
    return static_cast<UInt64>(static_cast<UInt32>(y)) << 32 | static_cast<UInt32>(x);
}

// The glyph of a record that carries a further code point of a cluster and
// draws nothing.
inline constexpr UInt32 kPlaceholderGlyph = 0xFFFFFFFF;

// The result of one ShapeText call. The records point into the
// ShapingBuffers and stay valid until the next call with them. A record's
// cluster length counts bytes of the caller's text, also where the text of a
// symbol font was rewritten for shaping, so the lengths of a run add up to
// its text's length; its code point is the one shaped (in the font's own
// symbol block for such fonts).
struct GlyphRun {
    const char* text = nullptr;  // the caller's text
    UInt32 text_length = 0;
    const FT::ShapedGlyph* glyphs = nullptr;  // null when there are none
    UInt32 glyph_count = 0;
    // The ISO 15924 tag of the script resolved for the run; 0 for none.
    UInt32 script = 0;
    // 'N' when no script was resolved, 'L' for a run shaped right-to-left,
    // 'R' for one shaped left-to-right; 'L' also for an empty run and for
    // byte-coded symbol text. The flow layout reads these letters as they
    // stand.
    char run_class = 'L';
    // Always false on return; the flow layout's own mark.
    bool flag = false;
};

class ShapingBuffers {
public:
    ShapingBuffers() { Init(); }
    ShapingBuffers(const ShapingBuffers&) = delete;
    ShapingBuffers& operator=(const ShapingBuffers&) = delete;
    ~ShapingBuffers() = default;

    // Empty buffers with room for kInitialGlyphRecords records.
    void Init();
    // Frees the feature cache, the scratch buffers and the records.
    void Destroy() noexcept;

    // The feature list of a mask, built on first request and shared from
    // then on; the caller holds it for its ShapeText call.
    FeatureArrayPtr GetFeatureArray(FeatureMask mask);

    // The records of the last run.
    const std::vector<FT::ShapedGlyph>& GetGlyphs() const noexcept { return m_glyphs; }

private:
    friend struct ShapeTextAccess;

    std::vector<FT::ShapedGlyph> m_glyphs;
    FlexVector<char, 16> m_text;      // the run's text rewritten for a symbol font
    FlexVector<UInt32> m_codepoints;  // scratch of the rewriting
    // Where each code point starts in the caller's text and in m_text.
    FlexVector<UInt32> m_caller_offsets;
    FlexVector<UInt32> m_shaped_offsets;
    std::map<FeatureMask, std::shared_ptr<FeatureArray>> m_features;
};

class TextShaper {
public:
    TextShaper() noexcept = default;
    TextShaper(const TextShaper&) = delete;
    TextShaper& operator=(const TextShaper&) = delete;
    ~TextShaper();

    FT::FreeTypeFace* GetFace() const noexcept { return m_face; }

private:
    friend void CreateImpl(TextShaper& shaper, FT::FreeTypeFace& face);
    friend struct ShapeTextAccess;

    hb_font_t* m_font = nullptr;
    hb_buffer_t* m_buffer = nullptr;
    FT::FreeTypeFace* m_face = nullptr;  // outlives its shaper
};

// Makes the shaper's buffer and font for the face at the face's present
// size. The face calls it; a failure leaves the shaper empty.
void CreateImpl(TextShaper& shaper, FT::FreeTypeFace& face);

// Shapes the text. origin (x, y) is added to every position and spacing
// (dx, dy) to every glyph's advance, both in the caller's units (packed by
// PackShapingPair); xscale and yscale convert the face's 26.6 units into the
// caller's. features may be null (the engine's defaults). rtl shapes the run
// right-to-left.
GlyphRun& ShapeText(GlyphRun& run, ShapingBuffers& buffers, StringRef text, TextShaper& shaper, UInt64 origin,
                    UInt64 spacing, double xscale, double yscale, const FeatureArrayPtr& features, bool rtl);
inline GlyphRun& ShapeText(GlyphRun& run, ShapingBuffers& buffers, StringRef text, TextShaper& shaper, UInt64 origin,
                           UInt64 spacing, double scale, const FeatureArrayPtr& features, bool rtl) {
    return ShapeText(run, buffers, text, shaper, origin, spacing, scale, scale, features, rtl);
}

}  // namespace kzr
