#pragma once
// kzr::PDF::FontImpl: the abstract base of every PDF font implementation,
// and the factory that picks the class from a dictionary's /Subtype.
//
// One implementation exists per font dictionary and document; Font handles
// share it (Font.h). The descriptor members are read at construction and
// only change through ReadFontDescriptor; everything filled later (face,
// substitute, ToUnicode CMap, name texts, the subclasses' tables) is filled
// on first use under the recursive font mutex and kept for the object's
// life. Lock order: the font mutex, then the FreeType lock, never the other
// way.
//
// Everything read from the dictionary is untrusted: values of the wrong
// type are ignored and the defaults stay, except where the COS layer's
// strict look-ups report (a missing /Subtype, a /FontDescriptor that is not
// a dictionary).
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "Common/UnicodeFwd.h"
#include "PDF/Font/CharCodeIterator.h"
#include "PDF/Rect.h"
#include "SDF/SDFFwd.h"
#include "SDF/SharedResource.h"

struct FT_FaceRec_;
struct FT_CharMapRec_;

namespace kzr {
class UString;
}

namespace kzr::Filters {
class Filter;
}

namespace kzr::FT {
class FreeTypeLibrary;
}

namespace kzr::PDF {

class Font;
class iPlatformFontSubst;

// Embedded programs are opened at 1280 pixels per em (a nominal size of 72
// at 81920 dpi), so that one em measures this many of FreeType's 26.6 units.
constexpr double kScaledFaceEmUnits = 81920;

namespace Fnt {
class CMap;
}

class FontImpl : public SDF::SharedResource {
public:
    using FaceHandle = FT_FaceRec_*;

    ~FontImpl() override;
    FontImpl(const FontImpl&) = delete;
    FontImpl& operator=(const FontImpl&) = delete;

    // A new implementation of the class /Subtype selects, owned by the
    // caller. A missing /Subtype fails with the COS layer's missing-key
    // error; an unknown one is built as Type1.
    static FontImpl* CreateFromDict(SDF::Obj* font_dict);
    // A new Type1 font for standard font `index` (0-13) in doc, owned by the
    // caller: with embed, on an import of the built-in dictionary with its
    // descriptor and program; else on a new dictionary naming it (with
    // /WinAnsiEncoding but for Symbol and ZapfDingbats). Another index
    // throws "Not a base14 font".
    static FontImpl* Create(SDF::SDFDoc& doc, int index, bool embed);
    // The type code of a font dictionary (Font::Type); unknown names give 0.
    static int GetTypeFromDict(SDF::Obj* font_dict);

    SDF::Obj* GetSDFObj() const override { return mp_font_dict; }
    // Given at construction from a process-wide count starting at 1: no two
    // implementations share one, even when one takes the address of another
    // or its dictionary's, so caches of drawn glyphs key by it.
    UInt64 GetSerial() const noexcept { return m_serial; }
    SDF::SDFDoc* GetDoc() const override { return mp_doc; }

