/*
 * Turns the char codes of text runs into glyphs of a font part and later writes the font program
 * that holds them. MapCharCode hands out glyph indices and cmap code points as codes are met; the
 * rebuild and the blank fallback both read these records back in the same order, so indices
 * already given to pages match the program. WriteFontPart therefore has to run after the last code
 * is mapped, because a glyph added later would be missing from the written program. It takes the
 * embedded program or a rebuilt one, falls back to blank outlines on failure, and XORs the head of
 * the program with a key before writing.
 */
#include "Tesselink/ConvertFont.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/FontRebuild.h"
#include "PDF/Font/TType/CFFGenerator.h"
#include "PDF/Font/TType/OpenTypeCreator.h"
#include "SDF/Obj.h"
#include "Tesselink/PartWriter.h"
#include "XPS/XPSContext.h"

namespace kzr::tesselink {
namespace {

// Codes tried by CanBuild when no glyph was asked for yet.
constexpr int kProbeCodes = 8;

// True for the Hebrew and Arabic blocks and the Arabic presentation forms. A single character from
// these ranges gets a private code point even when it is printable and not yet used.
bool IsReshapedScript(Unicode u) {
    return (u >= 0x0590 && u <= 0x06FF) || (u >= 0x0750 && u <= 0x077F) || (u >= 0xFB50 && u <= 0xFDFF) ||
           (u >= 0xFE70 && u <= 0xFEFF);
}

// A page at a time: a rebuilt program is mostly a few KiB, and each chunk is
// zero-filled before it is read into.
void ReadAll(Filters::Filter& source, std::vector<UInt8>& bytes) {
    Filters::FilterReader reader(&source);
    ReadFilterToVector(reader, bytes, 4096);
}

}  // namespace

// A linear search is enough for at most 20 entries. On a hit, splice relinks the node at the front
// without copying the handle, which keeps the list in order of use.
PDF::Font FontHandleCache::Get(SDF::Obj* font_dict) {
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->first == font_dict) {
            m_entries.splice(m_entries.begin(), m_entries, it);
            return m_entries.front().second;
        }
    }
    PDF::Font font(font_dict);
    // The new handle is built before anything is evicted, so a constructor that throws leaves the
    // cache as it was.
    if (m_entries.size() >= kCapacity) m_entries.pop_back();
    m_entries.emplace_front(font_dict, font);
    return font;
}

bool IsPrintableUnicode(Unicode u) {
    if (u <= 0x20) return false;
    if (u <= 0x7E) return true;
    if (u <= 0xA0) return false;
    if (u <= 0xD7FF) {
        return !(u == 0xAD || u == 0x0E33 || (u >= 0x0483 && u <= 0x0487) || u == 0x2028 || u == 0x2029);
    }
    if (u < 0xE000) return false;
    return u <= 0xFFFD;
}

bool NeedsPrivateCodePoint(const Unicode* units, int count, const std::set<UInt16>& used,
                           bool invisible_space_glyph) {
    // One cmap entry maps one code point, so a glyph standing for several units, such as a
    // ligature with the text "fi", cannot be reached from its text.
    if (count != 1) return true;
    const Unicode u = units[0];
    // A code point can lead to one glyph only. If two codes both read as "A", the first keeps
    // U+0041 and the second goes private.
    if (used.count(static_cast<UInt16>(u)) || IsReshapedScript(u)) return true;
    // A space that draws nothing keeps U+0020; a glyph that reads as a space but has a visible
    // shape goes private.
    if (!IsPrintableUnicode(u)) return !(u == 0x20 && invisible_space_glyph);
    return false;
}

// The handle cache is kept by pointer and has to outlive this object, while the identity bytes are
// copied.
XPSFont::XPSFont(SDF::Obj* key, UInt32 index, const UInt8 (&identity)[12], FontHandleCache& handles,
                 ContinuationMaker make_next, void* maker_data)
    : mp_handles(&handles), m_index(index), m_make_next(make_next), mp_maker_data(maker_data) {
    m_key = key;
    m_part_name = xps::FontPartName(identity, index);
    std::memcpy(m_identity, identity, sizeof m_identity);
}

PDF::Font XPSFont::GetFont() const { return mp_handles->Get(m_key); }

XPSFont::Glyph XPSFont::Answer(const GlyphInfo& info) const {
    Glyph g;
    g.glyph_index = info.glyph_index;
    g.unit_count = info.unit_count;
    std::copy(info.units, info.units + info.unit_count, g.units);
    g.has_index = info.has_index;
    return g;
}

