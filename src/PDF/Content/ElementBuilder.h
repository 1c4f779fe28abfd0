#pragma once
// kzr::PDF::ElementBuilder: the facade through which annotation appearances,
// the EMF converter and the flow layout make new content elements for the
// content writer. Each Create operation clears the facade's one element
// (ResetElement: the graphics state carries over), prepares it as a new
// element of some kind and returns it; the caller writes it and asks for
// the next. The arc operations append Bezier curves to the element's path.
//
// CreateForm turns a whole page, with its annotations' appearances, into a
// new form XObject of the page's document. The form gets its own copy of
// the page's resources (down to the category dictionaries), so drawing the
// form back into the page, which adds the form to the page's resources,
// never makes the form refer to itself.
//
// Misuse of the element (text outside a text object, nesting) makes the
// warning report and goes on. Failures are kzr::Common::Exception reports
// from "PDF/ElementBuilder": "Cannot use existing Element", "Corrupt page",
// "Error during page import", and those of the object layer.
#include <string>

#include "Common/Types.h"
#include "Common/UString.h"
#include "PDF/Rect.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class Page;

// The point transform of a caller that draws arcs in a space of its own.
class iArcPointTransform {
public:
    virtual void TransformPoint(double& x, double& y) const = 0;

protected:
    ~iArcPointTransform() = default;
};

class ElementBuilder {
public:
    // A facade with an element of its own, reset.
    ElementBuilder();
    // Wraps an element owned elsewhere; it must be an ElementBuilderImpl
    // (fails "Cannot use existing Element" otherwise, also for null).
    explicit ElementBuilder(Element* element);
    ElementBuilder(const ElementBuilder&) = delete;
    ElementBuilder& operator=(const ElementBuilder&) = delete;
    ~ElementBuilder();

    ElementBuilderImpl& GetBuilder() const noexcept { return *mp_builder; }

    // Starts the builder over from a copy of the state (one of the
    // toolkit's own; another kind fails "Bad graphics state"), or from the
    // initial state for null.
    void SetGState(const GState* gs);

    // e_image or e_form by the stream's /Subtype (a missing one is guessed
    // and written into the dictionary); e_null for anything but a stream.
    Element& CreateXObject(SDF::Obj* stream);

    Element& CreateTextBeginWithFont(const Font& font, double size);
    Element& CreateTextEnd();
    Element& CreateTextRunWithFont(const char* bytes, Int32 length, const Font& font, double size);
    // The run's bytes with the current font; without a font in the state
    // the element comes back without a run (e_null).
    Element& CreateTextRun(const char* bytes, Int32 length);
    Element& CreateTextRun(const char* text);
    Element& CreateTextRun(const std::string& bytes);
    // A zero-terminated text with the font and size.
    Element& CreateTextRun(const char* text, const Font& font, double size);
    // Each UTF-16 unit as two bytes, high byte first.
    Element& CreateUnicodeTextRun(const UInt16* units, Int32 count);
    // One code point the same way: 2 bytes, or 4 for a surrogate pair (one
    // beyond U+10FFFF is written as U+FFFD).
    Element& CreateCodePointTextRun(UInt32 code_point);
    // The units as CreateUnicodeTextRun does, with the font and size.
    Element& CreateUTF16TextRunWithFont(const UInt16* units, Int32 count, const Font& font, double size);
    // Unicode text in the font's codes, as a run with the current font: a
    // simple font takes one byte a unit (ZapfDingbats the unit's low byte,
    // others the code the font maps the unit to, 0 when it has none); a
    // composite font takes the units as CreateUnicodeTextRun does. The N
    // form takes the first length units (negative: all; more than the text
    // has: all).
    Element& TjFromUnicode(const UString& text, const Font& font);
    Element& TjFromUnicodeN(const UString& text, const Font& font, Int32 length);
    // A TJ operand (borrowed: the array must outlive the element's use).
    Element& CreateTextRunArray(SDF::Obj* array);

    // A new path element of one rectangle (re), ready; the current point
    // and the subpath start are (x, y).
    Element& CreateRect(double x, double y, double width, double height);
    // The rectangle normalised first (the argument is left as it is).
    Element& CreateRect(const Rect& rect);
    // e_path with copies of the points and types; painting flags as the
    // last element left them.
    Element& CreatePath(const double* points, Int32 point_count, const UInt8* types, Int32 type_count);
    // e_marked_content_begin with the tag /Artifact and no properties.
    Element& CreateArtifactBegin();
    // e_marked_content_begin (BDC) with the tag as a name and an inline
    // property dictionary, which the element takes over (null: none).
    Element& CreateMarkedContentBeginInlineProperties(const char* tag, SDF::Obj* properties);
    // e_marked_content_end (EMC).
    Element& CreateMarkedContentEnd();
    // e_marked_content_begin with the tag as a name; properties (borrowed:
    // it must outlive the element's use) is BDC's dictionary, null for BMC.
    Element& CreateMarkedContentBegin(const char* tag, SDF::Obj* properties);
    // e_group_begin: q, the state saved (warns "Bad content stream" when
    // the element could not be cleared).
    Element& CreateSaveState();
    // e_group_end: Q, the state restored. A Q with no q of this builder
    // open (one that closes a level of the stream being written) restores
    // nothing and is still the element.
    Element& CreateGroupEnd();
    // e_marked_content_point: MP with the tag as a name.
    Element& CreateMarkedContentPoint(const char* tag);
    // e_marked_content_point: DP with the tag and a new empty inline
    // property dictionary, owned by the element and filled by the caller
    // through GetMCPropertyDict.
    Element& CreateMarkedContentPointWithDict(const char* tag);

    // e_form for a new form XObject made from the page, in the page's
    // document.
    Element& CreateForm(const Page& page);
    // With opacity below 1, /ExtGState/GS0 of the form's resources (when
    // there) gets /ca opacity and /AIS false.
    Element& CreateForm(const Page& page, double opacity);
    // A page of another document, imported into dest first (a page of dest
    // itself is used as it is).
    Element& CreateForm(const Page& page, SDF::SDFDoc& dest);

    // Arcs --------------------------------------------------------------------------
    // Angles in degrees, counter-clockwise from the positive x axis; the
    // ellipse is given by its box (x, y, width, height).

    // A closed whole ellipse: move-to, four curves, close.
    void Ellipse(double cx, double cy, double rx, double ry);
    // A line to the arc's first point, then its curves (continues the
    // current subpath).
    void Arc(double x, double y, double width, double height, double start, double sweep);
    void QuarterArc(double x, double y, double width, double height, double start);
    // As Arc with every point passed through the caller's transform.
    void Arc(double x, double y, double width, double height, double start, double sweep,
             const iArcPointTransform& transform);
    // A new path element: the rectangle (as given, not normalised) with
    // elliptical corners of radii rx, ry; ready. Radii are limited to half
    // the rectangle's width and height, and a negative or non-finite radius
    // counts as 0. A rectangle with non-finite corners gives an empty path.
    Element& CreateRoundedRect(double x1, double y1, double x2, double y2, double rx, double ry);
    // The SVG endpoint arc from the current position to (x, y); rotation in
    // radians. A line to the current position first, then the curves.
    void ArcTo(bool large_arc, bool sweep, double rx, double ry, double rotation, double x, double y);

private:
    Element& TextRun(const char* bytes, Int32 length);
    Element& MakeForm(SDF::Obj* page, double opacity);

    // Before mp_builder: the default constructor fills it first.
    ElementBuilderHolder m_holder;
    ElementBuilderImpl* mp_builder = nullptr;
};

}  // namespace kzr::PDF
