// CMYKToRGBTableGen: the grid of the engine's default CMYK-to-RGB transform,
// made at build time by the calls the engine makes (the built-in CMYK and
// sRGB profiles, perceptual intent, 8-bit samples). lcms2 builds that
// transform by sampling the whole profile chain into one 16-bit grid, about
// 50 ms of tone curves in every process that converts a DeviceCMYK colour;
// the engine evaluates the same grid with lcms2's own interpolation, and a
// test compares it with the transform lcms2 makes.
//
// When lcms2 does not end with exactly one 16-bit grid, the header says so
// (KZR_CMYK_TO_RGB_GRID 0) and the engine makes the transform as before.
//
//   CMYKToRGBTableGen <cmyk.icc> <rgb.icc> <out.h>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <lcms2.h>
#include <lcms2_plugin.h>

#include "CMS/gen/WriteHeader.h"

// lcms2's pipeline optimiser: exported, declared only in its internal header.
extern "C" cmsBool _cmsOptimizePipeline(cmsContext context, cmsPipeline** lut, cmsUInt32Number intent,
                                        cmsUInt32Number* input_format, cmsUInt32Number* output_format,
                                        cmsUInt32Number* flags);

namespace {

int g_grid = 0;
std::vector<cmsUInt16Number> g_table;

// A transform plug-in sees the pipeline before lcms2 optimises it; it
// optimises a copy the same way, keeps the grid, and declines, so the
// transform itself is made as always.
cmsBool KeepGrid(_cmsTransform2Fn*, void**, _cmsFreeUserDataFn*, cmsPipeline** lut, cmsUInt32Number* input_format,
                 cmsUInt32Number* output_format, cmsUInt32Number* flags) {
    cmsPipeline* copy = cmsPipelineDup(*lut);
    if (!copy) return FALSE;
    cmsUInt32Number in = *input_format, out = *output_format, f = *flags;
    if (_cmsOptimizePipeline(cmsGetPipelineContextID(copy), &copy, INTENT_PERCEPTUAL, &in, &out, &f) &&
        cmsPipelineStageCount(copy) == 1 && cmsPipelineInputChannels(copy) == 4 &&
        cmsPipelineOutputChannels(copy) == 3) {
        cmsStage* stage = cmsPipelineGetPtrToFirstStage(copy);
        const auto* clut = static_cast<const _cmsStageCLutData*>(cmsStageData(stage));
        if (cmsStageType(stage) == cmsSigCLutElemType && clut && !clut->HasFloatValues && clut->Params) {
            const cmsUInt32Number n = clut->Params->nSamples[0];
            bool square = clut->Params->nInputs == 4 && clut->Params->nOutputs == 3;
            for (int i = 1; i < 4; ++i) square = square && clut->Params->nSamples[i] == n;
            if (square && n >= 2 && clut->nEntries == n * n * n * n * 3) {
                g_grid = static_cast<int>(n);
                g_table.assign(clut->Tab.T, clut->Tab.T + clut->nEntries);
            }
        }
    }
    cmsPipelineFree(copy);
    return FALSE;
}

std::vector<char> ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: CMYKToRGBTableGen <cmyk.icc> <rgb.icc> <out.h>\n");
        return 2;
    }
    const std::vector<char> cmyk_icc = ReadFile(argv[1]);
    const std::vector<char> rgb_icc = ReadFile(argv[2]);
    if (cmyk_icc.empty() || rgb_icc.empty()) {
        std::fprintf(stderr, "CMYKToRGBTableGen: cannot read the profiles\n");
        return 1;
    }
    static cmsPluginTransform plugin{};
    plugin.base.Magic = cmsPluginMagicNumber;
    plugin.base.ExpectedVersion = 2080;
    plugin.base.Type = cmsPluginTransformSig;
    plugin.factories.xform = KeepGrid;
    cmsContext context = cmsCreateContext(&plugin, nullptr);
    cmsHPROFILE cmyk = context ? cmsOpenProfileFromMemTHR(context, cmyk_icc.data(),
                                                          static_cast<cmsUInt32Number>(cmyk_icc.size()))
                               : nullptr;
    cmsHPROFILE rgb = context ? cmsOpenProfileFromMemTHR(context, rgb_icc.data(),
                                                         static_cast<cmsUInt32Number>(rgb_icc.size()))
                              : nullptr;
    cmsHTRANSFORM transform =
        cmyk && rgb ? cmsCreateTransformTHR(context, cmyk, TYPE_CMYK_8, rgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0)
                    : nullptr;
    if (!transform) {
        std::fprintf(stderr, "CMYKToRGBTableGen: lcms2 made no transform\n");
        return 1;
    }
    cmsDeleteTransform(transform);
    cmsCloseProfile(rgb);
    cmsCloseProfile(cmyk);
    cmsDeleteContext(context);

    std::string text =
        "// Generated at build time by src/CMS/gen/CMYKToRGBTableGen.cpp: do not edit.\n"
        "// The 16-bit grid lcms2 samples for the engine's default CMYK-to-RGB transform\n"
        "// (grid points per channel, then C-major entries of three values).\n"
        "#pragma once\n";
    text += "#define KZR_CMYK_TO_RGB_GRID " + std::to_string(g_grid) + "\n";
    text += "#define KZR_CMYK_TO_RGB_TABLE \\\n";
    if (g_table.empty()) text += "    0\n";
    for (std::size_t i = 0; i < g_table.size(); i += 12) {
        text += "   ";
        for (std::size_t j = i; j < i + 12 && j < g_table.size(); ++j) text += " " + std::to_string(g_table[j]) + ",";
        text += i + 12 < g_table.size() ? " \\\n" : "\n";
    }
    return WriteHeader("CMYKToRGBTableGen", argv[3], text);
}
