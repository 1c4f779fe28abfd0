/*
 * Turns the toolkit's paths, colours, rectangles, page lookups and dictionaries into the page
 * model's own records, and keeps what a page needs while it is being imported. Path data is
 * streamed to a callback, and dictionaries are copied recursively under a depth limit and a shared
 * budget of values. The page's import block, text spans and removed indices are allocated at first
 * use and given up together by zqPageReleaseImport. Most failures come back as a recorded status
 * or a null result, but damaged path data is raised through CorruptedPath, which does not return.
 */
#include "PageModel/ZQImport.h"

#include <cstdlib>
#include <cstring>

#include "Common/ColorComponents.h"
#include "Common/Exception.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Color/ColorSpaceImpl.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnRect.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQAtom.h"
#include "PageModel/ZQBridge.h"
#include "PageModel/ZQCharArray.h"
#include "PageModel/ZQColour.h"
#include "PageModel/ZQMatrix.h"
#include "PageModel/ZQObj.h"
#include "PageModel/ZQPage.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/Rect.h"

namespace kzr::PageModel {

namespace {

// The file and function names the page reader reports damaged paths with.
constexpr const char* kImportFile = "zqpage-vantrel";

// The reads that follow the length checks in zqImportPathData rely on this call not coming back.
// The condition and line are fixed values handed in by the caller for the report.
[[noreturn]] void CorruptedPath(const char* condition, int line) {
    Common::ReportText(Common::ReportSite{condition, line, kImportFile, "ProcessPath"}, "Corrupted path data.");
}

}  // namespace

// Clip wins over painting: a path that is both a nonzero clip and filled gives 18. The nonzero
// flag matters only when the path is filled, so a stroke alone gives 15 under either rule, and a
// path with neither gives 0.
std::uint16_t zqImportPaintCode(bool clip, bool clipNonzero, bool filled, bool stroked, bool nonzero) {
    if (clip) return clipNonzero ? 18 : 19;
    if (filled) {
        // The writer turns 1 back into B and 3 into B*: keeping the rule
        // here is what keeps an even-odd hole a hole.
        if (stroked) return nonzero ? 1 : 3;
        return nonzero ? 5 : 6;
    }
    return stroked ? 15 : 0;
}

// Each op takes its numbers from a cursor that moves through coords, so ops and coords must come
// from the same path. The first non-zero result of proc stops the walk and is returned. Missing or
// empty input gives 0 without a call to proc.
int zqImportPathData(const ZQMatrix* ctm, const std::uint8_t* ops, std::int32_t opCount, const double* coords,
                     std::int32_t coordCount, ZQImportPathProc proc, void* context) {
    if (!ops || opCount <= 0 || !coords || coordCount <= 0 || !proc) return 0;
    ZQMatrix identity;
    zqMatrixIdentity(&identity);
    const ZQMatrix* m = ctm ? ctm : &identity;
    const double* itr = coords;
    const double* const end = coords + coordCount;
    // Reused for the next call, so proc has to copy any points it wants to keep.
    float pts[8];
    // x, y rounded to 32-bit floats, then mapped.
    auto map = [m](float* out, double x, double y) {
        zqMatrixApply(&out[0], &out[1], m, static_cast<float>(x), static_cast<float>(y));
    };
    for (std::int32_t i = 0; i < opCount; ++i) {
        int rc = 0;
        switch (ops[i]) {
        case 1:
            // Comparing the count that is left avoids forming a pointer beyond the end of the
            // array.
            if (end - itr < 2) CorruptedPath("data_itr + 2 <= data_end", 377);
            map(pts, itr[0], itr[1]);
            itr += 2;
            rc = proc(context, 9, pts, 2);
            break;
        case 2:
            if (end - itr < 2) CorruptedPath("data_itr + 2 <= data_end", 399);
            map(pts, itr[0], itr[1]);
            itr += 2;
            rc = proc(context, 8, pts, 2);
            break;
        case 3:
            if (end - itr < 6) CorruptedPath("data_itr + 6 <= data_end", 417);
            map(pts, itr[0], itr[1]);
            map(pts + 2, itr[2], itr[3]);
            map(pts + 4, itr[4], itr[5]);
            itr += 6;
            rc = proc(context, 4, pts, 6);
            break;
        case 5: {
            if (end - itr < 4) CorruptedPath("data_itr + 4 <= data_end", 439);
            // Goes out as an outline: 10 20 30 40 becomes a 9 at (10, 20), then 8 at (40, 20),
            // (40, 60) and (10, 60), then a 7 to close. Corners are mapped one by one because a
            // turning or skewing matrix does not leave the sides upright. The sums are made from
            // values already rounded to float.
            const float x = static_cast<float>(itr[0]), y = static_cast<float>(itr[1]);
            const float w = static_cast<float>(itr[2]), h = static_cast<float>(itr[3]);
            itr += 4;
            map(pts, x, y);
            rc = proc(context, 9, pts, 2);
            // A refusal by proc skips the remaining corners and the closing call, and is returned
            // below.
            if (!rc) {
                map(pts, x + w, y);
                rc = proc(context, 8, pts, 2);
            }
            if (!rc) {
                map(pts, x + w, y + h);
                rc = proc(context, 8, pts, 2);
            }
            if (!rc) {
                map(pts, x, y + h);
                rc = proc(context, 8, pts, 2);
            }
            if (!rc) rc = proc(context, 7, nullptr, 0);
            break;
        }
        case 6:
            rc = proc(context, 7, nullptr, 0);
            break;
        // Other op values are passed over and take no coordinates, so the next op reads from the
        // same position.
        default:
            break;
        }
        if (rc) return rc;
    }
    return 0;
}

// Names are compared exactly, including case. Both TextAttribsEnd and an unknown tag leave the bit
// at 0, so the returned action has to tell them apart.
ZQImportTagAction zqImportTagAction(const char* tag, std::uint32_t* bit) {
    struct TagRow {
        const char* tag;
        std::uint32_t bit;
        ZQImportTagAction action;
    };
    static const TagRow kTags[] = {
        {"LineBreak", 0x8, kZQTagBreak},     {"ParaBreak", 0x80, kZQTagBreak},
        {"TabTrailers", 0x40, kZQTagFlag},   {"LineWrap", 0x10, kZQTagFlag},
        {"Space", 0x2000, kZQTagFlag},       {"LineHyphen", 0x400, kZQTagFlag},
        {"Tab", 0x20, kZQTagTab},            {"LTR", 0x4000, kZQTagFlag},
        {"RTL", 0x8000, kZQTagFlag},         {"LC", 0x10000, kZQTagFlag},
        {"LineForceReflow", 0x20000, kZQTagFlag}, {"TextAttribsEnd", 0, kZQTagAttribsEnd},
    };
    if (bit) *bit = 0;
    if (!tag) return kZQTagNotTaken;
    for (const TagRow& row : kTags) {
        if (std::strcmp(row.tag, tag) == 0) {
            if (bit) *bit = row.bit;
            return row.action;
        }
    }
    return kZQTagNotTaken;
}

void zqImportColour(ZQColour* colour, const PDF::ColorSpace& space, const Common::ColorComponents& value) {
    if (!colour) return;
    // Without a colour space the record is reset first and then marked as device kind 0; in the
    // other order the reset could undo the marks.
    if (space.IsEmpty()) {
        zqColorReset(colour);
        colour->cosSpace = nullptr;
        colour->cosDevice = 1;
        colour->cosDeviceKind = 0;
        return;
    }
    const int type = space.GetType();
    if (type == PDF::ColorSpace::e_pattern) {
        // Only the kind and the space are set. The component fields keep what they held, so they
        // mean nothing for a pattern.
        colour->kind = kZQColourPattern;
        colour->cosSpace = nullptr;
        return;
    }
    Common::ColorComponents rgb;
    // comps gets the colour as RGB whatever its space, while the original values are kept beside
    // it in cosComps further down.
    space.Convert2RGB(value, rgb);
    colour->kind = kZQColourRGB;
    colour->count = 3;
    for (int i = 0; i < 3; ++i) colour->comps[i] = static_cast<float>(rgb[i]);
    // Relies on the order of the toolkit's enum: types up to e_device_cmyk are stored by number,
    // later ones by their space object. That object is not copied, so it still belongs to the
    // toolkit document.
    if (type > PDF::ColorSpace::e_device_cmyk) {
        colour->cosDevice = 0;
        colour->cosSpace = space.GetImpl() ? space.GetImpl()->GetSDFObj() : nullptr;
    } else {
        colour->cosDevice = 1;
        colour->cosDeviceKind = static_cast<std::uint32_t>(type);
        colour->cosSpace = nullptr;
    }
    // The count is cut to the values really given and to the room in cosComps: a space of 4
    // components with 3 values copies 3. Entries past n are not cleared.
    int n = space.GetComponentNum();
    if (n < 0) n = 0;
    if (n > value.GetCount()) n = value.GetCount();
    if (n > kZQColourMaxCosComps) n = kZQColourMaxCosComps;
    for (int i = 0; i < n; ++i) colour->cosComps[i] = static_cast<float>(value[i]);
}

namespace {
// Stands in for a missing page: every lookup through it finds nothing.
const PDF::Page& EmptyPage() {
    static const PDF::Page empty;
    return empty;
}
}  // namespace

// Looks up the category in the page's resources, then the name within it. A null argument, an
// empty page or a gap at either step gives null.
SDF::Obj* zqPageResource(const PDF::Page* page, const char* category, const char* name) {
    const PDF::Page& p = page ? *page : EmptyPage();
    if (!p.GetSDFObj() || !category || !name) return nullptr;
    SDF::Obj* resources = p.GetResourceDict();
    SDF::Obj* group = resources ? zqCosGetAny(resources, category) : nullptr;
    return group ? zqCosGetAny(group, name) : nullptr;
}

// A null page still writes to out, which then holds the empty page and not its old value.
void zqPageHandleCopy(PDF::Page* out, const PDF::Page* page) {
    if (out) *out = page ? *page : EmptyPage();
}

std::int32_t zqPageIndexFromHandle(const PDF::Page& page) {
    // Page numbers count from 1, so 5 gives 4. A number of 0 or less gives 0 as well, which the
    // caller cannot tell from the first page.
    const int number = PDF::PDFDoc::GetPageNumber(page);
    return number > 1 ? number - 1 : 0;
}

void zqBoxFromRect(VqnRect* box, const SDF::Rect& rect) {
    if (!box) return;
    // y2 is taken as the top without sorting, so the rectangle must already have y1 below y2 and
    // x1 left of x2.
    box->top = static_cast<float>(rect.y2);
    box->left = static_cast<float>(rect.x1);
    box->bottom = static_cast<float>(rect.y1);
    box->right = static_cast<float>(rect.x2);
}

namespace {

// A conversion of one content dictionary: the values it may still make.
struct CosCopy {
    ZQDoc* doc;
    // One count for the whole walk, nested values included. CopyValue spends one on a value before
    // it knows whether the value can be kept.
    std::int32_t budget;
};

bool CopyValue(CosCopy& copy, SDF::Obj* cos, ZQObj* out, int depth);
ZQDict* CopyDict(CosCopy& copy, SDF::Obj* cos, int depth);

bool IsContainer(SDF::Obj* cos) {
    const std::uint8_t kind = zqCosKind(cos);
    return kind == kZQArray || kind == kZQDict;
}

// Puts the copy of one entry; false only when the dictionary cannot take it.
bool CopyEntry(CosCopy& copy, ZQDict* dict, const char* key, SDF::Obj* cos, int depth) {
    const ZQAtom* atom = key ? zqAtomIntern(key) : nullptr;
    if (!atom) {
        // A key too long to be a name of the engine is left out.
        vqnClearError();
        return true;
    }
    ZQObj value{};
    // A value that is left out takes its key with it, and true lets the rest of the dictionary go
    // on.
    if (!CopyValue(copy, cos, &value, depth + 1)) return true;
    return zqDictPut(dict, copy.doc->pool, zqAtomText(atom), &value) == 0;
}

// False when the value is left out (too deep, over the budget, a kind the
// engine has no value for, no memory).
bool CopyValue(CosCopy& copy, SDF::Obj* cos, ZQObj* out, int depth) {
    // These limits are also what ends the copying of a dictionary that contains itself through a
    // reference.
    if (!cos || depth > kZQImportMaxDepth || copy.budget <= 0) return false;
    --copy.budget;
    switch (zqCosKind(cos)) {
    case kZQBool:
        zqObjMakeBool(out, cos->GetBool() ? 1 : 0);
        return true;
    case kZQInt:
        zqObjMakeInt(out, zqCosNumberI(cos));
        return true;
    case kZQReal:
        zqObjMakeReal(out, zqCosNumberF(cos));
        return true;
    case kZQName: {
        const ZQAtom* atom = zqAtomIntern(zqCosNameText(cos));
        if (!atom) {
            vqnClearError();
            return false;
        }
        zqObjMakeName(out, zqAtomText(atom));
        return true;
    }
    case kZQString: {
        ZQString* string = zqStringCreate(copy.doc->pool, cos->GetBuffer(), cos->Size());
        if (!string) return false;
        zqObjMakeString(out, string);
        return true;
    }
    case kZQArray: {
        const std::uint32_t n = zqCosSize(cos);
        // In the document's pool with the dictionaries, so that putting it
        // into one copies nothing.
        auto* array = static_cast<ZQArray*>(vqnChainAlloc(copy.doc->pool, sizeof(ZQArray)));
        if (!array) return false;
        *array = ZQArray{copy.doc, copy.doc->pool, 0, 0, 0, nullptr};
        for (std::uint32_t i = 0; i < n && copy.budget > 0; ++i) {
            ZQObj item{};
            // A left-out item leaves no gap: if the second of three items cannot be copied, the
            // third becomes the second.
            if (!CopyValue(copy, zqCosAt(cos, i), &item, depth + 1)) continue;
            if (zqArrayAppend(array, &item)) return false;
        }
        zqObjMakeArray(out, array);
        return true;
    }
    case kZQDict: {
        // depth is passed on unchanged because CopyEntry adds the level for the values inside.
        ZQDict* dict = CopyDict(copy, cos, depth);
        if (!dict) return false;
        zqObjMakeDict(out, dict);
        return true;
    }
    default:
        return false;
    }
}

ZQDict* CopyDict(CosCopy& copy, SDF::Obj* cos, int depth) {
    ZQDict* dict = zqDictCreate(copy.doc, copy.doc->pool);
    if (!dict) return nullptr;
    // The top level's own values (its /Type above all) come first, so that
    // a large array or dictionary beside them cannot use up the budget.
    const bool top = depth == 0;
    // A nested dictionary is walked once, starting at pass 1. The top level is walked twice: pass
    // 0 skips containers and pass 1 skips the rest, so each entry is tried at most once. With a
    // budget of 3 and a large array ahead of /Type, /Type is still copied.
    for (int pass = top ? 0 : 1; pass < 2; ++pass) {
        // Running out of budget just ends the walk; the dictionary made so far is returned as a
        // success.
        for (auto it = cos->DictBegin(); it != cos->DictEnd() && copy.budget > 0; ++it) {
            if (top && (pass == 0) == IsContainer(it->second)) continue;
            if (!CopyEntry(copy, dict, it->first ? it->first->GetName() : nullptr, it->second, depth)) return nullptr;
        }
    }
    return dict;
}

}  // namespace

ZQDict* zqImportCosDict(ZQDoc* doc, SDF::Obj* dict, std::int32_t budget, std::int32_t* used) {
    if (used) *used = 0;
    if (!doc || !doc->pool || !dict || !dict->IsDict()) {
        VQN_SET_ERROR(kVqnBadContext, "No dictionary to copy");
        return nullptr;
    }
    // A budget outside the range is brought to its nearest end. With 0 the result is an empty
    // dictionary, not a failure.
    const std::int32_t start = budget < 0 ? 0 : (budget > kZQImportMaxValues ? kZQImportMaxValues : budget);
    CosCopy copy{doc, start};
    ZQDict* out = CopyDict(copy, dict, 0);
    // Reported on failure too, so that a caller can charge several dictionaries against one total.
    if (used) *used = start - copy.budget;
    // Values left out on the way may have recorded an error, which must not outlive a successful
    // copy.
    if (out) vqnClearError();
    return out;
}

int zqPageAddRemovedIndex(ZQPage* page, std::int32_t index) {
    if (!page) return vqnClearError();
    if (!page->removedIndices) {
        page->removedIndices = vqnBufferCreateX(kImportFile, 189);
        if (!page->removedIndices) return vqnGetError();
    }
    VqnBuffer* buf = page->removedIndices;
    // The buffer's length is in bytes, so it is divided to get the number of indices.
    const std::int64_t n = vqnBufferLength(buf) / static_cast<std::int64_t>(sizeof(std::int32_t));
    if (n > 0) {
        std::int32_t lastIndex;
        std::memcpy(&lastIndex, static_cast<const std::uint8_t*>(vqnBufferData(buf)) + (n - 1) * sizeof lastIndex,
                    sizeof lastIndex);
        // Only the last entry is compared, so repeats are dropped when they come in a row: 5, 5,
        // 7, 5 is stored as 5, 7, 5.
        if (lastIndex == index) return vqnClearError();
    }
    return vqnBufferAddInt32(buf, index);
}

// A page with no text spans gives 0, the same as a last span that begins at 0.
std::int32_t zqPageLastTextBegin(ZQPage* page) {
    if (!page || page->spanCount <= 0 || !page->spans) return 0;
    return page->spans[page->spanCount - 1].begin;
}

// The first call makes a zero-filled block and later calls return the same one. The page owns it,
// so the pointer is good until zqPageReleaseImport.
ZQImportData* zqPageImportData(ZQPage* page) {
    if (!page) return nullptr;
    if (!page->importData) {
        void* data = std::calloc(1, sizeof(ZQImportData));
        if (!data) {
            VQN_SET_ERROR(4, "zqpage-vantrel");
            return nullptr;
        }
        page->importData = data;
        // Stored with the block so that the release needs to know neither its type nor how it was
        // allocated.
        page->importDataFree = [](void* block) { std::free(block); };
    }
    return static_cast<ZQImportData*>(page->importData);
}

void zqPageReleaseImport(ZQPage* page) {
    if (!page) return;
    if (page->importData && page->importDataFree) page->importDataFree(page->importData);
    // The pointers and counts are reset along with the freeing, so a second release finds nothing
    // left and a later import starts from empty.
    page->importData = nullptr;
    std::free(page->spans);
    page->spans = nullptr;
    page->spanCount = page->spanCapacity = 0;
    vqnBufferFree(page->removedIndices);
    page->removedIndices = nullptr;
}

int zqPageAddTextSpan(ZQPage* page, std::int32_t begin) {
    if (!page) return vqnClearError();
    if (page->spanCount >= page->spanCapacity) {
        // A content stream of millions of BT is possible; the array grows
        // by doubling up to a bound no real page reaches.
        const std::int64_t grown = page->spanCapacity > 0 ? std::int64_t{page->spanCapacity} * 2 : 16;
        if (grown > kZQMaxTextSpans) return VQN_SET_ERROR(20, "zqPageAddTextSpan: %d text objects", page->spanCount);
        // Kept apart from page->spans until it is known to be good: when realloc fails, the old
        // array is still valid and still the page's. When it succeeds the array may have moved, so
        // pointers to spans must not be held across this call.
        void* bigger = std::realloc(page->spans, static_cast<std::size_t>(grown) * sizeof(ZQTextSpan));
        if (!bigger) return VQN_SET_ERROR(4, "zqpage-vantrel");
        page->spans = static_cast<ZQTextSpan*>(bigger);
        page->spanCapacity = static_cast<std::int32_t>(grown);
    }
    page->spans[page->spanCount++] = ZQTextSpan{begin, 0};
    return vqnClearError();
}

}  // namespace kzr::PageModel