// Looks in this part first, then passes an unknown code down the chain, and adds a glyph here only
// while no next part exists. A code thus stays in the part that first took it.
XPSFont::Glyph XPSFont::MapCharCode(UInt32 char_code, int byte_length) {
    if (char_code < 256) {
        if (const GlyphInfo* known = m_byte_glyphs[char_code]) return Answer(*known);
    } else {
        const auto found = m_glyphs.find(char_code);
        if (found != m_glyphs.end()) return Answer(found->second);
    }
    // Covers a part marked full whose maker did not deliver a continuation earlier: the maker is
    // asked again before anything more is added here.
    if (!mp_next && m_full && m_make_next) mp_next = m_make_next(mp_maker_data, *this);
    if (mp_next) {
        Glyph g = mp_next->MapCharCode(char_code, byte_length);
        // Set only when still null, so with three parts a glyph of the third is reported as the
        // third's, not the second's.
        if (!g.part) g.part = mp_next;
        return g;
    }

    GlyphInfo info;
    info.byte_length = byte_length;
    const PDF::Font font = GetFont();
    Int32 count = 0;
    if (font.MapToUnicode(char_code, info.units, kMaxUnits, &count, true) && count > 0 && info.units[0] != 0) {
        info.unit_count = std::min<Int32>(count, kMaxUnits);
    } else {
        // A code without usable text reads as U+FFFD. The first such glyph can take U+FFFD as its
        // code point; later ones find it used and go private.
        info.units[0] = 0xFFFD;
        info.unit_count = 1;
    }
    const Unicode u = info.units[0];
    const bool invisible_space = info.unit_count == 1 && u == 0x20 && !font.IsVisible(char_code);
    const bool needs_private = NeedsPrivateCodePoint(info.units, info.unit_count, m_used_code_points, invisible_space);

    // A glyph past either limit of this part starts the next one; without a
    // maker the part keeps counting and the code point wraps, as a lone
    // part has nowhere else to go.
    const bool past_limit =
        m_next_glyph_id > kMaxGlyphId || (needs_private && 0xE000 + m_next_glyph_id > kMaxPrivateCodePoint);
    // The private limit comes much earlier than the index limit: 0xFFFD - 0xE000 is 8189, so a
    // glyph with index 8190 that needs a private code point starts a new part, while one reached
    // by its text could go up to 65534.
    if (past_limit && m_make_next) {
        m_full = true;
        mp_next = m_make_next(mp_maker_data, *this);
        Glyph g = mp_next->MapCharCode(char_code, byte_length);
        if (!g.part) g.part = mp_next;
        return g;
    }

    // Indices start at 1, so the first glyph, if private, gets 0xE001. Codes are pushed in step
    // with indices: entry i of m_codes_in_glyph_order has glyph index i + 1.
    info.glyph_index = m_next_glyph_id++;
    m_codes_in_glyph_order.push_back(char_code);
    info.code_point = needs_private ? static_cast<UInt16>(0xE000 + info.glyph_index) : static_cast<UInt16>(u);
    info.has_index = needs_private;
    m_used_code_points.insert(info.code_point);
    const GlyphInfo& added = m_glyphs.emplace(char_code, info).first->second;
    // Map nodes do not move when others are inserted, so this pointer stays valid as m_glyphs
    // grows.
    if (char_code < 256) m_byte_glyphs[char_code] = &added;
    return Answer(added);
}

