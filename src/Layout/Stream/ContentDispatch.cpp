/*
 * Turns recorded elements back into handler calls: an element's header record holds its type and a
 * 32-bit argument, the records after it the rest. CallPath, CallBasic and CallAll form a chain in
 * which a level first asks the one below and handles only what that one declined. Replay walks a
 * span with one of them and checks an element's size before its call; the single-element functions
 * check the size too, but have no span to hold it against. No state is kept between elements, so
 * their order matters only to the handler.
 */
#include "Layout/Stream/ContentDispatch.h"

#include "FontSupport/FontRequest.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Stream/iContentHandler.h"

namespace kzr::Layout {

namespace {

// The type is checked before its size is looked up.
UInt32 CheckedSize(const uStreamContent& header) {
    const UInt32 op = header.m_op_and_int.m_element_type;
    if (!(op < eNumElementTypes)) KZR_LAYOUT_ASSERT_FAIL("op < eNumElementTypes && op != eInvalidElement");
    const UInt32 num_els = ElementSize(header);
    // A size of 0 would keep Replay at the same index for good, since it advances by this number.
    KZR_LAYOUT_ASSERT(num_els > 0);
    return num_els;
}

// Types 1 to 7; false for every other type.
bool CallPath(iPathContentHandler& handler, const uStreamContent* el) {
    // Arguments start in the record after the header. Each case reads only the records its type
    // carries; eClosePath reads none, so r may then point past the element.
    const uStreamContent* r = el + 1;
    switch (el->m_op_and_int.m_element_type) {
        case eMoveRelative: handler.MoveTo(r[0].m_pair.lo, r[0].m_pair.hi); return true;
        case eLineRelative: handler.LineTo(r[0].m_pair.lo, r[0].m_pair.hi); return true;
        case eCurveRelative: {
            // The pairs are taken in stored order, lo before hi: (1, 2), (3, 4), (5, 6) become
            // CurveSegment{1, 2, 3, 4, 5, 6}.
            const CurveSegment curve{r[0].m_pair.lo, r[0].m_pair.hi, r[1].m_pair.lo,
                                     r[1].m_pair.hi, r[2].m_pair.lo, r[2].m_pair.hi};
            handler.CurveTo(curve);
            return true;
        }
        case eQuadRelative: {
            const QuadSegment quad{r[0].m_pair.lo, r[0].m_pair.hi, r[1].m_pair.lo, r[1].m_pair.hi};
            handler.QuadTo(quad);
            return true;
        }
        case eArcRelative: {
            ArcSegment arc;
            arc.m_rx = r[0].m_pair.lo;
            arc.m_ry = r[0].m_pair.hi;
            arc.m_dx = r[1].m_pair.lo;
            arc.m_dy = r[1].m_pair.hi;
            arc.m_rotation = r[2].m_double;
            // The flags travel in the header's integer, so three payload records are enough for
            // the four lengths and the rotation.
            arc.m_flags = el->m_op_and_int.m_int;
            handler.ArcTo(arc);
            return true;
        }
        case eClosePath: handler.ClosePath(); return true;
        case eRect: handler.Rect(r[0].m_pair.lo, r[0].m_pair.hi, r[1].m_pair.lo, r[1].m_pair.hi); return true;
        default: return false;
    }
}

// The request and the metrics are locals, gone once SetFont has returned; the face is a bare
// pointer that is neither owned nor released here.
void CallFont(iBasicContentHandler& handler, const uStreamContent* el) {
    FontRequest request;
    Int32 metrics[3];
    FreeTypeFace* face = nullptr;
    DecodeFont(el, request, metrics, face);
    handler.SetFont(request, metrics, face);
}

void CallImage(iBasicContentHandler& handler, const uStreamContent* el) {
    ImageDescription image;
    DecodeImageDescription(el, image);
    handler.OnImage(image);
}

// The basic subset: types 1 to 14, 17, 21, 23, 24, 28, 29.
bool CallBasic(iBasicContentHandler& handler, const uStreamContent* el) {
    // The result tells whether the call was made. False means that the type is not a path one, not
    // that something failed, so the search goes on below.
    if (CallPath(handler, el)) return true;
    const uStreamContent* r = el + 1;
    const Int32 m = el->m_op_and_int.m_int;
    switch (el->m_op_and_int.m_element_type) {
        case eDrawingState: DispatchDrawingState(handler, m, r[0]); return true;
        case eFillGradient:
        case eStrokeGradient: DispatchGradient(handler, el); return true;
        case eDash:
            KZR_LAYOUT_ASSERT(m >= 0);
            // The lengths are packed as 32-bit integers from the first payload record on, and m is
            // their number, not a number of records. With m of 0 the pointer is still not null,
            // but nothing behind it may be read.
            handler.SetDash(reinterpret_cast<const Int32*>(r), static_cast<UInt32>(m));
            return true;
        case eTextState: handler.SetTextState(DecodeTextState(el)); return true;
        case eFont: CallFont(handler, el); return true;
        case eGlyphs: handler.AddGlyphs(DecodeGlyphs(el)); return true;
        case eBoundingBox: handler.OnBoundingBox(r[0].m_pair.lo, r[0].m_pair.hi, r[1].m_pair.lo, r[1].m_pair.hi, m); return true;
        case eSignal: handler.Signal(ElementString(el)); return true;
        case eMarker: handler.SetMarker(m); return true;
        case eImage: CallImage(handler, el); return true;
        case eBeginTag: handler.BeginTag(ElementString(el)); return true;
        case eEndTag: handler.EndTag(ElementString(el)); return true;
        default: return false;
    }
}

void CallAll(iContentHandler& handler, const uStreamContent* el) {
    if (CallBasic(handler, el)) return;
    const uStreamContent* r = el + 1;
    const Int32 m = el->m_op_and_int.m_int;
    switch (el->m_op_and_int.m_element_type) {
        case eBeginPage: handler.BeginPage(r[0].m_pair.lo, r[0].m_pair.hi); return;
        case eEndPage: handler.EndPage(); return;
        case eBeginDocument: handler.BeginDocument(); return;
        case eEndDocument: handler.EndDocument(); return;
        case eLink: handler.Link(LinkDescription(el)); return;
        case eComment: handler.Comment(ElementString(el)); return;
        case ePosition: {
            const Int32 rect[4] = {r[0].m_pair.lo, r[0].m_pair.hi, r[1].m_pair.lo, r[1].m_pair.hi};
            handler.MarkPosition(m, rect);
            return;
        }
        case eAttachedElements:
            // The count already covers r1 and the m embedded records.
            KZR_LAYOUT_ASSERT(m >= 0);
            // The cast back from a void pointer is valid only if a pointer of exactly this type
            // was stored. The embedded elements start in the record after it: with m of 5 the span
            // covers r[1] to r[5].
            handler.AddAttachedElements(static_cast<iFloatingContentInserter*>(const_cast<void*>(r[0].m_pointer)),
                                        ElementSpan{r + 1, static_cast<UInt32>(m)});
            return;
        case eInternalData: handler.OnInternalData(MakeInternalData(m, r[0], r[1])); return;
        case eNamedSpan: {
            const NamedSpanArgs args = DecodeNamedSpan(el);
            handler.NamedSpan(args.m_name, args.m_text);
            return;
        }
        // Here m counts the records of the path, which go to the handler as one span and are not
        // dispatched one by one.
        case eSetClip: handler.SetClip(ElementSpan{r, static_cast<UInt32>(m)}); return;
        case ePushClip: {
            const PushClipArgs args = DecodePushClip(el);
            handler.PushClip(args.m_name, args.m_path);
            return;
        }
        case ePopClip: handler.PopClip(ElementString(el)); return;
        case ePushTransform: {
            const PushTransformArgs args = DecodePushTransform(el);
            handler.PushTransform(args.m_name, args.m_matrix);
            return;
        }
        case ePopTransform: handler.PopTransform(ElementString(el)); return;
        case ePushOffset: handler.PushOffset(m != 0, r[0].m_double); return;
        case ePopOffset: handler.PopOffset(m != 0, r[0].m_double); return;
        case ePushRegionClip: {
            const PushRegionClipArgs args = DecodePushRegionClip(el);
            handler.PushRegionClip(args.m_name, args.m_kinds[0], args.m_kinds[1], args.m_kinds[2], args.m_kinds[3]);
            return;
        }
        // A nested buffer trips the assertion at this level only; the path and basic replays step
        // over it like other types they do not know.
        case eNestedBuffer: KZR_LAYOUT_ASSERT(false && "Nested buffers should never reach this place!"); return;
        case eReference:
            handler.AddReference(static_cast<iContentNode*>(const_cast<void*>(r[0].m_pointer)), m);
            return;
        default: return;
    }
}

// Replay takes a function returning void, so these two drop the result: a false there just means
// that the element belongs to a higher level and is skipped.
void CallPathOnly(iPathContentHandler& handler, const uStreamContent* el) { CallPath(handler, el); }
void CallBasicOnly(iBasicContentHandler& handler, const uStreamContent* el) { CallBasic(handler, el); }

// Every element is measured against what is left of the span before its
// operation runs, so no decoder sees records beyond it.
template <class Handler, void (*Call)(Handler&, const uStreamContent*)>
void Replay(Handler& handler, ElementSpan els) {
    const UInt32 size = els.m_count;
    UInt32 index = 0;
    while (index < size) {
        const uStreamContent* el = els.m_data + index;
        const UInt32 num_els = CheckedSize(*el);
        // As index is below size here, size - index cannot wrap, while index + num_els could. With
        // size 10 and index 8, an element of 3 records is refused because 3 > 2, before the
        // handler hears of it.
        if (num_els > size - index) KZR_LAYOUT_ASSERT_FAIL("index == els.size()");
        Call(handler, el);
        index += num_els;
    }
}

}  // namespace

// The sub-kind decides which member of the value record is read: the unsigned low half for
// colours, the double for the miter limit, the signed low half for the rest.
void DispatchDrawingState(iDrawingContentHandler& handler, Int32 kind, const uStreamContent& value) {
    switch (kind) {
        case eStateLineWidth: handler.SetLineWidth(value.m_pair.lo); break;
        case eStateStrokeColor: handler.SetStrokeColor(value.m_upair.lo); break;
        case eStateFillColor: handler.SetFillColor(value.m_upair.lo); break;
        case eStateLineStartCap: handler.SetLineStartCap(value.m_pair.lo); break;
        case eStateLineEndCap: handler.SetLineEndCap(value.m_pair.lo); break;
        case eStateLineJoin: handler.SetLineJoin(value.m_pair.lo); break;
        case eStateMiterLimit: handler.SetMiterLimit(value.m_double); break;
        case eStateFillRule: handler.SetFillRule(value.m_pair.lo); break;
        case eStateBlendMode: handler.SetBlendMode(value.m_pair.lo); break;
        default: break;
    }
}

void DispatchGradient(iDrawingContentHandler& handler, const uStreamContent* element) {
    Gradient gradient;
    DecodeGradient(element, gradient);
    // Whatever is not eFillGradient goes to the stroke setter, so the caller must pass one of the
    // two gradient types.
    if (element->m_op_and_int.m_element_type == eFillGradient) {
        handler.SetFillGradient(gradient);
    } else {
        handler.SetStrokeGradient(gradient);
    }
}

// The size is checked first, so a bad type code is refused before the handler is touched. It is
// returned for elements outside the path level too, which lets a caller step over them.
UInt32 DispatchPathElement(iPathContentHandler& handler, const uStreamContent* element) {
    const UInt32 num_els = CheckedSize(*element);
    CallPath(handler, element);
    return num_els;
}

UInt32 DispatchBasicElement(iBasicContentHandler& handler, const uStreamContent* element) {
    const UInt32 num_els = CheckedSize(*element);
    CallBasic(handler, element);
    return num_els;
}

UInt32 DispatchElement(iContentHandler& handler, const uStreamContent* element) {
    const UInt32 num_els = CheckedSize(*element);
    CallAll(handler, element);
    return num_els;
}

void ReplayPathElements(iPathContentHandler& handler, ElementSpan els) {
    Replay<iPathContentHandler, CallPathOnly>(handler, els);
}

void ReplayBasicElements(iBasicContentHandler& handler, ElementSpan els) {
    Replay<iBasicContentHandler, CallBasicOnly>(handler, els);
}

void ReplayElements(iContentHandler& handler, ElementSpan els) { Replay<iContentHandler, CallAll>(handler, els); }

}  // namespace kzr::Layout
