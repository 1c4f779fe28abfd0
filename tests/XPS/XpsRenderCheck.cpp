#include "XpsRenderCheck.h"

#include <png.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"
#include "XPS/FixedPage.h"
#include "XPS/TextHelpers.h"
#include "ZIP/ZIPEncode.h"

namespace kzr::xps::testing {

namespace {

std::string ToString(Filters::MemoryFilter& memory) {
    // The string is built from pointer and length, so zero bytes inside ZIP data are kept.
    return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<size_t>(memory.Count()));
}

void AddEntry(Filters::zipencode::ZIPEncode& zip, const std::string& name, const std::string& data, bool deflate) {
    // The method is set before BeginEntry, so it applies to the entry begun next: 8 deflates, 0
    // stores.
    zip.SetMethod(deflate ? 8 : 0);
    // Entry names carry no leading slash.
    Filters::zipencode::CentralDirEntry entry(name[0] == '/' ? name.substr(1) : name);
    // The time of writing goes into the header, so two builds of the same package need not have
    // equal bytes.
    entry.SetTimeToNow();
    entry.SetExternalAttributes(0x81B40000);
    zip.BeginEntry(entry);
    Filters::FilterWriter w(&zip);
    w.WriteBuffer(data.data(), data.size());
    // Committed while the entry is still open, so the data belongs to this entry before CloseEntry
    // ends it.
    w.Commit();
    zip.CloseEntry();
}

// The text after the last dot, without the dot: "/Images/a.png" gives "png", and a name without a
// dot gives an empty string.
std::string Extension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// Uses libpng's simplified reader in two steps: the first reads the header and gives the size, the
// second decodes into a buffer of that size. Returns false when the file cannot be opened or
// either step fails.
bool ReadPng(const std::string& path, Render& render) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    png_image image;
    // libpng expects the structure zeroed and its version set before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    bool ok = png_image_begin_read_from_stdio(&image, file) != 0;
    if (ok) {
        // Set between the two steps: libpng converts to this format, and PNG_IMAGE_SIZE depends on
        // it. A 10 by 4 image takes 10 * 3 * 4 = 120 bytes.
        image.format = PNG_FORMAT_RGB;
        render.width = static_cast<int>(image.width);
        render.height = static_cast<int>(image.height);
        render.rgb.resize(PNG_IMAGE_SIZE(image));
        // Transparent pixels are composed on white.
        png_color white = {255, 255, 255};
        // A row stride of 0 means rows without padding, top row first, which the pixel indexing in
        // HasInk and MeanColor relies on.
        ok = png_image_finish_read(&image, &white, render.rgb.data(), 0, nullptr) != 0;
    }
    // Reached after a failed read as well; it does nothing when libpng has already released its
    // state.
    png_image_free(&image);
    std::fclose(file);
    return ok;
}

}  // namespace

std::string WriteMarkup(const std::function<void(Filters::FilterWriter&)>& write) {
    Filters::MemoryFilter memory(0, false);
    {
        Filters::FilterWriter out(&memory);
        write(out);
        // Flushed before the writer goes, so that the memory filter holds the whole text when it
        // is turned into a string.
        out.Flush();
    }
    return ToString(memory);
}

