/*
 * Turns the elements a form draws into integer items in one buffer. CollectAppearanceItems opens
 * the form on the reader and works out a single matrix from form space to the recording;
 * ScanElements then pulls elements and ScanElement hands them to RecordPath, RecordText or
 * ScanForm, which goes back into ScanElements with the same matrix. A false from one of these
 * steps ends the whole walk, and what was recorded until then stays in the buffer. Recording,
 * level stack and walk counters are shared by all nested forms and carry over from call to call
 * until Reset.
 */
#include "PDF/Annots/AppearanceCollector.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Annot.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/FormXObj.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/DocSupport.h"
#include "PDF/Font/Font.h"
#include "PDF/PDFLimits.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

// Colour components are recorded in steps of 1/65535, opacities too.
constexpr double kCollectorColorSteps = 65535.0;
// Most components a recorded colour has (PDF allows 32 colorants).
constexpr int kCollectorMaxComponents = 32;

// The nearest integer, when it is finite and fits 32 bits.
bool CollectorSnap(double value, Int32& out) noexcept {
    // The range is tested on the rounded double, because casting a value that does not fit, or
    // NaN, to an integer is undefined. In the default rounding mode ties go to the even neighbour:
    // 2.5 gives 2 and 3.5 gives 4.
    if (!std::isfinite(value)) return false;
    const double r = std::nearbyint(value);
    if (r < -2147483648.0 || r > 2147483647.0) return false;
    out = static_cast<Int32>(r);
    return true;
}

bool CollectorSnapPoint(const Common::Matrix2D& m, double x, double y, Int32& ox, Int32& oy) noexcept {
    // Mult changes the local copies in place. ox may already be written when y fails, so the
    // outputs count only after true.
    m.Mult(x, y);
    return CollectorSnap(x, ox) && CollectorSnap(y, oy);
}

// The four corners of rect under m: (x1, y1), (x2, y1), (x2, y2), (x1, y2).
void CollectorCorners(const Rect& rect, const Common::Matrix2D& m, double (&xs)[4], double (&ys)[4]) noexcept {
    const double cx[4] = {rect.x1, rect.x2, rect.x2, rect.x1};
    const double cy[4] = {rect.y1, rect.y1, rect.y2, rect.y2};
    for (int i = 0; i < 4; ++i) {
        xs[i] = cx[i];
        ys[i] = cy[i];
        m.Mult(xs[i], ys[i]);
    }
}

Rect CollectorBounds(const double (&xs)[4], const double (&ys)[4]) noexcept {
    // After a turn or a flip the first corner need not be the lower left one, so both extremes are
    // searched over the four corners.
    Rect out(xs[0], ys[0], xs[0], ys[0]);
    for (int i = 1; i < 4; ++i) {
        out.x1 = std::fmin(out.x1, xs[i]);
        out.x2 = std::fmax(out.x2, xs[i]);
        out.y1 = std::fmin(out.y1, ys[i]);
        out.y2 = std::fmax(out.y2, ys[i]);
    }
    return out;
}

UInt64 CollectorObjectKey(SDF::Obj* object) {
    // Resolving first gives a reference and its target the same key, which is what lets ScanForm
    // recognise a form reached in two ways. A null object gives 0.
    SDF::Obj* resolved = object ? object->Resolve(true) : nullptr;
    return static_cast<UInt64>(reinterpret_cast<std::uintptr_t>(resolved ? resolved : object));
}

// Separates running out of memory from content that cannot be read: the walk rethrows the first
// and turns the second into a plain false.
bool CollectorIsResourceFailure(const std::exception& e) noexcept {
    if (dynamic_cast<const std::bad_alloc*>(&e)) return true;
    const auto* own = dynamic_cast<const Common::Exception*>(&e);
    return own && Common::IsResourceFailure(*own);
}

}  // namespace

bool ToIntRect(const Rect& rect, IntRect& out) noexcept {
    Rect r = rect;
    r.Normalize();
    if (!r.IsFinite()) return false;
    const double x1 = std::floor(r.x1), y1 = std::floor(r.y1);
    const double x2 = std::ceil(r.x2), y2 = std::ceil(r.y2);
    const double lo = -2147483648.0, hi = 2147483647.0;
    // The extent needs its own test: edges at -2000000000 and 2000000000 both fit 32 bits, but
    // their distance of 4000000000 does not. Example for the rounding: (0.2, 0.5) to (10.1, 20)
    // becomes x 0, y 0, width 11, height 20.
    if (x1 < lo || y1 < lo || x2 > hi || y2 > hi || x2 - x1 > hi || y2 - y1 > hi) return false;
    out.x = static_cast<Int32>(x1);
    out.y = static_cast<Int32>(y1);
    out.width = static_cast<Int32>(x2 - x1);
    out.height = static_cast<Int32>(y2 - y1);
    return true;
}

