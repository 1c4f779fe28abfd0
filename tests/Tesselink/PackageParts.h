#pragma once
// Reading converted packages back in the converter's tests: one part of a
// package held in memory, and a pdftoppm rendering to compare a page with.
#include <cstdio>
#include <string>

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

// A binary PPM (P6) as written by pdftoppm.
inline bool ReadPpm(const std::string& path, xps::testing::Render& render) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    int max = 0;
    const bool ok = std::fscanf(file, "P6 %d %d %d", &render.width, &render.height, &max) == 3 && max == 255 &&
                    std::fgetc(file) != EOF;
    if (ok) {
        render.rgb.resize(static_cast<size_t>(render.width) * render.height * 3);
        render.ran = std::fread(render.rgb.data(), 1, render.rgb.size(), file) == render.rgb.size();
    }
    std::fclose(file);
    return render.ran;
}

}  // namespace kzr::tesselink::testing
