/*
 * Reads small values out of PDF objects and raw bytes that may be malformed. The object readers
 * follow references through ResolvedObj and ResolvedEntry, which pass null along, so lookups can
 * be chained and tested once at the end. Bad input gives false, null or a scale of one, except in
 * the matrix reader, which reports an error.
 */
#include "PDF/DocSupport.h"

#include <cmath>

#include "Common/Exception.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

// Little-endian reads that refuse to pass the end.
struct LittleEndianReader {
    const UInt8* mp_bytes;
    UInt64 m_length;
    UInt64 m_pos = 0;

    bool Read16(UInt32& out) {
        if (m_pos > m_length || m_length - m_pos < 2) return false;
        out = UInt32(mp_bytes[m_pos]) | UInt32(mp_bytes[m_pos + 1]) << 8;
        m_pos += 2;
        return true;
    }
    bool Read32(UInt32& out) {
        UInt32 lo = 0, hi = 0;
        // All four bytes are checked first, so neither Read16 can fail and a short read leaves the
        // position alone.
        if (m_pos > m_length || m_length - m_pos < 4) return false;
        Read16(lo);
        Read16(hi);
        out = lo | hi << 16;
        return true;
    }
    bool Skip(UInt64 count) {
        // Comparing with what is left avoids the sum m_pos + count, which could wrap for a large
        // count.
        if (m_pos > m_length || count > m_length - m_pos) return false;
        m_pos += count;
        return true;
    }
};

constexpr UInt32 kPlaceableKey = 0x9AC6CDD7u;
// What follows the key in a placeable header: handle, four bounds, units
// per inch (six 16-bit values), reserved (32 bits), checksum (16 bits).
constexpr UInt64 kPlaceableRest = 6 * 2 + 4 + 2;
constexpr UInt32 kMetaHeaderWords = 9;

}  // namespace

SDF::Obj* ResolvedObj(SDF::Obj* obj) { return obj ? obj->Resolve(true) : nullptr; }

SDF::Obj* ResolvedEntry(SDF::Obj* dict, const char* key) {
    dict = ResolvedObj(dict);
    if (!dict || !dict->IsDict()) return nullptr;
    return ResolvedObj(dict->FindObj(SDF::Name(key)));
}

bool ReadFiniteRect(SDF::Obj* array, Rect& rect) {
    array = ResolvedObj(array);
    if (!array || !array->IsArray() || array->Size() < 4) return false;
    double v[4];
    for (UInt32 i = 0; i < 4; ++i) {
        SDF::Obj* item = ResolvedObj(array->GetAt(i));
        if (!item || !item->IsNumber() || !std::isfinite(item->GetNumber())) return false;
        v[i] = item->GetNumber();
    }
    rect.Set(v[0], v[1], v[2], v[3]);
    rect.Normalize();
    return true;
}

void MatrixFromArrayInto(FormMatrix& record, SDF::Obj* array) {
    array = ResolvedObj(array);
    // A PDF null object counts as no array: the record keeps its matrix and its earlier array.
    if (!array || array->IsNull()) return;
    const Common::ReportSite site{"array->IsArray() && array->Size() >= 6", __LINE__, "PDF/DocSupport",
                                  "MatrixFromArrayInto"};
    if (!array->IsArray() || array->Size() < 6) Common::ReportText(site, "Matrix array needs six numbers.");
    double v[6];
    for (UInt32 i = 0; i < 6; ++i) {
        SDF::Obj* item = ResolvedObj(array->GetAt(i));
        if (!item || !item->IsNumber()) Common::ReportText(site, "Matrix array needs six numbers.");
        v[i] = item->GetNumber();
    }
    // Reached only with six numbers in hand, so the matrix and its array change together. The
    // array kept is the resolved one, not a reference to it.
    record.m_matrix.Set(v[0], v[1], v[2], v[3], v[4], v[5]);
    record.mp_array = array;
}

SDF::Obj* CreateMCIDProperties(MCIDList& ids, Int32 n) {
    // Grow the list first: a failed growth then leaks no dictionary.
    ids.PushBack(n);
    auto* dict = new SDF::Dict();
    dict->Put(SDF::Name("MCID"), new SDF::Number(double(n)));
    return dict;
}

bool IsWMFData(const UInt8* bytes, UInt64 length) {
    if (!bytes) return false;
    LittleEndianReader in{bytes, length};
    UInt32 first = 0;
    if (!in.Read32(first)) return false;
    UInt32 header_size = 0;
    if (first == kPlaceableKey) {
        UInt32 type = 0;
        // Type and size follow the placeable header, at bytes 22 and 24, so this form needs at
        // least 26 bytes.
        if (!in.Skip(kPlaceableRest) || !in.Read16(type) || !in.Read16(header_size)) return false;
    } else {
        // A plain header starts with a 16-bit type, then its size: bytes 01 00 09 00 read as
        // 0x00090001, whose upper half is 9.
        header_size = first >> 16;
    }
    return header_size == kMetaHeaderWords;
}

std::pair<double, double> GetFontScalingOverride(SDF::Obj* requested_font, SDF::Obj* replacement_font) {
    const std::pair<double, double> none{1.0, 1.0};
    SDF::Obj* name = ResolvedEntry(requested_font, "BaseFont");
    if (!name || !name->IsName()) return none;
    // A missing descriptor or scaling dictionary comes through as null and is caught by the test
    // of pair. For a BaseFont of Foo, a scaling entry Foo with [0.9 1] gives (0.9, 1); a third
    // item in that array gives (1, 1).
    SDF::Obj* scaling = ResolvedEntry(ResolvedEntry(replacement_font, "FontDescriptor"), "__kzrScaling");
    SDF::Obj* pair = ResolvedEntry(scaling, name->GetName());
    if (!pair || !pair->IsArray() || pair->Size() != 2) return none;
    SDF::Obj* sx = ResolvedObj(pair->GetAt(0));
    SDF::Obj* sy = ResolvedObj(pair->GetAt(1));
    if (!sx || !sy || !sx->IsNumber() || !sy->IsNumber()) return none;
    return {sx->GetNumber(), sy->GetNumber()};
}

}  // namespace kzr::PDF
