#pragma once
// kzr::PDF::Destination: a thin handle over a destination, a place in a
// document: an explicit destination array [page fit params...], a
// dictionary whose "D" holds one, or, before resolution, a name or string
// naming one in the catalog ("Dests", or the "Dests" name tree of "Names").
//
// Nothing here follows a chain of names: a named destination resolves in
// one step to an array or a dictionary, and a dictionary's "D" is taken as
// it stands, so a name that refers to itself ends as an invalid
// destination. Page numbers count from 1; an element 0 that is no page of
// the document gives 0, and one that cannot be a page -1.
//
// Failures are kzr::Common::Exception; the validity test and the updated
// form for a go-to never let one escape.
#include <memory>

#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

namespace Download {
class DownloadPages;
}

class Destination {
public:
    // Fit codes; a fit name outside the table counts as e_Fit.
    enum FitType : int {
        e_XYZ = 0,
        e_Fit = 1,
        e_FitH = 2,
        e_FitV = 3,
        e_FitR = 4,
        e_FitB = 5,
        e_FitBH = 6,
        e_FitBV = 7,
    };

    Destination() noexcept = default;
    explicit Destination(SDF::Obj* obj) noexcept : mp_obj(obj) {}

    SDF::Obj* GetSDFObj() const noexcept { return mp_obj; }
    bool IsValid() const;
    SDF::Obj* GetExplicitDestObj() const;
    SDF::Obj* GetPage() const { return GetPage(mp_obj); }
    int GetPageNumber() const { return GetPageNumber(mp_obj); }
    int GetFitType() const { return GetFitType(mp_obj); }

    // Element 0 of the explicit destination as a page: a page object as it
    // stands; a page index into this document as that page (the number
    // itself when the index is past the last page or the number belongs to
    // no document).
    static SDF::Obj* GetPage(SDF::Obj* dest);
    // 1-based number of element 0: -1 for a free entry or a kind that is
    // no page; a number x gives x + 1 (-1 when that is no 32-bit page
    // number); an indirect dictionary its number in the page tree, 0 when
    // it is not one of the document's pages.
    static int GetPageNumber(SDF::Obj* dest);
    // The same while the document's file is still arriving: a page object
    // the download's hints number, and whose data has not arrived, gives
    // that number (the page tree may not hold it yet).
    static int GetPageNumber(SDF::Obj* dest, const Download::DownloadPages& download);
    // Fit code of element 1.
    static int GetFitType(SDF::Obj* dest);
    static const char* GetFitName(int fit_type);

    SDF::Obj* mp_obj = nullptr;
};

// The object when it is an array; else its "D" (fails when missing: the
// dictionary's missing-key report). Null fails ("The Destination is not
// valid").
SDF::Obj* IMPL_KZR_DestinationGetExplicitDestObj(SDF::Obj* dest);
// Replaces element 0 of the explicit destination by the page, which must
// be indirect ("Destinations cannot be created from direct pages").
void IMPL_KZR_DestinationSetPage(SDF::Obj* dest, SDF::Obj* page);
// An array (or a dictionary's "D") of more than one element whose element
// 0 is a number or a dictionary and element 1 a name.
bool IMPL_KZR_DestinationIsValid(SDF::Obj* dest);
// A new indirect array [page /XYZ left top zoom] of the page's document.
SDF::Obj* IMPL_KZR_DestinationCreateXYZ(SDF::Obj* page, double left, double top, double zoom);

// The destination a name or string stands for (an array or a dictionary),
// an array or dictionary itself, null otherwise. A string is looked up in
// the "Dests" name tree of the catalog's "Names"; a name in the catalog's
// "Dests" dictionary, or in that name tree when the catalog has no "Dests"
// dictionary.
SDF::Obj* ResolveNamedDest(SDF::Obj* obj);

// The corners of a destination's view on the page: (x0, y0) from the
// incoming x0, y0 and (x1, y1) from the page's displayed size, both through
// the inverse of the page's rotation, then overridden by the destination's
// fit parameters; zoom only by XYZ. The object may be an action of the
// go-to family (its "D"), a destination or a name.
void GetDestinationView(SDF::Obj* action_or_dest, SDF::Obj* page, double& x0, double& y0, double& x1,
                        double& y1, double& zoom);

// A new direct array [page_number fit params...] with every parameter the
// destination leaves out filled from the page geometry. Owned by the caller.
std::unique_ptr<SDF::Obj> MakePageNumberDestination(SDF::Obj* dest, Int32 page_number);
// Null for a remote or embedded go-to naming its destination (nothing to
// change); else MakePageNumberDestination. Failures are warnings and null.
std::unique_ptr<SDF::Obj> GetUpdatedDestinationForGoToAction(SDF::Obj* action, SDF::Obj* dest,
                                                             Int32 page_number);

// Stores the destination under the key: a name in the catalog's "Dests"
// dictionary, a string in the "Dests" name tree of "Names" (both made when
// missing; an existing key's destination is replaced). Keys of any other
// kind are ignored and the destination stays the caller's; otherwise it
// passes to the document.
void AddNamedDestination(SDF::SDFDoc& doc, SDF::Obj* catalog, SDF::Obj* key, SDF::Obj* dest);

}  // namespace kzr::PDF
