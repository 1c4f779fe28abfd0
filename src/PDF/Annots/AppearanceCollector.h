#pragma once
// kzr::PDF::AppearanceCollector: records what an annotation appearance form
// draws, so that a stored appearance and a freshly generated one can be
// compared word for word (Layout::BasicContentBuffer ==). The recording is
// in layout units of 1/40 point relative to the form's box: each path as
// its painting (fill, stroke, clip), colours, line style and snapped
// geometry, each text run as one string of its bytes, font name, size and
// text matrix followed by where the run starts and how large its em is on
// the recording (the text matrix alone does not move with Td or cm), each
// form collected between two move-to items that frame it.
//
// Content the recording cannot stand for (images, inline images, shadings,
// pattern colours, soft masks, text that is drawn when text is not
// recorded, forms turned by other than quarter turns, transparency groups
// with content, a form that draws itself) makes the walk fail: a failed
// walk counts as a mismatch. Nothing is reported. Content is untrusted: the
// walk is bounded by form depth, element count and recording size
// (PDF/PDFLimits.h), every array is read within its count, and coordinates
// that are not finite or do not fit 32 bits fail the walk. Running out of
// memory is no mismatch: BadAllocException and StorageCapacityException
// pass through.
//
// One collector is used by one thread. Forms, resources and the reader are
// borrowed for the call that gets them.
#include <memory>
#include <utility>

#include "Common/BasicContentBuffer.h"
#include "Common/ColorComponents.h"
#include "Common/FlexVector.h"
#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "PDF/Rect.h"
#include "PDF/RasterOutputStream.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class Annot;
class Element;
class IElementReader;
class IPDFElementReader;

// The colour conversion a collector applies to every colour it records.
class iAppearanceColorConverter {
public:
    virtual Common::ColorComponents ConvertColor(const Common::ColorComponents& color) const = 0;

protected:
    ~iAppearanceColorConverter() = default;
};

// The smallest integer rectangle holding rect, edges rounded outwards
// (normalised first); false, out untouched, when a coordinate is not finite
// or the result does not fit 32 bits.
bool ToIntRect(const Rect& rect, IntRect& out) noexcept;

class AppearanceCollector {
public:
    // Mode bits.
    enum Mode : UInt32 {
        // Text runs are recorded as strings, and IsComparable skips the
        // annotation-flag checks. The appearance comparison sets it.
        e_record_text = 2
    };

    explicit AppearanceCollector(UInt32 mode);
    AppearanceCollector(const AppearanceCollector&) = delete;
    AppearanceCollector& operator=(const AppearanceCollector&) = delete;
    ~AppearanceCollector();

    // Level count, level stack, recording, scratch and walk counters back
    // to empty; the box list stays.
    void Reset();

    // Whether the annotation's appearance can be compared: a kind that
    // draws plain geometry (Line, Square, Circle, Polygon, PolyLine,
    // Highlight, Underline, StrikeOut, Caret, Ink, Widget), not hidden,
    // invisible, no-zoom or no-rotate unless the mode has e_record_text,
    // and an appearance that is a stream.
    bool IsComparable(const Annot& annot, SDF::Obj* appearance) const;

    // Records the form: its box fitted to rect, placed by n. False when the
    // object is no usable form (not a stream, a /BBox that is not four
    // finite numbers, a /Matrix that is not six numbers) or the walk
    // failed; the reader is left as it was found (its level ended).
    bool CollectAppearanceItems(SDF::Obj* form, IPDFElementReader& reader, const Rect& rect,
                                const Common::Matrix2D& n);

    // The element walk: the elements of the reader's current level and of
    // the forms they draw, each turned into recording items placed by base.
    // False at the first element that cannot be recorded, past the walk's
    // bounds, or when reading throws (resource failures pass).
    bool ScanElements(IElementReader& reader, const Common::Matrix2D& base);
    bool ScanElement(IElementReader& reader, Element& element, const Common::Matrix2D& base);
    // Records a path element (a path that is neither filled, stroked nor
    // clipping records nothing); false for one it cannot record.
    bool RecordPath(Element& element, const Common::Matrix2D& base);

    // The colour through the converter, or a copy without one.
    Common::ColorComponents ConvertColor(const Common::ColorComponents& color) const;
    // Borrowed; null removes it.
    void SetColorConverter(const iAppearanceColorConverter* converter) noexcept { mp_converter = converter; }

    UInt32 GetMode() const noexcept { return m_mode; }
    // q minus Q seen by the walk.
    Int32 GetLevelCount() const noexcept { return m_level_count; }
    // Forms being walked, outermost first (their objects as numbers).
    const FlexVector<UInt64>& GetLevelStack() const noexcept { return m_level_stack; }
    // The box of every collected form, and of the nested forms being walked.
    const FlexVector<IntRect>& GetBoxList() const noexcept { return m_box_list; }
    const Layout::BasicContentBuffer& GetContentBuffer() const noexcept { return *mp_buffer; }
    // Elements walked since the last reset.
    UInt32 GetWalkCount() const noexcept { return m_walk_count; }

private:
    friend class NestedLevelGuard;

    bool RecordText(Element& element, const Common::Matrix2D& base);
    bool ScanForm(IElementReader& reader, Element& element, const Common::Matrix2D& base);
    // False when the recording would pass its bound with words more.
    bool HasRoomFor(UInt64 words) const noexcept;

    Int32 m_level_count = 0;
    FlexVector<UInt64> m_level_stack;
    FlexVector<IntRect> m_box_list;
    FlexVector<Int32> m_scratch;
    std::unique_ptr<Layout::BasicContentBuffer> mp_buffer;
    const iAppearanceColorConverter* mp_converter = nullptr;
    UInt32 m_walk_count = 0;  // elements walked
    UInt32 m_form_entries = 0;
    UInt32 m_mode = 0;
};

// The appearance scan is the collector's element walk.
using AppearanceScanner = AppearanceCollector;

// The scale that fits the form box, placed by q, to rect placed by l:
// (width of rect's bounds under l ÷ width of box's bounds under q, the same
// with heights). Not finite when the box has no extent.
std::pair<double, double> FitFormBoxScale(const Common::Matrix2D& q, const Rect& box, const Common::Matrix2D& l,
                                          const Rect& rect) noexcept;

// Scope of content the walk entered (a form): on exit ends the reader's
// level, drops the collector's innermost level and the boxes the scope
// pushed.
class NestedLevelGuard {
public:
    NestedLevelGuard(AppearanceCollector& collector, IElementReader& reader, UInt32 boxes) noexcept
        : m_collector(collector), m_reader(reader), m_boxes(boxes) {}
    NestedLevelGuard(const NestedLevelGuard&) = delete;
    NestedLevelGuard& operator=(const NestedLevelGuard&) = delete;
    ~NestedLevelGuard();

    void AddBox() noexcept { ++m_boxes; }

private:
    AppearanceCollector& m_collector;
    IElementReader& m_reader;
    UInt32 m_boxes;
};

}  // namespace kzr::PDF
