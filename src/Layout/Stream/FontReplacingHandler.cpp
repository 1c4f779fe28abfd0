/*
 * Swaps in a replacement face for characters the element's own face cannot show, while keeping the
 * target's font and pen consistent. SetFont decides whether replacement is needed, picks a face
 * from the cache or the providers, and stores both requests, the metrics and the coverage set.
 * AddGlyphs relies on that state: it sorts each glyph onto the element or the replacement side,
 * and FlushGlyphRun hands on the runs, changing the target's font where the side changes.
 * mp_current_face links the two, as it records the face the target was last given.
 */
#include "Layout/Stream/FontReplacingHandler.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "FontSupport/iFontProvider.h"

namespace kzr::Layout {

namespace {

// Positions are recorded values: differences saturate instead of wrapping.
Int32 Difference(Int32 a, Int32 b) noexcept {
    // The subtraction runs in 64 bits so it cannot overflow before the clamp: Difference(0,
    // INT32_MIN) is 2147483648 there and comes back as INT32_MAX.
    return static_cast<Int32>(std::clamp<Int64>(Int64{a} - b, INT32_MIN, INT32_MAX));
}

// A box font counts the same as no face at all, which sends SetFont on to look for something
// better.
bool IsUsable(const FT::FreeTypeFace* face) noexcept { return face && !face->IsBoxFont(); }

// The requested family, followed by the face's when neither begins with the other.
std::string AdjustedName(StringRef requested, const FT::FreeTypeFace* face) {
    std::string name = requested.ToString();
    if (!face) return name;
    const StringRef family = face->GetFamilyName();
    const StringRef built(name);
    // The names are joined without a separator: "Sans" with a face family "Serif" gives
    // "SansSerif", while "Sans" with "Sans Bold" stays "Sans".
    if (!built.StartsWith(family) && !family.StartsWith(built)) name.append(family.data() ? family.data() : "", family.size());
    return name;
}

}  // namespace

FontReplacingContentStream::FontReplacingContentStream(iContentHandler* target) : PassThroughContentHandler(target) {}

FontReplacingContentStream::~FontReplacingContentStream() = default;

// Null is dropped here because SetFont calls through each stored pointer without a check.
void FontReplacingContentStream::AddFontProvider(FontSupport::iFontProvider* provider) {
    if (provider) m_providers.push_back(provider);
}

// The pointer is borrowed from the cache entry, and entries are not removed, so it stays valid as
// long as the handler.
FT::FreeTypeFace* FontReplacingContentStream::LookupReplacement(const FontRequest& request) const {
    const auto found = m_cache.find(request);
    return found == m_cache.end() ? nullptr : found->second.m_owner.get();
}

// The first face stored for a request wins; a later one is refused with false. The lookup by
// operator[] creates the empty entry when there is none.
bool FontReplacingContentStream::CacheReplacement(const FontRequest& request, const FT::FreeTypeFacePtr& face) {
    CacheEntry& entry = m_cache[request];
    if (entry.m_owner) return false;
    entry.m_owner = face;
    return true;
}

// Repeats a font change with the metrics saved by the latest SetFont. The qualified call matters:
// a plain SetFont would enter this class's override and reset the replacement state in the middle
// of a run.
void FontReplacingContentStream::HandOnFont(const FontRequest& request, FT::FreeTypeFace* face) {
    // A copy: the target may change the request it is given.
    FontRequest copy = request;
    PassThroughContentHandler::SetFont(copy, m_metrics, face);
}

void FontReplacingContentStream::SetFont(FontRequest& request, const Int32 metrics[3], FreeTypeFace* face) {
    m_incomplete = false;
    m_replacing = false;
    mp_current_face = face;
    mp_element_face = face;
    FontRequest handed = request;

    // With both flags still false, AddGlyphs hands glyphs straight through, so a stale
    // mp_replacement from an earlier element does no work here.
    if (IsUsable(face) && face->GetCodepointCoverage().Covers(request.GetCodepoints())) {
        handed.SetFamilyName(AdjustedName(request.GetFamilyName(), face));
        PassThroughContentHandler::SetFont(handed, metrics, face);
        return;
    }

    m_replacing = true;
    // Kept unmodified, so that FlushGlyphRun can switch back to the element's face with the
    // request it came with.
    m_element_request = request;
    std::copy(metrics, metrics + 3, m_metrics);
    FT::FreeTypeFace* const cached = LookupReplacement(request);
    const bool tried = m_tried.count(request) != 0;

    FT::FreeTypeFace* chosen = face;
    if (cached) {
        mp_replacement = cached;
        m_replacement_owner = m_cache[request].m_owner;
        // A cached face for a tried request is one that was not usable, so the element's own face
        // stays the chosen one.
        if (!tried) {
            m_incomplete = !cached->GetCodepointCoverage().Covers(request.GetCodepoints());
            chosen = cached;
        } else {
            m_incomplete = true;
        }
    } else if (tried) {
        mp_replacement = nullptr;
        m_replacement_owner.reset();
        m_incomplete = true;
    } else {
        handed.SetOption();
        UInt32 size = 12;
        UInt32 resolution = 96;
        if (face) {
            const UInt64 packed = face->GetCharSize();
            // The packed size holds two 32-bit values and the larger one is searched for; 12 and
            // 96 stand in when the element has no face.
            size = std::max(static_cast<UInt32>(packed), static_cast<UInt32>(packed >> 32));
            resolution = face->GetResolution();
        }
        FT::FreeTypeFacePtr found;
        FT::FreeTypeFacePtr last;
        for (FontSupport::iFontProvider* provider : m_providers) {
            // last is overwritten by every provider, including with null, so an unusable face from
            // an earlier provider does not survive a later empty answer.
            last = provider->FindFont(handed, size, resolution);
            if (IsUsable(last.get())) {
                found = last;
                break;
            }
        }
        if (!found && last) found = last;  // a box font, from the last provider
        if (found) {
            CacheReplacement(request, found);
            mp_replacement = found.get();
            m_replacement_owner = found;
            chosen = found.get();
        } else {
            m_incomplete = true;
            mp_replacement = nullptr;
            m_replacement_owner.reset();
            if (!IsUsable(face)) {
                // Without a face of its own, any face of the family is better.
                handed.ClearCodepoints();
                // This second pass accepts the first non-null face, a box font included.
                // m_incomplete stays true, and handed keeps its cleared codepoints when it is
                // stored and passed on below.
                for (FontSupport::iFontProvider* provider : m_providers) {
                    FT::FreeTypeFacePtr any = provider->FindFont(handed, size, resolution);
                    if (!any) continue;
                    CacheReplacement(request, any);
                    mp_replacement = any.get();
                    m_replacement_owner = any;
                    chosen = any.get();
                    break;
                }
            }
        }
    }

    if (!IsUsable(chosen)) {
        m_coverage.Clear();
        // An equal request later finds itself here and skips the provider search.
        m_tried.insert(request);
    } else {
        m_coverage = chosen->GetCodepointCoverage();
    }
    handed.SetFamilyName(AdjustedName(request.GetFamilyName(), chosen));
    m_replacement_request = handed;
    // The target starts with the chosen face, so a run that begins with element-side glyphs causes
    // a switch back first.
    mp_current_face = chosen;
    PassThroughContentHandler::SetFont(handed, metrics, chosen);
}

void FontReplacingContentStream::AddGlyphs(const PositionedGlyphSpan& glyphs) {
    if (!m_incomplete && !m_replacing) {
        PassThroughContentHandler::AddGlyphs(glyphs);
        return;
    }
    m_pending.clear();
    m_pending_side.clear();
    const bool symbol = mp_replacement && mp_replacement->IsSymbolFont();
    for (UInt32 i = 0; i < glyphs.m_count; ++i) {
        PositionedGlyph record = glyphs.m_data[i];
        const UInt32 code = static_cast<UInt32>(record.m_character);
        UInt8 side = kElementSide;
        // m_replace_all waives the coverage test alone; a replacement face, a nonzero character
        // and a nonzero glyph index are still required.
        if (mp_replacement && code != 0 && (m_replace_all || m_coverage.Contains(code))) {
            UInt32 glyph;
            UInt32 mapped = code;
            if (symbol) {
                mapped = mp_replacement->MapSymbolCodepoint(code);
                glyph = mp_replacement->GetGlyphIndex(mapped);
            } else {
                glyph = mp_replacement->GetGlyphIndex(code);
            }
            // A glyph 0 would draw the replacement's missing-glyph box: such a
            // character stays with the element's face instead.
            if (glyph != 0) {
                record.m_glyph = static_cast<Int32>(glyph);
                record.m_character = static_cast<Int32>(mapped);
                side = kReplacementSide;
            }
        }
        m_pending.push_back(record);
        m_pending_side.push_back(side);
    }
    // The run starts from an offset of 0, and the offset it reports is undone afterwards, which
    // returns the pen to its starting point.
    const Int32 moved = FlushGlyphRun(0);
    if (moved != 0) PassThroughContentHandler::MoveTo(Difference(0, moved), 0);
}

// Moves the pen to the first pending glyph and makes the positions relative to it. Glyphs at 100,
// 160 and 220 become a move by 100 and positions 0, 60 and 120; the returned 100 lets AddGlyphs
// move back.
Int32 FontReplacingContentStream::FlushGlyphRun(Int32 handed_on) {
    if (m_pending.empty()) return handed_on;
    const Int32 x0 = m_pending.front().m_x;
    for (PositionedGlyph& record : m_pending) record.m_x = Difference(record.m_x, x0);
    if (x0 != handed_on) PassThroughContentHandler::MoveTo(Difference(x0, handed_on), 0);
    size_t begin = 0;
    // Each pass takes the longest stretch on one side: element, element, replacement, element
    // gives three AddGlyphs calls with 2, 1 and 1 glyphs.
    while (begin < m_pending.size()) {
        const UInt8 side = m_pending_side[begin];
        size_t end = begin + 1;
        while (end < m_pending.size() && m_pending_side[end] == side) ++end;
        FT::FreeTypeFace* const needed = side == kReplacementSide ? mp_replacement : mp_element_face;
        // Comparing with the target's last face avoids repeated font changes, also across separate
        // AddGlyphs calls.
        if (needed != mp_current_face) {
            HandOnFont(side == kReplacementSide ? m_replacement_request : m_element_request, needed);
            mp_current_face = needed;
        }
        PassThroughContentHandler::AddGlyphs(
            PositionedGlyphSpan{m_pending.data() + begin, static_cast<UInt32>(end - begin)});
        begin = end;
    }
    m_pending.clear();
    m_pending_side.clear();
    return x0;
}

}  // namespace kzr::Layout
