#pragma once
// Write-render-check harness for XPS packages: builds a package around page
// markup written by our elements, renders it with two independent readers
// (xpstopng of libgxps, strict; mutool draw of MuPDF, lenient) and reads the
// renders back, so a test can ask where there is ink.
#include <functional>
#include <string>
#include <vector>

#include "Common/Types.h"

namespace kzr::Filters {
class FilterWriter;
}

namespace kzr::xps {
class XPSContext;
}

namespace kzr::xps::testing {

// Markup written by `write` into a string.
std::string WriteMarkup(const std::function<void(Filters::FilterWriter&)>& write);

// A part besides the pages (font, image, dictionary); the name is absolute.
struct TestPart {
    std::string name;
    std::string data;
    std::string content_type;
    bool deflate = true;
};

struct TestPage {
    std::string markup;  // the whole fixed-page part, declaration included
    std::vector<std::string> required_resources;  // part names listed in the page's relationships
};

// A complete package: content types, package relationships, the sequence,
// one fixed document, the pages as /Documents/1/Pages/<n>.fpage with their
// relationship parts, and the extra parts. Namespaces and relationship types
// follow the flavour.
std::string BuildPackage(bool openxps, const std::vector<TestPage>& pages, const std::vector<TestPart>& parts);

// The font program obfuscated for the part name by the package rule: the
// first 32 bytes XORed with the GUID of the name, its hex-digit pairs read
// from the last to the first.
std::string ObfuscateFont(const std::string& program, const std::string& part_name);

struct Render {
    bool ran = false;        // the tool was found and produced an image
    std::string log;         // everything the tool printed
    int width = 0;
    int height = 0;
    double dpi = 0;
    std::vector<UInt8> rgb;  // 3 bytes per pixel, rows top-down

    // Whether some pixel of the area (in page units of 1/96 inch, y down) is
    // not near white.
    bool HasInk(double x0, double y0, double x1, double y1) const;
    // The mean colour of the area.
    void MeanColor(double x0, double y0, double x1, double y1, double rgb_out[3]) const;
};

enum class Renderer { e_xpstopng, e_mutool };
const char* RendererName(Renderer renderer);
// Whether the tool is installed.
bool HaveRenderer(Renderer renderer);
// Renders one page (1-based) of the package file at dpi into a PNG in folder;
// at 96 dpi a pixel is one page unit.
Render RenderPage(Renderer renderer, const std::string& package_path, int page, double dpi,
                  const std::string& folder);
// A log without error or warning lines (the tool's notice that it was built
// without colour management aside).
bool CleanLog(const std::string& log);

// The path of a TrueType font from Debian's fonts-liberation2.
std::string TestFontPath();

}  // namespace kzr::xps::testing