    virtual int GetType() const = 0;
    virtual bool IsSimple() const;
    virtual SDF::Obj* GetDescriptor() const;
    // /BaseFont as text (a string is decoded to UTF-8); never null.
    virtual const char* GetName();
    // Family name; "unknown" without descriptor and program; never null.
    virtual const char* GetFamilyName();
    // The program's units per em; without one, the substitute's (1000 when
    // it has none). A font of the standard-14 kind without a standard index
    // throws "getting units per em on an invalid face".
    virtual UInt16 GetUnitsPerEm();
    virtual bool IsFixedWidth() const;
    virtual bool IsSerif() const;
    virtual bool IsSymbolic() const;
    virtual bool IsItalic() const;
    virtual bool IsAllCap() const;
    virtual bool IsForceBold() const;
    virtual bool IsHorizontalMode() const = 0;
    virtual void SetHMode(bool horizontal);
    virtual bool IsSubsetted();
    virtual double GetWidth(UInt32 char_code) = 0;
    virtual double GetMaxWidth() = 0;
    virtual double GetMissingWidth() const;
    virtual double GetVerticalAdvance(UInt32 cid, double* pos_x, double* pos_y);
    // The codes of the program's selected charmap; without a program the
    // end value at once.
    virtual CharCodeIterator CharCodeBegin();
    virtual CharCodeIterator CharCodeEnd();
    // The outline of a code (a glyph index with char_code_is_gid): both
    // vectors are emptied first, then filled with operators 1 to 4 and 6 and
    // their points in the units of GetUnitsPerEm, y pointing down (negated);
    // one close ends the path, also of a blank glyph. A transform maps the
    // points last. glyph_index (may be null) receives the glyph once known,
    // else 0. Without a program the substitute draws; false for a code that
    // neither has. A program glyph that loads without an outline throws "We
    // don't have an outline at all".
    virtual bool GetGlyphPath(UInt32 char_code, std::vector<UInt8>& oprs, std::vector<double>& data,
                              bool conics2cubics, const Common::Matrix2D* transform,
                              bool char_code_is_gid, UInt32* glyph_index);
    virtual bool ValidateGlyphOutlines(UInt32 char_code);
    // unicode receives one representative value, out and out_count the
    // whole text.
    virtual bool MapToUnicode(UInt32 char_code, UInt32* unicode, Unicode* out, Int32 out_cap,
                              Int32* out_count, bool use_to_unicode) = 0;
    virtual bool MapToCharcode(UInt32 unicode, UInt32* char_code);
    virtual bool CanMapToByteEncoding(const UString& text, bool newlines_as_spaces);
    virtual bool HasIdentityCIDToGIDMap();
    // The CID ordering; empty for fonts without a collection.
    virtual std::string GetOrdering();
    // The 256 glyph names of a simple font (entries may be null).
    virtual const char* const* GetEncoding() = 0;
    virtual bool IsEmbedded() const;
    // The descriptor's /FontName; "" without descriptor or name.
    virtual const char* GetDescriptorFontName() const;
    // The program stream named by the descriptor (FontFile, FontFile2, then
    // FontFile3), null when the font is not embedded. A program of a kind
    // the font type cannot use is still answered (and logged in a
    // conformance mode); no entry at all throws "Embedded font not found".
    virtual SDF::Obj* GetEmbeddedFont() const;
    // The decoded size /Length1 (Type 1: + /Length2 + /Length3) promises; 0
    // when the stream gives none.
    virtual Int32 GetEmbeddedFontBufSize() const;
    virtual double GetAscent();
    virtual double GetDescent();
    virtual const Rect& GetBBox();
    virtual Rect GetBBoxForSelection();
    virtual int GetStandardType1FontType();
    virtual bool IsCFF();
    virtual const Rect& GetFontBBoxRect();
    virtual Common::Matrix2D GetType3FontMatrix();
    virtual SDF::Obj* GetType3GlyphStream(UInt32 char_code);
    // The d0/d1 metrics of a Type 3 glyph: advance (wx, wy), the d1 box
    // (zeros for d0) and whether d0 gave them. False for other fonts, for a
    // code without procedure and when the procedure sets neither.
    virtual bool GetType3GlyphMetricsFromDOp(UInt32 char_code, double& wx, double& wy, Rect& box, bool& is_d0);
    virtual Font GetDescendant();
    virtual UInt32 MapToCID(UInt32 char_code);
    virtual int MapToCID(const UInt8* bytes, int count, UInt32* char_code, UInt32* cid);
    // The outline of a glyph of the program by name, in font units (y
    // negated, then the transform); true only for a glyph other than 0,
    // though the outline of glyph 0 is still given. Takes no font mutex: the
    // caller holds it. A glyph that does not load throws "Failed to load the
    // glyph".
    virtual bool GetGlyphPathByName(const char* glyph_name, std::vector<UInt8>& oprs, std::vector<double>& data,
                                    bool conics2cubics, const Common::Matrix2D* transform);
    // Stores 0 and answers false unless a subclass knows the program.
    virtual bool GetGlyphIndex(UInt32 char_code, UInt32* glyph_index);
    // The program's advance of a code in font units; -1 unless the program
    // is already open (this does not open it) and has the glyph.
    virtual double GetBuiltInWidth(UInt32 char_code);
    // The program's advance of a named glyph in font units; 0 without one.
    virtual double GetGlyphWidthByName(const char* glyph_name);
    virtual bool IsVisible(UInt32 char_code);
    // The charmaps of an already open program: their count, and flags 1 for
    // (3,1), 2 for (3,0), 4 for (1,0); both 0 otherwise.
    virtual void GetCmapInfo(UInt32* count, Int32* flags);
    // Whether an already open program has a charmap other than (3,0).
    virtual bool HasNonSymbolCmap();
    // A new filter over the substitute's font program (owned by the
    // caller), or null; decides the substitute first.
    virtual std::unique_ptr<Filters::Filter> GetSubstFontData();
    // The substitute face's weight, else /FontWeight of the descriptor, else
    // 400.
    virtual int GetWeight();
    // Advances and descender of a glyph of the program in thousandths of the
    // em; -1 without a program. A glyph the program does not have throws
    // "Font does not contain the given glyph index".
    virtual double GetGIDHorzAdvance(UInt32 glyph_index);
    virtual double GetGIDVertAdvance(UInt32 glyph_index);
    virtual double GetGIDDescender(UInt32 glyph_index);
    // Puts value under /ToUnicode and reads it; whether the font now has a
    // ToUnicode CMap. No effect (false) but for simple and Type0 fonts.
    virtual bool SetToUnicode(SDF::Obj* value);
    virtual void ReadFontDescriptor();
    virtual bool HasOnlyEmptyGlyphs();
    // Erases the cached substitute keys "__kzrGlyphWidths" and
    // "__kzrScaling" from the font dictionary.
    virtual void ClearSubstCache();
    // Makes a substitute ready for a run of count character codes (codes may
    // be null when count is 0): their Unicode text, from unicode_source or
    // this font when it is null, is handed to the substitution source, or
    // chooses the substitute when none is decided yet. A code without
    // Unicode leaves everything as it was. Nothing for a font with a program.
    virtual void PrepareToRenderText(const UInt32* codes, size_t count, FontImpl* unicode_source);
    // The same for Unicode text, handed only to an installed source.
    virtual void PrepareToRenderText(const UString& text);
    virtual Int32 GetSubstIDNumber();
    // Decides once where the glyphs of a font without a usable program come
    // from (m_subst_kind): a face of the substitution configuration (1), the
    // substitution chain (2, with m_subst_base14 as the fallback standard
    // font when it finds nothing) or the font's own standard-14 program (3).
    // Always true; code points do not change the decision.
    bool ResolveSubstitute(const std::vector<UInt32>& codepoints);
    // Builds the font's request and runs the chain of substitution sources;
    // false when none serves.
    bool RunSubstitutionChain(const std::vector<UInt32>& codepoints);
    Int32 GetSubstKind() const noexcept { return m_subst_kind; }
    Int32 GetSubstBase14() const noexcept { return m_subst_base14; }
    // The face of the embedded program once LoadFont has opened it, else null.
    FaceHandle GetProgramFace() const noexcept { return m_font_face; }
    // The bytes of an open program: the font's own copy, or bytes it was
    // given ahead and reads in place.
    struct ProgramBytes {
        const UInt8* bytes = nullptr;
        std::size_t count = 0;
        const UInt8* data() const noexcept { return bytes; }
        std::size_t size() const noexcept { return count; }
        bool empty() const noexcept { return count == 0; }
        const UInt8* begin() const noexcept { return bytes; }
        const UInt8* end() const noexcept { return bytes + count; }
    };
    // The bytes of that program (empty before LoadFont); callers hold the
    // font mutex.
    ProgramBytes GetProgramData() const noexcept { return {mp_program, m_program_size}; }
    // The face opened from a configured file (kind 1), else null.
    FaceHandle GetConfiguredSubstFace() const noexcept { return m_subst_face; }

