#pragma once
// Converting small documents in the converter's tests and reading them
// back: a package made in memory, one of its parts, a pdftoppm rendering
// and the comparison of an area of two renders.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Filters/MemoryFilter.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "SDF/SDFDoc.h"
#include "Tesselink/TesselinkImpl.h"

#include "Filters/FilterReader.h"
#include "XpsRenderCheck.h"
#include "ZIP/ZipPackage.h"

namespace kzr::tesselink::testing {

// A part of the archive, read with our ZIP reader; "<missing>" when absent.
inline std::string Part(const std::string& package, const std::string& name) {
    opc::ZipPackage zip(reinterpret_cast<const unsigned char*>(package.data()), package.size());
    const opc::iPackagePart* part = zip.FindPart(name);
    if (!part) return "<missing>";
    Filters::FilterPtr filter = zip.OpenPart(*part);
    Filters::FilterReader reader(filter.get());
    std::string data;
    for (int c; (c = reader.Get()) >= 0;) data.push_back(static_cast<char>(c));
    return data;
}

// Every page of the PDF converted into a package in memory, each page its
// own fixed page; configure sets the converter up before the package starts.
inline std::string ConvertInMemory(const std::string& pdf_bytes, ErrorCallback callback, void* data,
                                   const std::function<void(TesselinkImpl&)>& configure = {}) {
    PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(pdf_bytes.data()), pdf_bytes.size());
    const int pages = doc.GetPageCount();
    std::vector<Int32> map(pages + 1, 0);
    for (int i = 1; i <= pages; ++i) map[i] = i;
    auto memory = std::make_unique<Filters::MemoryFilter>(16000, false);
    Filters::MemoryFilter* archive = memory.get();
    TesselinkImpl converter;
    converter.SetErrorCallback(callback, data);
    if (configure) configure(converter);
    converter.BeginPackage(*doc.GetSDFDoc(), std::move(memory), &map);
    for (int i = 1; i <= pages; ++i) converter.ConvertPage(doc.GetPageIterator(i).Current());
    converter.Finish();
    return std::string(reinterpret_cast<const char*>(archive->GetBuffer()), archive->Count());
}

// Fixed page n of a package.
inline std::string PagePart(const std::string& package, int n) {
    return Part(package, "/Documents/1/Pages/" + std::to_string(n) + ".fpage");
}

// How far apart the mean colours of an area (page units, y down) of two
// renders lie, summed over the three channels; a and b receive them.
inline double AreaColourDistance(const xps::testing::Render& ours, const xps::testing::Render& theirs, double x0,
                                 double y0, double x1, double y1, double (&a)[3], double (&b)[3]) {
    ours.MeanColor(x0, y0, x1, y1, a);
    theirs.MeanColor(x0, y0, x1, y1, b);
    return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
}

// The mean colours of an area of two renders lie within the tolerance.
inline ::testing::AssertionResult AreaColoursMatch(const xps::testing::Render& ours,
                                                   const xps::testing::Render& theirs, double x0, double y0,
                                                   double x1, double y1, double tolerance = 30) {
    double a[3], b[3];
    const double distance = AreaColourDistance(ours, theirs, x0, y0, x1, y1, a, b);
    if (distance < tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at " << x0 << "," << y0 << ": " << a[0] << " " << a[1] << " " << a[2]
                                         << " against " << b[0] << " " << b[1] << " " << b[2];
}

// The share (0 to 1) of the cells of a grid x grid split of the page, over
// the area both renders cover, whose mean colours lie within the tolerance.
inline double AgreeingCells(const xps::testing::Render& a, const xps::testing::Render& b, int grid,
                            double tolerance) {
    const double w = std::min(a.width * 96.0 / a.dpi, b.width * 96.0 / b.dpi);
    const double h = std::min(a.height * 96.0 / a.dpi, b.height * 96.0 / b.dpi);
    int agree = 0;
    for (int j = 0; j < grid; ++j)
        for (int i = 0; i < grid; ++i) {
            double ca[3], cb[3];
            agree += AreaColourDistance(a, b, w * i / grid, h * j / grid, w * (i + 1) / grid, h * (j + 1) / grid,
                                        ca, cb) <= tolerance;
        }
    return double(agree) / (grid * grid);
}

// A binary PPM (P6) as written by pdftoppm.
inline bool ReadPpm(const std::string& path, xps::testing::Render& render) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    int max = 0;
    const bool ok = std::fscanf(file, "P6 %d %d %d", &render.width, &render.height, &max) == 3 && max == 255 &&
                    render.width > 0 && render.height > 0 && std::fgetc(file) != EOF;
    if (ok) {
        render.rgb.resize(static_cast<size_t>(render.width) * render.height * 3);
        render.ran = std::fread(render.rgb.data(), 1, render.rgb.size(), file) == render.rgb.size();
    }
    std::fclose(file);
    return render.ran;
}

}  // namespace kzr::tesselink::testing
