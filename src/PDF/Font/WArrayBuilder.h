#pragma once
// The W array of a CIDFont written CID by CID.
#include "Common/Types.h"
#include "SDF/Array.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"

namespace kzr::PDF::Fnt {

// W of a CIDFont: a CID that follows the previous one joins its group,
// any other starts a group of its own. Equal widths are not merged.
class WArrayBuilder {
public:
    explicit WArrayBuilder(SDF::Obj& w) : m_w(w) {}
    void Add(UInt32 cid, double width) {
        if (!mp_group || cid != m_prev + 1) {
            SDF::PushBackNumber(m_w, cid);
            mp_group = SDF::PushBackArray(m_w);
        }
        SDF::PushBackNumber(*mp_group, width);
        m_prev = cid;
    }

private:
    SDF::Obj& m_w;
    SDF::Obj* mp_group = nullptr;
    UInt32 m_prev = 0;
};

}  // namespace kzr::PDF::Fnt
