/*
 * Reads, checks, builds and registers PDF destinations. A destination is an explicit array of
 * page, fit name and parameters, or a dictionary holding that array under /D. ResolveNamedDest
 * turns names and strings into one of these two forms, and IMPL_KZR_DestinationGetExplicitDestObj
 * then yields the array whose entries the page, fit and view code reads by position. Parameters
 * that are missing are filled from the corners of the page. AddNamedDestination writes to the same
 * two places in the catalog that ResolveNamedDest searches.
 */
#include "PDF/Destination.h"

#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "Common/Matrix2D.h"
#include "PDF/Action.h"
#include "PDF/Download/DownloadPageIterator.h"
#include "PDF/NavSupport.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "PDF/Rect.h"
#include "SDF/Array.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Indirect.h"
#include "SDF/NNTreeIterator.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {

using SDF::BuiltinName;
using SDF::Name;
using SDF::Obj;

namespace {

// The index in this table is the fit code, so the order must match the e_ constants of
// Destination: /FitR stands at 4, and GetFitType returns 4 for it. GetFitType and GetFitName both
// use the literal 8, which has to follow any change in length.
constexpr const char* kFitNames[] = {"XYZ", "Fit", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"};

// Entry i of the explicit destination as a number, or the default when the
// array is shorter or the entry is null; another kind fails.
double Param(Obj* explicit_dest, UInt32 i, double fallback) {
    // For [page /XYZ 72 null], entry 2 gives 72, entry 3 is null and gives the fallback, and entry
    // 4 lies past the size of 4 and gives the fallback as well.
    if (explicit_dest->Size() <= i) return fallback;
    Obj* entry = explicit_dest->GetAt(i);
    if (!entry || entry->IsNull()) return fallback;
    return entry->GetNumber();
}

// Two opposite corners: x0,y0 serve as the left and top defaults of a view, x1,y1 as the right and
// bottom ones.
struct Corners {
    double x0, y0, x1, y1;
};

// The view corners of the page: the start point and the displayed size,
// both through the inverse of the page's rotation.
Corners PageCorners(Obj* page, double start_x, double start_y) {
    Rect box = Page::GetBox(page, Page::e_crop);
    box.Normalize();
    // The inverse leads from displayed coordinates back to the page's own, which is what
    // destination parameters are written in. The width and height below are therefore the rotated
    // ones.
    const Common::Matrix2D inverse =
        Page::GetRotationMatrix(Page::GetRotation(page), true, box, 0).Inverse();
    Corners c{start_x, start_y, Page::GetPageWidthRotated(page), Page::GetPageHeightRotated(page)};
    inverse.Mult(c.x0, c.y0);
    inverse.Mult(c.x1, c.y1);
    return c;
}

// The page number of a page object in its document; 0 when it is none.
int PageNumberOf(Obj* page) { return PDFDoc::GetPageNumber(Page(page)); }

// The "Dests" name tree of the catalog's "Names", or null.
Obj* DestsNameTree(SDF::SDFDoc& doc) {
    Obj* names = doc.GetRoot()->FindObj(Name(BuiltinName::kNames));
    if (!names || !names->IsDict()) return nullptr;
    return names->FindObj(Name(BuiltinName::kDests));
}

// Looks a key up in the name tree by its bytes and explicit length. A missing tree, a missing key
// and a value that is neither dictionary nor array all give null, so callers need only one test.
Obj* SearchDestsTree(SDF::SDFDoc& doc, const UInt8* key, UInt32 length) {
    Obj* tree = DestsNameTree(doc);
    if (!tree || !tree->IsDict()) return nullptr;
    SDF::NNTreeIterator found = SDF::NNTreeIterator::FindImplNames(tree, key, length);
    if (found.IsEnd()) return nullptr;
    Obj* value = found.Value();
    return value && (value->IsDict() || value->IsArray()) ? value : nullptr;
}

}  // namespace

bool Destination::IsValid() const { return IMPL_KZR_DestinationIsValid(mp_obj); }

Obj* Destination::GetExplicitDestObj() const { return IMPL_KZR_DestinationGetExplicitDestObj(mp_obj); }

// The accessors for page, page number and fit type go through here, so they treat a bare array and
// a dictionary with /D alike. Only a null destination is reported; the shape of the array is
// checked by IMPL_KZR_DestinationIsValid.
Obj* IMPL_KZR_DestinationGetExplicitDestObj(Obj* dest) {
    if (!dest) Common::ReportText(KZR_SITE("mp_obj", "IMPL_KZR_DestinationGetExplicitDestObj"), "The Destination is not valid");
    if (dest->IsArray()) return dest;
    return dest->Get(Name(BuiltinName::kD))->second;
}

// Swaps only entry 0, so the fit name and its parameters survive. An empty array gains the page
// alone and does not count as valid until a fit name follows.
void IMPL_KZR_DestinationSetPage(Obj* dest, Obj* page) {
    if (!page || !page->IsIndirect()) {
        Common::ReportText(KZR_SITE("page->IsIndirect()", "IMPL_KZR_DestinationSetPage"),
                           "Destinations cannot be created from direct pages");
    }
    Obj* explicit_dest = IMPL_KZR_DestinationGetExplicitDestObj(dest);
    if (explicit_dest->Size() == 0) {
        explicit_dest->PushBack(page);
    } else {
        explicit_dest->Replace(0, page);
    }
}

// Checks the shape without resolving the page: at least two entries, a page that is a number or a
// dictionary, and a fit that is a name. The name is not compared with the known fits; an unknown
// one passes here and GetFitType reads it as e_Fit.
bool IMPL_KZR_DestinationIsValid(Obj* dest) {
    try {
        if (!dest || (dest->IsIndirect() && dest->IsFree())) return false;
        if (!dest->IsArray()) {
            if (!dest->IsDict()) return false;
            dest = dest->FindObj(Name(BuiltinName::kD));
            if (!dest) return false;
        }
        if (dest->Size() <= 1) return false;
        Obj* page = dest->GetAt(0);
        // A page still being downloaded cannot be checked yet: it counts as
        // valid until it arrives.
        if (page && page->IsIndirect()) {
            const Download::DownloadPages* download = PDFDoc::PagesDuringDownload(page);
            if (download && download->GetPendingPageNumber(page) != 0) return true;
        }
        Obj* fit = dest->GetAt(1);
        if (!page || !fit) return false;
        if (page->IsNumber() || page->IsDict()) return fit->IsName();
        return false;
    } catch (const Common::Exception& e) {
        // Resource failures say nothing about the destination, so they are passed on; other
        // failures while reading it mean it is not valid.
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn(KZR_SITE("false", "IMPL_KZR_DestinationIsValid"), "%s", e.GetMessage());
        return false;
    }
}

// Builds [page /XYZ left top zoom] as an indirect array in the page's own document. The three
// numbers land in entries 2, 3 and 4, where the view code looks for them.
Obj* IMPL_KZR_DestinationCreateXYZ(Obj* page, double left, double top, double zoom) {
    if (!page || !page->IsIndirect()) {
        Common::ReportText(KZR_SITE("page && page->IsIndirect()", "IMPL_KZR_DestinationCreateXYZ"),
                           "Destinations cannot be created from direct pages");
    }
    SDF::Indirect* array = SDF::SDFDoc::CreateIndirectArray(*page->GetDoc());
    array->PushBack(page);
    SDF::PushBackName(*array, BuiltinName::kXYZ);
    SDF::PushBackNumber(*array, left);
    SDF::PushBackNumber(*array, top);
    SDF::PushBackNumber(*array, zoom);
    return array;
}

// Answers the page object, turning a numeric entry into the page it indexes. When the number
// cannot be turned into a page of this document, the number object itself is returned, so the
// result is not necessarily a page dictionary.
Obj* Destination::GetPage(Obj* dest) {
    Obj* page = IMPL_KZR_DestinationGetExplicitDestObj(dest)->GetAt(0);
    if (!page || (page->IsIndirect() && page->IsFree()) || !page->IsNumber()) return page;
    SDF::SDFDoc* doc = page->GetDoc();
    if (!doc) return page;
    const double index = page->GetNumber();
    // Only an index that names a page number the iterators can reach.
    if (!(index >= 0 && index < double(INT32_MAX))) return page;
    Obj* pages = PDFDoc::GetPagesDict(*doc);
    // The array counts pages from 0 and the iterators from 1, so index 0 asks for page 1.
    PageIterator it = PDFDoc::MakePageIterator(pages, int(index) + 1);
    if (it == PDFDoc::MakePageEnd(pages)) return page;
    return it.Current().GetSDFObj();
}

// A numeric entry is converted by arithmetic alone, without asking whether the document has such a
// page, since it may refer to another file. Index 4 gives 5, and index -1 gives 0. A page
// dictionary is looked up in its document instead; entries of other kinds give -1.
int Destination::GetPageNumber(Obj* dest) {
    Obj* page = IMPL_KZR_DestinationGetExplicitDestObj(dest)->GetAt(0);
    if (!page) return -1;
    if (page->IsIndirect() && page->IsFree()) return -1;
    if (page->IsNumber()) {
        const double index = std::trunc(page->GetNumber());
        // A remote page index beyond what a 32-bit page number can say is
        // no page.
        if (!(index >= -1 && index < double(INT32_MAX))) return -1;
        return int(index) + 1;
    }
    if (page->IsIndirect() && page->IsDict()) return PageNumberOf(page);
    return -1;
}

// During a download the pending list is asked first, as the page object may not have arrived yet.
// A pending number of 0 means the page is not on that list, and the ordinary lookup decides.
int Destination::GetPageNumber(Obj* dest, const Download::DownloadPages& download) {
    Obj* page = IMPL_KZR_DestinationGetExplicitDestObj(dest)->GetAt(0);
    if (!page) return -1;
    const UInt32 number = download.GetPendingPageNumber(page);
    if (number != 0 && number <= UInt32(INT32_MAX)) return int(number);
    return GetPageNumber(dest);
}

int Destination::GetFitType(Obj* dest) {
    Obj* fit = IMPL_KZR_DestinationGetExplicitDestObj(dest)->GetAt(1);
    if (fit && fit->IsName()) {
        const char* text = fit->GetName();
        for (int code = 0; code < 8; ++code) {
            if (std::strcmp(text, kFitNames[code]) == 0) return code;
        }
    }
    // A missing, non-name or unknown fit is treated as a plain whole-page fit, so callers always
    // receive a code from 0 to 7.
    return e_Fit;
}

const char* Destination::GetFitName(int fit_type) {
    return fit_type >= 0 && fit_type < 8 ? kFitNames[fit_type] : kFitNames[e_Fit];
}

// A string is searched in the name tree, a name in the catalog's /Dests dictionary, and an array
// or dictionary is already resolved and comes back unchanged. The value found is returned as it
// stands, so it can still be a dictionary with /D.
Obj* ResolveNamedDest(Obj* obj) {
    if (!obj) return nullptr;
    if (obj->IsString()) {
        SDF::SDFDoc* doc = obj->GetDoc();
        if (!doc) return nullptr;
        return SearchDestsTree(*doc, obj->GetBuffer(), obj->Size());
    }
    if (obj->IsName()) {
        SDF::SDFDoc* doc = obj->GetDoc();
        if (!doc) return nullptr;
        Obj* dests = doc->GetRoot()->FindObj(Name(BuiltinName::kDests));
        // Once this dictionary exists it alone decides for names: a name it lacks gives null. The
        // name tree is tried only when there is no such dictionary.
        if (dests && dests->IsDict()) {
            Obj* value = dests->FindObj(Name(obj->GetName()));
            return value && (value->IsDict() || value->IsArray()) ? value : nullptr;
        }
        const char* text = obj->GetName();
        return SearchDestsTree(*doc, reinterpret_cast<const UInt8*>(text), UInt32(std::strlen(text)));
    }
    if (obj->IsArray() || obj->IsDict()) return obj;
    return nullptr;
}

// x0 and y0 are read as the start point in displayed coordinates, then all four corners are
// overwritten with the view in page coordinates. zoom is written only for /XYZ and otherwise keeps
// the caller's value.
void GetDestinationView(Obj* action_or_dest, Obj* page, double& x0, double& y0, double& x1, double& y1,
                        double& zoom) {
    Obj* dest = action_or_dest;
    if (dest && dest->IsDict()) {
        // A dictionary is an action here: only the go-to family has a
        // destination.
        dest = IMPL_KZR_ActionGetType(dest) <= Action::e_GoToE
                   ? ResolveNamedDest(dest->FindObj(Name(BuiltinName::kD)))
                   : nullptr;
    }
    // Serves names and strings passed in directly. A result from the branch above is an array, a
    // dictionary or null, and passes through unchanged.
    dest = ResolveNamedDest(dest);
    const Corners c = PageCorners(page, x0, y0);
    // Stored before the null test, so a caller without a usable destination still gets the corners
    // of the page.
    x0 = c.x0;
    y0 = c.y0;
    x1 = c.x1;
    y1 = c.y1;
    if (!dest) return;
    Obj* e = IMPL_KZR_DestinationGetExplicitDestObj(dest);
    switch (Destination::GetFitType(dest)) {
        case Destination::e_XYZ:
            x0 = Param(e, 2, x0);
            y0 = Param(e, 3, y0);
            zoom = Param(e, 4, 0);
            break;
        case Destination::e_FitH:
        case Destination::e_FitBH:
            y0 = Param(e, 2, y0);
            break;
        case Destination::e_FitV:
        case Destination::e_FitBV:
            x0 = Param(e, 2, x0);
            break;
        case Destination::e_FitR: {
            // The array order is left, bottom, right, top, while the outputs pair left with top.
            // [page /FitR 10 20 110 220] gives x0 = 10, y0 = 220, x1 = 110 and y1 = 20.
            const double left = Param(e, 2, x0), bottom = Param(e, 3, y1), right = Param(e, 4, x1),
                         top = Param(e, 5, y0);
            x0 = left;
            y1 = bottom;
            x1 = right;
            y0 = top;
            break;
        }
        default:
            break;
    }
}

// Makes a new direct array, owned by the caller, with page_number as entry 0 exactly as given. The
// fit is kept and missing parameters are written out: with page_number 4, [page /XYZ null 700]
// becomes [4 /XYZ x0 700 0], where x0 is the page's corner.
std::unique_ptr<Obj> MakePageNumberDestination(Obj* dest, Int32 page_number) {
    Obj* e = IMPL_KZR_DestinationGetExplicitDestObj(dest);
    std::unique_ptr<Obj> result(new SDF::Array());
    SDF::InsertNumber(*result, 0, page_number);
    const Corners c = PageCorners(Destination::GetPage(dest), 0, 0);
    const int fit = Destination::GetFitType(dest);
    const auto name = [&](const char* text) { result->PushBack(new Name(text)); };
    const auto number = [&](double value) { SDF::PushBackNumber(*result, value); };
    switch (fit) {
        case Destination::e_XYZ:
            name("XYZ");
            number(Param(e, 2, c.x0));
            number(Param(e, 3, c.y0));
            number(Param(e, 4, 0));
            break;
        case Destination::e_Fit:
        case Destination::e_FitB:
            name(Destination::GetFitName(fit));
            break;
        case Destination::e_FitH:
        case Destination::e_FitBH:
            name(Destination::GetFitName(fit));
            // A horizontal fit has a single parameter, a vertical position, so its default is the
            // corner's y; the vertical fits below take the x.
            number(Param(e, 2, c.y0));
            break;
        case Destination::e_FitV:
        case Destination::e_FitBV:
            name(Destination::GetFitName(fit));
            number(Param(e, 2, c.x0));
            break;
        case Destination::e_FitR:
            name("FitR");
            number(Param(e, 2, c.x0));
            number(Param(e, 3, c.y1));
            number(Param(e, 4, c.x1));
            number(Param(e, 5, c.y0));
            break;
        default:
            break;
    }
    return result;
}

// Null means there is no replacement array, either because the action keeps its named destination
// or because building one failed with a warning. Resource failures are passed on.
std::unique_ptr<Obj> GetUpdatedDestinationForGoToAction(Obj* action, Obj* dest, Int32 page_number) {
    try {
        if (action && !(action->IsIndirect() && action->IsFree()) && action->IsDict()) {
            const int type = IMPL_KZR_ActionGetType(action);
            if (type == Action::e_GoToR || type == Action::e_GoToE) {
                Obj* d = action->FindObj(Name(BuiltinName::kD));
                // A remote or embedded go-to that uses a name or string is left alone; its target
                // is not rewritten as a page number.
                if (d && (d->IsString() || d->IsName())) return nullptr;
            }
        }
        return MakePageNumberDestination(dest, page_number);
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn(KZR_SITE("false", "GetUpdatedDestinationForGoToAction"), "%s", e.GetMessage());
        return nullptr;
    }
}

// The kind of key picks the store: strings go into the name tree under /Names, names into the
// catalog's /Dests dictionary. Missing levels are created as indirect dictionaries and linked to
// their parent on the way down. Keys of other kinds are ignored.
void AddNamedDestination(SDF::SDFDoc& doc, Obj* catalog, Obj* key, Obj* dest) {
    if (!key) return;
    if (key->IsString()) {
        Obj* names = catalog->FindObj(Name(BuiltinName::kNames));
        if (!names) {
            names = SDF::SDFDoc::CreateIndirectDict(doc);
            catalog->Put(Name(BuiltinName::kNames), names);
        }
        Obj* tree = names->FindObj(Name(BuiltinName::kDests));
        if (!tree) {
            tree = SDF::SDFDoc::CreateIndirectDict(doc);
            names->Put(Name(BuiltinName::kDests), tree);
            // A new tree root starts with an empty /Names array, making it a leaf ready to take
            // the first entry.
            SDF::PutArray(*tree, BuiltinName::kNames);
        }
        SDF::NNTreeIterator::PutNode(tree, key->GetBuffer(), key->Size(), dest);
    } else if (key->IsName()) {
        Obj* dests = catalog->FindObj(Name(BuiltinName::kDests));
        if (!dests) {
            dests = SDF::SDFDoc::CreateIndirectDict(doc);
            catalog->Put(Name(BuiltinName::kDests), dests);
        }
        dests->Put(Name(key->GetName()), dest);
    }
}

}  // namespace kzr::PDF
