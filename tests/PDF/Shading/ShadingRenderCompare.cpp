/*
 * Builds a one-shading PDF, has pdftoppm rasterise it and measures how far the pixels lie from the
 * colours that the library's own sampler gives. CompareWithPoppler drives the path: it parses the
 * shading, finds the region to show, writes a page scaled to that region, renders it and hands
 * pixels and model to CompareGrid. The content stream's cm matrix and the model's coordinate
 * mapping are inverses of each other, so both sides look at the same point of the shading. Pixels
 * travel through a temporary PPM file that is read back into memory.
 */
#include "ShadingRenderCompare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>

#include "Common/ColorComponents.h"
#include "Common/StringRef.h"
#include "PDF/Shading/Shading.h"
#include "PDF/Shading/ShadingImpl.h"
#include "PDF/Shading/ShadingSampler.h"
#include "SDF/Array.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::testing {

std::string OneShadingPdf(SDF::Obj* shading, double width, double height, const std::string& content) {
    SDF::SDFDoc doc;
    // The shading is imported into the new document first, so that the resource entry below refers
    // to an object of this document and not of the source.
    SDF::Obj* copy = doc.ImportObj(shading, true);
    SDF::Indirect* catalog = SDF::SDFDoc::CreateIndirectDict(doc);
    SDF::Indirect* pages = SDF::SDFDoc::CreateIndirectDict(doc);
    SDF::Indirect* page = SDF::SDFDoc::CreateIndirectDict(doc);
    SDF::PutName(*catalog, "Type", "Catalog");
    catalog->Put(SDF::Name("Pages"), pages);
    SDF::PutName(*pages, "Type", "Pages");
    SDF::PutArray(*pages, "Kids")->PushBack(page);
    SDF::PutNumberByName(*pages, "Count", 1);
    SDF::PutName(*page, "Type", "Page");
    page->Put(SDF::Name("Parent"), pages);
    SDF::PutRect(*page, "MediaBox", 0, 0, width, height);
    SDF::Obj* resources = SDF::PutDict(*page, "Resources");
    SDF::PutDict(*resources, "Shading")->Put(SDF::Name("Sh0"), copy);
    page->Put(SDF::Name("Contents"), SDF::CreateIndirectStream(doc, StringRef(content)));
    doc.GetTrailer()->Put(SDF::Name("Root"), catalog);
    const UInt8* buf = nullptr;
    UInt64 size = 0;
    doc.Save(buf, size, 0, nullptr, "%PDF-1.7");
    // The bytes are copied into the string while the document that produced them is still alive.
    return std::string(reinterpret_cast<const char*>(buf), size);
}

namespace {

// A binary PPM (P6, maxval 255).
bool ReadPpm(const std::string& bytes, RenderedPage& out) {
    std::istringstream in(bytes);
    std::string magic;
    int maxval = 0;
    in >> magic >> out.width >> out.height >> maxval;
    if (magic != "P6" || maxval != 255 || out.width <= 0 || out.height <= 0) return false;
    // Extraction with >> stops right after the digits of maxval, so the single whitespace byte
    // that ends the header is still unread. Without this read, the pixels would start one byte
    // early and every channel would be shifted.
    in.get();
    const size_t n = size_t(out.width) * size_t(out.height) * 3;
    const size_t start = size_t(in.tellg());
    if (bytes.size() < start + n) return false;
    out.rgb.assign(bytes.begin() + long(start), bytes.begin() + long(start + n));
    return true;
}

}  // namespace

bool RenderWithPdftoppm(const std::string& pdf, RenderedPage& out, std::string& why) {
    if (!support::HaveTool("pdftoppm")) {
        why = "pdftoppm (poppler-utils) is not installed";
        return false;
    }
    support::ScratchDir dir("kzr-shading");
    const std::string in = dir.Write("page.pdf", pdf);
    // At 72 dpi one pixel is one point, which lets CompareGrid use pixel indices as page
    // coordinates. With -singlefile the output name gets no page number, so the file is exactly
    // page.ppm.
    const support::CommandResult r =
        support::RunCommand({"pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-singlefile", in, dir.File("page")},
                            support::ErrorOutput::e_discard);
    if (!r.ran || r.status != 0) {
        why = "pdftoppm failed: " + r.output;
        return false;
    }
    if (!ReadPpm(support::ReadFile(dir.File("page.ppm")), out)) {
        why = "pdftoppm wrote no readable page.ppm";
        return false;
    }
    return true;
}