// Example: rect is 100 by 50 and l scales by 40, so the target is 4000 by 2000. A box of 200 by 50
// under a q that also scales by 40 measures 8000 by 2000, which gives the scales 0.5 and 1. A box
// of zero width divides by zero, and the caller has to test for the infinity or NaN that results.
std::pair<double, double> FitFormBoxScale(const Common::Matrix2D& q, const Rect& box, const Common::Matrix2D& l,
                                          const Rect& rect) noexcept {
    double xs[4], ys[4];
    CollectorCorners(rect, l, xs, ys);
    const Rect target = CollectorBounds(xs, ys);
    CollectorCorners(box, q, xs, ys);
    const Rect source = CollectorBounds(xs, ys);
    return {target.Width() / source.Width(), target.Height() / source.Height()};
}

// Collector ------------------------------------------------------------------------------------

AppearanceCollector::AppearanceCollector(UInt32 mode)
    : mp_buffer(std::make_unique<Layout::BasicContentBuffer>()), m_mode(mode) {}

AppearanceCollector::~AppearanceCollector() = default;

void AppearanceCollector::Reset() {
    m_level_count = 0;
    m_level_stack.Clear();
    if (mp_buffer) {
        // An existing buffer is emptied in place, so a reference obtained from GetContentBuffer
        // still refers to the current recording.
        mp_buffer->Clear();
    } else {
        mp_buffer = std::make_unique<Layout::BasicContentBuffer>();
    }
    m_scratch.Clear();
    m_walk_count = 0;
    m_form_entries = 0;
}

bool AppearanceCollector::IsComparable(const Annot& annot, SDF::Obj* appearance) const {
    switch (annot.GetType()) {
        case Annot::e_Line:
        case Annot::e_Square:
        case Annot::e_Circle:
        case Annot::e_Polygon:
        case Annot::e_Polyline:
        case Annot::e_Highlight:
        case Annot::e_Underline:
        case Annot::e_StrikeOut:
        case Annot::e_Caret:
        case Annot::e_Ink:
        case Annot::e_Widget:
            break;
        default:
            return false;
    }
    if (!(m_mode & e_record_text)) {
        for (int flag : {Annot::e_hidden, Annot::e_invisible, Annot::e_no_zoom, Annot::e_no_rotate}) {
            if (annot.GetFlag(flag)) return false;
        }
    }
    // Null and freed objects are turned away before the object is asked for its type.
    if (!appearance || appearance->IsFree()) return false;
    return appearance->IsStream();
}

Common::ColorComponents AppearanceCollector::ConvertColor(const Common::ColorComponents& color) const {
    return mp_converter ? mp_converter->ConvertColor(color) : Common::ColorComponents(color);
}

bool AppearanceCollector::HasRoomFor(UInt64 words) const noexcept {
    // The count is widened to 64 bits before the addition, so a large request cannot wrap around
    // and seem to fit.
    return UInt64{mp_buffer->GetWordCount()} + words <= kMaxAppearanceRecordWords;
}