// Writes the content types first, then the relationships, the sequence, the document, the pages
// and the extra parts. Names, targets and types go into the XML as given, so callers pass text
// that needs no escaping.
std::string BuildPackage(bool openxps, const std::vector<TestPage>& pages, const std::vector<TestPart>& parts) {
    // Serves both as the XML namespace and as the prefix of the relationship types, which keeps
    // the two in the same flavour.
    const std::string base = PageNamespace(openxps);
    Filters::MemoryFilter memory(0, false);
    {
        Filters::zipencode::ZIPEncode zip(&memory);
        std::string types = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Types xmlns=\"";
        types += kContentTypesNamespace;
        types += "\">\n";
        const char* const kDefaults[][2] = {
            {"rels", "application/vnd.openxmlformats-package.relationships+xml"},
            {"fdseq", "application/vnd.ms-package.xps-fixeddocumentsequence+xml"},
            {"fdoc", "application/vnd.ms-package.xps-fixeddocument+xml"},
            {"fpage", "application/vnd.ms-package.xps-fixedpage+xml"},
            {"png", "image/png"},
            {"odttf", kObfuscatedFontContentType},
            {"dict", "application/vnd.ms-package.xps-resourcedictionary+xml"}};
        for (const auto& d : kDefaults)
            types += std::string("<Default Extension=\"") + d[0] + "\" ContentType=\"" + d[1] + "\"/>\n";
        // A part whose extension is in the table is covered by its Default, and its own
        // content_type is not used. "/a/b.png" adds nothing, while "/a/b.jpg" gets an Override.
        // The comparison is case-sensitive, so "PNG" gets one too.
        for (const TestPart& part : parts) {
            bool known = false;
            for (const auto& d : kDefaults) known = known || Extension(part.name) == d[0];
            if (!known)
                types += "<Override PartName=\"" + part.name + "\" ContentType=\"" + part.content_type + "\"/>\n";
        }
        types += "</Types>\n";
        AddEntry(zip, "[Content_Types].xml", types, true);

        AddEntry(zip, "_rels/.rels",
                 std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships xmlns=\"") +
                     kRelationshipsNamespace + "\">\n<Relationship Id=\"R1\" Type=\"" + base +
                     "/fixedrepresentation\" Target=\"/FixedDocumentSequence.fdseq\"/>\n</Relationships>\n",
                 true);
        AddEntry(zip, "FixedDocumentSequence.fdseq",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FixedDocumentSequence xmlns=\"" + base +
                     "\">\n<DocumentReference Source=\"/Documents/1/FixedDocument_1.fdoc\"/>\n"
                     "</FixedDocumentSequence>\n",
                 true);
        std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FixedDocument xmlns=\"" + base + "\">\n";
        for (size_t i = 0; i < pages.size(); ++i)
            doc += "<PageContent Source=\"/Documents/1/Pages/" + std::to_string(i + 1) + ".fpage\"/>\n";
        doc += "</FixedDocument>\n";
        AddEntry(zip, "Documents/1/FixedDocument_1.fdoc", doc, true);
        for (size_t i = 0; i < pages.size(); ++i) {
            // Numbered from 1 as in the document's PageContent loop; the two must agree or a
            // Source would name no part.
            const std::string n = std::to_string(i + 1);
            AddEntry(zip, "Documents/1/Pages/" + n + ".fpage", pages[i].markup, true);
            std::string rels = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships xmlns=\"") +
                               kRelationshipsNamespace + "\">\n";
            // Ids run R0, R1 and so on, and start again for each page, as they need to be unique
            // within one relationships part.
            int id = 0;
            for (const std::string& target : pages[i].required_resources)
                rels += "<Relationship Target=\"" + target + "\" Id=\"R" + std::to_string(id++) + "\" Type=\"" +
                        base + "/required-resource\"/>\n";
            rels += "</Relationships>\n";
            // Written even for a page without resources, then as an empty Relationships element.
            // The _rels folder and .rels suffix are how a package ties relationships to their
            // part.
            AddEntry(zip, "Documents/1/Pages/_rels/" + n + ".fpage.rels", rels, true);
        }
        for (const TestPart& part : parts) AddEntry(zip, part.name, part.data, part.deflate);
        // Writes the central directory. It must come after the last entry and before the memory is
        // read.
        zip.Finish();
    }
    return ToString(memory);
}

std::string ObfuscateFont(const std::string& program, const std::string& part_name) {
    // The GUID is the file name without its extension.
    const size_t slash = part_name.rfind('/');
    std::string guid = part_name.substr(slash == std::string::npos ? 0 : slash + 1);
    // Cuts at the first dot of the file name; without a dot the whole name stays.
    guid = guid.substr(0, guid.find('.'));
    // Characters other than hex digits, such as the dashes of a GUID, are dropped, so both
    // spellings give the same digits.
    std::string digits;
    for (char c : guid)
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    unsigned char key[16] = {};
    if (digits.size() == 32) {
        // For i = 0 the pair at position 30 is taken, for i = 15 the one at 0. Digits ending in
        // "EF" therefore give key[0] = 0xEF.
        for (int i = 0; i < 16; ++i) {
            // Pairs from the last to the first.
            const std::string pair = digits.substr(static_cast<size_t>(30 - 2 * i), 2);
            key[i] = static_cast<unsigned char>(std::stoul(pair, nullptr, 16));
        }
    }
    std::string result = program;
    // The 16-byte key runs twice over the first 32 bytes. XOR undoes itself, so a second call with
    // the same name restores the program. A shorter program is covered to its end.
    for (size_t i = 0; i < 32 && i < result.size(); ++i) result[i] = static_cast<char>(result[i] ^ key[i % 16]);
    return result;
}

