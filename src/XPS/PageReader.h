#pragma once
// kzr::xps::FixedPageReader: reads one fixed-page part (or the content of a
// visual or dictionary in it) back into the element model: the page's
// attributes and resources, and its elements as the flat list the writers
// take (a canvas, its content, then an end marker).
//
// Markup is untrusted: canvases and visual brushes nested deeper than
// kMaxReadNesting, path data longer than kMaxPathDataBytes and Indices with
// more than kMaxGlyphIndexEntries entries are refused with
// kzr::Common::Exception; so are references to missing transforms,
// geometries and brushes.
#include <memory>
#include <string>
#include <vector>

#include "XPS/Element.h"
#include "XPS/ResourceDictionary.h"
#include "XPS/URI.h"
#include "Common/Matrix2D.h"
#include "XPS/ValueFormats.h"

namespace kzr::xps {

class Canvas;
class Element;
class Matrix2D;
class PathGeometry;
struct GlyphIndexEntry;
class Package;
class ResourceElement;
class XPSParser;

// What a fixed page holds, as read. Elements may refer to resources of the
// page's dictionary and of the package's remote dictionaries: it is not
// copied, and the package must outlive it.
struct FixedPageContent {
    FixedPageContent() = default;
    FixedPageContent(const FixedPageContent&) = delete;
    FixedPageContent& operator=(const FixedPageContent&) = delete;

    double width = 0.0;
    double height = 0.0;
    Rect content_box;
    Rect bleed_box;
    std::string language;
    std::string name;
    bool openxps = false;
    ResourceDictionary resources;
    std::vector<std::unique_ptr<Element>> elements;
};

class FixedPageReader {
public:
    // `ns` is the page namespace of the package (XPS or OpenXPS).
    FixedPageReader(Package& package, std::string ns, ResourceDictionary& page_resources);
    FixedPageReader(const FixedPageReader&) = delete;
    FixedPageReader& operator=(const FixedPageReader&) = delete;
    ~FixedPageReader();

    Package& GetPackage() const noexcept { return m_package; }
    const std::string& GetNamespace() const noexcept { return m_ns; }
    // The resource of that key in the open canvases (innermost first), then
    // in the page's dictionary; null when none has it.
    ResourceElement* Lookup(const std::string& key) const;
    // A "{StaticResource key}" value looked up; null when absent or not a reference.
    ResourceElement* LookupReference(const std::string& value) const;

    void PushCanvas(Canvas* canvas);
    void PopCanvas();
    // Nesting of canvases and visual brushes being read; throws past the limit.
    void EnterNesting();
    void LeaveNesting() { --m_nesting; }

    // Reads the elements of the level the parser is entered in, up to its end,
    // into `out` (canvases flattened, each closed by a CanvasEnd).
    void ReadElements(XPSParser& parser, std::vector<std::unique_ptr<Element>>& out);

private:
    Package& m_package;
    std::string m_ns;
    ResourceDictionary& m_resources;
    std::vector<Canvas*> m_canvases;
    int m_nesting = 0;
};

// Reads a whole FixedPage part.
std::unique_ptr<FixedPageContent> ReadFixedPage(Package& package, const URI& part);

// The dictionary entries of the ResourceDictionary element at which the
// parser stands; every entry needs an x:Key.
void ParseInlineResources(ResourceDictionary& dict, XPSParser& parser, FixedPageReader& page);
// A Resources property element (Canvas.Resources, FixedPage.Resources) at
// which the parser stands: a Source dictionary becomes the remote one.
void ReadResourcesProperty(ResourceDictionary& dict, XPSParser& parser, FixedPageReader& page);

// Reads a PathGeometry element (Figures, FillRule, Transform and figures).
void ReadPathGeometry(XPSParser& parser, const std::string& ns, PathGeometry& g);
// The entries of an Indices attribute.
std::vector<GlyphIndexEntry> ParseGlyphIndices(const std::string& text);

// Reads a MatrixTransform element into `m` (identity when it is another element).
void ReadMatrixTransform(XPSParser& parser, const std::string& ns, Matrix2D& m);
// Concatenates every MatrixTransform child of the property element at which
// the parser stands onto `m`.
void ReadTransformProperty(XPSParser& parser, const std::string& ns, Common::Matrix2D& m);

}  // namespace kzr::xps

namespace kzr::xps {
class XPSContext;
// Writes a page as read (its frame, resources and elements) as fixed-page
// markup, without the XML declaration.
void WriteFixedPage(const FixedPageContent& page, XPSContext& context, Filters::FilterWriter& out);
}  // namespace kzr::xps
