/*
 * Answers questions about a page straight from its dictionary: boxes, resources, rotation and
 * annotations. Attributes that may sit higher in the page tree go through FindInheritedAttr, which
 * checks the page and bounds the climb. GetBox builds on the media box and the crop box clipped to
 * it, and the rotated width and height build on GetBox. Nothing is cached here, and
 * CopyInheritedAttrs is the one method that writes to the page.
 */
#include "PDF/Page.h"

#include <cmath>

#include "Common/Exception.h"
#include "PDF/PDFLimits.h"
#include "PDF/PageIterator.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ParentWalk.h"

namespace kzr::PDF {

using SDF::Name;
using SDF::Obj;

namespace {

// Reads a box array of at least 4 items. False for anything else, and for
// coordinates that are not finite: such a box is taken as missing, so no
// NaN or infinity reaches the sizes and matrices computed from it.
bool ReadBox(Obj* array, Rect& out) {
    if (!array || !array->IsArray() || array->Size() < 4) return false;
    Rect box(array);
    if (!box.IsFinite()) return false;
    out = box;
    return true;
}

// The media box with a degenerate side widened, so that it has an area.
Rect UsableMediaBox(Obj* page) {
    Rect media = IMPL_KZR_PageGetMediaBox(page);
    if (media.Width() != 0.0 && media.Height() != 0.0) return media;
    // Ordering the corners first makes sure that the additions below widen the box: [0 0 0 792]
    // becomes 0.0001 wide and 792 high.
    media.Normalize();
    if (media.Width() == 0.0) media.x2 += 0.0001;
    if (media.Height() == 0.0) media.y2 += 0.0001;
    return media;
}

// Degrees of a "Rotate" value in 0 to 359: truncated toward zero, reduced
// modulo 360. Done in doubles, so a value beyond the int range reduces
// like any other; one that is not finite counts as 0.
int NormalizedDegrees(Obj* rotate) {
    if (!Obj::IsNumber(rotate)) return 0;
    const double value = rotate->GetNumber();
    if (!std::isfinite(value)) return 0;
    // fmod keeps the sign of the value, so negative results are lifted afterwards: -90.7 truncates
    // to -90 and gives 270, and 450 gives 90.
    double degrees = std::fmod(std::trunc(value), 360.0);
    if (degrees < 0) degrees += 360.0;
    return static_cast<int>(degrees);
}

}  // namespace

Rect Page::GetMediaBox() const { return IMPL_KZR_PageGetMediaBox(mp_leaf_node); }
Obj* Page::GetResourceDict() const { return IMPL_KZR_PageGetResourceDict(mp_leaf_node); }

bool Page::IsValid(Obj* page) {
    if (!page) return false;
    if (page->IsIndirect() && page->IsFree()) return false;
    return page->IsDict();
}

void Page::ReportUnusable(Obj* kid, const char* why) {
    if (kid && kid->IsIndirect()) {
        Common::Warn({"false", __LINE__, __FILE__, "GetKid"},
                              "Page object %u %u is unusable (%s): a blank Letter-size page stands in",
                              kid->GetObjNum(), unsigned{kid->GetGenNum()}, why);
    } else {
        Common::Warn({"false", __LINE__, __FILE__, "GetKid"},
                              "A page-tree kid is unusable (%s): a blank Letter-size page stands in", why);
    }
}

Obj* Page::FindInheritedAttr(Obj* page, const char* key) {
    if (!IsValid(page)) return nullptr;
    const Name name(key);
    Obj* found = nullptr;
    // A parent that is not a dictionary has nothing to inherit.
    const SDF::ParentWalkEnd end = SDF::WalkParents(page, kMaxParentChain, [&](Obj* node) {
        found = node->FindObj(name);
        // True sends the walk on to the next parent, so the nearest node holding the key wins over
        // those above it.
        return found == nullptr;
    });
    if (end == SDF::ParentWalkEnd::kLoop || end == SDF::ParentWalkEnd::kTooDeep) {
        Common::Warn({"false", __LINE__, __FILE__, "FindInheritedAttr"},
                              "Parent chain loops or is too long looking up %s", key);
    }
    return found;
}

Obj* Page::FindInheritedMediaBox(Obj* page) { return FindInheritedAttr(page, "MediaBox"); }
Obj* Page::FindInheritedRotate(Obj* page) { return FindInheritedAttr(page, "Rotate"); }
Obj* Page::FindInheritedCropBox(Obj* page) { return FindInheritedAttr(page, "CropBox"); }
Obj* Page::FindInheritedResources(Obj* page) { return FindInheritedAttr(page, "Resources"); }

Rect IMPL_KZR_PageGetMediaBox(Obj* page) {
    Rect box;
    if (ReadBox(Page::FindInheritedMediaBox(page), box)) return box;
    Common::Warn({"false", __LINE__, __FILE__, "IMPL_KZR_PageGetMediaBox"}, "MediaBox missing.");
    // US Letter in points: 8.5 by 11 inches at 72 points per inch.
    return Rect(0.0, 0.0, 612.0, 792.0);
}

Obj* IMPL_KZR_PageGetResourceDict(Obj* page) {
    Obj* o = Page::FindInheritedResources(page);
    if (o == nullptr) {
        Common::ReportText(KZR_SITE("o != 0", "IMPL_KZR_PageGetResourceDict"), "Page resources not found.");
    }
    return o;
}

Rect Page::GetBox(Obj* page, int kind) {
    if (kind == e_media) return UsableMediaBox(page);

    const Rect media = IMPL_KZR_PageGetMediaBox(page);
    Rect crop = media;
    Rect stored;
    if (ReadBox(FindInheritedCropBox(page), stored)) {
        // A media box 0 0 612 792 and a stored crop box -10 -10 300 400 give 0 0 300 400. The
        // clipped box then takes over the mp_rect of the stored one.
        if (Rect::IntersectRect(crop, stored, media)) {
            crop.mp_rect = stored.mp_rect;
        } else {
            // Without an intersection the stored crop box is used unclipped, replacing whatever
            // the failed call left in crop. One without area gives way to the media box.
            crop = stored;
            if (crop.Width() == 0.0 || crop.Height() == 0.0) return UsableMediaBox(page);
        }
    }

    const char* key = nullptr;
    switch (kind) {
        case e_crop: return crop;
        case e_bleed: key = "BleedBox"; break;
        case e_trim: key = "TrimBox"; break;
        case e_art: key = "ArtBox"; break;
        // Clipped to the crop box, not the media box; when it is missing or does not meet the crop
        // box, the crop box is the answer.
        case e_user_crop: {
            Rect user;
            Rect result;
            if (ReadBox(FindInheritedAttr(page, "KZR_UserCrop"), user) &&
                Rect::IntersectRect(result, user, crop)) {
                result.mp_rect = user.mp_rect;
                return result;
            }
            return crop;
        }
        default: return crop;
    }
    Rect box;
    if (!ReadBox(FindInheritedAttr(page, key), box)) return crop;
    Rect result;
    // Bleed, trim and art boxes are clipped to the media box, so they may reach beyond the crop
    // box, which serves when they are missing.
    Rect::IntersectRect(result, box, media);
    result.mp_rect = box.mp_rect;
    return result;
}

int Page::GetRotation(Obj* page) {
    // Counts quarter turns: -90 becomes 270 and gives 3, while an angle between the quarters, such
    // as 45, counts as unrotated.
    switch (NormalizedDegrees(FindInheritedRotate(page))) {
        case 90: return 1;
        case 180: return 2;
        case 270: return 3;
        default: return 0;
    }
}

Common::Matrix2D Page::GetRotationMatrix(int rotation, bool flip, const Rect& box, int extra_rotation) {
    if (rotation < 0 || rotation > 3) return Common::Matrix2D(1, 0, 0, 1, 0, 0);
    // Turns add up modulo 4, so 3 and 2 give 1. An extra rotation outside 1 to 3 is ignored,
    // whereas a bad rotation has already returned the identity.
    const int r = (extra_rotation >= 1 && extra_rotation <= 3) ? (rotation + extra_rotation) % 4 : rotation;
    const double x1 = box.x1, y1 = box.y1, x2 = box.x2, y2 = box.y2;
    // The translations bring the turned box back to the origin, given ordered corners. For 0 0 612
    // 792, one quarter turn without flip takes (0, 0) to (0, 612) and (612, 792) to (792, 0).
    switch (r) {
        case 0: return flip ? Common::Matrix2D(1, 0, 0, -1, -x1, y2) : Common::Matrix2D(1, 0, 0, 1, -x1, -y1);
        case 1: return flip ? Common::Matrix2D(0, 1, 1, 0, -y1, -x1) : Common::Matrix2D(0, -1, 1, 0, -y1, x2);
        case 2: return flip ? Common::Matrix2D(-1, 0, 0, 1, x2, -y1) : Common::Matrix2D(-1, 0, 0, -1, x2, y2);
        default: return flip ? Common::Matrix2D(0, -1, -1, 0, y2, x2) : Common::Matrix2D(0, 1, -1, 0, y2, -x1);
    }
}

double Page::GetPageWidthRotated(Obj* page) {
    Rect box = GetBox(page, e_crop);
    box.Normalize();
    const int degrees = NormalizedDegrees(FindInheritedRotate(page));
    // The sides swap at odd quarter turns: a 612 by 792 page with "Rotate" 90 is 792 wide.
    return (degrees == 90 || degrees == 270) ? box.Height() : box.Width();
}

double Page::GetPageHeightRotated(Obj* page) {
    Rect box = GetBox(page, e_crop);
    box.Normalize();
    const int degrees = NormalizedDegrees(FindInheritedRotate(page));
    return (degrees == 90 || degrees == 270) ? box.Width() : box.Height();
}

Obj* Page::GetAnnotsArray(Obj* page) {
    if (!IsValid(page)) return nullptr;
    // "Annots" is not inherited, so the parents are not searched; the type of the entry is left
    // unchecked here.
    return page->FindObj(Name(SDF::BuiltinName::kAnnots));
}

int Page::GetNumAnnots(Obj* page) {
    Obj* annots = GetAnnotsArray(page);
    if (!annots || (annots->IsIndirect() && annots->IsFree()) || !annots->IsArray()) return 0;
    return static_cast<int>(annots->Size());
}

Obj* Page::GetAnnot(Obj* page, unsigned i) {
    Obj* annots = GetAnnotsArray(page);
    if (!annots) return nullptr;
    return i < annots->Size() ? annots->GetAt(i) : nullptr;
}

void Page::CopyInheritedAttrs(PageIterator& itr) {
    Obj* page = itr.Current().mp_leaf_node;
    if (!IsValid(page)) return;
    for (const char* key : {"Resources", "MediaBox", "CropBox", "Rotate"}) {
        Obj* value = FindInheritedAttr(page, key);
        const Name name(key);
        // Just a missing entry is filled, so the page's own value stays. The page gets a clone,
        // not the parent's object, and must still be linked to its parents when this runs.
        if (value && page->Find(name) == page->DictEnd()) page->Put(name, value->Clone());
    }
}

}  // namespace kzr::PDF
