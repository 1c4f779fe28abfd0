#pragma once
// Element streams written as JSON: the form `flow-render --elements` replays
// into the PDF output, so that every output handler can be driven from a
// small file. One object per element, in stream order, each naming its
// handler operation in "op"; lengths are 1/40 pt integers relative to the
// pen, y grows down, colours are 0xAARRGGBB numbers or "#AARRGGBB" /
// "#RRGGBB" (opaque) texts. Members left out take the value in brackets.
//
//   {"elements": [
//     {"op": "BeginDocument"},
//     {"op": "BeginPage", "width": 24480, "height": 31680},
//     {"op": "SetFillColor", "color": "#FF336699"},
//     {"op": "MoveTo", "dx": 400, "dy": 400},
//     {"op": "Rect", "x": 0, "y": 0, "width": 4000, "height": 2000},
//     {"op": "SetFont", "name": "Liberation Sans", "metrics": [360, 84, 0],
//      "face": {"file": "LiberationSans-Regular.ttf", "index": 0}},
//     {"op": "SetTextState", "size": 480},
//     {"op": "AddGlyphs", "glyphs": [[0, 0, 43, 347, 72, 1], [347, 0, 72, 267, 105, 1]]},
//     {"op": "EndPage"},
//     {"op": "EndDocument"}]}
//
// Operations and their members:
//   MoveTo, LineTo: dx, dy.  CurveTo: points [x1, y1, x2, y2, x, y].
//   QuadTo: points [x1, y1, x, y].  ArcTo: rx, ry, dx, dy, rotation (0.0,
//   radians), flags (1).  Rect: x, y, width, height.  ClosePath.
//   AddPathElements, AddBasicElements, AddElements: elements (a nested list,
//   recorded and replayed as one span).
//   SetLineWidth: width.  SetStrokeColor, SetFillColor: color.
//   SetStrokeGradient, SetFillGradient: kind, geometry [g0, g1, g2, g3],
//   stops [[offset, color], ...] (two or more; the first and last give the
//   end colours, the others are inner stops).
//   SetLineStartCap, SetLineEndCap, SetLineJoin, SetFillRule, SetBlendMode:
//   value.  SetMiterLimit: value (a number).  SetDash: lengths [...].
//   Signal, BeginTag, EndTag, Comment: text.
//   SetTextState: size (480), flags (0), char_spacing (0), stretch (1.0),
//   fill (#FF000000), outline (#FF000000), outline_width (0), font ("").
//   SetFont: name (a font name parsed as "Family Bold Italic") or request
//   (the hexadecimal text form of a font request), metrics [ascent,
//   descent, third] ([0, 0, 0]), face (none, or {"file": name, "index":
//   0}: a font file read through the resource policy).
//   AddGlyphs: glyphs [[x, y, glyph, advance, code point, bytes], ...].
//   OnBoundingBox: x, y, width, height, kind (0).
//   OnImage: width, height (one tile's display size), path (a text passed
//   on), data (the encoded image, Base64), crop [left, top, right, bottom]
//   (fractions cut away), mirror_x, mirror_y (false), opacity (1.0),
//   source_angle, angle (degrees), tilt [three numbers], repeat [x, y].
//   SetMarker: value.  BeginPage: width, height.  EndPage.  BeginDocument.
//   EndDocument.  Link: x, y, width, height, target ("").
//   SetClip: path (a list of MoveTo ... Rect objects; empty removes the
//   clip).  PushClip: name, path.  PushRegionClip: name, kinds [a, b, c,
//   d].  PopClip, PopTransform: name.  PushTransform: name, matrix [a, b,
//   c, d, h, v].  NamedSpan: name, text.  MarkPosition: kind, rect [x, y,
//   width, height].  OnInternalData: kind (0 to 2), first, second
//   (integers).  AddAttachedElements: elements (no inserter object).
//   AddReference: value (no document object).  PushOffset, PopOffset:
//   relative (false), depth.  Flush.
//
// The text is untrusted: its size is capped, nested lists stop at the
// layout's nesting limit, every number is checked for its range (integers
// must be whole and fit 32 bits), and any fault raises LayoutException
// "element N (op): ..." before the handler has seen any element of the
// text. Files are read only as the resource policy allows.
#include <memory>

#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr::Layout {

class iContentHandler;
class ResourcePolicy;

class ElementStreamJsonReader {
public:
    // Font files are read through policy (borrowed; null reads none).
    explicit ElementStreamJsonReader(const ResourcePolicy* policy = nullptr);
    ~ElementStreamJsonReader();
    ElementStreamJsonReader(const ElementStreamJsonReader&) = delete;
    ElementStreamJsonReader& operator=(const ElementStreamJsonReader&) = delete;

    // Checks the whole text, then calls handler once per element in order.
    // What the calls point at (glyph runs, image data, faces, recorded
    // spans) lives as long as the reader, so a recorder may keep it until
    // it replays.
    void Replay(StringRef text, iContentHandler& handler);

    // For a handler that writes pages (the PDF output in page mode): every
    // element but BeginDocument, EndDocument, Signal, Comment and Flush must
    // come while a page is open, and pages do not nest ("outside a page",
    // "a page is open already", "no page is open"). Lists replayed as paths
    // or as the basic subset, which step over page elements, keep the page
    // they are in; a clip's path and attached elements are not checked.
    void RequirePages(bool required) noexcept { m_pages = required; }

    // Elements of the last text read, nested ones included.
    UInt64 ElementCount() const noexcept { return m_count; }

    struct Store;

private:
    const ResourcePolicy* mp_policy;
    std::unique_ptr<Store> mp_store;
    UInt64 m_count = 0;
    bool m_pages = false;
};

}  // namespace kzr::Layout
