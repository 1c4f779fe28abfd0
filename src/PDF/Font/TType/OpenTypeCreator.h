#pragma once
// kzr::CFF::OpenTypeCreator: an OpenType font with CFF outlines ('OTTO')
// built in memory from glyph outlines handed in one by one.
//
// Glyph 0 is .notdef; every later glyph is reached through the character
// map. The creator writes head, hhea, maxp, OS/2, name, cmap, post, CFF
// and hmtx with fixed metrics, each table 4-byte aligned with zero
// padding, its checksum in the table directory and head.checkSumAdjustment
// set so that the file sums to 0xB1B0AFBA. One creator is reused font
// after font: CreateFont hands back the file and leaves the creator empty.
//
// Limits: 65,535 glyphs and 16-bit codes (AddGlyph refuses more glyphs),
// widths and bounding-box values clamped to the 16-bit fields that hold
// them, names bounded so that the name table's 16-bit offsets hold. A
// glyph that fails leaves the font as it was before it.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/Types.h"
#include "PDF/Font/TType/CFFGenerator.h"

namespace kzr::CFF {

class OpenTypeCreator {
public:
    struct CmapEntry {
        UInt16 code;
        UInt16 glyph;
    };

    class Table {
    public:
        virtual ~Table() = default;
        UInt32 m_tag = 0;
        const UInt8* mp_data = nullptr;
        UInt32 m_length = 0;
        UInt32 m_offset = 0;
    };
    class Table_head;
    class Table_hhea;
    class Table_maxp;
    class Table_os2;
    class Table_name;
    class Table_cmap;
    class Table_post;
    class Table_cff;
    class Table_hmtx;

    OpenTypeCreator();
    ~OpenTypeCreator();
    OpenTypeCreator(const OpenTypeCreator&) = delete;
    OpenTypeCreator& operator=(const OpenTypeCreator&) = delete;

    void SetSourceUnitsPerEm(UInt16 units) { m_source_units = units; }
    void SetTargetUnitsPerEm(UInt16 units) { m_target_units = units; }
    UInt16 GetSourceUnitsPerEm() const { return m_source_units; }
    UInt16 GetTargetUnitsPerEm() const { return m_target_units; }
    void SetOperatorBudget(Int32 budget) { m_generator.SetOperatorBudget(budget); }
    Int32 GetOperatorBudget() const { return m_generator.GetOperatorBudget(); }
    // Widths below this are raised to it (0 at creation).
    void SetMinimumWidth(double width) { m_min_width = width; }

    // The next glyph, its points in source units (scaled here). The first
    // glyph of a font is .notdef and gets no character-map entry.
    void AddGlyph(Int32 code, const std::vector<UInt8>& oprs, const std::vector<double>& points, double width);
    // A code already present keeps its first glyph.
    void AddCmapEntry(CmapEntry entry);
    UInt32 GetGlyphCount() const { return static_cast<UInt32>(m_widths.size()); }

    // The finished file, owned by the creator until its next CreateFont;
    // null with size 0 when no code was mapped (nothing is reset then).
    // matrix is the CFF FontMatrix (six numbers) or null.
    const UInt8* CreateFont(UInt32* size, const char* ps_name, const char* family_name, const double* matrix);

    // Forgets the glyphs of the font being built.
    void Reset();

    // The bounding box so far, in target units, y up: xMin, yMin, xMax, yMax.
    const double* GetBBox() const { return m_bbox; }

private:
    friend class Table_cmap;

    std::map<UInt16, UInt16> m_cmap;
    CFFGenerator m_generator;
    std::vector<UInt16> m_widths;
    std::vector<UInt8> m_output;
    UInt16 m_source_units = 1000;
    UInt16 m_target_units = 1000;
    double m_min_width = 0;
    double m_bbox[4];
    UInt32 m_sfnt_version = 0x4F54544F;  // 'OTTO'
};

// The cmap table: format 4 when its subtable fits 64 KiB, else format 12.
class OpenTypeCreator::Table_cmap : public OpenTypeCreator::Table {
public:
    struct Seg {
        UInt16 start;
        UInt16 end;
        UInt16 id_range_offset;
    };
    // Adds 0xFFFF -> glyph 0 to the creator's map unless it maps 0xFFFF.
    Table_cmap(UInt32 offset, OpenTypeCreator& creator);
    std::vector<UInt8> m_bytes;

private:
    std::vector<std::shared_ptr<Seg>> m_segments;
};

}  // namespace kzr::CFF