bool XPSFont::CanBuild() {
    if (m_can_build >= 0) return m_can_build == 1;
    m_can_build = 0;
    try {
        CFF::OpenTypeCreator creator;
        PDF::FontRebuildSource source;
        source.number = m_index;
        // With glyphs already mapped the trial uses their real codes and code points; otherwise it
        // makes up a small set from the font's charmap.
        if (!m_codes_in_glyph_order.empty()) {
            for (const auto& g : m_glyphs) source.new_codes.emplace(g.first, g.second.code_point);
            source.used_codes = m_codes_in_glyph_order;
        } else {
            const PDF::Font font = GetFont();
            // The program's charmap may be another than the font's codes: a
            // Type1 font whose /Encoding names a base encoding keeps
            // FreeType's Unicode map of a CFF program, whose code points
            // past 255 are no codes of a simple font (and refused by it).
            const bool byte_codes = font.IsSimple();
            // Probe code points run from 0xE001 to at most 0xE008, like the first private ones of
            // a real part.
            UInt16 cp = 0xE001;
            for (auto it = font.CharCodeBegin(); it != font.CharCodeEnd() && cp < 0xE001 + kProbeCodes; ++it) {
                if (byte_codes && *it > 255) continue;
                source.used_codes.push_back(*it);
                source.new_codes.emplace(*it, cp++);
            }
            // A simple font without a charmap is still drawn by its codes.
            if (source.used_codes.empty()) {
                for (UInt32 c = 0x21; c < 0x21 + kProbeCodes; ++c) {
                    source.used_codes.push_back(c);
                    source.new_codes.emplace(c, cp++);
                }
            }
        }
        std::unique_ptr<Filters::Filter> out;
        PDF::RebuildFontFromOutlines(out, creator, m_key, source, CFF::CFFGenerator::kNoSimplification);
        std::vector<UInt8> bytes;
        ReadAll(*out, bytes);
        m_can_build = bytes.size() >= 32 ? 1 : 0;
        if (!m_can_build) m_build_failure = "the rebuilt program is empty";
    } catch (const Common::Exception& e) {
        // A resource failure is passed on rather than recorded as a reason why this font cannot be
        // built.
        if (Common::IsResourceFailure(e)) throw;
        m_build_failure = e.GetMessage();
    }
    return m_can_build == 1;
}

// The program itself is kept only for a subsetted TrueType program that has
// a Windows Unicode cmap and holds a glyph the rebuild would draw worse (one
// that does not load cleanly or uses overlap or smart-dropout flags), and
// only when every glyph of the part is reached through its text: the glyph
// indices this part gave out are not the program's, so a run that writes
// them explicitly needs the rebuilt program.
bool CanEmbedAsIs(const PDF::Font& font, const XPSFont& xps_font) {
    if (!font.IsEmbedded() || !font.IsSubsetted()) return false;
    PDF::Font examined = font;
    if (font.GetType() == PDF::Font::e_Type0) {
        // For a composite font the program and its outlines belong to the descendant, so that is
        // what gets examined.
        examined = font.GetDescendant();
        if (examined.IsEmpty() || examined.GetType() != PDF::Font::e_CIDType2) return false;
    } else if (font.GetType() != PDF::Font::e_TrueType) {
        return false;
    }
    // Checked for the whole part before any outline is looked at: one explicitly written index
    // rules the embedded program out.
    for (const auto& g : xps_font.GetGlyphs()) {
        if (g.second.has_index) return false;
    }
    PDF::FontImpl* impl = examined.GetImpl();
    if (!impl) return false;
    for (const auto& g : xps_font.GetGlyphs()) {
        // The first glyph that fails validation decides, and the cmap is queried only then. If
        // every glyph validates, the result is false and the program is rebuilt.
        if (!impl->ValidateGlyphOutlines(g.first)) {
            UInt32 count = 0;
            Int32 flags = 0;
            examined.GetCmapInfo(&count, &flags);
            return (flags & 1) != 0;
        }
    }
    return false;
}

Filters::FilterPtr GetEmbeddedFont(const XPSFont& xps_font) {
    const PDF::Font font = xps_font.GetFont();
    SDF::Obj* stream = font.GetEmbeddedFont();
    if (!stream && font.GetType() == PDF::Font::e_Type0) {
        const PDF::Font descendant = font.GetDescendant();
        if (!descendant.IsEmpty()) stream = descendant.GetEmbeddedFont();
    }
    if (!stream || !stream->IsStream()) {
        Common::ReportText(KZR_SITE("font_stream", "GetEmbeddedFont"),
                           "Cannot call GetEmbeddedFont on a font which is not embedded.");
    }
    return stream->GetDecodedStream();
}

void RebuildFont(CFF::OpenTypeCreator& creator, const XPSFont& xps_font, std::vector<UInt8>& bytes) {
    PDF::FontRebuildSource source;
    // The order of used_codes carries the glyph indices, while new_codes gives each code its cmap
    // code point.
    source.used_codes = xps_font.GetCodesInGlyphOrder();
    for (const auto& g : xps_font.GetGlyphs()) source.new_codes.emplace(g.first, g.second.code_point);
    source.number = xps_font.GetIndex();
    std::unique_ptr<Filters::Filter> out;
    PDF::RebuildFontFromOutlines(out, creator, xps_font.m_key, source, CFF::CFFGenerator::kNoSimplification);
    bytes.clear();
    ReadAll(*out, bytes);
}

