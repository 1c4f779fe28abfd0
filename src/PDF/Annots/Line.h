#pragma once
// Subtype Line, one segment (/L) with its line endings (/LE), leader lines
// and caption; subtypes PolyLine and Polygon, a list of vertices
// ("Vertices") drawn open or closed.
//
// Made from a dictionary object, a Line over a /Line dictionary without /L
// and a PolyLine or Polygon over a dictionary without "Vertices" write the
// missing entry as (0, 0), which also grows /Rect to include the origin.
// Made from another handle, they only look at it.
//
// Every setter writes only finite points: a non-finite coordinate fails
// before anything changes (an infinite one would turn /Rect into a
// malformed entry, and a NaN is saved as 0).
#include "PDF/Annots/Markup.h"
#include "PDF/Rect.h"

namespace kzr::PDF::Annots {

class Line : public Markup {
public:
    // Values of the registry's line-ending table; names outside it read
    // e_Unknown.
    enum EndingStyle : int {
        e_Square, e_Circle, e_Diamond, e_OpenArrow, e_ClosedArrow, e_Butt, e_ROpenArrow, e_RClosedArrow,
        e_Slash, e_None, e_Unknown
    };
    enum CaptionPosition : int { e_Inline, e_Top };

    Line() noexcept = default;
    // Repairs a missing /L of a /Line dictionary (see above); failures of
    // the subtype read and of the setter pass through.
    explicit Line(SDF::Obj* annot);
    explicit Line(const Annot& annot) noexcept : Markup(annot) {}

    void RefreshAppearanceImpl(const AppearanceRefreshOptions* options) override;

    // /L entries 0 and 1; (-1, -1) without an /L array of at least two.
    Point GetStartPoint() const;
    // Entries 0 and 1 of /L in place when it has them, else /L becomes
    // [x y 0 0]; grows /Rect to include the point.
    void SetStartPoint(const Point& point);
    // /L entries 2 and 3, (L[2], 0) for an /L of three. Fails without an /L
    // array of at least three.
    Point GetEndPoint() const;
    // Entries 2 and 3 of /L, padding it to four numbers, or /L becomes
    // [0 0 x y] without a start point; grows /Rect to include the point.
    void SetEndPoint(const Point& point);

    // /LE entry 0 and 1 through the registry; e_None when there is no such
    // entry or /LE is no array.
    int GetStartStyle() const;
    int GetEndStyle() const;

    // /LL, /LLE and /LLO; 0 when absent.
    double GetLeaderLineLength() const;
    double GetLeaderLineExtensionLength() const;
    double GetLeaderLineOffset() const;

    // /Cap; false when absent.
    bool GetShowCaption() const;
    // e_Top for /CP /Top, e_Inline for any other name or none.
    int GetCaptionPosition() const;
    // /CO entries 0 and 1; 0 when absent.
    double GetTextHOffset() const;
    double GetTextVOffset() const;

    // Moves and scales both end points with the rectangle. Both are read
    // before anything changes, so a missing end point fails first.
    void ChangeRectImpl(const Rect& rect) override;
};

class PolyLine : public Line {
public:
    PolyLine() noexcept = default;
    // Runs the Line constructor, then repairs a missing "Vertices" of any
    // dictionary (see above).
    explicit PolyLine(SDF::Obj* annot);
    explicit PolyLine(const Annot& annot) noexcept : Line(annot) {}

    void RefreshAppearanceImpl(const AppearanceRefreshOptions* options) override;

    // Half the size of "Vertices", rounded down; 0 when it is no array.
    int GetVertexCount() const;
    // Vertex index of "Vertices"; fails outside them.
    Point GetVertex(int index) const;
    // Makes "Vertices" an array when it is none, pads it with zeros to hold
    // vertex index and writes the point; grows /Rect to include it. A
    // negative index, or one at or beyond kMaxPolyLineVertices, fails before
    // anything is written.
    void SetVertex(int index, const Point& point);

    // Moves and scales the vertices with the rectangle, inside the border
    // (its width is written back as 0 when the new rectangle leaves no room
    // for it). Without vertices nothing changes, not even /Rect. Every
    // vertex is read and mapped before anything is written; more than
    // kMaxPolyLineVertices fail.
    void ChangeRectImpl(const Rect& rect) override;
};

// A closed polyline.
class Polygon : public PolyLine {
public:
    Polygon() noexcept = default;
    explicit Polygon(SDF::Obj* annot) : PolyLine(annot) {}
    explicit Polygon(const Annot& annot) noexcept : PolyLine(annot) {}

    void RefreshAppearanceImpl(const AppearanceRefreshOptions* options) override;
};

}  // namespace kzr::PDF::Annots
