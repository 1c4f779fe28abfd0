#include "FontSupport/TextShaper.h"

#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "Common/Exception.h"
#include "Common/LazyLibrary.h"
#include "Common/TextDirection.h"
#include "Common/UnicodeUtils.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/ShapingLimits.h"
#include "FontSupport/SymbolFontCodes.h"

namespace kzr {

static_assert(sizeof(FeatureRecord) == sizeof(hb_feature_t), "FeatureRecord is copied into hb_feature_t");

namespace {

// HarfBuzz is opened on the first shaping: linked, it and the libraries
// under it (GLib, Graphite, PCRE2) cost every run of the program their
// loading before main, and most conversions never shape.
struct HarfBuzzLibrary {
    decltype(&hb_buffer_add_utf8) buffer_add_utf8;
    decltype(&hb_buffer_allocation_successful) buffer_allocation_successful;
    decltype(&hb_buffer_clear_contents) buffer_clear_contents;
    decltype(&hb_buffer_create) buffer_create;
    decltype(&hb_buffer_destroy) buffer_destroy;
    decltype(&hb_buffer_get_glyph_infos) buffer_get_glyph_infos;
    decltype(&hb_buffer_get_glyph_positions) buffer_get_glyph_positions;
    decltype(&hb_buffer_get_segment_properties) buffer_get_segment_properties;
    decltype(&hb_buffer_guess_segment_properties) buffer_guess_segment_properties;
    decltype(&hb_buffer_set_direction) buffer_set_direction;
    decltype(&hb_buffer_set_script) buffer_set_script;
    decltype(&hb_feature_from_string) feature_from_string;
    decltype(&hb_font_destroy) font_destroy;
    decltype(&hb_font_get_empty) font_get_empty;
    decltype(&hb_ft_font_create) ft_font_create;
    decltype(&hb_shape) shape;
};

bool BindHarfBuzz(const Common::LibrarySymbols& symbol, HarfBuzzLibrary& lib, std::string&) {
    return symbol("hb_buffer_add_utf8", lib.buffer_add_utf8) &&
           symbol("hb_buffer_allocation_successful", lib.buffer_allocation_successful) &&
           symbol("hb_buffer_clear_contents", lib.buffer_clear_contents) &&
           symbol("hb_buffer_create", lib.buffer_create) &&
           symbol("hb_buffer_destroy", lib.buffer_destroy) &&
           symbol("hb_buffer_get_glyph_infos", lib.buffer_get_glyph_infos) &&
           symbol("hb_buffer_get_glyph_positions", lib.buffer_get_glyph_positions) &&
           symbol("hb_buffer_get_segment_properties", lib.buffer_get_segment_properties) &&
           symbol("hb_buffer_guess_segment_properties", lib.buffer_guess_segment_properties) &&
           symbol("hb_buffer_set_direction", lib.buffer_set_direction) &&
           symbol("hb_buffer_set_script", lib.buffer_set_script) &&
           symbol("hb_feature_from_string", lib.feature_from_string) &&
           symbol("hb_font_destroy", lib.font_destroy) &&
           symbol("hb_font_get_empty", lib.font_get_empty) &&
           symbol("hb_ft_font_create", lib.ft_font_create) &&
           symbol("hb_shape", lib.shape);
}

// The loaded library; a report naming why it could not be loaded.
const HarfBuzzLibrary& HB() {
    static Common::LazyLibrary<HarfBuzzLibrary> library("libharfbuzz.so.0", BindHarfBuzz);
    return library.Require(Common::ReportSite{"harfbuzz", __LINE__, "TextShaper", "LoadHarfBuzz"}, "The text shaper");
}

constexpr const char* kFeatureTexts[kShapingFeatureCount] = {
    "-liga", "-rlig", "-dlig", "-smcp", "-sups", "-subs", "-falt", "-hist", "-init", "-hlig", "-ccmp",
    "-locl", "-mark", "-mkmk", "-rclt", "-curs", "-kern", "-calt", "-clig", "-half", "-mset", "-abvm",
};

constexpr UInt32 kFeatureBits = (UInt32{1} << kShapingFeatureCount) - 1;

UInt32 FeatureBit(UInt32 feature) noexcept {
    return feature >= 1 && feature <= kShapingFeatureCount ? UInt32{1} << (feature - 1) : 0;
}

// To the nearest 32-bit integer, halves to even (the default rounding
// mode); held to the 32-bit range, NaN gives 0.
Int32 RoundToInt32(double v) noexcept {
    if (std::isnan(v)) return 0;
    const double r = std::nearbyint(v);
    if (r >= 2147483647.0) return std::numeric_limits<Int32>::max();
    if (r <= -2147483648.0) return std::numeric_limits<Int32>::min();
    return static_cast<Int32>(r);
}

// origin + R(v), held to the 32-bit range: fonts may claim any advance.
Int32 Place(Int32 origin, double v) noexcept { return RoundToInt32(origin + v); }

bool IsContinuation(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

// One code point from at most `available` bytes: a well-formed sequence, or
// U+FFFD for one ill-formed byte, as the shaping engine reads the text, so
// that clusters and decoded code points stay in step.
UInt32 DecodeCodepoint(const unsigned char* p, UInt32 available, UInt32& used) noexcept {
    used = 1;
    const unsigned char lead = p[0];
    if (lead < 0x80) return lead;
    UInt32 length = 0;
    UInt32 cp = 0;
    UInt32 lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07, lowest = 0x10000;
    } else {
        return 0xFFFD;
    }
    if (available < length) return 0xFFFD;
    for (UInt32 i = 1; i < length; ++i) {
        if (!IsContinuation(p[i])) return 0xFFFD;
        cp = cp << 6 | (p[i] & 0x3F);
    }
    if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    used = length;
    return cp;
}

// The private-use block of fonts with the Microsoft symbol map.
constexpr UInt32 kMicrosoftSymbolBlock = 0xF000;

bool IsScalarValue(UInt32 cp) noexcept { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

// The byte range of the text that one glyph stands for.
struct ClusterSpan {
    UInt32 start = 0;
    UInt32 length = 0;
};

// Glyphs with equal clusters next to each other form one cluster; its
// lowest-index glyph gets the cluster's bytes (up to the next cluster in
// reading order, or the end of the text), the other glyphs none. The
// first cluster in reading order starts at byte 0. Clusters come from the
// engine: they are held to the text and to reading order before use.
void ComputeClusterSpans(const hb_glyph_info_t* infos, UInt32 count, UInt32 text_length, bool rtl,
                         FlexVector<ClusterSpan, 64>& spans) {
    spans.Resize(count);
    const auto cluster_at = [&](UInt32 i) { return std::min<UInt32>(infos[i].cluster, text_length); };
    UInt32 done = 0;  // glyphs handled, from the reading-order end
    UInt32 previous_end = 0;
    bool first = true;
    while (done < count) {
        // The run [lo, hi) of equal clusters next in reading order.
        UInt32 lo = 0;
        UInt32 hi = 0;
        if (!rtl) {
            lo = done;
            hi = lo + 1;
            while (hi < count && infos[hi].cluster == infos[lo].cluster) ++hi;
        } else {
            hi = count - done;
            lo = hi - 1;
            while (lo > 0 && infos[lo - 1].cluster == infos[hi - 1].cluster) --lo;
        }
        const bool last = (hi - lo) + done == count;
        const UInt32 next_index = rtl ? lo - 1 : hi;
        UInt32 start = first ? 0 : std::max(cluster_at(lo), previous_end);
        UInt32 next = last ? text_length : std::max(cluster_at(next_index), start);
        first = false;
        spans[lo] = ClusterSpan{start, next - start};
        for (UInt32 i = lo + 1; i < hi; ++i) spans[i] = ClusterSpan{next, 0};
        previous_end = next;
        done += hi - lo;
    }
}

}  // namespace

// FeatureMask ------------------------------------------------------------------

FeatureMask& FeatureMask::Enable(UInt32 feature) noexcept {
    m_enabled |= FeatureBit(feature);
    m_disabled &= ~m_enabled;
    return *this;
}

FeatureMask& FeatureMask::Disable(UInt32 feature) noexcept {
    m_disabled |= FeatureBit(feature);
    m_enabled &= ~m_disabled;
    return *this;
}

const char* GetShapingFeatureText(UInt32 feature) noexcept {
    return feature >= 1 && feature <= kShapingFeatureCount ? kFeatureTexts[feature - 1] : nullptr;
}

// ShapingBuffers -------------------------------------------------------------------

void ShapingBuffers::Init() {
    m_glyphs.clear();
    m_glyphs.reserve(kInitialGlyphRecords);
}

void ShapingBuffers::Destroy() noexcept {
    m_features.clear();
    m_text.Clear();
    m_codepoints.Clear();
    m_caller_offsets.Clear();
    m_shaped_offsets.Clear();
    std::vector<FT::ShapedGlyph>().swap(m_glyphs);
}

FeatureArrayPtr ShapingBuffers::GetFeatureArray(FeatureMask mask) {
    std::shared_ptr<FeatureArray>& entry = m_features[mask];
    if (entry) return entry;
    auto array = std::make_shared<FeatureArray>();
    // Bits beyond the table name no feature and are passed over.
    const UInt32 disabled = mask.GetDisabled() & kFeatureBits;
    const UInt32 enabled = mask.GetEnabled() & kFeatureBits & ~disabled;
    const auto add = [&](UInt32 bits, bool on) {
        for (UInt32 n = 1; n <= kShapingFeatureCount; ++n) {
            if (!(bits & FeatureBit(n))) continue;
            hb_feature_t feature;
            if (!HB().feature_from_string(kFeatureTexts[n - 1] + (on ? 1 : 0), -1, &feature)) continue;
            array->PushBack(FeatureRecord{feature.tag, feature.value, feature.start, feature.end});
        }
    };
    add(enabled, true);
    add(disabled, false);
    entry = std::move(array);
    return entry;
}

// TextShaper ---------------------------------------------------------------------------

TextShaper::~TextShaper() {
    // A shaper that never shaped has loaded nothing.
    if (m_font) HB().font_destroy(m_font);
    if (m_buffer) HB().buffer_destroy(m_buffer);
}

void CreateImpl(TextShaper& shaper, FT::FreeTypeFace& face) {
    hb_buffer_t* buffer = HB().buffer_create();
    // The engine's font reads the face's tables and scale; the face outlives
    // it (it owns the shaper), so no destroy callback.
    hb_font_t* font = HB().ft_font_create(face.GetFTFace(), nullptr);
    if (!font || font == HB().font_get_empty() || !HB().buffer_allocation_successful(buffer)) {
        HB().font_destroy(font);
        HB().buffer_destroy(buffer);
        Common::ReportText(Common::ReportSite{"m_font", __LINE__, "TextShaper", "CreateImpl"},
                           "Failed to Create hb_font object");
    }
    if (shaper.m_font) HB().font_destroy(shaper.m_font);
    if (shaper.m_buffer) HB().buffer_destroy(shaper.m_buffer);
    shaper.m_font = font;
    shaper.m_buffer = buffer;
    shaper.m_face = &face;
}

// Shaping ----------------------------------------------------------------------------

struct ShapeTextAccess {
    static GlyphRun& Shape(GlyphRun& run, ShapingBuffers& buffers, StringRef text, TextShaper& shaper,
                           UInt64 origin, UInt64 spacing, double xscale, double yscale,
                           const FeatureArrayPtr& features, bool rtl);
    static void LayOutSymbolBytes(ShapingBuffers& buffers, StringRef text, FT::FreeTypeFace& face, Int32 origin_x,
                                  Int32 origin_y, double xscale, Int32 dx);
    static bool RewriteSymbolText(ShapingBuffers& buffers, StringRef text, const FT::FreeTypeFace& face);
    static UInt32 CallerBytes(const ShapingBuffers& buffers, UInt32 start, UInt32 length) noexcept;
};

// The text of a font with its own symbol block, rewritten for shaping into
// buffers.m_text code point by code point: through the face's byte-code
// ranges when it has them, else into the Microsoft block. Ill-formed bytes
// become U+FFFD first, as the engine would read them (the block rewriting
// takes only well-formed text). Records where each code point starts in
// both texts, so that clusters can be told in the caller's bytes. True
// when the block rewriting was used.
bool ShapeTextAccess::RewriteSymbolText(ShapingBuffers& buffers, StringRef text, const FT::FreeTypeFace& face) {
    FlexVector<char, 16>& out = buffers.m_text;
    out.ClearText();
    buffers.m_caller_offsets.Resize(0);
    buffers.m_shaped_offsets.Resize(0);
    const bool ranges = face.HasSymbolRanges();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (UInt32 at = 0; at < text.size();) {
        UInt32 used = 1;
        UInt32 cp = DecodeCodepoint(bytes + at, text.size() - at, used);
        if (ranges) cp = face.MapSymbolCodepoint(cp);
        if (!IsScalarValue(cp)) cp = 0xFFFD;
        char utf8[8];
        out.Append(Uni::CodePointToUTF8Ref(cp, utf8));
        buffers.m_caller_offsets.PushBack(at);
        at += used;
    }
    buffers.m_caller_offsets.PushBack(text.size());
    if (!ranges) FT::RemapTextToSymbolPUA(out, kMicrosoftSymbolBlock, buffers.m_codepoints, nullptr);
    // The rewritten text is well-formed: one code point for each of the
    // caller's.
    const auto* shaped = reinterpret_cast<const unsigned char*>(out.CharData());
    for (UInt32 at = 0; at < out.size();) {
        UInt32 used = 1;
        DecodeCodepoint(shaped + at, out.size() - at, used);
        buffers.m_shaped_offsets.PushBack(at);
        at += used;
    }
    buffers.m_shaped_offsets.PushBack(out.size());
    return !ranges;
}

// The caller's bytes for the rewritten text's bytes [start, start + length).
UInt32 ShapeTextAccess::CallerBytes(const ShapingBuffers& buffers, UInt32 start, UInt32 length) noexcept {
    const FlexVector<UInt32>& shaped = buffers.m_shaped_offsets;
    const FlexVector<UInt32>& caller = buffers.m_caller_offsets;
    const UInt32 count = std::min(shaped.size(), caller.size());
    if (count == 0) return 0;
    const auto to_caller = [&](UInt32 offset) {
        const UInt32 i = static_cast<UInt32>(std::lower_bound(shaped.begin(), shaped.begin() + count, offset) -
                                             shaped.begin());
        return caller[std::min(i, count - 1)];
    };
    const UInt32 first = to_caller(start);
    const UInt32 last = to_caller(start + length);
    return last > first ? last - first : 0;
}

void ShapeTextAccess::LayOutSymbolBytes(ShapingBuffers& buffers, StringRef text, FT::FreeTypeFace& face,
                                        Int32 origin_x, Int32 origin_y, double xscale, Int32 dx) {
    std::vector<FT::ShapedGlyph>& glyphs = buffers.m_glyphs;
    face.LayoutSingleByteText(text, glyphs);
    // Positions are the sum of the scaled advances with their spacing, as in
    // the shaped path, so that each glyph starts where the previous one's
    // advance ends.
    double pen = 0;
    for (UInt32 i = 0; i < glyphs.size(); ++i) {
        FT::ShapedGlyph& g = glyphs[i];
        const double advance = g.advance * xscale + dx;
        g.x = Place(origin_x, pen);
        g.y = origin_y;
        g.advance = RoundToInt32(advance);
        g.codepoint = text[i];
        g.cluster_length = 1;
        pen += advance;
    }
}

GlyphRun& ShapeTextAccess::Shape(GlyphRun& run, ShapingBuffers& buffers, StringRef text, TextShaper& shaper,
                                 UInt64 origin, UInt64 spacing, double xscale, double yscale,
                                 const FeatureArrayPtr& features, bool rtl) {
    const Int32 origin_x = static_cast<Int32>(static_cast<UInt32>(origin));
    const Int32 origin_y = static_cast<Int32>(static_cast<UInt32>(origin >> 32));
    const Int32 dx = static_cast<Int32>(static_cast<UInt32>(spacing));
    const Int32 dy = static_cast<Int32>(static_cast<UInt32>(spacing >> 32));
    FT::FreeTypeFace& face = *shaper.m_face;
    std::vector<FT::ShapedGlyph>& glyphs = buffers.m_glyphs;

    run = GlyphRun{};
    run.text = text.data();
    run.text_length = text.size();
    glyphs.clear();

    if (text.size() > kMaxShapedTextBytes)
        Common::Report<StorageCapacityException>(KZR_SITE("text.size() <= kMaxShapedTextBytes", "ShapeText"),
                                                 "A text of %u bytes is too long to shape", text.size());

    // A font with the Microsoft symbol map draws byte-coded text byte by
    // byte, unshaped.
    if (face.HasSymbolCharmap() && !text.empty() && text[0] >= 1 && text[0] <= 127) {
        LayOutSymbolBytes(buffers, text, face, origin_x, origin_y, xscale, dx);
        run.glyphs = glyphs.empty() ? nullptr : glyphs.data();
        run.glyph_count = static_cast<UInt32>(glyphs.size());
        return run;
    }

    glyphs.reserve(std::min(text.size(), kMaxReservedGlyphRecords));
    if (text.empty()) return run;

    // A font with a symbol block of its own shapes its text rewritten into
    // the codes its character map has; the records tell that text's code
    // points, back in the font's block, and the caller's bytes.
    const UInt32 base = face.GetSymbolBase();
    StringRef shaped = text;
    bool rewritten = false;
    bool remapped = false;
    if (base != 0 && base != kMicrosoftSymbolBlock) {
        remapped = RewriteSymbolText(buffers, text, face);
        shaped = buffers.m_text.AsStringRef();
        rewritten = true;
    }
    const bool back_map = base == kMicrosoftSymbolBlock || remapped;
    const bool to_unicode = rewritten && face.IsBoxFont();
    const auto* bytes = reinterpret_cast<const unsigned char*>(shaped.data());
    const UInt32 length = shaped.size();

    hb_buffer_t* buffer = shaper.m_buffer;
    HB().buffer_clear_contents(buffer);
    HB().buffer_add_utf8(buffer, shaped.data(), static_cast<int>(length), 0, static_cast<int>(length));
    HB().buffer_set_script(buffer, HB_SCRIPT_INVALID);
    HB().buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    HB().buffer_guess_segment_properties(buffer);
    hb_segment_properties_t props;
    HB().buffer_get_segment_properties(buffer, &props);

    hb_feature_t feature_list[kShapingFeatureCount + 1];
    UInt32 feature_count = 0;
    if (features) {
        for (const FeatureRecord& r : *features) {
            if (feature_count == kShapingFeatureCount + 1) break;
            feature_list[feature_count++] = hb_feature_t{r.tag, r.value, r.start, r.end};
        }
    }
    HB().shape(shaper.m_font, buffer, feature_count ? feature_list : nullptr, feature_count);
    if (!HB().buffer_allocation_successful(buffer)) {
        HB().buffer_clear_contents(buffer);
        Common::ReportText<Common::BadAllocException>(
            KZR_SITE("hb_buffer_allocation_successful(buffer)", "ShapeText"), "Bad Allocation");
    }

    unsigned int count = 0;
    const hb_glyph_position_t* positions = HB().buffer_get_glyph_positions(buffer, &count);
    const hb_glyph_info_t* infos = HB().buffer_get_glyph_infos(buffer, nullptr);
    if (count == 0 || !positions || !infos) {
        HB().buffer_clear_contents(buffer);
        return run;
    }

    FlexVector<ClusterSpan, 64> spans;
    ComputeClusterSpans(infos, count, length, rtl, spans);

    const auto finish_codepoint = [&](UInt32 cp) {
        if (cp == 0xA0) cp = 0x20;
        if (back_map) cp = FT::MapToSymbolPUA(cp, base, nullptr);
        if (to_unicode) cp = FT::MapSymbolPUAToUnicode(cp);
        if (rtl) {
            if (const UInt32 mirror = GetMirroredCodePoint(cp)) cp = mirror;
        }
        return cp;
    };
    UInt32 remaining = 0;  // bytes of the current cluster not yet given to a record
    UInt32 offset = 0;     // where the next code point of the cluster starts
    const auto next_codepoint = [&]() {
        UInt32 used = 1;
        const UInt32 available = std::min(remaining, length - std::min(offset, length));
        const UInt32 cp = available ? DecodeCodepoint(bytes + offset, available, used) : 0xFFFD;
        offset += used;
        remaining -= std::min(used, remaining);
        return finish_codepoint(cp);
    };

    double px = 0;
    double py = 0;
    size_t cluster_begin = 0;  // first record of the cluster being filled
    for (UInt32 i = 0; i < count; ++i) {
        const hb_glyph_position_t& pos = positions[i];
        const ClusterSpan span = spans[i];
        const UInt32 glyph = infos[i].codepoint;
        if (glyph == 0 && pos.x_advance == 0 && span.length == 0 && remaining == 0) continue;

        FT::ShapedGlyph record;
        record.x = Place(origin_x, pos.x_offset * xscale + px);
        record.y = Place(origin_y, -pos.y_offset * yscale + py);
        record.glyph = glyph;
        record.advance = RoundToInt32(pos.x_advance * xscale + dx);
        record.cluster_length = rewritten ? CallerBytes(buffers, span.start, span.length) : span.length;
        if (span.length != 0) {
            remaining = span.length;
            offset = span.start;
        }
        bool moves = true;
        if (remaining > 0) {
            record.codepoint = next_codepoint();
            if (glyph == 0 && span.length == 0) {
                record.advance = 0;
                moves = false;
            }
        }
        glyphs.push_back(record);
        if (i + 1 == count || spans[i + 1].length != 0) {
            while (remaining > 0) {
                FT::ShapedGlyph placeholder;
                placeholder.x = glyphs.back().x;
                placeholder.y = glyphs.back().y;
                placeholder.glyph = kPlaceholderGlyph;
                placeholder.codepoint = next_codepoint();
                glyphs.push_back(placeholder);
            }
        }
        if (remaining == 0) {
            // Right-to-left glyphs come in visual order: the code points of
            // a cluster of several records go back to reading order.
            if (rtl && glyphs.size() - cluster_begin > 1) {
                for (size_t a = cluster_begin, b = glyphs.size() - 1; a < b; ++a, --b)
                    std::swap(glyphs[a].codepoint, glyphs[b].codepoint);
            }
            cluster_begin = glyphs.size();
        }
        if (moves) px += pos.x_advance * xscale + dx;
        py += pos.y_advance * yscale + dy;
    }

    run.glyphs = glyphs.empty() ? nullptr : glyphs.data();
    run.glyph_count = static_cast<UInt32>(glyphs.size());
    if (props.script != HB_SCRIPT_INVALID) {
        run.script = props.script;
        run.run_class = HB_DIRECTION_IS_BACKWARD(props.direction) ? 'L' : 'R';
    } else {
        run.run_class = 'N';
    }
    HB().buffer_clear_contents(buffer);
    return run;
}

GlyphRun& ShapeText(GlyphRun& run, ShapingBuffers& buffers, StringRef text, TextShaper& shaper, UInt64 origin,
                    UInt64 spacing, double xscale, double yscale, const FeatureArrayPtr& features, bool rtl) {
    return ShapeTextAccess::Shape(run, buffers, text, shaper, origin, spacing, xscale, yscale, features, rtl);
}

}  // namespace kzr
