// Fuzz target for the in-memory document: the input is a script of object
// additions, frees, swaps, lookups, table growth, dirty marks, fallback font
// and page placeholder requests, and damage to the free list (heads and
// links pointing anywhere, as a damaged file could leave them).
// Contract: returns normally, or throws kzr::Common::Exception from a
// refused operation (caught here); afterwards every slot holds the entry of
// its own number, the dirty-entry set names only live entries, and a free
// list that no script step damaged has no loop. No sanitizer report; the
// table stays under a few thousand entries.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "Common/Exception.h"
#include "FuzzDocs.h"
#include "SDF/Array.h"
#include "SDF/ChangeTracker.h"
#include "SDF/DeletingDirtCleaner.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace {

using namespace kzr;
using namespace kzr::SDF;

void CheckAt(bool ok, int line) {
    if (ok) return;
    std::fprintf(stderr, "invariant at line %d broken\n", line);
    std::abort();
}
#define Check(ok) CheckAt(ok, __LINE__)

using fuzz::Script;

void CheckInvariants(SDFDocImpl& impl, bool list_damaged) {
    XRefTable& xref = impl.m_xref;
    std::set<const Indirect*> live;
    for (UInt32 i = 0; i < xref.CombinedSize(); ++i) {
        Indirect* e = xref.At(i);
        if (!e) continue;
        Check(e->GetObjNum() == i);
        live.insert(e);
        Check(!e->IsDirty() || xref.Dirty().IsMarked(e));
    }
    UInt32 unmarked = 0;
    xref.Dirty().ForEach([&](Indirect* e, bool marked) {
        Check(live.count(e) == 1);
        Check(marked == e->IsDirty());
        if (!marked) ++unmarked;
    });
    Check(unmarked == xref.UnmarkedCount());
    if (!list_damaged && xref.Get(0)) {
        std::set<UInt64> seen;
        UInt64 next = xref.Get(0)->GetOffset();
        while (next != 0 && next < xref.size()) {
            Check(seen.insert(next).second);
            Indirect* e = xref.Get(static_cast<UInt32>(next));
            if (!e) break;
            Check(e->IsFree());
            next = e->GetOffset();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    ChangeLog log;
    bool listening = false;
    bool list_damaged = false;
    Script s{data, data + size};
    int steps = 0;
    while (!s.Done() && ++steps < 2000) {
        const unsigned op = s.Byte() % 13;
        try {
            switch (op) {
            case 0: impl.AddObj(new Number(s.Byte())); break;
            case 1: {
                auto* dict = new Dict();
                dict->Put(Name("Ref"), impl.GetObj(s.Number() % (impl.m_xref.size() + 4)));
                impl.AddObj(dict);
                break;
            }
            case 2: impl.AddObj(nullptr); break;
            case 3: impl.FreeObj(impl.GetObj(s.Number())); break;
            case 4: impl.Swap(s.Number(), s.Number()); break;
            case 5:  // a head from a damaged file
                if (Indirect* zero = impl.m_xref.Get(0)) {
                    zero->SetOffset(s.Byte() < 128 ? s.Number() : (UInt64{s.Number()} << 32) | s.Byte());
                    list_damaged = true;
                }
                break;
            case 6: {  // a link of a free entry pointing anywhere
                Indirect* e = impl.m_xref.Get(s.Number());
                if (e && e->IsFree() && e->GetObjNum() != 0) {
                    e->SetOffset(s.Number());
                    list_damaged = true;
                }
                break;
            }
            case 7: impl.m_xref.Resize(impl.m_xref.size() + s.Byte() % 17); break;
            case 8: (s.Byte() & 1) ? impl.GetFallbackFont() : impl.GetDummyPage(); break;
            case 9: {
                Indirect* e = impl.GetObj(s.Number());
                (s.Byte() & 1) ? e->ClearDirty() : e->SetDirty(true, nullptr);
                break;
            }
            case 10: {
                Indirect* e = impl.GetObj(s.Number());
                if (!e->IsFree() && e->IsDict()) e->Put(Name("N"), new Number(steps));
                break;
            }
            case 11:
                listening ? impl.m_caches.m_invalidator.Unregister(&log)
                          : impl.m_caches.m_invalidator.Register(&log);
                listening = !listening;
                break;
            case 12: {
                DeletingDirtCleaner cleaner(impl);
                impl.GetObj(s.Number())->Accept(cleaner);
                break;
            }
            }
        } catch (const kzr::Common::Exception&) {
        }
        if (impl.m_xref.size() > 4000) break;
        CheckInvariants(impl, list_damaged);
    }
    if (listening) impl.m_caches.m_invalidator.Unregister(&log);
    return 0;
}
