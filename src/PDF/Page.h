#pragma once
// kzr::PDF::Page: a handle on one page dictionary of a page tree, and the
// operations that read a page's geometry and content references: validity,
// attributes inherited from ancestor nodes, the page boxes, the rotation,
// the displayed size, the resources and the annotations.
//
// A Page holds a borrowed object (valid while its document lives). Every
// operation is offered on the page object itself; the handle forwards.
// Lookups up the "Parent" chain are bounded (kMaxParentChain), so a cycle
// of "Parent" links ends the lookup. Box coordinates that are not finite
// numbers count as a missing box. Failures are kzr::Common::Exception
// reports from "PDF/Page"; a missing media box is only a warning.
#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "PDF/Rect.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class Annot;
class PageIterator;

class Page {
public:
    // Box kinds of GetBox.
    enum Box : int {
        e_media = 0,
        e_crop = 1,
        e_bleed = 2,
        e_trim = 3,
        e_art = 4,
        // The private key "KZR_UserCrop".
        e_user_crop = 5,
    };

    Page() noexcept = default;
    explicit Page(SDF::Obj* page) noexcept : mp_leaf_node(page) {}

    SDF::Obj* GetSDFObj() const noexcept { return mp_leaf_node; }
    bool IsValid() const { return IsValid(mp_leaf_node); }
    Rect GetBox(int kind) const { return GetBox(mp_leaf_node, kind); }
    Rect GetCropBox() const { return GetBox(mp_leaf_node, e_crop); }
    Rect GetMediaBox() const;
    int GetRotation() const { return GetRotation(mp_leaf_node); }
    double GetPageWidthRotated() const { return GetPageWidthRotated(mp_leaf_node); }
    double GetPageHeightRotated() const { return GetPageHeightRotated(mp_leaf_node); }
    SDF::Obj* GetResourceDict() const;

    // False for null; an indirect object must not be free; the object must
    // be a dictionary.
    static bool IsValid(SDF::Obj* page);
    // The warning for a kid of the page tree that cannot be a page (its
    // object does not load, or is no dictionary; why says which): a blank
    // Letter-size page stands in for it.
    static void ReportUnusable(SDF::Obj* kid, const char* why);

    // The value of key on the page or on its nearest ancestor through
    // "Parent"; null when none has it, when the page is not valid, or when
    // the chain loops or turns to something that is not a dictionary.
    static SDF::Obj* FindInheritedAttr(SDF::Obj* page, const char* key);
    static SDF::Obj* FindInheritedMediaBox(SDF::Obj* page);
    static SDF::Obj* FindInheritedRotate(SDF::Obj* page);
    static SDF::Obj* FindInheritedCropBox(SDF::Obj* page);
    static SDF::Obj* FindInheritedResources(SDF::Obj* page);

    // The box of the kind (0 to 5; any other kind gives the crop box).
    static Rect GetBox(SDF::Obj* page, int kind);
    static Rect GetCropBox(SDF::Obj* page) { return GetBox(page, e_crop); }

    // Quarter turns 0 to 3 of the inherited "Rotate" (0 when it is missing,
    // not a number, or not a multiple of 90 after reduction modulo 360).
    static int GetRotation(SDF::Obj* page);
    // The matrix that turns the box by rotation (+ extra_rotation) quarter
    // turns and moves it to the origin; with flip the y axis points down.
    static Common::Matrix2D GetRotationMatrix(int rotation, bool flip, const Rect& box,
                                              int extra_rotation);

    // The normalised crop box's width and height as displayed (swapped for
    // 90 and 270 degrees).
    static double GetPageWidthRotated(SDF::Obj* page);
    static double GetPageHeightRotated(SDF::Obj* page);

    // The page's own "Annots" (not inherited), or null.
    static SDF::Obj* GetAnnotsArray(SDF::Obj* page);
    static int GetNumAnnots(SDF::Obj* page);
    // Entry i of "Annots", or null past its end.
    static SDF::Obj* GetAnnot(SDF::Obj* page, unsigned i);
    // Add an existing annotation dictionary to the page's "Annots": first,
    // last, or at index (at or past the end appends). An "Annots" that is
    // missing or no array is replaced by a new indirect array. /P is set
    // when the page is an indirect object; the page's rotation is added to
    // the annotation's (always by the first two, by InsertAnnot only with
    // adjust_rotation). An invalid annotation or page changes nothing.
    static void InsertAnnotAtFront(SDF::Obj* page, const Annot& annot);
    static void AnnotPushBack(SDF::Obj* page, const Annot& annot);
    static void InsertAnnot(SDF::Obj* page, UInt32 index, const Annot& annot, bool adjust_rotation);

    // Puts on the iterator's current page, for "Resources", "MediaBox",
    // "CropBox" and "Rotate", the inherited value that the page lacks (a
    // direct value copied deeply, an indirect one as the same reference).
    static void CopyInheritedAttrs(PageIterator& itr);

    SDF::Obj* mp_leaf_node = nullptr;
};

// The media box: the inherited "MediaBox" when it is an array of at least
// 4 finite numbers; otherwise a warning ("MediaBox missing.") and
// 0 0 612 792 without an array.
Rect IMPL_KZR_PageGetMediaBox(SDF::Obj* page);
// The inherited "Resources"; fails ("Page resources not found.").
SDF::Obj* IMPL_KZR_PageGetResourceDict(SDF::Obj* page);

}  // namespace kzr::PDF
