// Copies and placement of the working elements that have no child loop.
#include "Layout/Model/MutableLeafElements.h"
#include "Layout/Model/PlacementProtocol.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/FixedContent.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/IndirectContentStream.h"
#include "Layout/Model/QRCodeSize.h"
#include "Layout/Model/MutableElementGroup.h"
#include "Layout/Model/Reference.h"
#include "Layout/Model/SimpleImage.h"
#include "Layout/Model/TextRunPlacer.h"
#include "Layout/Model/TextShaping.h"
#include "Layout/Style/Border.h"
#include "Layout/Style/ImageDescription.h"
#include "Layout/Style/LineMetrics.h"
#include "Layout/Style/LineTabStops.h"
#include "Layout/Model/WorkingElementFactory.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationMonitor.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Stream/ContentDrawing.h"
#include "Layout/Style/SimpleTextStyle.h"

namespace kzr::Layout {
namespace {

// Tested per axis by FitLeafExtent: either of the two forced bits makes content that is too large
// count as placed oversize instead of failing. MutableFixedContentElement sets this first one on
// both axes for its child.
constexpr UInt32 kLeafForcedAxis = 0x1;
constexpr UInt32 kLeafForcedAxisToo = 0x200;
// Set on either axis, it keeps MutableMetaNode from signalling its text; the node still passes as
// zero-size content.
constexpr UInt32 kLeafSilentMarkers = 0x400000;
// On the axis of the line, this lets a FlexibleSpace go ahead with less room than its minimum and
// makes it take the absolute value of the resulting length.
constexpr UInt32 kLeafSignedLength = 0x8;
// A chain of linked streams longer than this is not placed past it.
constexpr UInt32 kMaxStreamChain = 4096;

// Reports the element as consumed and the flow as going on at its sibling. Several callers run
// this first and set m_next back to the element itself when placement fails, which offers the same
// element again.
void LeafPlacedSelf(iMutableElement& element, ResultBox& result) {
    result.m_placed = &element;
    result.m_next = element.NextElement();
}

template <class T>
T* LeafCopy(PaginationContext& context, iMutableElement* prev, iConstElement* next) {
    return MakeWorkingElement<T>(context, prev, next, [](T&) {});
}

}  // namespace

// -- null, meta, callback -----------------------------------------------------

NullElement* NullElement::Make(PaginationContext& context, iMutableElement* prev, iConstElement* next) {
    return LeafCopy<NullElement>(context, prev, next);
}

// The copy is made without a next sibling; linking it into a chain is left to the caller.
iMutableElement* NullElement::Clone(PaginationContext& context, iMutableElement* prev) {
    return Make(context, prev, nullptr);
}

ResultBox& NullElement::PlaceContent(PaginationContext&, ResultBox& result) {
    result.m_flags |= ResultBox::ZeroSizeContent;
    LeafPlacedSelf(*this, result);
    return result;
}

iMutableElement* MutableMetaNode::Clone(PaginationContext& context, iMutableElement* prev) {
    const StringRef text = m_text;
    return MakeWorkingElement<MutableMetaNode>(context, prev, nullptr,
                                               [&](MutableMetaNode& copy) { copy.m_text = text; });
}

ResultBox& MutableMetaNode::PlaceContent(PaginationContext& context, ResultBox& result) {
    // Axis 0 and axis 1 are or-ed, so a silent bit on one of them is enough.
    const bool silent = ((context.m_flags[0] | context.m_flags[1]) & kLeafSilentMarkers) != 0;
    if (!silent && result.m_content.IsValid()) result.Block().Signal(m_text);
    result.m_flags |= ResultBox::ZeroSizeContent;
    LeafPlacedSelf(*this, result);
    return result;
}

iMutableElement* MutableCallbackElement::Clone(PaginationContext& context, iMutableElement* prev) {
    return MakeWorkingElement<MutableCallbackElement>(context, prev, nullptr, [&](MutableCallbackElement& copy) {
        copy.m_callback = m_callback;
        copy.m_owner = m_owner;
    });
}

ResultBox& MutableCallbackElement::PlaceContent(PaginationContext& context, ResultBox& result) {
    // Without a callback the result goes back untouched: neither m_placed nor m_next is set here.
    if (!m_callback) return result;
    // This comes before the callback, so that Place receives a result already filled in and can
    // overwrite m_placed or m_next with its own answer.
    LeafPlacedSelf(*this, result);
    m_callback->Place(&context, NextElement(), result);
    return result;
}

// -- signals --------------------------------------------------------------------

PooledSignal::PooledSignal(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev,
                           const SimpleSignal* source, Int32 kind)
    : MutableSignal(pool, context, prev) {
    m_source = source;
    // The source's kind wins; the `kind` argument counts only for a signal built without a source,
    // whose style is then null as well.
    m_kind = source ? source->GetKind() : kind;
    m_style = source ? source->GetTextStyle() : nullptr;
}

PooledSignal* PooledSignal::Make(PaginationContext& context, iMutableElement* prev, iConstElement* next,
                                 const SimpleSignal* source, Int32 kind) {
    return MakeWorkingElement<PooledSignal>(context, prev, next, [](PooledSignal&) {}, source, kind);
}

iMutableElement* PooledSignal::Clone(PaginationContext& context, iMutableElement* prev) {
    const UInt32 state = GetState();
    return MakeWorkingElement<PooledSignal>(
        context, prev, nullptr,
        [&](PooledSignal& copy) {
            copy.m_style = m_style;
            copy.m_word = m_word;
            copy.m_text = m_text;
            // The state bits carry over, except the alive mark and the destroyed bit, which
            // describe one object in the pool and not its copy.
            copy.SetStateBits(state & ~UInt32(e_mutable_alive_mark | e_mutable_destroyed));
        },
        m_source, m_kind);
}

ResultBox& PooledSignal::PlaceContent(PaginationContext& context, ResultBox& result) {
    // Its paragraph's line builder acts on a signal; alone it only passes.
    if (iPaginationMessageSink* sink = context.Core().m_message_sink)
        sink->AddMessage("Attempting to place signal element outside of paragraph", 3, 0, "MutableLeafElements.cpp");
    // Only the position advances: no flag is set and nothing is written to the block, with or
    // without a message sink.
    LeafPlacedSelf(*this, result);
    return result;
}

// -- the fit test -----------------------------------------------------------------

bool FitLeafExtent(PaginationContext& context, ResultBox& result, const BoxExtent& wanted) {
    // Compares extents plus margins with the room left on each axis, in 64 bits so that the sums
    // cannot overflow. A lack of room under one percent is tolerated: 10000 wanted with 9950
    // available is short by 50, below 100, and is placed oversize; with 9900 available it is short
    // by exactly 100 and fails with that shortfall.
    IntVec2 shortfall;
    bool fails = false;
    bool oversize = false;
    for (UInt8 axis = 0; axis < 2; ++axis) {
        const UInt8 lo = axis == 0 ? eLeftDir : eUpDir;
        const UInt8 hi = axis == 0 ? eRightDir : eDownDir;
        const Int64 requested = Int64(wanted.m_extent[lo]) + wanted.m_extent[hi];
        // An axis that asks for no extent is skipped whatever its margins are, so an empty request
        // fits even where the room is negative.
        if (requested <= 0) continue;
        const Int64 whole = requested + wanted.m_margin[lo] + wanted.m_margin[hi];
        const Int64 available = Int64(context.m_available.m_extent[lo]) + context.m_available.m_extent[hi] -
                                context.m_available.m_margin[lo] - context.m_available.m_margin[hi];
        const Int64 short_by = whole - available;
        if (short_by <= 0) continue;
        const bool forced = (context.m_flags[axis] & (kLeafForcedAxis | kLeafForcedAxisToo)) != 0;
        // Negative margins can bring the whole down to zero or below; the floor of 1 keeps the
        // tolerance positive, and any whole unit of shortfall then exceeds it.
        const double base = std::max<double>(1.0, double(whole));
        if (forced || double(short_by) < 0.01 * base) {
            oversize = true;
            continue;
        }
        // The loop goes on after a failure, so the shortfall reports both axes when both are too
        // small.
        fails = true;
        shortfall[axis] = SaturateToInt32(short_by);
    }
    // A failure on one axis outweighs an accepted oversize on the other; PlacedOversize is set
    // only when the content really is placed.
    if (fails) {
        result.SetCannotPlace(shortfall);
        return false;
    }
    if (oversize) result.m_flags |= ResultBox::PlacedOversize;
    return true;
}

// -- images -------------------------------------------------------------------------

namespace {

// An image length in points on the 1/20 pt grid, in layout units.
Int32 LeafImageLength(double points) { return SaturateToInt32(Int64(RoundHalfEvenSaturated(points * 20.0)) * 2); }

}  // namespace

namespace {

// A QR image is drawn, not decoded: dark modules on a white square of the
// image's width, the pen put back where it was. A text no symbol can hold
// draws nothing; the empty text draws the symbol it was measured as.
void EmitLeafQrCode(const SimpleImage& image, StringRef text, int level, Int64 quiet_zone, iContentHandler& handler) {
    std::vector<UInt8> modules;
    const UInt32 size = EncodeQRCode(text, level, modules);
    if (size == 0) return;
    // The quiet zone is a 64-bit setting; it is limited to 0 through 65536 before it is narrowed
    // and doubled in the sums below.
    const Int32 zone = static_cast<Int32>(std::clamp<Int64>(quiet_zone, 0, 1 << 16));
    const double points = image.GetWidth();
    DrawQrCode(handler, points, QrSymbol{size, modules.data()}, 0xFFFFFFFFu, 0xFF000000u, 0, zone);
    // The drawing leaves the pen at the corner inside the quiet zone.
    const double module = std::nearbyint(points / (double(size) + 2.0 * zone) * 40.0);
    // The inset is one module's width in layout units times the quiet zone. For 25 modules, a zone
    // of 4 and a width of 66 points, a module is 66 / 33 * 40 = 80 units and the pen goes back by
    // 320. The clamp comes first because converting an out-of-range double to an integer is
    // undefined.
    const Int32 inset = SaturateToInt32(Int64(std::clamp(module, -2147483648.0, 2147483647.0)) * zone);
    handler.MoveTo(-inset, -inset);
}

}  // namespace

void EmitLeafImage(const SimpleImage& image, iContentHandler& handler) {
    StringRef qr_text;
    int qr_level = 0;
    Int64 quiet_zone = 0;
    // A QR image returns before any image bytes are asked for, so it needs no loaded data.
    if (image.GetQRCodeSettings(qr_text, qr_level, quiet_zone)) {
        EmitLeafQrCode(image, qr_text, qr_level, quiet_zone, handler);
        return;
    }
    ImageDescription out;
    // The handler may record the description and read the bytes later.
    const ImageData data = image.LoadedImageData();
    out.m_data = data.data;
    out.m_data_size = data.size;
    // Sizes go on the 1/20 pt grid, stored in layout units.
    out.m_width = LeafImageLength(image.GetWidth());
    out.m_height = LeafImageLength(image.GetHeight());
    out.m_rotation = image.GetRotation();
    // Rotation, flips and crops each have a bit in m_content_flags, set only when the value
    // differs from its default. A new setting of this sort needs both its field and its bit.
    if (out.m_rotation != 0) out.m_content_flags |= 0x2;
    out.m_embedded_rotation = image.GetEmbeddedRotation();
    if (out.m_embedded_rotation != 0) out.m_content_flags |= 0x400;
    out.m_opacity = 1.0;
    if (image.GetFlipHorizontal()) out.m_content_flags |= 0x8;
    if (image.GetFlipVertical()) out.m_content_flags |= 0x4;
    const double crops[4] = {image.GetCrop(eLeftDir), image.GetCrop(eUpDir), image.GetCrop(eRightDir),
                             image.GetCrop(eDownDir)};
    // One non-zero side is enough to set the flag and fill all four crops. They are fractions
    // capped at 1.0 from above; there is no lower bound here.
    if (crops[0] != 0 || crops[1] != 0 || crops[2] != 0 || crops[3] != 0) {
        out.m_content_flags |= 0x1;
        out.m_left_crop = static_cast<float>(std::min(1.0, crops[0]));
        out.m_top_crop = static_cast<float>(std::min(1.0, crops[1]));
        out.m_right_crop = static_cast<float>(std::min(1.0, crops[2]));
        out.m_bottom_crop = static_cast<float>(std::min(1.0, crops[3]));
    }
    const StringRef name = image.GetName();
    out.m_path.assign(name.data(), name.size());
    handler.OnImage(out);
}

iMutableElement* SimpleImage::AsMutable(iMutableElement* previous, PaginationContext& context) {
    if (iMutableElement* hidden = HiddenElementStandIn(*this, previous, context)) return hidden;
    return MutableImage::Make(context, previous, this);
}

MutableImage* MutableImage::Make(PaginationContext& context, iMutableElement* prev, const SimpleImage* source) {
    // The working image takes over the source's next sibling, so the flow continues in the
    // document's order; without a source it ends the chain.
    return MakeWorkingElement<MutableImage>(context, prev, source ? const_cast<iConstElement*>(source->Next()) : nullptr,
                                            [](MutableImage&) {}, source);
}

iMutableElement* MutableImage::Clone(PaginationContext& context, iMutableElement* prev) {
    // Only the source is handed over: the number of placement attempts is not, so the copy begins
    // with a fresh count.
    return MakeWorkingElement<MutableImage>(context, prev, nullptr, [](MutableImage&) {}, m_source);
}

ResultBox& MutableImage::PlaceContent(PaginationContext& context, ResultBox& result) {
    BoxExtent wanted;
    // While the count is below 2 the image asks for no room, so the fit test passes; from then on
    // it asks for its full size at 40 units a point, for example 4000 by 2000 for 100 by 50
    // points, and can be refused.
    if (m_attempts >= 2 && m_source) {
        wanted.m_extent[eRightDir] = RoundHalfEvenSaturated(m_source->GetWidth() * 40.0);
        wanted.m_extent[eDownDir] = RoundHalfEvenSaturated(m_source->GetHeight() * 40.0);
    }
    if (result.m_content.IsValid()) result.SetBlockExtent(wanted);
    if (!FitLeafExtent(context, result, wanted)) {
        // Pointing m_next at the image itself makes the caller come back to it. The attempt is
        // counted on this path too.
        result.m_placed = this;
        result.m_next = this;
        ++m_attempts;
        return result;
    }
    if (result.m_content.IsValid() && m_source) {
        // The fit test may ask for nothing, but the placed image takes its
        // drawn size (right and down of its origin), or what follows it in
        // the flow or on its line is drawn over it.
        // A negative size from the document takes no room.
        BoxExtent placed;
        // The placed size uses the same grid as EmitLeafImage, so that the room taken and the size
        // drawn agree.
        placed.m_extent[eRightDir] = std::max(0, LeafImageLength(m_source->GetWidth()));
        placed.m_extent[eDownDir] = std::max(0, LeafImageLength(m_source->GetHeight()));
        result.SetBlockExtent(placed);
        ContentBlock& block = result.Block();
        // The image number, and the template box if there is one, are written ahead of the
        // drawing. The bounding box spans the placed extent, hence its place after that has been
        // computed.
        block.Signal("{{ImageID}}" + std::to_string(m_source->GetImageNumber()));
        const StringRef box = m_source->GetTemplateBox();
        if (!box.empty()) {
            block.Signal("{{template_box}} " + std::string(box.data(), box.size()));
            block.OnBoundingBox(0, 0, placed.m_extent[eRightDir], placed.m_extent[eDownDir], 4);
        }
        EmitLeafImage(*m_source, block);
    }
    LeafPlacedSelf(*this, result);
    result.m_drawable = nullptr;
    ++m_attempts;
    return result;
}

// -- fixed content ----------------------------------------------------------------

MutableFixedContentElement::MutableFixedContentElement(MutableObjectPool* pool, PaginationContext& context,
                                                       iConstElement* prev, ElementSpan content,
                                                       const BoxExtent& extent, IntVec2 offset,
                                                       iConstElement* children, std::string_view alias)
    : iMutableElement(pool, context, prev),
      m_content(content),
      m_extent(extent),
      m_offset(offset),
      m_alias(alias),
      m_children(children) {}

MutableFixedContentElement* MutableFixedContentElement::Make(PaginationContext& context, iMutableElement* prev,
                                                             iConstElement* next, ElementSpan content,
                                                             const BoxExtent& extent, IntVec2 offset,
                                                             iConstElement* children, std::string_view alias) {
    return MakeWorkingElement<MutableFixedContentElement>(context, prev, next, [](MutableFixedContentElement&) {},
                                                          content, extent, offset, children, alias);
}

// The child chain hangs from this element alone, so it has to be marked here; the recorded content
// span is not part of that chain.
void MutableFixedContentElement::KeepChildrenAlive() { MarkChainAlive(m_children); }

iMutableElement* MutableFixedContentElement::Clone(PaginationContext& context, iMutableElement* prev) {
    // The children are copied as a list of their own, while the recorded content span is passed on
    // as it is and shared with the copy.
    iConstElement* children = m_children ? CloneList(m_children, context) : nullptr;
    return Make(context, prev, nullptr, m_content, m_extent, m_offset, children, m_alias);
}

ResultBox& MutableFixedContentElement::PlaceContent(PaginationContext& context, ResultBox& result) {
    // The same string opens and closes the tag, so it is built once; everything this element
    // writes, children included, lies between the two.
    const std::string tag = "<<Figure::" + m_alias + ">>";
    const bool has_block = result.m_content.IsValid();
    if (has_block) result.Block().BeginTag(tag);
    BoxExtent wanted = m_extent;
    // The margins are dropped before the fit test and before the block gets its extent: only the
    // recorded width and height ask for room.
    for (Int32& margin : wanted.m_margin) margin = 0;
    if (has_block) result.SetBlockExtent(wanted);
    if (FitLeafExtent(context, result, wanted)) {
        if (has_block) {
            // The move comes after the recorded elements, so it does not shift them but what is
            // written later, such as the child's content.
            result.Block().AddElements(m_content);
            result.Block().MoveTo(m_offset.x, m_offset.y);
        }
        result.m_drawable = nullptr;
    }
    if (m_children) {
        if (iMutableElement* first = m_children->TryMutable() ? m_children->TryMutable()
                                                                : m_children->AsMutable(nullptr, context)) {
            // The working child replaces the one it was made from. A later placement finds it
            // through TryMutable and does not convert again, and KeepChildrenAlive then marks it.
            m_children = first;
            PaginationContext child_context = context;
            child_context.m_depth = context.m_depth + 1;
            // Forced on both axes, a leaf child larger than the room is placed oversize instead of
            // being refused.
            child_context.m_flags[0] |= kLeafForcedAxis;
            child_context.m_flags[1] |= kLeafForcedAxis;
            ResultBox child;
            if (has_block) child.InitChildOf(result);
            PlaceOrSkip(*first, child_context, child);
            if (child.m_content.IsValid()) {
                // A child that failed or has no content must have its block discarded; otherwise
                // the block is finalized and only then added. The child's extent is not merged, so
                // the element keeps its recorded size.
                if (child.Has(ResultBox::CouldNotPlace | ResultBox::NoContent)) {
                    child.DiscardContentBlock();
                } else {
                    child.FinalizeContent();
                    result.AddChildContent(child);
                }
            }
        }
    }
    if (has_block) result.Block().EndTag(tag);
    result.m_placed = this;
    result.m_next = NextElement();
    return result;
}

iMutableElement* SimpleFixedContentElement::AsMutable(iMutableElement* previous, PaginationContext& context) {
    if (iMutableElement* hidden = HiddenElementStandIn(*this, previous, context)) return hidden;
    // The recorded extent: the placement rectangle when there is one.
    BoxExtent extent;
    IntVec2 offset;
    // Without a placement rectangle the extent and offset stay zero; the element then asks for no
    // room and passes the fit test anywhere.
    if (const FixedContentRect* rect = GetPlacementRect()) {
        extent.m_extent[eRightDir] = rect->width;
        extent.m_extent[eDownDir] = rect->height;
        offset.x = rect->x;
        offset.y = rect->y;
    }
    const StringRef alias = GetAlias();
    return MutableFixedContentElement::Make(context, previous, Next(), GetContent(), extent, offset, FirstChild(),
                                            std::string_view(alias.data(), alias.size()));
}

// -- references and content streams ---------------------------------------------

iMutableElement* MutableReference::Clone(PaginationContext& context, iMutableElement* prev) {
    return MakeWorkingElement<MutableReference>(context, prev, m_source ? const_cast<iConstElement*>(m_source->Next()) : nullptr,
                                                [](MutableReference&) {}, m_source);
}

iMutableElement* SimpleReference::AsMutable(iMutableElement* previous, PaginationContext& context) {
    if (iMutableElement* hidden = HiddenElementStandIn(*this, previous, context)) return hidden;
    return MakeWorkingElement<MutableReference>(context, previous, Next(),
                                                [](MutableReference&) {}, this);
}

ResultBox& MutableReference::PlaceContent(PaginationContext& context, ResultBox& result) {
    // The normal outcome is set first; the paths below that make the reference wait put m_next
    // back to it.
    LeafPlacedSelf(*this, result);
    if (!m_source) return result;
    // Under a footnote limit the reference after it waits for the next page,
    // whether it stands in a line or between blocks.
    PaginationContextCore& core = context.Core();
    // A reference into the shared core and not a copy: the increment at the end is seen by the
    // references placed after this one.
    Int32& references = core.m_pagination_state.m_footnote_references;
    // Compared unsigned: the limit -1 never limits.
    if (core.m_footnote_limit_in_force &&
        static_cast<UInt32>(references) > static_cast<UInt32>(core.m_footnote_limit)) {
        core.m_footnote_limit_reached = true;
        result.m_flags |= ResultBox::CouldNotPlace;
        result.m_next = this;
        return result;
    }
    // The target's content is placed through a working copy of it, one
    // level down.
    if (SimpleGroup* target = m_source->GetTargetGroup()) {
        PaginationContext child_context = context;
        child_context.m_depth = context.m_depth + 1;
        // When the target yields no working copy, the reference is still recorded and counted,
        // only without placed content.
        if (iMutableElement* copy = target->AsMutable(nullptr, child_context)) {
            ResultBox child;
            if (result.m_content.IsValid()) child.InitChildOf(result);
            PlaceOrSkip(*copy, child_context, child);
            // A target that did not fit (its group keeps what is left as
            // overstack) takes the reference with it: the reference waits,
            // uncounted and unrecorded, for where its content fits whole.
            if (child.Has(ResultBox::CouldNotPlace) || child.m_overstack) {
                // The shortfall is copied out before the child's block is discarded, and then
                // decides how the failure is reported upwards.
                const IntVec2 shortfall = child.m_shortfall;
                if (child.m_content.IsValid()) child.DiscardContentBlock();
                if (shortfall.x > 0 || shortfall.y > 0) {
                    result.SetCannotPlace(shortfall);
                } else {
                    // Assigned, not or-ed: with no known shortfall the failure replaces all flags
                    // set so far, and the extent already given to the block is cleared.
                    result.m_flags = ResultBox::CouldNotPlace;
                    if (result.m_content.IsValid() && result.m_stream) result.ClearBlockExtent();
                }
                result.m_placed = this;
                result.m_next = this;
                return result;
            }
            if (child.m_content.IsValid()) {
                // The extent is merged while the child's block is still open; finalizing and
                // adding follow in that order, as for the other children here.
                result.MergeChildExtent(child, IntVec2{});
                child.FinalizeContent();
                result.AddChildContent(child);
            }
        }
    }
    if (result.m_content.IsValid())
        result.Block().AddReference(const_cast<SimpleReference*>(m_source), m_source->GetReferenceValue());
    // Counted as placed: the footnote negotiation checks this count against
    // the references it collects from the recorded content.
    if (references < INT32_MAX) ++references;
    return result;
}

iMutableElement* IndirectContentStream::AsMutable(iMutableElement* previous, PaginationContext& context) {
    if (iMutableElement* hidden = HiddenElementStandIn(*this, previous, context)) return hidden;
    return MakeWorkingElement<MutableIndirectContentStream>(context, previous, Next(),
                                                            [](MutableIndirectContentStream&) {}, this);
}

iMutableElement* MutableIndirectContentStream::Clone(PaginationContext& context, iMutableElement* prev) {
    return MakeWorkingElement<MutableIndirectContentStream>(context, prev, nullptr,
                                                            [](MutableIndirectContentStream&) {}, m_source);
}

namespace {

// The chain's content rides in a blank group: what one stream cannot take
// stays in the group's overstack and starts the next stream.
MutableElementGroup* StreamCarrier(iConstElement* content) {
    // Null, immutable, invalid and non-group entries all yield no carrier, and StreamPlaceChain
    // then places nothing for that stream.
    iMutableElement* working = content ? content->TryMutable() : nullptr;
    if (!working || !working->IsValid()) return nullptr;
    return dynamic_cast<MutableElementGroup*>(working);
}

// Places what is left of the chain's content into `box` with a context of
// the instance's geometry.
void StreamPlaceChain(PaginationContext& context, ContentStreamChains::Instance& instance, iConstElement* content,
                      ResultBox& box) {
    // Set before anything is tried: a stream counts as served even when it takes no content,
    // otherwise the loop in PlaceContent would stay at it and the chain would not finish.
    instance.placed = true;
    MutableElementGroup* carrier = StreamCarrier(content);
    if (carrier) carrier->FlushPage();
    // A box without a block (nothing to draw into) takes no share.
    if (carrier && carrier->Children() && box.m_content.IsValid()) {
        PaginationContext child = context;
        child.m_depth = context.m_depth < INT32_MAX ? context.m_depth + 1 : INT32_MAX;
        // The room is that recorded when the stream itself was met, not the current context's,
        // because a reserved stream is drawn while a different one is being placed.
        child.m_available = instance.geometry;
        PlaceOrSkip(*carrier, child, box);
        // The rest goes on in the next stream, not on the next page.
        iMutableElement* rest = box.m_overstack;
        // Both the overstack and its flag are taken off the box; left there, the same content
        // would go on in the next stream and on the next page.
        box.m_overstack = nullptr;
        box.m_flags &= ~UInt32(ResultBox::OverStack);
        // A separate rest becomes the carrier's new children, the old ones being detached first so
        // nothing is drawn twice. If the rest is the carrier itself, it already holds what is
        // left. With no rest the carrier is emptied, unless the box could not place: then the
        // children stay for the next stream.
        if (rest != nullptr && rest != carrier) {
            carrier->SetChildren(nullptr);
            carrier->AppendOverstack(rest);
        } else if (rest == nullptr && !box.Has(ResultBox::CouldNotPlace)) {
            carrier->SetChildren(nullptr);
        }
    }
}

}  // namespace

void KeepStreamChainsAlive(const std::map<UInt32, iConstElement*>& content) {
    for (const auto& entry : content) MarkChainAlive(entry.second);
}

std::map<UInt32, iConstElement*> CopyStreamChainContent(const std::map<UInt32, iConstElement*>& content,
                                                        PaginationContext& context) {
    // An immutable entry is shared as it is.
    std::map<UInt32, iConstElement*> copies;
    for (const auto& entry : content) {
        iMutableElement* working = entry.second ? entry.second->TryMutable() : nullptr;
        iConstElement* copy = entry.second;
        // A working entry that is no longer valid is copied as null. The key is still kept, so the
        // chain counts as started and its streams place nothing instead of collecting the content
        // again.
        if (working) copy = working->IsValid() ? CloneMutablePart(working, context) : nullptr;
        copies.emplace(entry.first, copy);
    }
    return copies;
}

ResultBox& MutableIndirectContentStream::PlaceContent(PaginationContext& context, ResultBox& result) {
    // Streams of a chain fill strictly in list order, whatever order they are met in. If stream 1
    // of three is met first, it reserves a box and returns. When stream 0 is met it draws its
    // share, then stream 1's share where that one stood, and stops at stream 2. Stream 2 later
    // draws the rest and the chain is dropped.
    LeafPlacedSelf(*this, result);
    if (!m_source) return result;
    auto* source = const_cast<IndirectContentStream*>(m_source);
    IndirectContentStream* head = source->Head();
    // The head's index is the key for both maps, so all streams of one chain share one carrier and
    // one list of instances.
    const UInt32 index = head->GetStreamIndex();
    ContentStreamChains& chains = context.Core().m_stream_chains;
    auto found = chains.content.find(index);
    if (found == chains.content.end()) {
        // The head's group carries the content, so that it stacks as that
        // group does.
        iContentNode* target = head->InsertionTarget();
        MutableElementGroup* carrier = nullptr;
        if (auto* group = dynamic_cast<iGroup*>(target)) {
            carrier = MutableElementGroup::Make(context, nullptr, *group);
            // The group's own sibling is cut off, so that what follows the group in the document
            // does not flow into the streams.
            if (carrier) carrier->SetSibling(static_cast<iConstElement*>(nullptr));
        } else {
            // A target that is not a group lends its children to a blank carrier; with no target
            // the carrier is empty and the streams draw nothing.
            carrier = MutableElementGroup::MakeBlank(context, nullptr, target ? target->FirstChild() : nullptr);
        }
        found = chains.content.emplace(index, carrier).first;
    }
    std::vector<ContentStreamChains::Instance>& instances = chains.instances[index];
    // Sized once, when the first stream of the chain is met: at least one instance and at most
    // kMaxStreamChain, whatever list size the head reports.
    if (instances.empty()) instances.resize(std::max<UInt32>(1, std::min<UInt32>(head->GetListSize(), kMaxStreamChain)));
    const UInt32 own = source->GetListOrder();
    // A stream beyond the instances is passed over without drawing, with m_next already at its
    // sibling.
    if (own >= instances.size()) return result;
    // Placed already, or waiting in its reserved box.
    if (instances[own].placed || instances[own].reserved >= 0) return result;
    ContentStreamChains::Instance& mine = instances[own];
    // Position, room and page are noted before it is known whether the stream can draw now; a
    // reserved stream is later drawn from these values alone.
    mine.geometry = context.m_available;
    mine.x = context.m_x;
    mine.y = context.m_y;
    mine.page = context.Core().m_page_counter;

    for (UInt32 i = 0; i < instances.size(); ++i) {
        ContentStreamChains::Instance& instance = instances[i];
        // The walk begins at the front of the chain, so the first instance not yet placed decides
        // whether this stream draws, waits or leaves the rest to a later one.
        if (instance.placed) continue;
        if (instance.reserved >= 0 && UInt32(instance.reserved) < chains.reserved.size()) {
            // A stream met before the ones in front of it: its share is
            // drawn where it stood, from here. On a page gone already it
            // takes nothing, and the content goes on in the streams after.
            ResultBox& reserved = *chains.reserved[instance.reserved];
            if (instance.page != context.Core().m_page_counter || !result.m_content.IsValid()) {
                instance.placed = true;
                continue;
            }
            // The move from the current position to the reserved one: a stream met at x 1000 and
            // drawn from x 5000 gives -4000, and the opposite move after its content brings the
            // pen back by 4000.
            const Int32 dx = SaturateToInt32(Int64{instance.x} - context.m_x);
            const Int32 dy = SaturateToInt32(Int64{instance.y} - context.m_y);
            result.Block().MoveTo(dx, dy);
            // The reserved box gets its block only now, as a child of the result being built,
            // since the result it was first met in is no longer at hand.
            reserved.InitChildOf(result);
            StreamPlaceChain(context, instance, found->second, reserved);
            if (reserved.m_content.IsValid()) {
                reserved.FinalizeContent();
                result.AddChildContent(reserved);
                // The box itself stays in the list because instances refer to boxes by index. Its
                // extent is not merged into the result, as its share lies at another stream's
                // place.
                reserved.ReleaseContent();
            }
            result.Block().MoveTo(SaturateToInt32(-Int64{dx}), SaturateToInt32(-Int64{dy}));
        } else if (i == own) {
            ResultBox child;
            if (result.m_content.IsValid()) child.InitChildOf(result);
            StreamPlaceChain(context, instance, found->second, child);
            if (result.m_content.IsValid() && child.m_content.IsValid()) {
                result.MergeChildExtent(child, IntVec2{});
                child.FinalizeContent();
                result.AddChildContent(child);
            }
        } else if (i < own) {
            // An earlier stream is still to come: this one waits for it.
            mine.reserved = static_cast<Int32>(chains.reserved.size());
            chains.reserved.push_back(std::make_unique<ResultBox>());
            ++chains.reservations;
            return result;
        } else {
            // The next stream has not been met yet; the carrier keeps the remaining content for
            // it.
            return result;
        }
    }
    // Reached only when every instance has been placed. Both entries go together, because a
    // carrier without its instances, or the reverse, would be taken for a chain in progress;
    // content still left in the carrier is no longer offered.
    chains.content.erase(index);
    chains.instances.erase(index);
    return result;
}

// -- flexible space -------------------------------------------------------------------

FlexibleSpace::FlexibleSpace(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev)
    : iMutableElement(pool, context, prev) {}

FlexibleSpace::~FlexibleSpace() = default;

const iTextStyle* FlexibleSpace::GetTextStyle() const { return m_style.get(); }

void FlexibleSpace::SetTextStyle(const iTextStyle* style) {
    if (!style) {
        m_style.reset();
        return;
    }
    // The space owns a copy of the style, so the caller's object may change or go away afterwards;
    // null clears the copy.
    auto copy = std::make_unique<SimpleTextStyle>();
    copy->CopyFrom(*style);
    m_style = std::move(copy);
}

FlexibleSpace* TabSpaceFromOrder(PaginationContext& context, iMutableElement* prev, iConstElement* next,
                                 const TabSpaceOrder& order, const iTextStyle* style) {
    if (order.kind != TabSpaceOrder::e_space) return nullptr;
    FlexibleSpace* space = FlexibleSpace::Make(context, prev, next);
    if (!space) return nullptr;
    // Minimum and maximum are the same, so the tab is rigid: with less room than its width it
    // breaks the line instead of shrinking, unless lengths are signed on that axis.
    space->SetLengths(order.width, order.width);
    space->SetTab(true);
    if (order.draw_leader) space->SetFillString(order.leader);
    space->SetTextStyle(style);
    space->SetLineStyle(style);
    return space;
}

FlexibleSpace* FlexibleSpace::Make(PaginationContext& context, iMutableElement* prev, iConstElement* next) {
    return LeafCopy<FlexibleSpace>(context, prev, next);
}

iMutableElement* FlexibleSpace::Clone(PaginationContext& context, iMutableElement* prev) {
    return MakeWorkingElement<FlexibleSpace>(context, prev, nullptr, [&](FlexibleSpace& copy) {
        copy.m_fill = m_fill;
        // Goes through the setter because each space owns its style: the copy gets its own and
        // does not depend on this element's lifetime.
        copy.SetTextStyle(m_style.get());
        copy.m_line_style = m_line_style;
        copy.m_min = m_min;
        copy.m_max = m_max;
        copy.m_saved_metrics = m_saved_metrics;
        copy.m_tab = m_tab;
        copy.m_link = m_link;
        copy.m_placed_width = m_placed_width;
        copy.m_list_label = m_list_label;
    });
}

Int32 FillLength(iContentHandler& handler, Int32 length, bool whitespace, Int32 minimum_count,
                 std::string_view fill, const FillCopies& copies, std::string_view tag) {
    // No fill text, or a length below 1, is reported as white space, for example
    // {{WhitespaceFill}}1200,1. A minimum count of 1 lets fill text through even at such a length.
    if (fill.empty() || (minimum_count != 1 && length < 1)) {
        const std::string signal =
            "{{WhitespaceFill}}" + std::to_string(length) + "," + (whitespace ? "1" : "0");
        handler.Signal(signal);
        return 0;
    }
    const FillPlan plan = PlanFill(length, copies.advance, minimum_count);
    if (plan.m_copies <= 0 || copies.count == 0) return 0;
    // The copy count is bounded by the length: at most `length` copies of a
    // positive advance, checked before the buffer is sized.
    const UInt64 total = UInt64(UInt32(plan.m_copies)) * copies.count;
    // The product is formed in 64 bits, so it cannot wrap before it is compared with the limit of
    // 16777216 glyphs; the exception comes before any memory is reserved.
    if (total > (UInt64(1) << 24))
        KZR_THROW(StorageCapacityException, "fill", "required buffer exceeds maximum size");
    std::vector<PositionedGlyph> glyphs;
    glyphs.reserve(static_cast<size_t>(total));
    for (Int32 i = 0; i < plan.m_copies; ++i) {
        // Each copy repeats the shaped glyphs shifted by whole advances: with an advance of 300
        // the third copy starts at 600.
        const Int64 shift = Int64(i) * copies.advance;
        for (UInt32 g = 0; g < copies.count; ++g) {
            const GlyphRecord& record = copies.glyphs[g];
            PositionedGlyph placed;
            placed.m_x = SaturateToInt32(Int64(record.x) + shift);
            placed.m_y = record.y;
            placed.m_glyph = static_cast<Int32>(record.glyph);
            placed.m_advance = record.advance;
            placed.m_character = static_cast<Int32>(record.codepoint);
            placed.m_byte_count = static_cast<Int32>(record.cluster_length);
            glyphs.push_back(placed);
        }
    }
    if (!tag.empty()) handler.BeginTag(StringRef(tag.data(), static_cast<UInt32>(tag.size())));
    // The pair of signals must enclose exactly the fill glyphs, with the optional tag outside
    // them.
    handler.Signal("{{ExpectFillText}}1");
    handler.AddGlyphs(PositionedGlyphSpan{glyphs.data(), static_cast<UInt32>(glyphs.size())});
    handler.Signal("{{ExpectFillText}}0");
    if (!tag.empty()) handler.EndTag(StringRef(tag.data(), static_cast<UInt32>(tag.size())));
    // The return value is the length the copies cover, which can be less than `length`: three
    // copies of 300 in a length of 1000 return 900.
    return SaturateToInt32(Int64(plan.m_copies) * copies.advance);
}

namespace {

// The extents a space takes above and below its line's baseline: those of its line style in this context
// (none without one). White space of a mode-3 line takes no height of its own.
PaddingX4 SpaceLineMetrics(const FlexibleSpace& space, PaginationContext& context) {
    PaddingX4 metrics;
    const iTextStyle* style = space.LineStyle();
    if (!style || (TextLayoutMode(context) == 3 && (space.GetState() & 0x8) != 0)) return metrics;
    LineMetrics line;
    if (iTextFontState* fonts = context.Core().m_text.fonts) {
        const iTextStyle* previous = fonts->CurrentStyle();
        // The space's style is made current only for measuring and the previous one is put back,
        // so that text placed next is not affected. If none was current before, this style stays.
        fonts->SetCurrentTextStyle(*style, false);
        line = GetLineMetrics(context);
        if (previous) fonts->SetCurrentTextStyle(*previous, false);
    } else {
        line = LineMetricsWithoutFace(style->GetFontSize());
    }
    // Sides are numbered round the box, so the opposite one is two further modulo 4: when the flow
    // runs towards side 3, `below` goes to side 3 and `above` to side 1.
    const UInt8 below = context.m_flow_side & 3;
    metrics[below] = line.below;
    metrics[UInt8((below + 2) & 3)] = line.above;
    return metrics;
}

}  // namespace

ResultBox& FlexibleSpace::PlaceContent(PaginationContext& context, ResultBox& result) {
    LeafPlacedSelf(*this, result);
    // The space is as tall as its line's text: the metrics are its block's extents, with no margins.
    if (result.m_content.IsValid()) {
        ContentBlock& block = result.Block();
        block.m_padding = m_saved_metrics ? m_first : SpaceLineMetrics(*this, context);
        block.m_extra_padding = m_second;
    }
    // The line runs towards the cross side; its axis decides which pair of extents and which flags
    // apply to the length.
    const UInt8 line_dir = context.m_cross_side & 3;
    const UInt8 axis = AxisOf(line_dir);
    const UInt8 lo = axis == 0 ? eLeftDir : eUpDir;
    const UInt8 hi = axis == 0 ? eRightDir : eDownDir;
    const Int64 available = Int64(context.m_available.m_extent[lo]) + context.m_available.m_extent[hi] -
                            context.m_available.m_margin[lo] - context.m_available.m_margin[hi];
    result.m_flags = ResultBox::IsAllWhiteSpace;
    // Reset first, so that a space refused below does not keep the width of an earlier placement.
    m_placed_width = 0;
    const bool signed_axis = (context.m_flags[axis] & kLeafSignedLength) != 0;
    // A refused space asks for a break but does not report CouldNotPlace, and m_next stays at its
    // sibling: the space is used up by the break and does not open the next line.
    if (available < m_min && !signed_axis) {
        result.m_flags = ResultBox::IsAllWhiteSpace | ResultBox::BreakSequence;
        return result;
    }
    // The space takes its maximum, or whatever room is left: with a minimum of 200 and a maximum
    // of 500, 800 available gives 500, 300 gives 300 and 100 breaks the line. On a signed axis
    // -300 available gives 300.
    Int64 length = std::min<Int64>(m_max, available);
    if (signed_axis) length = std::llabs(length);
    const Int32 filled_length = SaturateToInt32(length);
    // Stored before the block is checked, so that a trial placement without a block also leaves
    // the width to be read.
    m_placed_width = filled_length;
    if (!result.m_content.IsValid()) return result;
    // The present extent is read back and only the line's axis is replaced, with the whole length
    // on its far side; the other axis keeps its values.
    BoxExtent extent = result.BlockExtent();
    extent.m_extent[lo] = 0;
    extent.m_extent[hi] = filled_length;
    result.SetBlockExtent(extent);
    // A decorated style goes across the space too.
    if (m_style) {
        const iBorder* border = m_style->GetTextBorder();
        // A border counts only when the top byte of its colour, the alpha, is not zero.
        const bool bordered = border != nullptr && (border->GetColor() >> 24) != 0;
        if (bordered || m_style->GetUnderlineStyle() != 0 || (m_style->GetFlags() & 0xC) != 0)
            result.m_drawable = m_style.get();
    }
    ContentBlock& block = result.Block();
    // A link starting with '@' is signalled as a reference and any other as a URL. The '@' stays
    // in the signalled text, and the same test picks the matching end signal.
    const bool ref = !m_link.empty() && m_link[0] == '@';
    // The element's serial number distinguishes its link tag from those of other spaces, even
    // where they carry the same link.
    const std::string link_tag = "<<Link::" + std::to_string(GetSerial()) + ">>";
    if (!m_link.empty()) {
        block.BeginTag(link_tag);
        block.Signal(std::string(ref ? "{{REF}}" : "{{URL}}") + m_link);
    }
    const bool whitespace = (GetState() & 0x8) != 0;
    FillCopies copies;
    if (!m_fill.empty() && m_style && filled_length >= 1) {
        TextPlacementScratch& text = context.Core().m_text;
        if (text.fonts) text.fonts->SetCurrentTextStyle(*m_style, false);
        const ShapedText shaped = ShapeText(context, m_fill, nullptr, *m_style, false);
        if (shaped.count > 0) {
            // One copy advances by its last glyph's position and advance.
            const GlyphRecord& last = shaped.glyphs[shaped.count - 1];
            // The last glyph's position is projected on the line's direction and its advance
            // added: a last glyph at x 200 advancing 80 on a line running to the right gives one
            // copy of 280.
            const Int64 along = Int64(last.x) * DirectionX(line_dir) + Int64(last.y) * DirectionY(line_dir) + last.advance;
            copies.glyphs = shaped.glyphs;
            copies.count = shaped.count;
            copies.advance = SaturateToInt32(along);
            if (copies.advance > 0) {
                // The state records where the whole copies leave off: the
                // part of the length that no copy covers.
                TextState state = TextStateFromStyle(*m_style, line_dir);
                state.m_unused = PlanFill(filled_length, copies.advance, 0).m_start_offset;
                // The text state and the font have to reach the block before FillLength adds the
                // glyphs that are drawn with them.
                block.SetTextState(state);
                // The copies were shaped with the current face: they are drawn with it.
                EmitCurrentFont(context, block);
            }
        }
    }
    // The covered length returned is not used: the space has already taken filled_length, and what
    // the copies leave over stays blank. No tag is passed, as the link tag already encloses the
    // fill.
    FillLength(block, filled_length, whitespace, 0, m_fill, copies, {});
    if (!m_link.empty()) {
        block.Signal(ref ? "{{REF_END}}" : "{{URL_END}}");
        block.EndTag(link_tag);
    }
    return result;
}

}  // namespace kzr::Layout
