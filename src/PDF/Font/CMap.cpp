/*
 * Chooses the CMap for a font's encoding value and answers for the two identity CMaps, which need
 * no mapping table. A name leads to CMapIdentity or to the built-in resource document, a stream to
 * CMapStm, and the caller owns the result. ReadCode joins a surrogate pair into one code point and
 * CodeToUnicode splits it again, so a change to one must be matched in the other. The identity
 * methods share no state but m_horizontal, which the constructor sets.
 */
#include "PDF/Font/CMap.h"

#include <cstring>

#include "Common/UnicodeUtils.h"
#include "PDF/Font/CMapStm.h"
#include "PDF/Font/NorvanceResources.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Fnt {

CMap::~CMap() = default;

bool CMap::IsHorizontalMode() const { return m_horizontal; }

bool CMap::IsOneByte() const { return false; }

std::unique_ptr<CMap> CMap::Create(const std::string& name) {
    if (name == "Identity-H") return std::make_unique<CMapIdentity>(true);
    if (name == "Identity-V") return std::make_unique<CMapIdentity>(false);
    std::unique_ptr<CMapStm> cmap;
    try {
        // Fonts may be read before the toolkit is started: without the
        // resource document a Type0 font would cut its codes into bytes.
        LoadBuiltInResourceDoc();
        cmap = FindBuiltInResource(name.c_str());
    } catch (const Common::Exception& e) {
        // Resource failures and bad_alloc pass through unchanged, because CMapStm's usecmap
        // handling rethrows resource failures but merely leaves out a parent that fails in another
        // way.
        if (Common::IsResourceFailure(e)) throw;
        Common::ReportText<CMapNotFoundExc>(KZR_SITE("cmap.get()", "Create"),
                                            "Searching for 'norvance.res'. Use Norvance::SetResourcesPath()\n"
                                            "to set the correct resource path.");
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        Common::ReportText<CMapNotFoundExc>(KZR_SITE("cmap.get()", "Create"),
                                            "Searching for 'norvance.res'. Use Norvance::SetResourcesPath()\n"
                                            "to set the correct resource path.");
    }
    // No resource document (it failed to open): no CMap. A name ending in
    // "-V" is made vertical by the CMap's own constructor.
    return cmap;
}

std::unique_ptr<CMap> CMap::Create(SDF::Obj* value) {
    if (!value) return nullptr;
    if (value->IsName()) return Create(std::string(value->GetName()));
    if (!value->IsStream()) return nullptr;
    try {
        return std::make_unique<CMapStm>(value);
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        KZR_WARN("false", "CMap error");
        return nullptr;
    }
}

// Identity ---------------------------------------------------------------------

namespace {

bool IsHighSurrogate(UInt32 v) noexcept { return v >= 0xD800 && v <= 0xDBFF; }
bool IsLowSurrogate(UInt32 v) noexcept { return v >= 0xDC00 && v <= 0xDFFF; }

}  // namespace

Int32 CMapIdentity::ReadCode(const UInt8* bytes, Int32 n, UInt32& code, Int32& cid) const {
    if (n < 1 || !bytes) {
        code = 0;
        cid = 0;
        return 0;
    }
    UInt32 v = bytes[0];
    Int32 used = 1;
    if (n >= 2) {
        // Big-endian: 30 42 gives 0x3042. A lone last byte 41 stays 0x41 and counts as one byte.
        v = (v << 8) | bytes[1];
        used = 2;
    }
    if (used == 2 && IsHighSurrogate(v) && n > 2) {
        UInt32 w = 0;
        Int32 extra = 0;
        // With three bytes left, w holds one byte and is at most 0xFF, so it fails the low
        // surrogate test; a pair therefore always returns 4.
        for (Int32 i = 2; i < 4 && i < n; ++i) {
            w = (w << 8) | bytes[i];
            ++extra;
        }
        if (IsLowSurrogate(w)) {
            // D8 3D DE 00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            code = 0x10000 + ((v - 0xD800) << 10) + (w - 0xDC00);
            cid = static_cast<Int32>(code);
            return 2 + extra;
        }
    }
    // A high surrogate without its partner ends here as a two-byte code, and the bytes after it
    // are left for the next call.
    code = v;
    cid = static_cast<Int32>(v);
    return used;
}

Int32 CMapIdentity::CodeToCID(UInt32 code) const { return static_cast<Int32>(code); }

bool CMapIdentity::CodeToUnicode(UInt32 code, UInt16* units, Int32 cap, Int32& count) const {
    if (cap <= 0 || !units) return true;
    if (cap >= 2 && code > 0xFFFF) {
        if (code > 0x10FFFF) {
            Common::ReportText<Uni::UnicodeException>(KZR_SITE("cp <= 0x10FFFF", "CodePoint_to_UTF16Nat_Surrogate"),
                                                      "UTF32 codepoint is out of range");
        }
        const UInt32 v = code - 0x10000;
        // The range check above keeps v below 0x100000, so v >> 10 fits in ten bits: 0x1F600 gives
        // v = 0xF600 and the units 0xD83D 0xDE00.
        units[0] = static_cast<UInt16>(0xD800 | (v >> 10));
        units[1] = static_cast<UInt16>(0xDC00 | (v & 0x3FF));
        count = 2;
        return true;
    }
    if (cap >= 2 && code >= 0xD800 && code <= 0xDFFF) {
        // A lone surrogate read as a code: written as the pair its ten-bit
        // halves make, so the text stays well-formed UTF-16.
        units[0] = static_cast<UInt16>(0xD800 | ((code >> 10) & 0x3FF));
        // For example, 0xD83D is written as 0xD836 0xDC3D.
        units[1] = static_cast<UInt16>(0xDC00 | (code & 0x3FF));
        count = 2;
        return true;
    }
    units[0] = static_cast<UInt16>(code & 0xFFFF);
    count = 1;
    return true;
}

SDF::Obj* CMapIdentity::GetSDFObj() const { return nullptr; }

std::string CMapIdentity::GetName() const { return m_horizontal ? "Identity-H" : "Identity-V"; }

}  // namespace kzr::PDF::Fnt