// Rows count down from the top while page space counts up, hence the flip of y. With the defaults,
// columns 1, 4, 7 and so on are visited, but column 1 is dropped because 1 - 2 is not above 0, so
// the first one compared is 4; the same holds for rows.
GridResult CompareGrid(const RenderedPage& page, const RgbAt& model, int step, double margin, int tolerance,
                       double sample_x, double sample_y) {
    GridResult result;
    const double height = page.height;
    const double offsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    for (int j = step / 2; j < page.height; j += step) {
        for (int i = step / 2; i < page.width; i += step) {
            const double x = i + sample_x;
            const double y = height - (j + sample_y);
            double rgb[3];
            // A point the model leaves unpainted is dropped before counting, whatever the renderer
            // put there.
            if (!model(x, y, rgb)) continue;
            bool interior = x - margin > 0 && x + margin < page.width && y - margin > 0 && y + margin < height;
            for (const auto& o : offsets) {
                double around[3];
                if (!interior) break;
                interior = model(x + o[0] * margin, y + o[1] * margin, around);
            }
            if (!interior) continue;
            const unsigned char* px = &page.rgb[(size_t(j) * size_t(page.width) + size_t(i)) * 3];
            int diff = 0;
            for (int c = 0; c < 3; ++c) {
                // The model's value is brought to the renderer's 8-bit scale before comparing: 0.5
                // becomes 127.5 and rounds to 128, and values outside 0 to 1 are clamped first.
                const int ours = int(std::lround(std::clamp(rgb[c], 0.0, 1.0) * 255.0));
                diff = std::max(diff, std::abs(ours - int(px[c])));
            }
            ++result.points;
            result.max_diff = std::max(result.max_diff, diff);
            if (diff <= tolerance) {
                ++result.agreeing;
            } else if (result.first.empty()) {
                char text[160];
                std::snprintf(text, sizeof text, "at (%.1f, %.1f): ours %.3f %.3f %.3f, rendered %d %d %d", x, y,
                              rgb[0] * 255, rgb[1] * 255, rgb[2] * 255, px[0], px[1], px[2]);
                result.first = text;
            }
        }
    }
    return result;
}

// The colour space is captured by value but the sampler by reference, so the sampler must outlive
// the returned callback.
RgbAt SampledRgb(const Shd::ShadingSampler& sampler, const ColorSpace& cs) {
    return [&sampler, cs](double x, double y, double rgb[3]) {
        Common::ColorComponents color;
        if (!sampler.ColorAt(x, y, color)) return false;
        Common::ColorComponents out;
        cs.Convert2RGB(color, out);
        for (int c = 0; c < 3; ++c) rgb[c] = out.Get(c);
        return true;
    };
}

namespace {

// Starts inside out, so the first Add sets all four sides. A region that never got a point stays
// infinite, and one clipped to nothing ends with x2 below x1; Usable rejects both.
struct Region {
    double x1 = INFINITY, y1 = INFINITY, x2 = -INFINITY, y2 = -INFINITY;
    void Add(double x, double y) {
        x1 = std::min(x1, x);
        y1 = std::min(y1, y);
        x2 = std::max(x2, x);
        y2 = std::max(y2, y);
    }
    void Pad(double d) {
        x1 -= d;
        y1 -= d;
        x2 += d;
        y2 += d;
    }
    bool Usable() const {
        return std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2) && x2 - x1 > 1e-9 &&
               y2 - y1 > 1e-9;
    }
};

