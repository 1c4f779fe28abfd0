/*
 * Rewrites a page's content so that changed visuals take the place of the elements they came from.
 * zqPagePrepareInjection builds the sorted list of element indices to replace, and
 * zqPageCollectInjection, which calls it first, gathers the visuals into items ordered by element
 * index. zqPageRunInjection then hands the injector to PDF::RewritePageContent; IsReplaced and
 * Inject walk the two lists with cursors that only move forward until Reset. A successful Inject
 * builds one element, so an item keeps its text state, run and cursors from one call to the next.
 */
#include "PageModel/ZQWrite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Exception.h"
#include "Common/Matrix2D.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/GState.h"
#include "PDF/Page.h"
#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnFont.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/VqnUtil.h"
#include "PageModel/ZQBridge.h"
#include "PageModel/ZQColour.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQFont.h"
#include "PageModel/ZQGState.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQGroup.h"
#include "PageModel/ZQMatrix.h"
#include "PageModel/ZQObj.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQPath.h"
#include "PageModel/ZQText.h"
#include "PageModel/ZQTextRun.h"
#include "PageModel/ZQVis.h"
#include "PageModel/ZQVisKinds.h"
#include "PageModel/ZQVisList.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"
#include "SDF/Str.h"

// Records the status and answers it (the recording call answers nothing
// meaningful).
#define ZQ_FAIL(code, ...) (VQN_SET_ERROR((code), __VA_ARGS__), (code))