    // Opens the embedded program once (a face sized to kScaledFaceEmUnits);
    // false when there is none usable. A program that fails
    // to read or open leaves the font unembedded for good.
    virtual bool LoadFont();
    // The embedded program, known ahead (the bytes must outlive the font):
    // LoadFont opens them instead of decoding the stream. They give the face
    // of the stream's program, not always in the same bytes.
    void UseKnownProgram(const UInt8* data, UInt64 size) noexcept {
        mp_known_program = data;
        m_known_program_size = size;
    }

    // Loads the glyph of a code (or glyph index) of the open program into
    // its face's glyph slot: scaled and hinted on a sized face, falling back
    // to an unhinted load in font units when hinting fails or gives an
    // outline far outside the font box. font_units (may be null) tells
    // whether the slot holds font units. False without a glyph.
    bool LoadGlyph(UInt32 char_code, bool char_code_is_gid, UInt32* glyph_index, bool* font_units = nullptr);

    // The glyph of value in the selected charmap, also at the symbol offsets
    // 0xF000, 0xF100 and 0xF200; U+22EF falls back to U+2026. 0 for none.
    UInt32 GetSymbolGlyphIndex(UInt32 value);
    // Selects charmap; true when it is accepted and maps some code to a
    // glyph. The charmap stays selected.
    static bool IsCharmapUsable(FT_CharMapRec_* charmap);