// Rounds the lower edges down and the upper edges up, so partly covered pixels count. At 96 dpi, x
// from 10.5 to 11.2 covers pixels 10 and 11. The area is clipped to the image, and an empty one
// has no ink.
bool Render::HasInk(double x0, double y0, double x1, double y1) const {
    const double f = dpi / 96.0;
    const int px0 = std::max(0, static_cast<int>(x0 * f));
    const int py0 = std::max(0, static_cast<int>(y0 * f));
    const int px1 = std::min(width, static_cast<int>(x1 * f + 0.999));
    const int py1 = std::min(height, static_cast<int>(y1 * f + 0.999));
    for (int y = py0; y < py1; ++y)
        for (int x = px0; x < px1; ++x) {
            const UInt8* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            // One dark channel is enough, so pure yellow (255, 255, 0) counts as ink.
            if (p[0] < 200 || p[1] < 200 || p[2] < 200) return true;
        }
    return false;
}

// Rounds both edges down, unlike HasInk: x from 10.5 to 11.2 at 96 dpi takes pixel 10 alone. Only
// the upper edges are clipped, so coordinates must not be negative.
void Render::MeanColor(double x0, double y0, double x1, double y1, double out[3]) const {
    const double f = dpi / 96.0;
    double sum[3] = {0, 0, 0};
    size_t n = 0;
    for (int y = static_cast<int>(y0 * f); y < static_cast<int>(y1 * f) && y < height; ++y)
        for (int x = static_cast<int>(x0 * f); x < static_cast<int>(x1 * f) && x < width; ++x) {
            const UInt8* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            for (int k = 0; k < 3; ++k) sum[k] += p[k];
            ++n;
        }
    // An area that covers no pixel, such as x from 10.2 to 10.9 at 96 dpi, reads as white.
    for (int k = 0; k < 3; ++k) out[k] = n ? sum[k] / n : 255.0;
}

const char* RendererName(Renderer renderer) {
    return renderer == Renderer::e_xpstopng ? "xpstopng" : "mutool draw";
}

bool HaveRenderer(Renderer renderer) {
    return support::HaveTool(renderer == Renderer::e_xpstopng ? "xpstopng" : "mutool");
}

Render RenderPage(Renderer renderer, const std::string& package_path, int page, double dpi,
                  const std::string& folder) {
    Render render;
    render.dpi = dpi;
    const std::string n = std::to_string(page);
    // The tool gets whole dpi while render.dpi keeps the fraction; whole values keep pixels and
    // page units in step.
    const std::string r = std::to_string(static_cast<int>(dpi));
    std::string png;
    support::CommandResult result;
    if (renderer == Renderer::e_xpstopng) {
        // Writes <prefix>-<page>.png (the page number padded to the width of the last).
        const std::string prefix = folder + "/gxps";
        result = support::RunCommand({"xpstopng", "-f", n, "-l", n, "-r", r, package_path, prefix});
        png = prefix + "-" + n + ".png";
        // An empty read means there is no file of that name. One zero is tried, which fits
        // documents of 10 to 99 pages: page 3 becomes "-03.png".
        if (support::ReadFile(png).empty()) png = prefix + "-" + std::string(1, '0') + n + ".png";
    } else {
        png = folder + "/mu-" + n + ".png";
        result = support::RunCommand({"mutool", "draw", "-q", "-r", r, "-o", png, package_path, n});
    }
    render.log = result.output;
    if (result.status != 0) render.log += "\n(exit status " + std::to_string(result.status) + ")";
    // The PNG is read only after a run with status 0, so an image left in the folder by an earlier
    // run is not taken for this one.
    render.ran = result.ran && result.status == 0 && ReadPng(png, render);
    return render;
}

bool CleanLog(const std::string& log) {
    std::string lower;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        // Moved on before the notice is tested; otherwise the continue would meet the same line
        // again without end.
        start = end + 1;
        // A notice about how the tool was built, printed for every file.
        if (line == "warning: ICC support is not available") continue;
        for (char c : line) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        lower += '\n';
    }
    // Looks for the words anywhere in the lowercased text, so a line such as "0 errors" also makes
    // the log unclean.
    return lower.find("error") == std::string::npos && lower.find("warning") == std::string::npos &&
           lower.find("critical") == std::string::npos;
}

std::string TestFontPath() { return "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"; }

}  // namespace kzr::xps::testing