bool AppearanceCollector::CollectAppearanceItems(SDF::Obj* form, IPDFElementReader& reader, const Rect& rect,
                                                 const Common::Matrix2D& n) {
    if (!form || form->IsFree() || !form->IsStream()) return false;
    if (!mp_buffer) mp_buffer = std::make_unique<Layout::BasicContentBuffer>();

    // A form without /BBox keeps an all-zero box.
    Rect box = rect;
    Common::Matrix2D form_matrix;
    // These reads come before the reader is opened, so a malformed entry can return false with no
    // reader level to end. Resource failures are passed on, since they say nothing about the form.
    try {
        if (SDF::Obj* bbox = form->FindObj(SDF::Name("BBox"))) {
            if (!ReadFiniteRect(bbox, box)) return false;
        } else {
            box.Clear();
        }
        form_matrix = FormXObj(form).GetMatrix();
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        return false;
    }

    reader.Begin(form, nullptr, nullptr, true);
    // The guard is made after Begin has succeeded and from then on covers every way out of the
    // function, exceptions included.
    ElementReaderGuard level(&reader);

    const Common::Matrix2D l(40, 0, 0, 40, 0, 0);
    const Common::Matrix2D q = l * form_matrix;
    auto [sx, sy] = FitFormBoxScale(q, box, l, rect);
    // A box without extent (no /BBox) has no fitting scale: it is recorded
    // unscaled, the same way in both recordings of a comparison.
    if (!std::isfinite(sx) || sx == 0) sx = 1;
    if (!std::isfinite(sy) || sy == 0) sy = 1;
    // The rightmost factor acts first: fitting scale, then n, then the form matrix, then the 40
    // units per point. With n and the form matrix as identity and sx 0.5, a box edge at x 200 goes
    // to 100 and is recorded at 4000.
    const Common::Matrix2D t = q * n * Common::Matrix2D(sx, 0, 0, sy, 0, 0);

    double xs[4], ys[4];
    CollectorCorners(box, t, xs, ys);
    box = CollectorBounds(xs, ys);
    Int32 x1 = 0, y1 = 0, neg_x1 = 0, neg_y1 = 0;
    IntRect int_box;
    // The negated corner is snapped separately because -2147483648 fits 32 bits and 2147483648
    // does not. All of these tests run before the first write, so a refused box leaves the
    // recording and the box list as they were.
    if (!CollectorSnap(box.x1, x1) || !CollectorSnap(box.y1, y1) || !CollectorSnap(-box.x1, neg_x1) ||
        !CollectorSnap(-box.y1, neg_y1) || !ToIntRect(box, int_box)) {
        return false;
    }
    // The corner goes into the recording negated here and with its own sign after the walk, so the
    // place of the box takes part in the comparison. A corner at (400, 800) is framed by (-400,
    // -800) and (400, 800). The closing item is written for a walk that returned false as well.
    mp_buffer->MoveTo(neg_x1, neg_y1);
    m_box_list.PushBack(int_box);
    const bool result = ScanElements(reader, t);
    mp_buffer->MoveTo(x1, y1);
    return result;
}

// Runs once for the outer form and again for each nested form that ScanForm enters. The element
// count is not restarted in between, so its limit holds for everything walked since Reset, not for
// one form.
bool AppearanceCollector::ScanElements(IElementReader& reader, const Common::Matrix2D& base) {
    try {
        bool result = true;
        for (Element* element = reader.Next(); element; element = reader.Next()) {
            // A false result is acted on after one more element has been fetched; when no element
            // follows, the return below the loop delivers it.
            if (!result) return false;
            if (++m_walk_count > kMaxAppearanceScanElements) return false;
            result = ScanElement(reader, *element, base);
        }
        return result;
    } catch (const std::exception& e) {
        // Also catches what ScanElement throws, for example from opening a nested form. Rethrown
        // resource failures pass through each enclosing ScanElements in the same way.
        if (CollectorIsResourceFailure(e)) throw;
        return false;
    }
}

bool AppearanceCollector::ScanElement(IElementReader& reader, Element& element, const Common::Matrix2D& base) {
    // Tested before the type is looked at, so even an element that draws nothing ends the walk
    // while a soft mask is set.
    if (element.GetGState().GetSoftMask()) return false;
    switch (element.GetType()) {
        case Element::e_null:
        case Element::e_text_begin:
        case Element::e_text_new_line:
        case Element::e_text_end:
            return true;
        case Element::e_path:
            return RecordPath(element, base);
        case Element::e_text:
            return RecordText(element, base);
        case Element::e_image:
        case Element::e_inline_image:
        case Element::e_shading:
            return false;
        case Element::e_form:
            return ScanForm(reader, element, base);
        case Element::e_group_begin:
            // Groups leave no item in the recording; just the level count follows them.
            ++m_level_count;
            return true;
        case Element::e_group_end:
            --m_level_count;
            return true;
        default:
            return true;
    }
}