    // Substitution (PDF/Font/FontSubst.h) -----------------------------------
    // The source that draws this font in place of a missing program (owned);
    // null while none is installed. Callers hold the font mutex.
    iPlatformFontSubst* GetSubstSource() const noexcept { return m_subst_fnt.get(); }
    // Installs the source, dropping an earlier one (a font that had not
    // decided yet now has the substitution chain, kind 2); a descriptor given
    // is the one the metrics are read from while the dictionary names none.
    // The descriptor is then read again.
    void InstallSubstSource(std::unique_ptr<iPlatformFontSubst> source, SDF::Obj* descriptor);
    // After ResolveSubstitute: the substitute's FontDescriptor, from the
    // configured face, the source, or the standard metrics of the fallback
    // standard font (FontSubst.cpp). A descriptor that has a /FontBBox is
    // answered as it is.
    SDF::Obj* InitSubstFontDescriptor();
    // After ResolveSubstitute: the substitute's width of a code (a glyph id
    // for the source while the GID-map flag is set) in thousandths of the em;
    // 1000 when it has none.
    Int32 GetSubstGlyphWidth(UInt32 code);

    std::recursive_mutex& GetFontMutex() noexcept { return m_font_mutex; }
    void SetGIDMap(bool flag, Int32 value) noexcept {
        m_gid_map_flag = flag;
        m_gid_map_value = value;
    }

    // Descriptor flag bits (/Flags).
    enum DescriptorFlag : UInt32 {
        e_fixed_pitch = 1,
        e_serif = 2,
        e_symbolic = 4,
        e_nonsymbolic = 32,
        e_italic = 64,
        e_all_cap = 65536,
        e_force_bold = 262144
    };

protected:
    // The common part: members initialised and the descriptor read.
    explicit FontImpl(SDF::Obj* font_dict);

    // Whether the hinted glyph just loaded keeps at least 1 point in 20
    // inside the face's box (scaled faces compared in font units).
    bool IsHintedOutlineSane();
    // The substitute's outline (kinds 1 and 2), with the font mutex held.
    bool SubstGlyphPath(UInt32 char_code, std::vector<UInt8>& oprs, std::vector<double>& data, bool conics2cubics,
                        const Common::Matrix2D* transform);

