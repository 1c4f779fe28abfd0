// GrayToRGBTableGen: the engine's default gray-to-RGB transform as a table of
// the 256 gray bytes, made at build time by the calls the engine makes (its
// gray profile of gamma 2.2 on D50, the built-in sRGB profile, perceptual
// intent, 8-bit samples). Building that transform costs every process about
// 2 ms of tone-curve sampling; the table gives the same bytes, and a test
// compares it with the transform the engine makes.
//
//   GrayToRGBTableGen <sRGB-parametric.icc> <out.h>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <lcms2.h>

#include "CMS/gen/WriteHeader.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: GrayToRGBTableGen <sRGB-parametric.icc> <out.h>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<char> icc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (icc.empty()) {
        std::fprintf(stderr, "GrayToRGBTableGen: cannot read %s\n", argv[1]);
        return 1;
    }
    cmsContext context = cmsCreateContext(nullptr, nullptr);
    cmsToneCurve* gamma = context ? cmsBuildGamma(context, 2.2) : nullptr;
    cmsHPROFILE gray = gamma ? cmsCreateGrayProfileTHR(context, cmsD50_xyY(), gamma) : nullptr;
    if (gamma) cmsFreeToneCurve(gamma);
    cmsHPROFILE rgb = context ? cmsOpenProfileFromMemTHR(context, icc.data(), static_cast<cmsUInt32Number>(icc.size()))
                              : nullptr;
    cmsHTRANSFORM transform =
        gray && rgb ? cmsCreateTransformTHR(context, gray, TYPE_GRAY_8, rgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0)
                    : nullptr;
    if (!transform) {
        std::fprintf(stderr, "GrayToRGBTableGen: lcms2 made no transform\n");
        return 1;
    }
    unsigned char gray_bytes[256];
    unsigned char rgb_bytes[256 * 3];
    for (int i = 0; i < 256; ++i) gray_bytes[i] = static_cast<unsigned char>(i);
    cmsDoTransform(transform, gray_bytes, rgb_bytes, 256);
    cmsDeleteTransform(transform);
    cmsCloseProfile(rgb);
    cmsCloseProfile(gray);
    cmsDeleteContext(context);

    std::string text =
        "// Generated at build time by src/CMS/gen/GrayToRGBTableGen.cpp: do not edit.\n"
        "// The RGB bytes of each gray byte through the engine's default transform.\n"
        "#pragma once\n"
        "#define KZR_GRAY_TO_RGB_TABLE \\\n";
    for (int i = 0; i < 256; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "    %d, %d, %d,%s\n", rgb_bytes[3 * i], rgb_bytes[3 * i + 1],
                      rgb_bytes[3 * i + 2], i < 255 ? " \\" : "");
        text += line;
    }
    return WriteHeader("GrayToRGBTableGen", argv[2], text);
}
