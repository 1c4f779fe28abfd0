#include "PDF/Font/CascadingFontSubst.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Common/CharsetGuess.h"
#include "FontSupport/SymbolFontCodes.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/FontSubstBase14.h"
#include "PDF/Font/FontSubstPlugins.h"

namespace kzr::PDF {
namespace {

constexpr UInt32 kFirstAscii = 0x20;
constexpr UInt32 kLastAscii = 0x7E;
// GB2312, which the character-set guess has no name for.
constexpr Int32 kGb2312Charset = 134;

bool IsPrintableAscii(UInt32 code) noexcept { return code >= kFirstAscii && code <= kLastAscii; }

// The turn by `angle` degrees in outline coordinates (y negated), folded
// into (-180, 180].
double TurnRadians(double angle) {
    const double turns = angle / 360 + 0.5;
    return (turns - std::floor(turns) - 0.5) * 2 * M_PI;
}

struct Box {
    double x1 = std::numeric_limits<double>::infinity();
    double y1 = std::numeric_limits<double>::infinity();
    double x2 = -std::numeric_limits<double>::infinity();
    double y2 = -std::numeric_limits<double>::infinity();
};

// Turns the points from first_point on about (cx, cy), gathering the box of
// the result.
Box Turn(std::vector<double>& points, size_t first_point, double radians, double cx, double cy) {
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    Box box;
    for (size_t i = first_point; i + 1 < points.size(); i += 2) {
        const double dx = points[i] - cx;
        const double dy = points[i + 1] - cy;
        const double x = cx + dx * c + dy * s;
        const double y = cy - dx * s + dy * c;
        points[i] = x;
        points[i + 1] = y;
        box.x1 = std::min(box.x1, x);
        box.y1 = std::min(box.y1, y);
        box.x2 = std::max(box.x2, x);
        box.y2 = std::max(box.y2, y);
    }
    return box;
}

// The legacy character set a single code suggests; codes that are no
// Unicode scalar value suggest none.
Int32 CharsetOfCode(UInt32 code) {
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return kAnsiCharset;
    return GetCharsetForCodePoints(&code, 1).charset;
}

}  // namespace

CascadingFontSubst::CascadingFontSubst(const FontRequest& request, FontImpl* font)
    : m_request(request), m_font(font), m_vertical_angle(font && !font->IsHorizontalMode() ? 270 : 0) {}

CascadingFontSubst::~CascadingFontSubst() {
    // An event arriving from another thread must find the chain unlinked
    // before its members go.
    DetachFromSources();
    while (!m_sources.empty()) m_sources.pop_back();
    m_ascii_source.reset();
}

void CascadingFontSubst::AddSource(std::unique_ptr<iPlatformFontSubst> source) {
    if (!source || !source->IsAvailable()) return;
    m_sources.push_back(std::move(source));
    if (!m_first) m_first = m_sources.back().get();
}

void CascadingFontSubst::RecordCodepoint(UInt32 cp) {
    if (cp < 32) return;
    if (!m_gathered.empty() && m_gathered.back() == cp) return;
    m_gathered.Append(cp);
}

// Look-ups ----------------------------------------------------------------------------

bool CascadingFontSubst::FindSubstitute(const UInt32* cps, UInt32 count, bool exact) {
    iPlatformFontSubst* const previous = m_current;
    if (m_current_index == 0 && !m_sources.empty()) {
        m_current = m_sources[0].get();
        ++m_subst_id;
    }
    bool found = m_current && m_current->FindSubstitute(cps, count, exact);
    if (!found) {
        m_current = nullptr;
        for (UInt32 i = m_current_index + 1; i < m_sources.size() && !found; ++i) {
            m_current = m_sources[i].get();
            m_current_index = i;
            found = m_current->FindSubstitute(cps, count, exact);
        }
    }
    if (!found) {
        Reset();
        // The source in use stays in use; the next look-up starts again at
        // the first source.
        m_current = previous;
        return false;
    }
    ++m_subst_id;
    if (!m_ascii_source && (count == 0 || (cps[0] >= 0x20 && cps[0] <= 0x7F))) PrepareAsciiSource();
    ++m_subst_id;
    m_gathered.Clear();
    return true;
}

bool CascadingFontSubst::Advance(const UInt32* cps, UInt32 count, bool exact) {
    if (!m_gathered.empty()) {
        if (!m_gathered.EndsWith(cps, count)) m_gathered.Append(cps, count);
        // A copy: the look-up empties the history it is given.
        const FlexVector<UInt32> history = m_gathered.Copy();
        if (FindSubstitute(history.data(), history.size(), exact)) return true;
    }
    if (count == 0) return false;
    m_gathered.Clear();
    return FindSubstitute(cps, count, exact);
}

void CascadingFontSubst::PrepareAsciiSource() {
    if (m_current && m_current == m_ascii_source.get()) return;
    m_ascii_source.reset();
    if (!m_current) return;
    std::unique_ptr<iPlatformFontSubst> source;
    if (std::strcmp(m_current->GetName(), "FontSubstBase14") == 0) {
        auto standard = std::make_unique<FontSubstBase14>(m_request, m_font);
        // It mostly wants the face the current source holds.
        if (const auto* current = dynamic_cast<const FontSubstBase14*>(m_current)) standard->OfferFaceOf(*current);
        source = std::move(standard);
    } else if (std::strcmp(m_current->GetName(), "FontSubstWindowsAdaptor") == 0) {
        // Its faces are no FreeType faces another source could share.
        return;
    } else if (FT::FreeTypeFacePtr face = m_current->GetActiveFace()) {
        source = std::make_unique<FontSubstFreetypeAdaptor>(std::move(face), m_request, m_font);
    }
    if (!source) return;
    UInt32 ascii[kLastAscii - kFirstAscii + 1];
    for (UInt32 i = 0; i < kLastAscii - kFirstAscii + 1; ++i) ascii[i] = kFirstAscii + i;
    if (source->FindSubstitute(ascii, kLastAscii - kFirstAscii + 1, false)) m_ascii_source = std::move(source);
}

bool CascadingFontSubst::PrepareToRenderText(const UInt32* cps, UInt32 count) {
    m_gathered.Append(cps, count);
    if (!m_current) {
        if (m_download_seen.exchange(false)) FindSubstitute(cps, count, false);
        if (!m_current) return false;
    }
    // Each pass moves to another source, or fails.
    for (size_t pass = 0;; ++pass) {
        if (m_current->PrepareToRenderText(cps, count)) return true;
        if (pass >= m_sources.size() || !Advance(cps, count, false) || !m_current) return false;
    }
}

void CascadingFontSubst::Reset() {
    for (const std::unique_ptr<iPlatformFontSubst>& source : m_sources) source->Reset();
    m_request.ClearCodepoints();
    m_gathered.Clear();
    m_current = nullptr;
    m_current_index = 0;
}

// Questions answered by the source in use ----------------------------------------

bool CascadingFontSubst::InitFontDescriptor(SDF::Obj* descriptor) {
    for (size_t pass = 0;; ++pass) {
        iPlatformFontSubst* source = Asked();
        if (!source) return false;
        if (source->InitFontDescriptor(descriptor)) return true;
        if (pass >= m_sources.size() || !Advance(nullptr, 0, false)) return false;
    }
}

SDF::Obj* CascadingFontSubst::GetFontDescriptor() {
    for (size_t pass = 0;; ++pass) {
        iPlatformFontSubst* source = Asked();
        if (!source) return nullptr;
        if (SDF::Obj* descriptor = source->GetFontDescriptor()) return descriptor;
        if (pass >= m_sources.size() || !Advance(nullptr, 0, false)) return nullptr;
    }
}

UInt32 CascadingFontSubst::GetUnitsPerEm() {
    for (size_t pass = 0;; ++pass) {
        iPlatformFontSubst* source = Asked();
        if (!source) return 0;
        if (const UInt32 units = source->GetUnitsPerEm()) return units;
        if (pass >= m_sources.size() || !Advance(nullptr, 0, false)) return 0;
    }
}

Filters::FilterPtr CascadingFontSubst::GetFontData() {
    iPlatformFontSubst* source = Asked();
    return source ? source->GetFontData() : nullptr;
}

StackString128 CascadingFontSubst::GetSubstFontName() {
    if (iPlatformFontSubst* source = Asked()) return source->GetSubstFontName();
    StackString128 name;
    name.Write("None");
    return name;
}

FT::FreeTypeFacePtr CascadingFontSubst::GetActiveFace() {
    iPlatformFontSubst* source = Asked();
    return source ? source->GetActiveFace() : nullptr;
}

void CascadingFontSubst::HandleEvent(StringRef name) {
    if (name.Contains("font") && name.Contains("download")) m_download_seen.store(true);
}

// Widths and outlines ----------------------------------------------------------------

bool CascadingFontSubst::WidthWalk(UInt32 code, bool is_glyph_id, Int32& width) {
    if (!is_glyph_id && code < 32) {
        width = 1000;
        return false;
    }
    RecordCodepoint(code);
    Int64 left = static_cast<Int64>(m_sources.size());
    for (;;) {
        iPlatformFontSubst* source =
            !is_glyph_id && IsPrintableAscii(code) && m_ascii_source ? m_ascii_source.get() : Asked();
        if (!source) return false;
        const bool found = source->GetGlyphWidth(code, is_glyph_id, width);
        if (!m_current || found) return found;
        const UInt32 one[1] = {code};
        if (!Advance(one, 1, code == 0)) return false;
        if (--left < 0) return false;
    }
}

bool CascadingFontSubst::GetGlyphWidth(UInt32 code, bool is_glyph_id, Int32& width) {
    if (WidthWalk(code, is_glyph_id, width)) return true;
    if (is_glyph_id) return false;
    const UInt32 mapped = FT::MapSymbolPUAToUnicode(code);
    return mapped != code && WidthWalk(mapped, false, width);
}

bool CascadingFontSubst::PathWalk(UInt32 code, UInt32 glyph_id, std::vector<UInt8>& operators,
                                  std::vector<double>& points, bool conic_to_cubic, double pdf_width) {
    if (code >= 1 && code < 32) {
        operators.clear();
        points.clear();
        return false;
    }
    RecordCodepoint(code);
    const size_t first_operator = operators.size();
    const size_t first_point = points.size();
    Int64 left = static_cast<Int64>(m_sources.size());
    for (;;) {
        iPlatformFontSubst* source = IsPrintableAscii(code) && m_ascii_source ? m_ascii_source.get() : Asked();
        if (!source) return false;
        if (source->GetGlyphPath(code, glyph_id, operators, points, conic_to_cubic, pdf_width)) break;
        // Whatever a failing source left behind is not a glyph.
        operators.resize(first_operator);
        points.resize(first_point);
        if (!m_current) return false;
        const UInt32 one[1] = {code};
        if (!Advance(one, 1, code == 0)) return false;
        if (--left < 0) return false;
    }
    if (m_vertical_angle != 0) TurnForVerticalWriting(code, points, first_point);
    return true;
}

bool CascadingFontSubst::GetGlyphPath(UInt32 unicode, UInt32 glyph_id, std::vector<UInt8>& operators,
                                      std::vector<double>& points, bool conic_to_cubic, double pdf_width) {
    if (PathWalk(unicode, glyph_id, operators, points, conic_to_cubic, pdf_width)) return true;
    if (unicode == 0) return false;
    const UInt32 mapped = FT::MapSymbolPUAToUnicode(unicode);
    return mapped != unicode && PathWalk(mapped, glyph_id, operators, points, conic_to_cubic, pdf_width);
}

void CascadingFontSubst::TurnForVerticalWriting(UInt32 code, std::vector<double>& points,
                                                size_t first_point) const {
    // Turns are about the point (500, -400) of the em square in outline
    // coordinates, the middle of a full-width cell.
    const double angle = m_vertical_angle;
    if ((code >= 0x3003 && code <= 0x301F) || code == 0x30FC) {
        Turn(points, first_point, TurnRadians(angle), 500, -400);
    } else if (code == 0x3001 || code == 0x3002) {
        // The ideographic comma and full stop keep their shape but move from
        // the lower left of the cell to the upper right: turned over and
        // back about their own centre.
        const Box box = Turn(points, first_point, TurnRadians(180), 500, -400);
        if (box.x1 <= box.x2) {
            Turn(points, first_point, TurnRadians(-180), (box.x1 + box.x2) / 2, (box.y1 + box.y2) / 2);
        }
    } else if (code >= 0xFF10 && code <= 0xFF19) {
        // Full-width digits stand upright.
    } else {
        const Int32 charset = CharsetOfCode(code);
        if (charset == kShiftJisCharset || charset == kGb2312Charset || charset == kChineseBig5Charset) return;
        Turn(points, first_point, TurnRadians(angle), 500, -400);
    }
}

}  // namespace kzr::PDF
