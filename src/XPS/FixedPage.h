#pragma once
// The frame of a fixed page (FixedPageHeader), the namespace names shared by
// the XPS writers and readers, and the element factory through which a page
// writer obtains reusable elements and builds path data.
#include <memory>
#include <string>

#include "XPS/Canvas.h"
#include "XPS/Glyphs.h"
#include "XPS/Path.h"
#include "XPS/PathGeometry.h"
#include "XPS/ResourceDictionary.h"
#include "XPS/ValueFormats.h"

namespace kzr::xps {

inline constexpr char kXPSNamespace[] = "http://schemas.microsoft.com/xps/2005/06";
inline constexpr char kOpenXPSNamespace[] = "http://schemas.openxps.org/oxps/v1.0";
inline constexpr char kXPSResourceKeyNamespace[] = "http://schemas.microsoft.com/xps/2005/06/resourcedictionary-key";
inline constexpr char kOpenXPSResourceKeyNamespace[] = "http://schemas.openxps.org/oxps/v1.0/resourcedictionary-key";
inline constexpr char kDocumentStructureNamespace[] = "http://schemas.microsoft.com/xps/2005/06/documentstructure";
inline constexpr char kOpenXPSDocumentStructureNamespace[] = "http://schemas.openxps.org/oxps/v1.0/documentstructure";
inline constexpr char kRelationshipsNamespace[] = "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr char kContentTypesNamespace[] = "http://schemas.openxmlformats.org/package/2006/content-types";
inline constexpr char kMarkupCompatibilityNamespace[] = "http://schemas.openxmlformats.org/markup-compatibility/2006";
inline constexpr char kCorePropertiesNamespace[] =
    "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
inline constexpr char kDublinCoreNamespace[] = "http://purl.org/dc/elements/1.1/";
inline constexpr char kDublinCoreTermsNamespace[] = "http://purl.org/dc/terms/";
inline constexpr char kXMLSchemaInstanceNamespace[] = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr char kXMLNamespace[] = "http://www.w3.org/XML/1998/namespace";
inline constexpr char kObfuscatedFontContentType[] = "application/vnd.ms-package.obfuscated-opentype";
// Bound to the prefix kzr: the private glyph element kzr:Glyphs.
inline constexpr char kKzrNamespace[] = "urn:kzr:xps:private:2026";

// The default namespace of page and document markup for the flavour.
inline const char* PageNamespace(bool openxps) { return openxps ? kOpenXPSNamespace : kXPSNamespace; }
// The namespace of the x prefix (resource keys) for the flavour.
inline const char* ResourceKeyNamespace(bool openxps) {
    return openxps ? kOpenXPSResourceKeyNamespace : kXPSResourceKeyNamespace;
}

class FixedPageHeader {
public:
    FixedPageHeader(const std::string& language, double width, double height);

    // <FixedPage ...> with its namespaces, size, boxes that differ from the
    // page, name and resources.
    void WriteStart(XPSContext& context, Filters::FilterWriter& out) const;
    // "</FixedPage>", no line feed.
    void WriteEnd(XPSContext& context, Filters::FilterWriter& out) const;

    double m_width;
    double m_height;
    Rect m_content_box;
    Rect m_bleed_box;
    std::string m_language;
    std::string m_name;
    ResourceDictionary m_resources;
};

// Owns one reusable instance of each element for immediate writing, and the
// path-data builder (a geometry with the current fill rule beside it).
class VisualData;
class SolidColorBrush;
class ImageBrush;
class LinearGradientBrush;
class RadialGradientBrush;
class VisualBrush;

class ElementFactory {
public:
    ElementFactory();
    ElementFactory(const ElementFactory&) = delete;
    ElementFactory& operator=(const ElementFactory&) = delete;
    ~ElementFactory();

    // Reset before they are handed out.
    Path& GetPath();
    Glyphs& GetGlyphs(int kind);
    Canvas& GetCanvas();
    // As they are.
    CanvasEnd& GetCanvasEnd() { return m_canvas_end; }
    Type3End& GetType3End() { return m_type3_end; }
    PathGeometry& GetPathDataBuilder() { return m_builder; }

    // New elements in their default state, owned by the caller.
    std::unique_ptr<Path> NewPath() const { return std::make_unique<Path>(); }
    std::unique_ptr<Glyphs> NewGlyphs(int kind) const { return std::make_unique<Glyphs>(kind); }
    std::unique_ptr<Canvas> NewCanvas() const { return std::make_unique<Canvas>(); }
    std::unique_ptr<VisualData> NewVisualData() const;
    std::unique_ptr<SolidColorBrush> NewSolidColorBrush() const;
    std::unique_ptr<ImageBrush> NewImageBrush() const;
    std::unique_ptr<LinearGradientBrush> NewLinearGradientBrush() const;
    std::unique_ptr<RadialGradientBrush> NewRadialGradientBrush() const;
    std::unique_ptr<VisualBrush> NewVisualBrush() const;

    // Path-data building on the builder geometry.
    void Clear();
    void MoveTo(bool relative, double x, double y);
    void LineTo(bool relative, double x, double y);
    void CurveTo(bool relative, double x1, double y1, double x2, double y2, double x3, double y3);
    void ClosePath();
    void SetFillRule(bool nonzero);
    bool GetFillRule() const { return m_nonzero; }
    void AddRect(double x, double y, double width, double height);
    void SetRectangle(const Rect& rect, bool nonzero);

private:
    PathGeometry m_builder;
    bool m_nonzero = false;
    CanvasEnd m_canvas_end;
    Canvas m_canvas;
    Path m_path;
    Glyphs m_glyphs[3] = {Glyphs(0), Glyphs(1), Glyphs(2)};
    Type3End m_type3_end;
};

}  // namespace kzr::xps
