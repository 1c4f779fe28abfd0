#include "ShadingRenderCompare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>

#include "Common/ColorComponents.h"
#include "Common/StringRef.h"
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

}  // namespace kzr::PDF::testing