    // Reads /FontBBox of the descriptor into m_bbox when it is an array of
    // exactly four numbers; answers whether it did.
    bool ReadDescriptorBBox();

    std::recursive_mutex m_font_mutex;
    std::vector<UInt8> m_font_data;
    FaceHandle m_font_face = nullptr;
    // The library m_font_face was opened on, kept while the face lives.
    std::shared_ptr<FT::FreeTypeLibrary> m_ft_library;
    std::string m_name_buf;
    bool m_scaled_face = false;
    Int32 m_subst_kind = 0;
    Int32 m_subst_base14 = 14;
    // The substitute of kind 1, owned; freed under the FreeType lock.
    FaceHandle m_subst_face = nullptr;
    // The file m_subst_face was opened from (its program for the shaper).
    std::string m_subst_face_path;
    std::unique_ptr<iPlatformFontSubst> m_subst_fnt;
    // The substitute's descriptor, read when the dictionary names none.
    SDF::Obj* mp_subst_descriptor = nullptr;
    SDF::Obj* mp_font_dict = nullptr;
    SDF::SDFDoc* mp_doc = nullptr;
    UInt64 m_serial = 0;
    SDF::Obj* mp_font_descriptor = nullptr;
    UInt32 m_flags = 0;
    bool m_embedded = false;
    const UInt8* mp_known_program = nullptr;
    UInt64 m_known_program_size = 0;
    // The bytes the face is open over: m_font_data's, or the known program's.
    const UInt8* mp_program = nullptr;
    std::size_t m_program_size = 0;
    Fnt::CMap* mp_to_unicode = nullptr;
    bool m_to_unicode_loaded = false;
    double m_missing_width = 0;
    double m_ascent = 950;
    double m_descent = -350;
    bool m_ascent_descent_given = false;
    Rect m_bbox;
    bool m_gid_map_flag = false;
    Int32 m_gid_map_value = 0;

private:
    void ReadFontDescriptorNoVirtual();
    // LoadFont's steps; they report, and LoadFont turns a report into the
    // failed state.
    bool OpenEmbeddedProgram();
    // Opens the face over the bytes given (m_font_data's or the known
    // program's, which outlive the font).
    bool OpenProgramData(const UInt8* bytes, std::size_t size);
    void UseBareCFFTable();
    // LoadGlyph's glyph index of a code, checked against the open program's
    // glyph count and stored in glyph_index (may be null; 0 on failure).
    bool GlyphOfCode(UInt32 char_code, bool char_code_is_gid, UInt32* glyph_index, UInt32& glyph);
    // LoadGlyph past the code's glyph index, with the FreeType lock held.
    bool LoadGlyphIndex(UInt32 glyph, bool* font_units);
    // A metric of a glyph of the open program (read, in font units, from the
    // face with the glyph loaded for its metrics) in thousandths of the em;
    // -1 without a program. A glyph the program lacks is reported under
    // function.
    double GlyphMetric(UInt32 glyph_index, const char* function, double (*read)(FT_FaceRec_* face));
    // The em scale of a sized face: font units per 26.6 unit.
    double EmScale() const;
};

// The dictionary of a standard font (by its PostScript name) in the built-in
// resource document, its program stream made Flate-compressed on first use
// (under the global recursive mutex). An unknown name throws the
// dictionary's missing-key error.
SDF::Obj* GetStandardFontDict(const char* name);

// Opens face number face_index of data (length bytes, which must outlive the
// face) on the process-wide FreeType library, under the FreeType lock; with
// sized, at the fixed em of kScaledFaceEmUnits. False only for null data; a
// FreeType error throws FT::FreeTypeException, and a toolkit without its
// FreeType library throws "Norvance is not initialized".
bool OpenFaceFromMemory(const UInt8* data, UInt64 length, long face_index, FT_FaceRec_** face, bool sized,
                        std::shared_ptr<FT::FreeTypeLibrary>* library = nullptr);

}  // namespace kzr::PDF