void BuildBlankFont(CFF::OpenTypeCreator& creator, const XPSFont& xps_font, std::vector<UInt8>& bytes) {
    bytes.clear();
    // The creator is shared and may still hold glyphs of a rebuild that failed halfway.
    creator.Reset();
    creator.SetSourceUnitsPerEm(1000);
    creator.SetTargetUnitsPerEm(1000);
    const std::vector<UInt8> no_ops;
    const std::vector<double> no_points;
    PDF::Font font;
    // A font that cannot be opened leaves the handle empty, and every width below then becomes 0.
    try {
        font = xps_font.GetFont();
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
    }
    // Takes glyph index 0, so the codes that follow land on 1, 2 and so on, as MapCharCode
    // numbered them.
    creator.AddGlyph(0xFFFD, no_ops, no_points, 800);
    for (UInt32 code : xps_font.GetCodesInGlyphOrder()) {
        double width = 0;
        try {
            if (!font.IsEmpty()) width = font.GetWidth(code);
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
        }
        // Widths become whole units from 0 to 30000: 612.7 gives 612, -5 gives 0, and NaN or
        // infinity gives 0.
        width = std::isfinite(width) ? std::trunc(std::clamp(width, 0.0, 30000.0)) : 0;
        creator.AddGlyph(xps_font.GetGlyphs().at(code).code_point, no_ops, no_points, width);
    }
    const double matrix[6] = {0.001, 0, 0, 0.001, 0, 0};
    const std::string family = "Generic" + std::to_string(xps_font.GetIndex());
    const std::string ps_name = family + "-Regular";
    UInt32 size = 0;
    const UInt8* data = creator.CreateFont(&size, ps_name.c_str(), family.c_str(), matrix);
    if (data) bytes.assign(data, data + size);
    creator.Reset();
}

void ObfuscationKey(UInt32 index, const UInt8 (&identity)[12], UInt8 (&key)[16]) {
    // Index 0x0102 gives the bytes 02 01 00 00; the identity fills bytes 4 to 15.
    for (int i = 0; i < 4; ++i) key[i] = static_cast<UInt8>(index >> (8 * i));
    std::memcpy(key + 4, identity, 12);
}

void ObfuscateFont(std::vector<UInt8>& program, UInt32 index, const UInt8 (&identity)[12]) {
    // Readers leave a part of 32 bytes or less as it is, so a shorter
    // program could not be read back; it is no font either.
    if (program.size() < 32) Common::ReportText(KZR_SITE("sz>=32", "ObfuscateFont"), "Buffer is too small");
    UInt8 key[16];
    ObfuscationKey(index, identity, key);
    // The 16-byte key is applied twice over the first 32 bytes. XOR undoes itself, so a second
    // call on the same buffer would restore the plain program.
    for (int i = 0; i < 32; ++i) program[i] ^= key[i % 16];
}

namespace {

void WriteProgram(std::vector<UInt8>& program, const XPSFont& xps_font, iPartWriter& parts,
                  const xps::XPSContext& context) {
    // Done before PartBegin, so a program that is too short fails without leaving a part open. The
    // caller's buffer is changed in place.
    ObfuscateFont(program, xps_font.GetIndex(), xps_font.GetIdentityBytes());
    parts.PartBegin(context.GetFontsFolder() + xps_font.m_part_name);
    parts.CurrentWriter().WriteBuffer(program.data(), program.size());
    parts.PartEnd();
}

}  // namespace

void WriteFontPart(XPSFont& xps_font, CFF::OpenTypeCreator& creator, iPartWriter& parts,
                   const xps::XPSContext& context) {
    // Only this part is written; a continuation needs its own call.
    if (xps_font.GetCodesInGlyphOrder().empty()) return;
    std::vector<UInt8> program;
    try {
        const PDF::Font font = xps_font.GetFont();
        if (CanEmbedAsIs(font, xps_font)) {
            ReadAll(*GetEmbeddedFont(xps_font), program);
        } else {
            RebuildFont(creator, xps_font, program);
        }
        // Thrown inside the try on purpose of the handler below, so a too short program also ends
        // up as a blank part.
        if (program.size() < 32) KZR_FAIL("The font program is empty");
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        BuildBlankFont(creator, xps_font, program);
        WriteProgram(program, xps_font, parts, context);
        // Reported only after the blank part is complete, so pages that refer to it stay valid.
        // This has to throw: falling through would XOR the buffer again and write the part twice.
        Common::Report(KZR_SITE("false", "WriteFontPart"), "Font part %s: %s; its glyphs are left blank",
                       xps_font.m_part_name.c_str(), e.GetMessage());
    }
    WriteProgram(program, xps_font, parts, context);
}

}  // namespace kzr::tesselink