namespace kzr::PageModel {
namespace {

constexpr const char* kTag = "zqvisinjection";
// Galleys of one page and visuals of one walk: a chain that loops ends here.
constexpr std::int64_t kMaxWalk = std::int64_t{1} << 26;
// Entries of a copied property dictionary are scrubbed this deep.
constexpr int kMaxScrubDepth = 32;

// Item list access -----------------------------------------------------------

// A buffer of pointers: how many, and the one at i (null outside).
std::int32_t PointerCount(const VqnBuffer* buffer) {
    // The buffer's length is in bytes, so it is divided by the pointer size: 24 bytes of 8-byte
    // pointers make 3 entries. A null buffer counts as empty.
    return buffer ? static_cast<std::int32_t>(vqnBufferLength(buffer) / static_cast<std::int64_t>(sizeof(void*))) : 0;
}

void* PointerAt(const VqnBuffer* buffer, std::int32_t i) {
    // A null buffer has a count of 0, so this one test also covers it before the data is read.
    if (i < 0 || i >= PointerCount(buffer)) return nullptr;
    return static_cast<void**>(vqnBufferData(buffer))[i];
}

std::int32_t ItemCount(const ElementInjector* inj) { return inj ? PointerCount(inj->items) : 0; }
ZQInjectionItem* ItemAt(const ElementInjector* inj, std::int32_t i) {
    return inj ? static_cast<ZQInjectionItem*>(PointerAt(inj->items, i)) : nullptr;
}
std::int32_t VisCount(const ZQInjectionItem* item) { return item ? PointerCount(item->visuals) : 0; }
ZQVis* VisAt(const ZQInjectionItem* item, std::int32_t i) {
    return item ? static_cast<ZQVis*>(PointerAt(item->visuals, i)) : nullptr;
}

// Ends the current run. The record came from calloc, so its contents go through zqTJRunFree and
// the record itself through free. The piece cursor returns to 0 for the next run, and runVisual is
// only cleared, because the item does not own the visual.
void FreeRun(ZQInjectionItem* item) {
    if (item->run) {
        auto* run = static_cast<ZQTJRun*>(item->run);
        zqTJRunFree(run);
        std::free(run);
        item->run = nullptr;
    }
    item->pieceCursor = 0;
    item->inArray = 0;
    item->runVisual = nullptr;
}

void FreeOwnedArray(ZQInjectionItem* item) {
    // The array was made by WriteInvisibleMarker and belongs to the item. Clearing the pointer
    // lets this be called again from a reset or from FreeItem without a second release.
    if (item->ownedArray) SDF::ReleaseObj(static_cast<SDF::Obj*>(item->ownedArray));
    item->ownedArray = nullptr;
}

// Back to the state of a new pass.
void ResetItem(ZQInjectionItem* item) {
    // The visuals, the element index and the owner stay, so the same item can be written again
    // from its first visual.
    FreeRun(item);
    FreeOwnedArray(item);
    item->textBegun = 0;
    item->textClosed = 0;
    item->visualCursor = 0;
    item->builderWasInText = 0;
    item->highlightPending = 0;
}

void FreeItem(ZQInjectionItem* item) {
    if (!item) return;
    FreeRun(item);
    FreeOwnedArray(item);
    // Only the list of pointers is the item's; the visuals it names are not freed here.
    vqnBufferFree(item->visuals);
    std::free(item);
}

int CompareInt32(const void* a, const void* b) {
    const std::int32_t x = *static_cast<const std::int32_t*>(a);
    const std::int32_t y = *static_cast<const std::int32_t*>(b);
    // Compared instead of subtracted, since a difference such as INT32_MIN - 1 would overflow.
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Geometry ---------------------------------------------------------------------

ZQMatrix FromToolkit(const Common::Matrix2D& m) {
    return ZQMatrix{static_cast<float>(m.a), static_cast<float>(m.b), static_cast<float>(m.c),
                    static_cast<float>(m.d), static_cast<float>(m.h), static_cast<float>(m.v)};
}

// The inverse of the builder's CTM; false (and counted) when it has none:
// nothing drawn under it could be placed.
bool InverseCtm(ElementInjector* inj, PDF::ElementBuilder& builder, ZQMatrix* inverse) {
    // Visuals keep device coordinates, while the stream is written in the space that the CTM maps
    // to device, hence the inverse. A CTM that scales x by 0 has none; singularCount then grows,
    // and zqPageRunInjection turns it into an error at the end.
    const ZQMatrix ctm = FromToolkit(builder.GetBuilder().GetCTM());
    zqMatrixIdentity(inverse);
    if (calcInverseMatrix(inverse, &ctm) != 0) {
        ++inj->singularCount;
        return false;
    }
    return true;
}

// Colours -----------------------------------------------------------------------

// The colour record on the state, fill or stroke. A pattern sets nothing:
// the record keeps no pattern, and the state at the visual's own element
// still holds the one it was painted with.
void SetColour(PDF::GState& gs, const ZQColour& colour, bool stroke) {
    if (colour.kind == kZQColourPattern) return;
    PDF::ColorSpace space;
    Common::ColorComponents values;
    int n = 0;
    // A colour space object comes first, then a device space chosen by cosDeviceKind: 2 is CMYK, 1
    // is RGB and anything else is gray. A record with neither is taken as RGB from its three
    // comps.
    if (colour.cosSpace || colour.cosDevice) {
        if (colour.cosSpace) {
            space = PDF::ColorSpace(colour.cosSpace);
        } else if (colour.cosDeviceKind == 2) {
            space = PDF::ColorSpace::CreateDeviceCMYK();
        } else if (colour.cosDeviceKind == 1) {
            space = PDF::ColorSpace::CreateDeviceRGB();
        } else {
            space = PDF::ColorSpace::CreateDeviceGray();
        }
        // The component count comes from the colour space, so it is held between 0 and
        // kZQColourMaxCosComps before cosComps is read. An empty space yields no components at
        // all.
        n = space.IsEmpty() ? 0 : space.GetComponentNum();
        if (n < 0) n = 0;
        if (n > kZQColourMaxCosComps) n = kZQColourMaxCosComps;
        values.SetCount(n);
        for (int i = 0; i < n; ++i) values.Set(i, colour.cosComps[i]);
    } else {
        space = PDF::ColorSpace::CreateDeviceRGB();
        values.SetCount(3);
        for (int i = 0; i < 3; ++i) values.Set(i, colour.comps[i]);
    }
    // Choosing a colour space in PDF resets the current colour to that space's initial value, so
    // the space has to be set before the components.
    if (stroke) {
        gs.SetStrokeColorSpace(space);
        gs.SetStrokeColor(values);
    } else {
        gs.SetFillColorSpace(space);
        gs.SetFillColor(values);
    }
}

void SetRGBFill(PDF::GState& gs, float r, float g, float b) {
    gs.SetFillColorSpace(PDF::ColorSpace::CreateDeviceRGB());
    Common::ColorComponents values;
    values.SetCount(3);
    values.Set(0, r);
    values.Set(1, g);
    values.Set(2, b);
    gs.SetFillColor(values);
}

// Paths -----------------------------------------------------------------------

struct PathData {
    // Doubles, x then y for each point, already in the stream's current space.
    VqnBuffer* points = nullptr;
    // One byte for each path operator. A closepath has a byte here but adds nothing to points, so
    // the two lengths do not follow from each other.
    VqnBuffer* types = nullptr;
    // Frees both buffers on each way out of WritePath, including a CollectPath that stopped
    // halfway. Pass the struct by reference: a copy would free the same buffers twice.
    ~PathData() {
        vqnBufferFree(points);
        vqnBufferFree(types);
    }
};

// Takes one device point through the inverse and appends it as two doubles. On failure an x may be
// left without its y, so the caller has to give up the whole path.
bool AddPoint(PathData& d, const ZQMatrix& inverse, float x, float y) {
    float ux = 0, uy = 0;
    zqMatrixApply(&ux, &uy, &inverse, x, y);
    return vqnBufferAddDouble(d.points, ux) == 0 && vqnBufferAddDouble(d.points, uy) == 0;
}

// The path's device-space elements as toolkit path data in the stream's
// current space (inverse maps device to it).
bool CollectPath(const ZQPathVis* path, const ZQMatrix& inverse, PathData& d) {
    d.points = vqnBufferCreate();
    d.types = vqnBufferCreate();
    if (!d.points || !d.types) return false;
    std::int64_t steps = 0;
    // The step limit ends the walk if the chain of elements loops. An element with too few values
    // for its type is passed over, and the path goes on with the next one.
    for (const ZQPathElem* e = path->path; e && steps < kZQPathMaxElems; e = e->next, ++steps) {
        const float* v = zqPathElemValues(e);
        const std::uint32_t n = zqPathElemCount(e);
        switch (zqPathElemType(e)) {
            case kZQPathMove:
                if (n < 2) break;
                if (vqnBufferAddByte(d.types, PDF::Element::e_moveto) || !AddPoint(d, inverse, v[0], v[1]))
                    return false;
                break;
            case kZQPathLine:
                // One element may hold several points, each becoming a lineto of its own. Values
                // are taken in pairs, so five of them give two lines and the fifth is ignored.
                for (std::uint32_t i = 0; i + 1 < n; i += 2) {
                    if (vqnBufferAddByte(d.types, PDF::Element::e_lineto) || !AddPoint(d, inverse, v[i], v[i + 1]))
                        return false;
                }
                break;
            case kZQPathCurve:
                if (n < 6) break;
                // A curve is a single operator with three points: one type byte, then six doubles.
                if (vqnBufferAddByte(d.types, PDF::Element::e_cubicto)) return false;
                for (int i = 0; i < 6; i += 2) {
                    if (!AddPoint(d, inverse, v[i], v[i + 1])) return false;
                }
                break;
            case kZQPathRect: {
                // Two corners in device space: four points, so that a turned
                // CTM keeps the shape.
                if (n < 4) break;
                // Corners (10, 20) and (110, 70) become (10, 20), (110, 20), (110, 70), (10, 70),
                // followed by a closepath: 8 doubles against 5 type bytes.
                const float xs[4] = {v[0], v[2], v[2], v[0]};
                const float ys[4] = {v[1], v[1], v[3], v[3]};
                for (int i = 0; i < 4; ++i) {
                    if (vqnBufferAddByte(d.types, i == 0 ? PDF::Element::e_moveto : PDF::Element::e_lineto) ||
                        !AddPoint(d, inverse, xs[i], ys[i]))
                        return false;
                }
                if (vqnBufferAddByte(d.types, PDF::Element::e_closepath)) return false;
                break;
            }
            case kZQPathClose:
                if (vqnBufferAddByte(d.types, PDF::Element::e_closepath)) return false;
                break;
            default: break;  // markers without geometry
        }
    }
    return true;
}

// The paint code's operator: B, B*, f, f*, S, W n, W* n or n.
void SetPaint(PDF::Element& e, std::uint16_t code) {
    // Cleared first, because the cases below only switch on what they need. An unlisted code thus
    // leaves a path that neither paints nor clips.
    e.SetPathClip(false);
    e.SetPathStroke(false);
    e.SetPathFill(false);
    switch (code) {
        case kZQPathPaintFillStroke:
            e.SetPathFill(true);
            e.SetPathStroke(true);
            e.SetWindingFill(true);
            break;
        case kZQPathPaintFillStrokeEO:
            e.SetPathFill(true);
            e.SetPathStroke(true);
            e.SetWindingFill(false);
            break;
        case kZQPathPaintFill:
            e.SetPathFill(true);
            e.SetWindingFill(true);
            break;
        case kZQPathPaintFillEO:
            e.SetPathFill(true);
            e.SetWindingFill(false);
            break;
        case kZQPathPaintStroke: e.SetPathStroke(true); break;
        case kZQPathPaintClip:
            e.SetPathClip(true);
            e.SetClipWindingFill(true);
            break;
        case kZQPathPaintClipEO:
            e.SetPathClip(true);
            e.SetClipWindingFill(false);
            break;
        default: break;
    }
}

// False means that no path was built, because the CTM has no inverse or a buffer failed; WriteItem
// then goes on to the item's next visual.
bool WritePath(ElementInjector* inj, ZQPathVis* path, PDF::ElementBuilder& builder) {
    ZQMatrix inverse;
    if (!InverseCtm(inj, builder, &inverse)) return false;
    PathData d;
    if (!CollectPath(path, inverse, d)) return false;
    // Counts doubles, not points: the four corners of a rectangle give 8. WriteHighlight passes
    // its 8 coordinates in the same way.
    const auto pointCount = static_cast<Int32>(vqnBufferLength(d.points) / static_cast<std::int64_t>(sizeof(double)));
    const auto typeCount = static_cast<Int32>(vqnBufferLength(d.types));
    PDF::Element& e = builder.CreatePath(static_cast<const double*>(vqnBufferData(d.points)), pointCount,
                                         static_cast<const UInt8*>(vqnBufferData(d.types)), typeCount);
    const std::uint16_t code = path->paintKind;
    SetPaint(e, code);
    // A clipping path paints nothing, so colours, opacity and line style are left as they are on
    // the state.
    if (code == kZQPathPaintClip || code == kZQPathPaintClipEO) return true;
    PDF::GState& gs = e.GetGState();
    ZQColour fill, stroke;
    zqPathGetColours(path, &fill, &stroke, 0);
    SetColour(gs, fill, false);
    SetColour(gs, stroke, true);
    const float opacity = zqVisOpacity(path);
    gs.SetFillAlpha(opacity);
    gs.SetStrokeAlpha(opacity);
    // Line style is only set when the paint code strokes, so a plain fill adds no such change to
    // the state.
    if (e.IsStroked()) {
        gs.SetLineWidth(path->lineWidth);
        gs.SetLineJoin(path->lineJoin);
        gs.SetLineCap(path->lineCap);
    }
    return true;
}

// Images -------------------------------------------------------------------------

bool WriteImage(ElementInjector* inj, ZQImage* image, PDF::ElementBuilder& builder) {
    if (image->kind != kZQVisImage || !image->dict) return false;
    ZQMatrix inverse;
    if (!InverseCtm(inj, builder, &inverse)) return false;
    ZQMatrix m;
    // Drawing applies the CTM after the written matrix, so the image's matrix is first multiplied
    // by the inverse. Under a CTM that scales by 2, an image matrix of scale 100 is written as
    // scale 50, and the result on the page is 100 again.
    zqMatrixMultiply(&m, &image->matrix, &inverse);
    PDF::ElementBuilderImpl::CreateFormWithMatrix(builder.GetBuilder(), image->dict, m.a, m.b, m.c, m.d, m.h, m.v);
    return true;
}

// Marked content -------------------------------------------------------------

struct CopyContext {
    SDF::Obj* target;
};

int CopyEntry(const char* name, ZQObj* value, void* context) {
    zqDictEntryToCos(name, value, static_cast<CopyContext*>(context)->target);
    return 0;
}

// Strings that refer to engine records mean nothing outside this process.
void ScrubHandles(SDF::Obj* obj, int depth) {
    SDF::Obj* o = obj ? obj->Resolve(true) : nullptr;
    // An indirect object may be used elsewhere in the document, so it is never changed from here.
    // The depth limit also bounds the recursion: whatever lies deeper than kMaxScrubDepth stays as
    // it was copied.
    if (!o || depth > kMaxScrubDepth || o->IsIndirect()) return;
    if (o->IsDict()) {
        // Keys are gathered first and erased after the loop, since erasing an entry would disturb
        // the iterators that are walking the dictionary.
        std::vector<std::string> drop;
        for (auto it = o->DictBegin(), end = o->DictEnd(); it != end; ++it) {
            SDF::Obj* v = it->second;
            if (v && v->IsString() && zqCosGetPtrRef(v)) drop.emplace_back(it->first->GetName());
            else if (v && !v->IsIndirect()) ScrubHandles(v, depth + 1);
        }
        for (const std::string& key : drop) o->Erase(SDF::Name(key.c_str()));
    } else if (o->IsArray()) {
        // Runs from the end, so that an erased entry does not shift those still to be looked at.
        // In [handle, x, handle] it erases index 2, keeps 1 and erases 0, leaving [x]. Using i - 1
        // keeps the unsigned counter from passing below zero.
        for (UInt32 i = o->Size(); i > 0; --i) {
            SDF::Obj* v = o->GetAt(i - 1);
            if (v && v->IsString() && zqCosGetPtrRef(v)) o->EraseAt(i - 1);
            else if (v && !v->IsIndirect()) ScrubHandles(v, depth + 1);
        }
    }
}

void CopyProperties(ZQDict* source, SDF::Obj* target) {
    if (!source || !target) return;
    CopyContext context{target};
    zqDictEnumContents(source, CopyEntry, &context);
    // The scrub comes after the copy, because only then do nested values exist in the target as
    // toolkit objects.
    ScrubHandles(target, 0);
}

// The "Para" point: the style goes into the page's /Para resources under a
// fresh name, and the content carries a MorwenObject point that names it.
bool WriteParaPoint(ZQPage* page, ZQMarker* marker, PDF::ElementBuilder& builder) {
    // The resources may be inherited from a parent node, and so be shared with other pages.
    // Without a resources dictionary there is no place for the style, and no point is written.
    SDF::Obj* pageDict = page->toolkitPage ? page->toolkitPage->GetSDFObj() : nullptr;
    SDF::Obj* resources = pageDict ? PDF::Page::FindInheritedResources(pageDict->Resolve(true)) : nullptr;
    if (!resources || !resources->Resolve(true)->IsDict()) return false;
    resources = resources->Resolve(true);
    SDF::Obj* category = resources->FindObj(SDF::Name("Para"));
    // A missing category is created, and one that is not a dictionary is replaced.
    if (!category || !category->Resolve(true)->IsDict()) category = zqCosPutDict(resources, "Para");
    category = category ? category->Resolve(true) : nullptr;
    if (!category) return false;
    // On the page with index 2, a category of 4 entries first tries "Para3-5", then "Para3-6" and
    // so on until a name is free. Starting at the size plus one usually finds one at once, and the
    // page number keeps pages that share the category apart.
    const std::int32_t pageNumber = page->index + 1;
    char name[64];
    // Bounded: a category has fewer keys than this.
    for (std::int64_t n = static_cast<std::int64_t>(category->Size()) + 1; n < INT32_MAX; ++n) {
        std::snprintf(name, sizeof name, "%s%d-%lld", "Para", pageNumber, static_cast<long long>(n));
        if (!category->FindObj(SDF::Name(name))) break;
    }
    SDF::Obj* style = zqCosPutDict(category, name);
    CopyProperties(marker->style, style);
    PDF::Element& e = builder.CreateMarkedContentPointWithDict("MorwenObject");
    // The point itself carries only the type and the name; a reader reaches the style through that
    // name in the /Para resources.
    SDF::Obj* props = e.GetMCPropertyDict();
    zqCosPutName(props, "Type", "Para");
    zqCosPutName(props, "Name", name);
    return true;
}

bool WriteMarker(ZQPage* page, ZQVis* vis, PDF::ElementBuilder& builder) {
    auto* marker = static_cast<ZQMarker*>(vis);
    // A marker without a tag is written with an empty one, so the builder and strcmp below never
    // get null.
    const char* tag = marker->tag ? marker->tag : "";
    switch (vis->kind) {
        case kZQVisBDC:
        case kZQVisBMC: {
            // The style, not the kind, decides the form: a BMC with a style is written with inline
            // properties, and a BDC without one as a plain begin. The points below follow the same
            // rule.
            if (!marker->style) {
                builder.CreateMarkedContentBegin(tag, nullptr);
                return true;
            }
            auto* props = new SDF::Dict();
            CopyContext context{props};
            zqDictEnumContents(marker->style, CopyEntry, &context);
            ScrubHandles(props, 0);
            builder.CreateMarkedContentBeginInlineProperties(tag, props);
            return true;
        }
        case kZQVisMP:
        case kZQVisDP:
            if (!marker->style) {
                builder.CreateMarkedContentPoint(tag);
                return true;
            }
            // Reached only with a style, so a "Para" point without one is written as a plain point
            // and leaves the resources alone.
            if (std::strcmp(tag, "Para") == 0) return WriteParaPoint(page, marker, builder);
            CopyProperties(marker->style, builder.CreateMarkedContentPointWithDict(tag).GetMCPropertyDict());
            return true;
        case kZQVisEMC: builder.CreateMarkedContentEnd(); return true;
        default: return false;
    }
}

// Text -------------------------------------------------------------------------

// A character of the control font (breaks, tabs, marks) or a space, which
// an invisibles view shows as a marker.
bool IsInvisible(ZQText* text) {
    if (!text) return false;
    if (text->font && text->font->synthetic) return true;
    // Only the first character of the visual is looked at; 32 is the Unicode space.
    return zqTextUnicodeAt(text, 0) == 32;
}

std::uint16_t MarkerSymbol(std::uint16_t code) {
    // Read as Unicode, the symbols are a right guillemet for code 9, a pilcrow for 10, a not sign
    // for 13 and a full stop for any other code.
    switch (code) {
        case 9: return 0xBB;
        case 10: return 0xB6;
        case 13: return 0xAC;
        default: return 0x2E;
    }
}

// The text's own look: colours, render mode, opacity and line width.
void SetTextLook(PDF::GState& gs, ZQText* text) {
    ZQColour fill, stroke;
    zqTextGetColours(text, &fill, &stroke, 0);
    SetColour(gs, fill, false);
    SetColour(gs, stroke, true);
    const bool fills = zqvTextFills(text) != 0;
    const bool strokes = zqvTextStrokes(text) != 0;
    // The mode is worked out from what is visible, not from the stored render bits. PDF numbers
    // them 0 for fill, 1 for stroke, 2 for both and 3 for neither, so a text with a visible stroke
    // only gets 1.
    int mode = fills && strokes ? 2 : (strokes ? 1 : (fills ? 0 : 3));
    // The invisible flag overrides the colours, so the text stays in the content but paints
    // nothing.
    if (text->textFlags & kZQTextInvisible) mode = 3;
    gs.SetTextRenderMode(mode);
    const float opacity = zqVisOpacity(text);
    gs.SetFillAlpha(opacity);
    gs.SetStrokeAlpha(opacity);
    if (strokes) gs.SetLineWidth(text->lineWidth);
}

// The marker of an invisible character: its symbol in the fallback font,
// half transparent in the invisibles colour. False when nothing can show it.
bool WriteInvisibleMarker(ZQInjectionItem* item, ZQText* text, const ZQMatrix& inverse,
                          PDF::ElementBuilder& builder) {
    PDF::VqnFont* font = zqDocGetFallbackFont(item->owner->page->doc);
    std::uint32_t code = 0;
    std::uint8_t twoByte = 0;
    // The answer is the length of the code in bytes. Without a fallback font, or when it cannot
    // encode the symbol, the result is 0 and WriteText passes over the character.
    const int bytes = font ? zqTextEncodeIn(font, 1, MarkerSymbol(zqTextCodeAt(text, 0)), &code, &twoByte) : 0;
    if (bytes <= 0) return false;
    // Releases the previous marker's array. The new one stays with the item after this call, until
    // the next marker, a reset or the end of the item.
    FreeOwnedArray(item);
    auto* array = new SDF::Array();
    // The code is laid out high byte first. A two-byte code 0x0123 is written as 01 23, while a
    // one-byte code 0x41 starts at data + 1 and is written as 41 alone.
    UInt8 data[2] = {static_cast<UInt8>(code >> 8), static_cast<UInt8>(code)};
    array->PushBack(new SDF::Str(bytes == 2 ? data : data + 1, static_cast<UInt32>(bytes)));
    item->ownedArray = array;
    PDF::ElementBuilderImpl& impl = builder.GetBuilder();
    PDF::GState& gs = impl.GetGState();
    impl.SetFont(*font, 1);
    // Scale, spacing, rise and render mode persist in the PDF text state from one string to the
    // next, so each is set to its neutral value; otherwise the marker would take over those of the
    // text before it.
    gs.SetHorizontalScale(100);
    gs.SetCharSpacing(0);
    gs.SetWordSpacing(0);
    gs.SetTextRise(0);
    gs.SetTextRenderMode(0);
    if (const ZQColour* c = zqGetInvisibleCol()) SetRGBFill(gs, c->comps[0], c->comps[1], c->comps[2]);
    gs.SetFillAlpha(0.5);
    gs.SetStrokeAlpha(0.5);
    PDF::Element& e = builder.CreateTextRunArray(array);
    ZQMatrix tm;
    const ZQMatrix* vm = zqVisMatrix(text);
    if (!vm) return false;
    // With the font at size 1, the size and the position both come from this matrix, taken from
    // device into the stream's current space.
    zqMatrixMultiply(&tm, vm, &inverse);
    e.SetTextMatrix(tm.a, tm.b, tm.c, tm.d, tm.h, tm.v);
    return true;
}

// One piece of the current run: its font at size 1 and its TJ array, the
// text matrix taken into the stream's current space.
bool WritePiece(ZQInjectionItem* item, const ZQMatrix& inverse, PDF::ElementBuilder& builder) {
    auto* run = static_cast<ZQTJRun*>(item->run);
    // The cursor moves before the piece is tested, so a piece without a font or an array is
    // skipped once, and the loop in WriteText does not meet it again.
    ZQTJPiece& piece = run->pieces[item->pieceCursor++];
    if (!piece.font || !piece.tj) return false;
    PDF::ElementBuilderImpl& impl = builder.GetBuilder();
    PDF::GState& gs = impl.GetGState();
    auto* text = static_cast<ZQText*>(item->runVisual);
    // The look comes from the visual that began the run and applies to each of its pieces.
    SetTextLook(gs, text);
    impl.SetFont(*piece.font, 1);
    gs.SetHorizontalScale(100);
    gs.SetCharSpacing(piece.charSpacing);
    gs.SetWordSpacing(0);
    gs.SetTextRise(0);
    PDF::Element& e = builder.CreateTextRunArray(piece.tj);
    ZQMatrix tm;
    zqMatrixMultiply(&tm, &piece.matrix, &inverse);
    e.SetTextMatrix(tm.a, tm.b, tm.c, tm.d, tm.h, tm.v);
    // One array may come out as several text runs. This makes the next WriteText call ask the
    // builder for the rest before it starts another piece.
    item->inArray = 1;
    return true;
}

// The field highlight behind a written form-field text: its quad filled
// faintly in the field's colour.
bool WriteHighlight(ZQInjectionItem* item, PDF::ElementBuilder& builder) {
    const double* q = item->highlightQuad;
    const double points[8] = {q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]};
    const UInt8 types[4] = {PDF::Element::e_moveto, PDF::Element::e_lineto, PDF::Element::e_lineto,
                            PDF::Element::e_lineto};
    // The quad was already taken into the stream's space by NoteHighlight. No closepath is needed,
    // as a PDF fill closes open subpaths by itself.
    PDF::Element& e = builder.CreatePath(points, 8, types, 4);
    e.SetPathClip(false);
    e.SetPathStroke(false);
    e.SetPathFill(true);
    e.SetWindingFill(true);
    PDF::GState& gs = e.GetGState();
    SetRGBFill(gs, item->highlightColour[0], item->highlightColour[1], item->highlightColour[2]);
    gs.SetFillAlpha(0.1);
    return true;
}

// Works out the quad and colour while the inverse is at hand, and leaves the drawing to
// WriteHighlight. Nothing is pending afterwards unless the injector wants highlights and the text
// belongs to a form field.
void NoteHighlight(ZQInjectionItem* item, ZQText* text, const ZQMatrix& inverse) {
    item->highlightPending = 0;
    if (!item->owner->highlight || !zqTextFormField(text)) return;
    ZQColour colour;
    // Reset first, so that the components read below are defined before the field's own colour is
    // filled in.
    zqColorReset(&colour);
    zqTextFieldColour(text, &colour);
    for (int i = 0; i < 3; ++i) item->highlightColour[i] = colour.comps[i];
    VqnQuad quad;
    zqQuadTransform(&quad, &inverse, zqVisQuad(text));
    const float corners[8] = {quad.x0, quad.y0, quad.x1, quad.y1, quad.x2, quad.y2, quad.x3, quad.y3};
    for (int i = 0; i < 8; ++i) item->highlightQuad[i] = corners[i];
    item->highlightPending = 1;
}

// A state machine that goes one element further with each call. An item with one short run outside
// a text object gives a text begin, then the run, then a text end, and at last false, which lets
// Inject move to the next item. What has been done so far is kept in textBegun, inArray, the two
// cursors and textClosed.
bool WriteText(ZQInjectionItem* item, PDF::ElementBuilder& builder) {
    ElementInjector* inj = item->owner;
    PDF::ElementBuilderImpl& impl = builder.GetBuilder();
    if (item->highlightPending && inj->highlight) {
        item->highlightPending = 0;
        return WriteHighlight(item, builder);
    }
    // The rest of a TJ array comes run by run.
    if (item->inArray) {
        // As long as the builder still answers a text element, the array has more runs and the
        // call is done. Otherwise the array is spent, and this same call goes on to the highlight
        // or to the next element.
        impl.ResetElement();
        if (impl.GetType() == PDF::Element::e_text) return true;
        item->inArray = 0;
        if (item->runVisual) {
            ZQMatrix inverse;
            const ZQMatrix ctm = FromToolkit(impl.GetCTM());
            if (calcInverseMatrix(&inverse, &ctm) == 0) NoteHighlight(item, static_cast<ZQText*>(item->runVisual), inverse);
            if (item->highlightPending && inj->highlight) {
                item->highlightPending = 0;
                return WriteHighlight(item, builder);
            }
        }
    }
    if (!item->textBegun) {
        item->textBegun = 1;
        // PDF text objects cannot nest, so when the builder is already inside one the item adds
        // neither a begin nor an end of its own.
        item->builderWasInText = impl.IsInTextObject() ? 1 : 0;
        ZQMatrix inverse;
        // InverseCtm has counted one visual by now. The line below adds the others, so an item of
        // five visuals counts 1 + 4 = 5.
        if (!InverseCtm(inj, builder, &inverse)) {
            // Nothing of the item can be placed: the rest is counted too.
            inj->singularCount += VisCount(item) > 0 ? VisCount(item) - 1 : 0;
            // With the cursor at the end and the text marked as closed, later calls stop without a
            // text end, which would have no begin to match.
            item->visualCursor = VisCount(item);
            item->textClosed = 1;
            return false;
        }
        if (!item->builderWasInText) {
            impl.ResetElement();
            impl.BT();
            return true;
        }
    }
    ZQMatrix inverse;
    const ZQMatrix ctm = FromToolkit(impl.GetCTM());
    if (calcInverseMatrix(&inverse, &ctm) != 0) return false;
    for (std::int64_t guard = 0; guard < kMaxWalk; ++guard) {
        auto* run = static_cast<ZQTJRun*>(item->run);
        // Pieces of the current run come before new visuals. Once they are used up, the run is
        // freed and the cursor picks the next visual.
        if (run && item->pieceCursor < run->pieceCount) {
            if (WritePiece(item, inverse, builder)) return true;
            continue;
        }
        FreeRun(item);
        if (item->visualCursor >= VisCount(item)) break;
        ZQVis* vis = VisAt(item, item->visualCursor);
        auto* text = vis && vis->kind == kZQVisText ? static_cast<ZQText*>(vis) : nullptr;
        if (!text || zqTextIsDeleted(text)) {
            ++item->visualCursor;
            continue;
        }
        // Markers are for viewing only, never for a saved page. This test has to stand before the
        // one for synthetic fonts, which would otherwise drop breaks and tabs before their marker
        // could be written.
        if (!inj->forSave && zqGetShowInvisibles() && IsInvisible(text)) {
            ++item->visualCursor;
            if (WriteInvisibleMarker(item, text, inverse, builder)) return true;
            continue;
        }
        // The control font's characters are layout, not text.
        if (text->font && text->font->synthetic) {
            ++item->visualCursor;
            continue;
        }
        auto* next = static_cast<ZQTJRun*>(std::calloc(1, sizeof(ZQTJRun)));
        if (!next) {
            VQN_SET_ERROR(kVqnNoMemory, kTag);
            return false;
        }
        // From here the item owns the run, so FreeRun takes it back on each later path, including
        // a pass that is cut short by a reset.
        item->run = next;
        item->runVisual = text;
        if (zqTextRunToPieces(inj->page, text, next) != 0 || next->visCount <= 0) {
            ++item->visualCursor;
            continue;
        }
        // A run may take in several visuals that follow each other: with the cursor at 3 and a
        // visCount of 4, the next run starts at 7.
        item->visualCursor += next->visCount;
    }
    // The end of the item's text.
    if (item->textClosed) return false;
    item->textClosed = 1;
    if (item->builderWasInText) return false;
    builder.CreateTextEnd();
    return true;
}

// Item writer ------------------------------------------------------------------

bool WriteItem(ZQInjectionItem* item, PDF::ElementBuilder& builder) {
    ZQVis* first = VisAt(item, 0);
    // An item whose first visual has lineEnd set writes nothing. IsWrittenAlone still lists such a
    // path or image, so its old element is replaced by nothing.
    if (!first || first->lineEnd) return false;
    ElementInjector* inj = item->owner;
    ZQDoc* doc = inj->page ? inj->page->doc : nullptr;
    zqDocHook(doc, zqDocScratch(doc));
    bool built = false;
    // The first visual decides for the whole item: text items go through the state machine, others
    // visual by visual.
    if (first->kind == kZQVisText) {
        built = WriteText(item, builder);
    } else {
        while (!built && item->visualCursor < VisCount(item)) {
            // The cursor moves on whether or not the visual can be written, so a failed one is
            // skipped and the loop ends at the first element built.
            ZQVis* vis = VisAt(item, item->visualCursor++);
            switch (vis ? vis->kind : 0) {
                case kZQVisPath: built = WritePath(inj, static_cast<ZQPathVis*>(vis), builder); break;
                case kZQVisImage: built = WriteImage(inj, static_cast<ZQImage*>(vis), builder); break;
                case kZQVisBDC:
                case kZQVisBMC:
                case kZQVisMP:
                case kZQVisDP:
                case kZQVisEMC: built = WriteMarker(inj->page, vis, builder); break;
                case kZQVisGSave:
                    builder.CreateSaveState();
                    built = true;
                    break;
                case kZQVisGRestore:
                    builder.CreateGroupEnd();
                    built = true;
                    break;
                default: break;
            }
        }
    }
    zqDocHook(doc, zqDocScratch(doc));
    return built;
}

// Collecting -------------------------------------------------------------------

// Whether the galley's text is written: it is in no form group, or its form
// group has changed.
bool GalleyWritten(ZQGalley* galley) {
    ZQGroup* form = zqVisFormGroup(galley);
    return !form || zqVisChangedInRange(form, form);
}

// The galley's characters in content order.
int GalleyVisuals(ZQGalley* galley, VqnBuffer* out) {
    std::int64_t steps = 0;
    // Goes through the galley's direct children only and passes over anything that is not text.
    // The step limit ends a chain that loops.
    for (ZQVis* v = zqGroupFirstChild(galley); v && steps < kMaxWalk; v = zqVisNext(v), ++steps) {
        if (v->kind == kZQVisText && vqnBufferAddPointer(out, v) != 0) return vqnGetError();
    }
    return 0;
}

// A changed path or image, written as an item of its own. Inside a form
// its index is that of the form's Do, and replacing it would drop the rest
// of the form: the form is copied as it is.
bool IsWrittenAlone(ZQVis* v) {
    if (v->kind != kZQVisPath && v->kind != kZQVisImage) return false;
    if (zqVisFormGroup(v)) return false;
    return zqVisIsModified(v) || v->lineEnd;
}

bool InGalley(const ZQVis* v) {
    std::int64_t steps = 0;
    // Climbs through all enclosing groups, so a text nested in a group inside a galley is found
    // too.
    for (const ZQGroup* g = v->group; g && steps < kMaxWalk; g = g->group, ++steps)
        if (zqVisIsGalley(g)) return true;
    return false;
}

// The texts that begin in a removed element (removed is sorted) and are
// still on the page, in content order: the element is written again with
// theirs only.
void SharedTexts(ZQPage* page, const std::vector<std::int32_t>& removed,
                 std::vector<std::pair<std::int32_t, ZQVis*>>& out) {
    int status = 0;
    std::int64_t steps = 0;
    for (ZQVis* v = zqPageFirstVisual(page, &status); v && steps < kMaxWalk; v = zqVisWalkNext(v), ++steps) {
        // A new visual has no element in the old content, so it cannot have begun in a removed
        // one.
        if (v->kind != kZQVisText || v->seqFirst == kZQVisNewSeq) continue;
        const auto index = static_cast<std::int32_t>(v->seqFirst);
        if (!std::binary_search(removed.begin(), removed.end(), index)) continue;
        // Texts in a galley are written by the galley's own item; adding them here would write
        // them twice.
        if (zqVisFormGroup(v) || InGalley(v) || zqTextIsDeleted(static_cast<ZQText*>(v))) continue;
        out.emplace_back(index, v);
    }
    // Stable, so texts of the same element stay in page order. Texts met as 9a, 4b, 9c come out as
    // 4b, 9a, 9c.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

// An item in the making: the element index it belongs to and the visuals to write there. The
// buffer is owned here until the last loop of zqPageCollectInjection frees it.
struct Pending {
    std::int32_t index;
    VqnBuffer* visuals;
};

int ComparePending(const void* a, const void* b) {
    const auto* x = static_cast<const Pending*>(a);
    const auto* y = static_cast<const Pending*>(b);
    return x->index < y->index ? -1 : (x->index > y->index ? 1 : 0);
}

// Each line break becomes one space, so that an exception's message fits a single status line.
std::string OneLine(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return out;
}

}  // namespace

// Injector -------------------------------------------------------------------------

ElementInjector::ElementInjector(ZQPage* owner) : pool(vqnChainCreate(512)), page(owner) {}

ElementInjector::~ElementInjector() {
    // The items go first, since clearing them reads the buffer that is freed next. The page is not
    // owned and stays.
    zqInjectorClearItems(this);
    vqnBufferFree(items);
    std::free(replaced);
    if (pool) vqnChainFree(pool, __FILE__, __LINE__);
}

// The cursor only moves forward, so within a pass n must not decrease. With replaced indices 3 and
// 7, asking for 5 moves the cursor past 3 and answers false, and asking for 7 then answers true. A
// hit leaves the cursor in place, so the same question gets the same answer.
bool ElementInjector::IsReplaced(std::int32_t n) {
    if (!replaced || indexCursor >= replacedCount) return false;
    if (replaced[indexCursor] > n) return false;
    if (replaced[indexCursor] == n) return true;
    while (indexCursor < replacedCount && replaced[indexCursor] < n) ++indexCursor;
    return indexCursor < replacedCount && replaced[indexCursor] == n;
}

bool ElementInjector::Inject(std::int32_t n, PDF::ElementBuilder& builder) {
    // True means that one element was built and more may follow, so the same n has to be asked
    // again until the answer is false. With items at 3, 3 and 8, asking for 3 works through the
    // first two in turn and stops at the 8.
    while (itemCursor < ItemCount(this)) {
        ZQInjectionItem* item = ItemAt(this, itemCursor);
        // An item whose element has already gone by is passed over without being written.
        if (item->elementIndex < n) {
            ++itemCursor;
            continue;
        }
        if (item->elementIndex > n) return false;
        if (WriteItem(item, builder)) {
            // Once something stands in for element n, its index is passed, and IsReplaced no
            // longer answers true for it in this pass.
            if (replaced && indexCursor < replacedCount && replaced[indexCursor] == n) ++indexCursor;
            return true;
        }
        ++itemCursor;
    }
    return false;
}

void ElementInjector::Reset() {
    // Rewinds for another pass over the same lists. The singular count is not touched here;
    // zqPageRunInjection clears it.
    indexCursor = 0;
    itemCursor = 0;
    for (std::int32_t i = 0; i < ItemCount(this); ++i) ResetItem(ItemAt(this, i));
}

ElementInjector* zqPageInjector(const ZQPage* page) { return page ? static_cast<ElementInjector*>(page->writer) : nullptr; }

int zqPagePrepareInjection(ZQPage* page) {
    if (!page) return 0;
    // The indices are gathered in a list of their own and replace the injector's only at the end,
    // so a failure on the way leaves the earlier ones in force.
    VqnBuffer* list = vqnBufferCreate();
    if (!list) return vqnGetError() ? vqnGetError() : ZQ_FAIL(kVqnNoMemory, kTag);
    // The injector is made once and kept on the page; later calls only renew its indices.
    if (!page->writer) {
        page->writer = new (std::nothrow) ElementInjector(page);
        if (!page->writer) {
            vqnBufferFree(list);
            return ZQ_FAIL(kVqnNoMemory, kTag);
        }
    }
    ElementInjector* inj = zqPageInjector(page);
    int rc = 0;
    std::int64_t galleys = 0;
    for (ZQGalley* g = page->firstGalley; g && galleys < kMaxWalk && rc == 0; g = g->nextGalley, ++galleys) {
        if (!GalleyWritten(g) || !g->coveredIndices) continue;
        // Cut to whole 32-bit indices: 10 bytes would add 8.
        rc = vqnBufferAdd(list, vqnBufferData(g->coveredIndices),
                          static_cast<std::size_t>(vqnBufferLength(g->coveredIndices) / 4 * 4));
    }
    int status = 0;
    ZQVis* v = rc == 0 ? zqPageFirstVisual(page, &status) : nullptr;
    for (std::int64_t steps = 0; v && steps < kMaxWalk && rc == 0; ++steps) {
        if (v->seqFirst == kZQVisNewSeq) {
            v = zqVisWalkNext(v);
            continue;
        }
        // An unchanged form is stepped over with all it contains: the walk goes on with its next
        // sibling or, without one, further up.
        if (zqGroupIsFormGroup(v) && !zqVisChangedInRange(zqGroupFirstChild(v), zqGroupLastChild(v))) {
            // Unchanged: the form is copied as it is.
            ZQVis* after = zqVisNext(v);
            v = after ? after : zqVisNextUp(v);
            continue;
        }
        if (IsWrittenAlone(v)) rc = vqnBufferAddInt32(list, static_cast<std::int32_t>(v->seqFirst));
        v = zqVisWalkNext(v);
    }
    if (rc == 0 && page->removedIndices) {
        rc = vqnBufferAdd(list, vqnBufferData(page->removedIndices),
                          static_cast<std::size_t>(vqnBufferLength(page->removedIndices) / 4 * 4));
    }
    if (rc != 0) {
        // The previous indices stay.
        vqnBufferFree(list);
        return rc;
    }
    const std::int64_t count = vqnBufferLength(list) / 4;
    if (count > 0) {
        auto* copy = static_cast<std::int32_t*>(vqnBufferCopyOut(list, kTag, __LINE__));
        if (!copy) {
            vqnBufferFree(list);
            return vqnGetError() ? vqnGetError() : ZQ_FAIL(kVqnNoMemory, kTag);
        }
        // IsReplaced needs ascending indices without duplicates, and the same element may come
        // from a galley and from the removed list. So 7, 3, 7, 5, 3 is sorted to 3, 3, 5, 7, 7 and
        // reduced in place to 3, 5, 7, with kept at 3.
        shell_sort(copy, static_cast<std::size_t>(count), sizeof(std::int32_t), CompareInt32);
        std::int64_t kept = 0;
        for (std::int64_t i = 0; i < count; ++i) {
            if (kept == 0 || copy[kept - 1] != copy[i]) copy[kept++] = copy[i];
        }
        std::free(inj->replaced);
        inj->replaced = copy;
        inj->replacedCount = static_cast<std::int32_t>(kept);
    } else {
        std::free(inj->replaced);
        // With no indices at all, IsReplaced answers false for each element.
        inj->replaced = nullptr;
        inj->replacedCount = 0;
    }
    inj->indexCursor = 0;
    vqnBufferFree(list);
    return vqnClearError();
}

void zqPageInjectorFree(ZQPage* page) {
    if (!page || !page->writer) return;
    // The destructor also frees the items and the indices. Clearing the page's pointer lets a
    // later prepare make a new injector and turns a second call into a no-op.
    delete zqPageInjector(page);
    page->writer = nullptr;
}

void zqInjectorClearItems(ElementInjector* injector) {
    if (!injector) return;
    for (std::int32_t i = 0; i < ItemCount(injector); ++i) FreeItem(ItemAt(injector, i));
    // Only the items go. The buffer is kept for the next collection, and the replaced indices stay
    // as they are.
    vqnBufferReset(injector->items);
    injector->itemCursor = 0;
}

int zqInjectorAddItem(ElementInjector* injector, std::int32_t elementIndex, ZQVis* const* visuals,
                      std::int32_t count) {
    if (!injector || !visuals || count <= 0) return ZQ_FAIL(kVqnOutOfRange, "zqInjectorAddItem");
    // Items have to arrive in ascending order of index, because Inject never goes back. Equal
    // indices are allowed: after 3, 3, 8 another 8 is taken, while a 5 is refused.
    const std::int32_t last = ItemCount(injector);
    if (last > 0 && ItemAt(injector, last - 1)->elementIndex > elementIndex)
        return ZQ_FAIL(kVqnOutOfRange, "zqInjectorAddItem");
    if (!injector->items && !(injector->items = vqnBufferCreate())) return vqnGetError();
    auto* item = static_cast<ZQInjectionItem*>(std::calloc(1, sizeof(ZQInjectionItem)));
    if (!item) return ZQ_FAIL(kVqnNoMemory, kTag);
    item->visuals = vqnBufferCreate();
    item->elementIndex = elementIndex;
    item->owner = injector;
    // The pointers are copied into the item's own buffer, so the caller may free its list
    // afterwards; the visuals themselves must live as long as the item.
    int rc = item->visuals ? vqnBufferAdd(item->visuals, visuals, sizeof(ZQVis*) * static_cast<std::size_t>(count))
                           : kVqnNoMemory;
    if (rc == 0) rc = vqnBufferAddPointer(injector->items, item);
    if (rc != 0) {
        // The record was zeroed by calloc, so FreeItem can also take back one that was only half
        // set up.
        FreeItem(item);
        return vqnGetError() ? vqnGetError() : ZQ_FAIL(kVqnNoMemory, kTag);
    }
    return 0;
}

int zqPageCollectInjection(ZQPage* page) {
    if (!page) return 0;
    // Comes first, as it creates the injector on a page that has none and renews the indices that
    // the items below are written for.
    int rc = zqPagePrepareInjection(page);
    if (rc != 0) return rc;
    ElementInjector* inj = zqPageInjector(page);
    zqInjectorClearItems(inj);
    VqnBuffer* pending = vqnBufferCreate();
    if (!pending) return vqnGetError();
    // Takes over the visuals whatever happens: an empty list is freed, a failed one too, and the
    // others pass to pending. Callers must not free a list once they have handed it in.
    auto add = [&](std::int32_t index, VqnBuffer* visuals) {
        if (vqnBufferLength(visuals) == 0) {
            vqnBufferFree(visuals);
            return 0;
        }
        const Pending p{index, visuals};
        const int r = vqnBufferAdd(pending, &p, sizeof p);
        if (r != 0) vqnBufferFree(visuals);
        return r;
    };
    std::int64_t galleys = 0;
    for (ZQGalley* g = page->firstGalley; g && galleys < kMaxWalk && rc == 0; g = g->nextGalley, ++galleys) {
        if (!GalleyWritten(g)) continue;
        VqnBuffer* visuals = vqnBufferCreate();
        if (!visuals) {
            rc = vqnGetError();
            break;
        }
        rc = GalleyVisuals(g, visuals);
        const bool covered = g->coveredIndices && vqnBufferLength(g->coveredIndices) >= 4;
        // A galley that covers no old element goes after the last one. Otherwise its text goes
        // where its earliest element stood: covered indices 12, 9 and 15 give 9.
        std::int32_t first = PDF::kInjectAfterLast;
        if (covered) {
            const auto* indices = static_cast<const std::int32_t*>(vqnBufferData(g->coveredIndices));
            first = indices[0];
            for (std::int64_t i = 1; i < vqnBufferLength(g->coveredIndices) / 4; ++i) {
                if (indices[i] < first) first = indices[i];
            }
        }
        if (rc == 0) rc = add(first, visuals);
        else vqnBufferFree(visuals);
    }
    int status = 0;
    ZQVis* v = rc == 0 ? zqPageFirstVisual(page, &status) : nullptr;
    for (std::int64_t steps = 0; v && steps < kMaxWalk && rc == 0; ++steps) {
        // Unlike the walk in zqPagePrepareInjection, this one also enters unchanged forms. Both
        // find the same visuals, because IsWrittenAlone refuses those inside a form.
        if (v->seqFirst != kZQVisNewSeq && IsWrittenAlone(v)) {
            VqnBuffer* visuals = vqnBufferCreate();
            if (!visuals || vqnBufferAddPointer(visuals, v) != 0) {
                vqnBufferFree(visuals);
                rc = vqnGetError() ? vqnGetError() : kVqnNoMemory;
                break;
            }
            rc = add(static_cast<std::int32_t>(v->seqFirst), visuals);
        }
        v = zqVisWalkNext(v);
    }
    std::vector<std::int32_t> removed;
    std::vector<std::pair<std::int32_t, ZQVis*>> shared;
    if (rc == 0 && page->removedIndices) {
        // The vectors report a lack of memory by throwing, while this function answers with a
        // status, so the exception is turned into one here.
        try {
            const auto* data = static_cast<const std::int32_t*>(vqnBufferData(page->removedIndices));
            removed.assign(data, data + vqnBufferLength(page->removedIndices) / 4);
            std::sort(removed.begin(), removed.end());
            SharedTexts(page, removed, shared);
        } catch (const std::bad_alloc&) {
            rc = ZQ_FAIL(kVqnNoMemory, kTag);
        }
    }
    for (std::size_t i = 0; i < shared.size() && rc == 0;) {
        VqnBuffer* visuals = vqnBufferCreate();
        if (!visuals) {
            rc = vqnGetError() ? vqnGetError() : kVqnNoMemory;
            break;
        }
        const std::int32_t index = shared[i].first;
        // Gathers the neighbours with the same index into one item: from 4b, 9a, 9c come an item
        // for 4 with b and one for 9 with a and c.
        for (; i < shared.size() && shared[i].first == index && rc == 0; ++i)
            rc = vqnBufferAddPointer(visuals, shared[i].second);
        if (rc == 0) rc = add(index, visuals);
        else vqnBufferFree(visuals);
    }
    const std::int64_t n = vqnBufferLength(pending) / static_cast<std::int64_t>(sizeof(Pending));
    auto* all = static_cast<Pending*>(vqnBufferData(pending));
    // Stable enough: equal indices keep their order of discovery.
    for (std::int64_t i = 1; i < n; ++i) {
        // Swaps only when the left index is greater, so at equal indices galleys stay before paths
        // and images, and those before shared texts. zqInjectorAddItem would refuse a descending
        // index.
        for (std::int64_t j = i; j > 0 && ComparePending(&all[j - 1], &all[j]) > 0; --j) std::swap(all[j - 1], all[j]);
    }
    // Goes through all entries even after a failure: adding stops, but each list of visuals still
    // has to be freed.
    for (std::int64_t i = 0; i < n; ++i) {
        if (rc == 0) {
            const std::int32_t count = PointerCount(all[i].visuals);
            rc = zqInjectorAddItem(inj, all[i].index, static_cast<ZQVis* const*>(vqnBufferData(all[i].visuals)), count);
        }
        vqnBufferFree(all[i].visuals);
    }
    vqnBufferFree(pending);
    return rc ? rc : vqnClearError();
}

void zqDocDropScratchWork(ZQDoc* doc) {
    // The scratch lives outside the file, so only the TJ array, which every
    // run rebuilds, goes; dictionaries, names and numbers it handed out are
    // held by records until the document closes.
    SDF::Obj* scratch = doc ? zqDocScratch(doc) : nullptr;
    if (!scratch) return;
    zqCosErase(scratch, "TJ Array");
}

int zqPageRunInjection(ZQPage* page, int forSave) {
    if (!page) return 0;
    if (!page->toolkitPage) return ZQ_FAIL(kVqnBadFormat, "No toolkit page");
    if (!page->writer) {
        const int rc = zqPagePrepareInjection(page);
        if (rc != 0) return rc;
    }
    ElementInjector* inj = zqPageInjector(page);
    // Must be set before the rewrite, as WriteText reads it to decide whether invisible characters
    // get their markers.
    inj->forSave = forSave ? 1 : 0;
    inj->singularCount = 0;
    try {
        PDF::RewritePageContent(*page->toolkitPage, *inj);
        zqDocDropScratchWork(page->doc);
    } catch (const Common::Exception& e) {
        // Toolkit errors end here as statuses: a resource failure counts as lack of memory,
        // anything else as 1. The message is passed as an argument of "%s", so a percent sign in
        // it is not taken for a format.
        const int rc = Common::IsResourceFailure(e) ? kVqnNoMemory : 1;
        return ZQ_FAIL(rc, "%s", OneLine(e.GetMessage()).c_str());
    } catch (...) {
        return ZQ_FAIL(1, "Unknown Exception");
    }
    // By now the rewrite has run. The error tells the caller that some visuals were left out, not
    // that the page stayed as it was.
    if (inj->singularCount > 0) {
        return ZQ_FAIL(kVqnOutOfRange, "%d visuals under a singular matrix not written",
                             static_cast<int>(inj->singularCount));
    }
    return vqnClearError();
}

int zqPageWriteBack(ZQPage* page, int forSave) {
    if (!page) return 0;
    if (!page->toolkitPage) return ZQ_FAIL(kVqnBadFormat, "No toolkit page");
    // When collecting fails, the rewrite is not started and the page's content stays as it was.
    const int rc = zqPageCollectInjection(page);
    return rc != 0 ? rc : zqPageRunInjection(page, forSave);
}

}  // namespace kzr::PageModel
