/*
 * Records a page's content stream while following position, transforms and depth, so that
 * FloatManager can later replay it in depth order. Drawing calls are flushed into the recorder; a
 * change of depth starts a new layer record, which marks where in the recorder a piece begins.
 * CollectLayerPieces turns those marks into spans, which WriteLayers sorts and sends out. Bounding
 * boxes and marked positions are reported to the manager along the way, where a box landing on a
 * float asks for a new layout. Pending output must be flushed before a mark is taken, or records
 * end up in the wrong piece.
 */
#include "Layout/Paginate/FloatFilteringBuffer.h"

#include <algorithm>

#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/iFloatingContentInserter.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Stream/ContentDispatch.h"
#include "Layout/Stream/PromiseStream.h"

namespace kzr::Layout {

namespace {

// Table tags save and restore the table's tracked box.
bool FloatBufferIsTableTag(const StringRef& tag) {
    // The length leaves out the terminator, giving 9 characters; the size test keeps the
    // comparison inside a shorter tag.
    static constexpr char kPrefix[] = "<<Table::";
    constexpr UInt32 kLength = sizeof(kPrefix) - 1;
    return tag.size() >= kLength && std::equal(kPrefix, kPrefix + kLength, tag.data());
}

// Adding in 64 bits keeps two 32-bit coordinates from overflowing before the sum is clamped.
Int32 FloatBufferSum(Int64 a, Int64 b) noexcept { return SaturateToInt32(a + b); }

// Splits the value into its low and high 32-bit halves; 40 becomes lo 40 and hi 0.
uStreamContent FloatBufferWord(UInt64 value) noexcept {
    uStreamContent word{};
    word.m_upair.lo = static_cast<UInt32>(value);
    word.m_upair.hi = static_cast<UInt32>(value >> 32);
    return word;
}

// The markers around a box that lands on a float placed during this
// attempt at the page.
constexpr UInt64 kFloatConflictOpen = 0x44FFA52560DF8501ull;
constexpr UInt64 kFloatConflictClose = 0x111CD4C54295C12Full;

}  // namespace

FloatFilteringBuffer::FloatFilteringBuffer(FloatManager& manager) : FloatFilteringBuffer(manager, &manager.Core()) {}

FloatFilteringBuffer::FloatFilteringBuffer(FloatManager& manager, PaginationContextCore* context)
    : m_manager(&manager), m_context(context) {
    Reset();
}

FloatFilteringBuffer::~FloatFilteringBuffer() = default;

// Layer records hold indices into the recorder, so both are emptied together. The first record,
// depth 0 from element 0, gives content recorded before any depth change a piece to belong to.
void FloatFilteringBuffer::Reset() {
    m_recorder.Resize(0);
    ClearPosition();
    m_transforms = std::make_unique<TransformStack>();
    m_layers.Clear();
    m_layer_records.Clear();
    m_layer_records.PushBack(LayerRecord{0.0, 0, 0});
    std::fill(std::begin(m_tracked), std::end(m_tracked), LayoutRect{});
}

// Nested buffers are released before their handles are cleared, as the list is what names them
// here. With a null promise the handles are dropped without a release.
void FloatFilteringBuffer::Reset(PromiseStream* promise) {
    if (promise != nullptr) {
        for (ContentHandle handle : m_recorder.NestedBuffers()) promise->ReleaseBuffer(handle);
    }
    m_recorder.NestedBuffers().Clear();
    Reset();
}

const FloatFilteringBuffer::LayerEntry& FloatFilteringBuffer::CurrentLayer() const noexcept {
    static const LayerEntry kBaseLayer{};
    return m_layers.empty() ? kBaseLayer : m_layers.back();
}

// The record starts at the recorder's present element count and takes its depth from the top
// entry, so callers flush first and push or pop the entry before calling.
void FloatFilteringBuffer::AppendLayerRecord() {
    const LayerEntry& layer = CurrentLayer();
    m_layer_records.PushBack(LayerRecord{layer.m_depth, layer.m_layer_index, m_recorder.GetElementCount()});
}

// An unknown kind yields an empty box. Negative kinds cast to unsigned become large and take the
// same way out.
LayoutRect FloatFilteringBuffer::TrackedBox(UInt32 kind) const noexcept {
    return kind < kTrackedKinds ? m_tracked[kind] : LayoutRect{};
}

void FloatFilteringBuffer::Signal(const StringRef& text) { PositionTrackingHandler::Signal(text); }

// A nested table overwrites the tracked table box with its own, so the outer one is stacked here
// and put back by EndTag. An end tag without a saved box leaves the tracked one alone.
void FloatFilteringBuffer::BeginTag(const StringRef& tag) {
    if (FloatBufferIsTableTag(tag)) m_saved_table_boxes.push_back(m_tracked[kTableBoxKind]);
    PassThroughContentHandler::BeginTag(tag);
}

void FloatFilteringBuffer::EndTag(const StringRef& tag) {
    if (FloatBufferIsTableTag(tag) && !m_saved_table_boxes.empty()) {
        m_tracked[kTableBoxKind] = m_saved_table_boxes.back();
        m_saved_table_boxes.pop_back();
    }
    PassThroughContentHandler::EndTag(tag);
}

void FloatFilteringBuffer::MarkPosition(Int32 kind, const Int32 rect[4]) {
    FlushPending();
    const UInt32 k = static_cast<UInt32>(kind) & ~0xC00u;
    // Kind 1 is the float itself; kinds past the table come from damaged
    // content and have no box to keep.
    if (k == 1 || k >= kTrackedKinds) return;
    // A set bit drops that axis of the rectangle: the box sits at the current position with no
    // extent there. At position (50, 5), rectangle {10, 20, 100, 30} with only 0x400 set gives x
    // 50, y 25, width 0, height 30.
    const bool keep_x = (kind & 0x400) == 0;
    const bool keep_y = (kind & 0x800) == 0;
    LayoutRect box;
    box.x = FloatBufferSum(keep_x ? rect[0] : 0, m_cur_x);
    box.y = FloatBufferSum(keep_y ? rect[1] : 0, m_cur_y);
    box.width = keep_x ? rect[2] : 0;
    box.height = keep_y ? rect[3] : 0;
    m_tracked[k] = box;
    m_manager->RecordReferencePosition(static_cast<Int32>(k), box);
}

// Each of the four numbers is a tracked kind, and each supplies one part of the clip: x, y, width
// and height may come from four different boxes.
void FloatFilteringBuffer::PushRegionClip(const StringRef& name, Int32 a, Int32 b, Int32 c, Int32 d) {
    FlushPending();
    // Nested buffers clip to the boxes the page's own content reported.
    const FloatFilteringBuffer& main = m_manager->MainFilterBuffer();
    // Tracked boxes are absolute while the clip is drawn from the current position, so that
    // position is subtracted: a box at x 100 seen from x 30 clips at 70.
    const Int32 x = FloatBufferSum(main.TrackedBox(static_cast<UInt32>(a)).x, -Int64{m_cur_x});
    const Int32 y = FloatBufferSum(main.TrackedBox(static_cast<UInt32>(b)).y, -Int64{m_cur_y});
    // Held in 64 bits so that negating the smallest 32-bit value below cannot overflow.
    const Int64 w = main.TrackedBox(static_cast<UInt32>(c)).width;
    const Int64 h = main.TrackedBox(static_cast<UInt32>(d)).height;
    ContentBufferSink path;
    path.Rect(x, y, SaturateToInt32(w < 0 ? -w : w), SaturateToInt32(h < 0 ? -h : h));
    PushClip(name, std::as_const(path).SavedStream(false));
}

void FloatFilteringBuffer::PushTransform(const StringRef& name, const Common::Matrix2D& matrix) {
    FlushPending();
    PassThroughContentHandler::PushTransform(name, matrix);
    // The matrix is also kept on the buffer's own stack, about the current position, so that
    // PushOffset can give a new layer the whole enclosing transform.
    m_transforms->PushTransformAbout(name, matrix, m_cur_x, m_cur_y);
}

void FloatFilteringBuffer::PopTransform(const StringRef& name) {
    FlushPending();
    m_transforms->Pop();
    PassThroughContentHandler::PopTransform(name);
}

void FloatFilteringBuffer::AddAttachedElements(iFloatingContentInserter* inserter, ElementSpan els) {
    if (inserter == nullptr) return;
    struct NestingGuard {
        FloatManager& floats;
        ~NestingGuard() { floats.SetNestingLevel(floats.NestingLevel() - 1); }
    };
    FloatManager& floats = *m_manager;
    floats.SetNestingLevel(floats.NestingLevel() + 1);
    // Built right after the level is raised, so the level drops again on every way out, an
    // exception included.
    const NestingGuard guard{floats};
    FlushPending();
    const UInt32 id = inserter->FloatId();
    // The inserter places the recorded content the stream carries.
    ContentBlock recorded;
    inserter->InsertFloatElements(floats, recorded, els);
    // The id 0xFFFFFFFF is not entered in the list of inserted floats.
    if (id != 0xFFFFFFFFu) floats.InsertedFloats().push_back(id);
    FlushPending();
}

// Opens a layer when the resulting depth differs from the current one, otherwise just an entry
// that PopOffset can match. A relative 1 on top of an entry at depth 2 gives 3 and a new layer; a
// relative 0 gives 2 and no layer. In a cell context the call is only passed on, and PopOffset
// does likewise.
void FloatFilteringBuffer::PushOffset(bool relative, double depth) {
    FlushPending();
    if (m_manager->IsCellContext()) {
        PassThroughContentHandler::PushOffset(relative, depth);
        return;
    }
    double d = depth;
    if (relative && !m_layers.empty()) d += m_layers.back().m_depth;
    // Taken before the transform stack is moved into the entry, after which it can no longer be
    // asked.
    const Common::Matrix2D enclosing = m_transforms->TopMatrix();
    const LayerEntry& current = CurrentLayer();
    if (!(d == current.m_depth)) {
        LayerEntry entry;
        entry.m_depth = d;
        // The number of entries already open; WriteLayers sorts pieces of equal depth by it.
        entry.m_layer_index = m_layers.size();
        entry.m_saved_x = m_cur_x;
        entry.m_saved_y = m_cur_y;
        entry.m_saved_transforms = std::move(m_transforms);
        m_transforms = std::make_unique<TransformStack>();
        m_layers.PushBack(std::move(entry));
        // Comes after the entry is pushed, so the record carries the new depth, and before the
        // transform and move below, so that those belong to the new piece.
        AppendLayerRecord();
        // The new piece starts at the origin, so the enclosing matrix is applied about (0, 0); the
        // move after it then returns to where the content stood.
        ClearPosition();
        // The layer restores the enclosing state itself, so it can be
        // replayed apart from what was recorded before it.
        PushTransform("DLT", enclosing);
        MoveTo(m_layers.back().m_saved_x, m_layers.back().m_saved_y);
        return;
    }
    LayerEntry entry;
    entry.m_depth = d;
    // This entry keeps the current layer's index and no saved transforms; their absence tells
    // PopOffset that no layer was started.
    entry.m_layer_index = current.m_layer_index;
    entry.m_saved_x = m_cur_x;
    entry.m_saved_y = m_cur_y;
    m_layers.PushBack(std::move(entry));
}

void FloatFilteringBuffer::PopOffset(bool relative, double depth) {
    FlushPending();
    if (m_manager->IsCellContext()) {
        PassThroughContentHandler::PopOffset(relative, depth);
        return;
    }
    // The entry itself tells whether its push started a layer: for pops
    // that match their push this is the depth comparison with the entry
    // below, and a pop that does not match cannot unwind a layer that was
    // never started.
    (void)relative;
    (void)depth;
    if (!m_layers.empty()) {
        LayerEntry& top = m_layers.back();
        if (!top.m_saved_transforms) {
            m_layers.PopBack();
            return;
        }
        // Undoes the push in reverse: first the move, then the transform, which is still on the
        // layer's own stack.
        MoveTo(SaturateToInt32(-Int64{top.m_saved_x}), SaturateToInt32(-Int64{top.m_saved_y}));
        PopTransform("DLT");
        FlushPending();
        // The enclosing piece stopped at this position, so tracking resumes there. The flush has
        // to come first, or pending output would be written against the restored position.
        m_cur_x = top.m_saved_x;
        m_cur_y = top.m_saved_y;
        m_transforms = std::move(top.m_saved_transforms);
        m_layers.PopBack();
    }
    // With the entry gone, the record reopens the enclosing depth. Going from depth 0 to 1 and
    // back leaves three records, at depths 0, 1 and 0, so content after the layer joins the outer
    // depth again.
    AppendLayerRecord();
}

void FloatFilteringBuffer::OnBoundingBox(Int32 x, Int32 y, Int32 width, Int32 height, Int32 kind) {
    FloatManager& floats = *m_manager;
    if (!floats.IsTracking()) {
        PositionTrackingHandler::OnBoundingBox(x, y, width, height, kind);
        return;
    }
    FlushPending();
    // While floats are tracked, a box without area is dropped altogether, neither reported to the
    // manager nor passed on.
    if (width < 1 || height < 1) return;
    const LayoutRect box{FloatBufferSum(x, m_cur_x), FloatBufferSum(y, m_cur_y), width, height};
    // A stale raster is rebuilt before the overlap test below reads it.
    if ((floats.Flags() & FloatManager::eRasterStale) != 0) floats.RebuildRaster();
    floats.AddBoundingBox(box);
    // The conflict flag is the relayout bit: the page is placed again.
    if ((floats.Flags() & FloatManager::eRelayout) == 0 && floats.FloatChangeCount() != 0) {
        const bool over_area = floats.OverlapsFloatArea(box);
        const bool over_raster = floats.HasFloatRasterIntersection(box);
        if (over_area || over_raster) {
            // Setting the flag also turns off the test for later boxes, so only the first conflict
            // is wrapped in markers until the flag is cleared.
            floats.SetFlags(FloatManager::eRelayout);
            OnInternalData(MakeInternalData(1, FloatBufferWord(kFloatConflictOpen), FloatBufferWord(40)));
            FlushPending();
            PassThroughContentHandler::OnBoundingBox(x, y, width, height, kind);
            OnInternalData(MakeInternalData(1, FloatBufferWord(kFloatConflictClose), FloatBufferWord(40)));
            return;
        }
    }
    PositionTrackingHandler::OnBoundingBox(x, y, width, height, kind);
}

// The pieces point into the recorder's stream instead of copying it, so they must be used before
// this buffer records anything more or is reset.
void FloatFilteringBuffer::CollectLayerPieces(std::vector<FloatLayerPiece>& pieces) {
    FlushPending();
    const UInt32 total = m_recorder.GetElementCount();
    const ElementSpan stream = std::as_const(m_recorder).SavedStream(true);
    const UInt32 n = m_layer_records.size();
    for (UInt32 j = 0; j < n; ++j) {
        const UInt32 start = std::min(m_layer_records[j].m_start, total);
        // A piece ends where the next begins, the last one at the end of the stream; starts 0, 4
        // and 9 of 12 elements give lengths 4, 5 and 3. The clamping keeps the end from falling
        // before the start, so the unsigned length cannot wrap.
        const UInt32 next = j + 1 < n ? std::max(start, std::min(m_layer_records[j + 1].m_start, total)) : total;
        FloatLayerPiece piece;
        piece.m_depth = m_layer_records[j].m_depth;
        piece.m_layer_index = m_layer_records[j].m_layer_index;
        piece.m_records = stream.m_data != nullptr ? stream.m_data + start : nullptr;
        piece.m_length = next - start;
        pieces.push_back(piece);
    }
}

// Returns the number of records sent, not of elements. A nested buffer adds what its own replay
// reports instead of its single record, and an invalid handle adds nothing.
UInt32 FloatFilteringBuffer::ReplayInto(iContentHandler& out, PromiseStream* promise) const {
    const UInt32 count = m_recorder.GetElementCount();
    UInt32 replayed = 0;
    for (UInt32 i = 0; i < count;) {
        const uStreamContent* element = m_recorder.RecordAt(i);
        if (element->m_op_and_int.m_element_type == eNestedBuffer) {
            const ContentHandle nested(static_cast<UInt32>(element->m_op_and_int.m_int));
            KZR_LAYOUT_ASSERT(promise != nullptr);
            if (nested.IsValid()) replayed += promise->ReplayBuffer(nested, out);
            ++i;
            continue;
        }
        const UInt32 size = ElementSize(*element);
        KZR_LAYOUT_ASSERT(size > 0 && size <= count - i);
        DispatchElement(out, element);
        replayed += size;
        i += size;
    }
    return replayed;
}

// Counts elements that draw, not the records they span: a rectangle of three records followed by a
// nested buffer gives 2. Nested buffers count as one without being opened.
UInt32 FloatFilteringBuffer::DrawingRecordCount() const {
    const UInt32 count = m_recorder.GetElementCount();
    UInt32 drawing = 0;
    for (UInt32 i = 0; i < count;) {
        const uStreamContent* element = m_recorder.RecordAt(i);
        const UInt32 type = element->m_op_and_int.m_element_type;
        const UInt32 size = type == eNestedBuffer ? 1 : ElementSize(*element);
        // A size that cannot be right ends the count with what was found so far, where ReplayInto
        // asserts.
        if (size == 0 || size > count - i) break;
        switch (type) {
            case eLineRelative:
            case eCurveRelative:
            case eQuadRelative:
            case eArcRelative:
            case eRect:
            case eGlyphs:
            case eImage:
            case eAttachedElements:
            case eNestedBuffer:
                ++drawing;
                break;
            default:
                break;
        }
        i += size;
    }
    return drawing;
}

}  // namespace kzr::Layout