bool AppearanceCollector::RecordText(Element& element, const Common::Matrix2D& base) {
    const Int32 size = element.GetTextDataSize();
    const UInt8* data = element.GetTextData();
    if (!(m_mode & e_record_text) || size <= 0 || !data) {
        // An empty run draws nothing and is accepted. A run with bytes that is not going to be
        // recorded is accepted only in render mode 3, which is neither fill nor stroke and so
        // leaves no mark.
        if (size <= 0) return true;
        return element.GetGState().GetTextRenderMode() == 3;
    }
    GState& gs = element.GetGState();
    const Font font = gs.GetFont();
    std::string text(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
    text += font.IsEmpty() ? "" : font.GetName();
    // The largest double printed with %f has 309 digits before the point; with sign, point and six
    // decimals that makes 317 characters, so the text is not cut off.
    char number[400];
    std::snprintf(number, sizeof number, "%f", gs.GetFontSize());
    text += number;
    text += element.GetTextMatrix().ToString();
    // Where the run starts on the recording, and its em there.
    const Common::Matrix2D placed = base * element.GetCTM() * element.GetTextMatrix();
    const std::pair<double, double> start = element.GetStartPosition();
    Int32 origin[3] = {0, 0, 0};
    // The em is the font size times the square root of the determinant, which is the scale itself
    // when both axes scale alike. At 40 units per point and no other scaling the determinant is
    // 1600, its root 40, and size 12 gives 480.
    if (!CollectorSnapPoint(placed, start.first, start.second, origin[0], origin[1]) ||
        !CollectorSnap(gs.GetFontSize() * std::sqrt(std::fabs(placed.Determinant())), origin[2])) {
        return false;
    }
    // Reserves the string at eight bytes a word and eight words more, the origin item among them:
    // 100 bytes ask for 100 / 8 + 8 = 20 words. Both tests come before the first write, so a run
    // is recorded with its origin or not at all.
    if (text.size() > UInt64{kMaxAppearanceRecordWords} * 8 || !HasRoomFor(text.size() / 8 + 8)) return false;
    mp_buffer->AddString(text.data(), static_cast<UInt32>(text.size()));
    mp_buffer->AddInts(Layout::BasicContentBuffer::e_text_origin, origin, 3);
    return true;
}

bool AppearanceCollector::ScanForm(IElementReader& reader, Element& element, const Common::Matrix2D& base) {
    SDF::Obj* form = element.GetXObject();
    if (!form) return false;
    const FormXObj xobj(form);
    bool isolated = false, knockout = false;
    if (xobj.GetTransparencyGroup(isolated, knockout) && !reader.IsFormEmpty()) return false;
    // Depth alone does not bound the work. In a chain of ten forms where each draws the next one
    // twice, the depth stays at ten but the entries add up to 1 + 2 + 4 and so on to 512, which is
    // 1023; hence the second limit, counted since Reset.
    if (m_level_stack.size() >= kMaxAppearanceFormDepth || m_form_entries >= kMaxAppearanceFormEntries) return false;
    ++m_form_entries;

    const UInt64 key = CollectorObjectKey(form);
    // Pushed before FormBegin, while no guard exists yet. If FormBegin throws, the key is popped
    // by hand and no reader level is ended; once it has succeeded, the guard does both.
    m_level_stack.PushBack(key);
    try {
        reader.FormBegin();
    } catch (...) {
        m_level_stack.PopBack();
        throw;
    }
    NestedLevelGuard scope(*this, reader, 0);
    // The last entry is this form's own key and is left out. With A, B, A on the stack the third
    // entry meets the first and the walk fails. The form given to CollectAppearanceItems is not on
    // the stack, so one that draws itself is noticed at its second nested entry.
    for (UInt32 i = 0; i + 1 < m_level_stack.size(); ++i) {
        if (m_level_stack[i] == key) return false;
    }

    if (form->FindObj(SDF::Name("BBox"))) {
        const Rect bbox = xobj.GetBBox();
        const Common::Matrix2D m = base * element.GetCTM() * xobj.GetMatrix();
        double xs[4], ys[4];
        CollectorCorners(bbox, m, xs, ys);
        // Relies on the order in which CollectorCorners delivers the corners. Upright means
        // corners 0 and 3 share their x, which a half turn or a flip keeps; after a quarter turn
        // they share their y. A 10 by 20 box at the origin turned by 90 degrees has its corners at
        // (0, 0), (0, 10), (-20, 10), (-20, 0) and passes as quarter. The comparison is exact,
        // without tolerance.
        const bool upright = xs[0] == xs[3] && xs[1] == xs[2] && ys[0] == ys[1] && ys[2] == ys[3];
        const bool quarter = ys[0] == ys[3] && ys[1] == ys[2] && xs[0] == xs[1] && xs[2] == xs[3];
        if (!upright && !quarter) return false;
        IntRect int_box;
        if (!ToIntRect(CollectorBounds(xs, ys), int_box)) return false;
        m_box_list.PushBack(int_box);
        // Counted after the push, so the guard takes away exactly the boxes this scope has added.
        scope.AddBox();
    }
    // Hands down base and not m, because RecordPath and RecordText multiply by the CTM of each
    // element themselves.
    return ScanElements(reader, base);
}

bool AppearanceCollector::RecordPath(Element& element, const Common::Matrix2D& base) {
    m_scratch.Clear();
    GState& gs = element.GetGState();
    if (gs.GetSoftMask()) return false;
    const bool fill = element.IsFilled(), stroke = element.IsStroked(), clip = element.IsClippingPath();
    if (!fill && !stroke && !clip) return true;

    const UInt8* types = element.GetPathTypes();
    const double* points = element.GetPathPoints();
    const Int32 type_count = types ? element.GetPathTypesCount() : 0;
    const Int32 point_count = points ? element.GetPathPointCount() : 0;
    // A negative count has to go before the cast to unsigned below, which would turn -1 into
    // 4294967295.
    if (type_count < 0 || point_count < 0) return false;
    // Four words at most per operator (a rectangle), and the paint items.
    if (!HasRoomFor(UInt64{static_cast<UInt32>(type_count)} * 5 + 128)) return false;

    const Common::Matrix2D m = base * element.GetCTM();
    // Applied to lengths that have no direction, such as line width and dashes: at 40 units per
    // point a width of 2 is recorded as 80.
    const double scale = std::sqrt(std::fabs(m.Determinant()));

    // Painting first, then the colours and line style it uses (each
    // gathered in the scratch vector), then the geometry.
    const Int32 flags = (fill ? 1 : 0) | (stroke ? 2 : 0) | (clip ? 4 : 0) |
                        (fill && !element.IsWindingFill() ? 8 : 0) | (clip && !element.IsClipWindingFill() ? 16 : 0);
    // The bits 8 and 16 mark the even-odd rule for filling and for clipping. A path that is filled
    // even-odd and stroked gives 1 + 2 + 8 = 11.
    mp_buffer->AddInts(Layout::BasicContentBuffer::e_path_paint, &flags, 1);

    // The item is gathered completely before it is added, so a component that does not fit leaves
    // no partial colour behind. Without a converter, opaque red in a space of three components as
    // a fill gives 0, the kind, 65535, 3, 65535, 0, 0.
    auto record_color = [&](Int32 which, const ColorSpace& space, const Common::ColorComponents& raw,
                            double alpha) -> bool {
        const int kind = space.IsEmpty() ? ColorSpace::e_null : space.GetType();
        if (kind == ColorSpace::e_pattern) return false;
        const Common::ColorComponents color = ConvertColor(raw);
        int count = space.IsEmpty() ? 0 : space.GetComponentNum();
        // The count comes from the colour space but the values come from the converter, so a
        // converted colour with fewer components is refused before Get would read past its end. An
        // empty space has count 0 and records just its kind and opacity.
        if (count < 0 || count > kCollectorMaxComponents || count > color.GetCount()) return false;
        m_scratch.Clear();
        Int32 value = 0;
        m_scratch.PushBack(which);
        m_scratch.PushBack(kind);
        if (!CollectorSnap(alpha * kCollectorColorSteps, value)) return false;
        m_scratch.PushBack(value);
        m_scratch.PushBack(count);
        for (int i = 0; i < count; ++i) {
            if (!CollectorSnap(color.Get(i) * kCollectorColorSteps, value)) return false;
            m_scratch.PushBack(value);
        }
        mp_buffer->AddInts(Layout::BasicContentBuffer::e_color, m_scratch.data(), m_scratch.size());
        return true;
    };
    // Colours are recorded just for the painting that uses them, so two paths that only clip do
    // not differ by a colour that is never seen.
    if (fill && !record_color(0, gs.GetFillColorSpace(), gs.GetFillColor(), gs.GetFillAlpha())) return false;
    if (stroke) {
        if (!record_color(1, gs.GetStrokeColorSpace(), gs.GetStrokeColor(), gs.GetStrokeAlpha())) return false;
        std::vector<double> dashes;
        gs.GetDashArray(dashes);
        if (!HasRoomFor(dashes.size() + 8)) return false;
        m_scratch.Clear();
        Int32 value = 0;
        if (!CollectorSnap(gs.GetLineWidth() * scale, value)) return false;
        m_scratch.PushBack(value);
        m_scratch.PushBack(gs.GetLineCap());
        m_scratch.PushBack(gs.GetLineJoin());
        // The miter limit is a ratio and not a length, so it keeps two decimals and is not
        // multiplied by the scale: 10 becomes 1000.
        if (!CollectorSnap(gs.GetMiterLimit() * 100, value)) return false;
        m_scratch.PushBack(value);
        if (!CollectorSnap(gs.GetDashPhase() * scale, value)) return false;
        m_scratch.PushBack(value);
        for (double dash : dashes) {
            if (!CollectorSnap(dash * scale, value)) return false;
            m_scratch.PushBack(value);
        }
        mp_buffer->AddInts(Layout::BasicContentBuffer::e_line_style, m_scratch.data(), m_scratch.size());
    }

    Int32 used = 0;
    auto take = [&](Int32 doubles) -> const double* {
        // used never exceeds point_count, so the subtraction cannot overflow as a sum of the two
        // might. Null means the operator wants more numbers than are left, and each caller then
        // fails the path.
        if (doubles > point_count - used) return nullptr;
        const double* p = points + used;
        used += doubles;
        return p;
    };
    Int32 x[4], y[4];
    for (Int32 i = 0; i < type_count; ++i) {
        switch (types[i]) {
            case Element::e_moveto:
            case Element::e_lineto: {
                const double* p = take(2);
                if (!p || !CollectorSnapPoint(m, p[0], p[1], x[0], y[0])) return false;
                if (types[i] == Element::e_moveto) {
                    mp_buffer->MoveTo(x[0], y[0]);
                } else {
                    mp_buffer->LineTo(x[0], y[0]);
                }
                break;
            }
            case Element::e_cubicto: {
                const double* p = take(6);
                if (!p) return false;
                for (int k = 0; k < 3; ++k) {
                    if (!CollectorSnapPoint(m, p[2 * k], p[2 * k + 1], x[k], y[k])) return false;
                }
                mp_buffer->CurveTo(x[0], y[0], x[1], y[1], x[2], y[2]);
                break;
            }
            case Element::e_rect: {
                // As four corners: a turned rectangle is no rectangle any more.
                const double* p = take(4);
                if (!p) return false;
                // p holds x, y, width and height: 10, 20, 30, 40 gives (10, 20), (40, 20), (40,
                // 60), (10, 60). The calls below match those for the same outline written as a
                // move, three lines and a close, so both spellings compare equal.
                const double cx[4] = {p[0], p[0] + p[2], p[0] + p[2], p[0]};
                const double cy[4] = {p[1], p[1], p[1] + p[3], p[1] + p[3]};
                for (int k = 0; k < 4; ++k) {
                    if (!CollectorSnapPoint(m, cx[k], cy[k], x[k], y[k])) return false;
                }
                mp_buffer->MoveTo(x[0], y[0]);
                for (int k = 1; k < 4; ++k) mp_buffer->LineTo(x[k], y[k]);
                mp_buffer->ClosePath();
                break;
            }
            case Element::e_closepath:
                mp_buffer->ClosePath();
                break;
            default:
                // Quadratic segments belong to glyph outlines, not to content.
                return false;
        }
    }
    return true;
}

NestedLevelGuard::~NestedLevelGuard() {
    try {
        // The reader's level is ended first, and the collector's own state is restored even if
        // that throws. Scopes close innermost first, so the last stack entry and the last boxes
        // belong to this one.
        m_reader.End();
    } catch (...) {
        // The level is gone either way; a destructor may not throw.
    }
    if (!m_collector.m_level_stack.empty()) m_collector.m_level_stack.PopBack();
    // Limited to the size of the list, so that the subtraction in Resize cannot go below zero.
    const UInt32 boxes = m_boxes < m_collector.m_box_list.size() ? m_boxes : m_collector.m_box_list.size();
    m_collector.m_box_list.Resize(m_collector.m_box_list.size() - boxes);
}

}  // namespace kzr::PDF
