#pragma once
// CMaps: how the bytes of a string shown with a composite font are cut into
// character codes of one to four bytes, and what CID or Unicode text each
// code stands for.
//
// kzr::PDF::Fnt::CMap is the interface; CMapIdentity answers "Identity-H"
// and "Identity-V"; CMapStm (CMapStm.h) is a CMap read from a CMap program.
// A CMap is complete when it is made and read-only afterwards: several
// threads may ask one CMap at the same time.
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Common/Types.h"
#include "PDF/Font/FontLimits.h"

namespace kzr::SDF {
class Obj;
}

namespace kzr::PDF::Fnt {

class CMap {
public:
    // A predefined CMap that cannot be loaded.
    KZR_DECLARE_EXCEPTION(CMapNotFoundExc, "CMapNotFoundExc");

    CMap() = default;
    CMap(const CMap&) = delete;
    CMap& operator=(const CMap&) = delete;

    // Reads one code from the `n` bytes at `bytes`; answers the number of
    // bytes that form it, which may exceed `n` (a code of L bytes matched with
    // the missing bytes taken as 0): callers advance by it and stop at the
    // end of their string.
    virtual Int32 ReadCode(const UInt8* bytes, Int32 n, UInt32& code, Int32& cid) const = 0;
    // The CID of a code; 0 when the code is not mapped.
    virtual Int32 CodeToCID(UInt32 code) const = 0;
    // The UTF-16 text of a code: writes up to `cap` units and sets `count` to
    // the full number of units, which may exceed `cap`. False (U+FFFD, count
    // 1) when the code is not mapped, and false with nothing written when
    // `cap` is below 1.
    virtual bool CodeToUnicode(UInt32 code, UInt16* units, Int32 cap, Int32& count) const = 0;
    // The CMap's stream object (not owned), or null.
    virtual SDF::Obj* GetSDFObj() const = 0;
    virtual std::string GetName() const = 0;
    virtual bool IsHorizontalMode() const;
    virtual ~CMap();
    // Every code of this CMap is one byte long.
    virtual bool IsOneByte() const;

    // The CMap of a font's /Encoding or /ToUnicode value: an identity CMap
    // for the names "Identity-H" and "Identity-V", a predefined CMap of the
    // built-in resource document for any other name (CMapNotFoundExc when it
    // lacks the name; empty when there is no resource document), a CMap read
    // from a stream (empty when its program is broken: the warning report
    // says so). Any other object gives an empty result.
    static std::unique_ptr<CMap> Create(SDF::Obj* value);
    // The same for a name.
    static std::unique_ptr<CMap> Create(const std::string& name);

protected:
    bool m_horizontal = true;
};

// "Identity-H" (horizontal) and "Identity-V": codes of two bytes equal to
// their CIDs; a UTF-16 surrogate pair of four bytes reads as one code.
class CMapIdentity : public CMap {
public:
    explicit CMapIdentity(bool horizontal) { m_horizontal = horizontal; }

    Int32 ReadCode(const UInt8* bytes, Int32 n, UInt32& code, Int32& cid) const override;
    Int32 CodeToCID(UInt32 code) const override;
    // Always true (also for cap 0, which writes nothing and leaves count);
    // throws kzr::Uni::UnicodeException above U+10FFFF with cap 2 or more.
    bool CodeToUnicode(UInt32 code, UInt16* units, Int32 cap, Int32& count) const override;
    SDF::Obj* GetSDFObj() const override;
    std::string GetName() const override;
};

}  // namespace kzr::PDF::Fnt