// Where the shading is defined, in its own space.
Region RegionOf(const Shd::ShadingImpl& sh) {
    Region r;
    if (sh.GetType() == Shd::ShadingImpl::e_axial_shading) {
        double x0, y0, x1, y1;
        sh.GetCoords(x0, y0, x1, y1);
        r.Add(x0, y0);
        r.Add(x1, y1);
        // A horizontal or vertical axis has no extent across itself, so padding gives the region
        // its second dimension: an axis from (0, 0) to (100, 0) yields -25..125 by -25..25. The
        // 1e-6 floor keeps even a zero-length axis usable.
        r.Pad(std::max(std::hypot(x1 - x0, y1 - y0) * 0.25, 1e-6));
    } else if (sh.GetType() == Shd::ShadingImpl::e_radial_shading) {
        double x0, y0, r0, x1, y1, r1;
        sh.GetCoords(x0, y0, r0, x1, y1, r1);
        r.Add(x0 - r0, y0 - r0);
        r.Add(x0 + r0, y0 + r0);
        r.Add(x1 - r1, y1 - r1);
        r.Add(x1 + r1, y1 + r1);
        r.Pad(std::max(r.x2 - r.x1, r.y2 - r.y1) * 0.1);
    } else {
        double d[4];
        sh.GetDomain(d[0], d[1], d[2], d[3]);
        const Common::Matrix2D m = sh.GetMatrix();
        // All four corners are mapped because the matrix may rotate or skew. For the unit domain
        // and a=120, b=30, c=-20, d=90, h=40, v=10 they land on (40, 10), (20, 100), (160, 40) and
        // (140, 130), giving 20..160 by 10..130.
        for (double x : {d[0], d[1]}) {
            for (double y : {d[2], d[3]}) r.Add(m.a * x + m.c * y + m.h, m.b * x + m.d * y + m.v);
        }
    }
    if (sh.HasBBox()) {
        SDF::Rect box = sh.GetBBox();
        // The intersection below needs ordered corners; a box written with its corners swapped
        // would otherwise empty the region.
        box.Normalize();
        r.x1 = std::max(r.x1, box.x1);
        r.y1 = std::max(r.y1, box.y1);
        r.x2 = std::min(r.x2, box.x2);
        r.y2 = std::min(r.y2, box.y2);
    }
    return r;
}

}  // namespace

Outcome CompareWithPoppler(SDF::Obj* shading, GridResult& result, std::string& why, double page_size) {
    Shading sh;
    Region region;
    try {
        sh = Shading(shading);
        region = RegionOf(*sh.GetImpl());
    } catch (const Common::Exception& e) {
        why = e.GetMessage();
        return Outcome::e_refused;
    }
    if (!region.Usable()) return Outcome::e_no_area;
    // One scale serves both axes, so circles stay round, and the longer side fills page_size: a
    // 140 by 120 region at 240 gives a scale of about 1.714 and a 240 by 206 page. The minimum of
    // 1 keeps a very thin region from rounding to a page without height or width.
    const double scale = page_size / std::max(region.x2 - region.x1, region.y2 - region.y1);
    const double width = std::max(1.0, std::round((region.x2 - region.x1) * scale));
    const double height = std::max(1.0, std::round((region.y2 - region.y1) * scale));
    char cm[200];
    std::snprintf(cm, sizeof cm, "%.9g 0 0 %.9g %.9g %.9g cm /Sh0 sh", scale, scale, -region.x1 * scale,
                  -region.y1 * scale);
    RenderedPage page;
    if (!RenderWithPdftoppm(OneShadingPdf(shading, width, height, cm), page, why)) return Outcome::e_no_tool;
    const Shd::ShadingSampler sampler(*sh.GetImpl());
    const RgbAt in_shading_space = SampledRgb(sampler, sh.GetColorSpace());
    // Undoes the cm matrix above; the two must change together, or the model would be sampled at a
    // different place than the one rendered.
    const RgbAt on_page = [&](double x, double y, double rgb[3]) {
        return in_shading_space(x / scale + region.x1, y / scale + region.y1, rgb);
    };
    result = CompareGrid(page, on_page);
    return Outcome::e_compared;
}

}  // namespace kzr::PDF::testing
