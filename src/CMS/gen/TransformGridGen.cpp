// TransformGridGen: the grid of one of the engine's default transforms
// between the built-in profiles, made at build time by the calls the engine
// makes (perceptual intent, 8-bit samples, flags 0). lcms2 builds such a
// transform by sampling the whole profile chain into one 16-bit grid, some
// 15 to 50 ms of tone curves in every process that converts a colour that
// way; the engine evaluates the same grid with lcms2's own interpolation,
// and a test compares it with the transform lcms2 makes.
//
// When lcms2 does not end with exactly one 16-bit grid of the profiles'
// channel counts, the header says so (grid 0) and the engine makes the
// transform as before.
//
//   TransformGridGen <in.icc> <out.icc> <NAME> <out.h>
// writes KZR_<NAME>_GRID (points per channel) and KZR_<NAME>_TABLE.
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

cmsUInt32Number g_inputs = 0;
cmsUInt32Number g_outputs = 0;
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
        cmsPipelineStageCount(copy) == 1 && cmsPipelineInputChannels(copy) == g_inputs &&
        cmsPipelineOutputChannels(copy) == g_outputs) {
        cmsStage* stage = cmsPipelineGetPtrToFirstStage(copy);
        const auto* clut = static_cast<const _cmsStageCLutData*>(cmsStageData(stage));
        if (cmsStageType(stage) == cmsSigCLutElemType && clut && !clut->HasFloatValues && clut->Params) {
            const cmsUInt32Number n = clut->Params->nSamples[0];
            bool square = clut->Params->nInputs == g_inputs && clut->Params->nOutputs == g_outputs;
            cmsUInt32Number entries = g_outputs;
            for (cmsUInt32Number i = 0; i < g_inputs; ++i) {
                square = square && clut->Params->nSamples[i] == n;
                entries *= n;
            }
            if (square && n >= 2 && clut->nEntries == entries) {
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

// The engine's pixel format of a profile: interleaved bytes of its space.
cmsUInt32Number Format(cmsHPROFILE profile) {
    const cmsColorSpaceSignature cs = cmsGetColorSpace(profile);
    return COLORSPACE_SH(static_cast<cmsUInt32Number>(_cmsLCMScolorSpace(cs))) | CHANNELS_SH(cmsChannelsOf(cs)) |
           BYTES_SH(1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: TransformGridGen <in.icc> <out.icc> <NAME> <out.h>\n");
        return 2;
    }
    const std::vector<char> in_icc = ReadFile(argv[1]);
    const std::vector<char> out_icc = ReadFile(argv[2]);
    const std::string name = argv[3];
    if (in_icc.empty() || out_icc.empty()) {
        std::fprintf(stderr, "TransformGridGen: cannot read the profiles\n");
        return 1;
    }
    static cmsPluginTransform plugin{};
    plugin.base.Magic = cmsPluginMagicNumber;
    plugin.base.ExpectedVersion = 2080;
    plugin.base.Type = cmsPluginTransformSig;
    plugin.factories.xform = KeepGrid;
    cmsContext context = cmsCreateContext(&plugin, nullptr);
    cmsHPROFILE in =
        context ? cmsOpenProfileFromMemTHR(context, in_icc.data(), static_cast<cmsUInt32Number>(in_icc.size()))
                : nullptr;
    cmsHPROFILE out =
        context ? cmsOpenProfileFromMemTHR(context, out_icc.data(), static_cast<cmsUInt32Number>(out_icc.size()))
                : nullptr;
    cmsHTRANSFORM transform = nullptr;
    if (in && out) {
        g_inputs = cmsChannelsOf(cmsGetColorSpace(in));
        g_outputs = cmsChannelsOf(cmsGetColorSpace(out));
        transform = cmsCreateTransformTHR(context, in, Format(in), out, Format(out), INTENT_PERCEPTUAL, 0);
    }
    if (!transform) {
        std::fprintf(stderr, "TransformGridGen: lcms2 made no transform\n");
        return 1;
    }
    cmsDeleteTransform(transform);
    cmsCloseProfile(out);
    cmsCloseProfile(in);
    cmsDeleteContext(context);

    std::string text =
        "// Generated at build time by src/CMS/gen/TransformGridGen.cpp: do not edit.\n"
        "// The 16-bit grid lcms2 samples for one of the engine's default transforms\n"
        "// (grid points per channel, then entries of the output values, the first\n"
        "// input channel varying slowest).\n"
        "#pragma once\n";
    text += "#define KZR_" + name + "_GRID " + std::to_string(g_grid) + "\n";
    text += "#define KZR_" + name + "_TABLE \\\n";
    if (g_table.empty()) text += "    0\n";
    for (std::size_t i = 0; i < g_table.size(); i += 12) {
        text += "   ";
        for (std::size_t j = i; j < i + 12 && j < g_table.size(); ++j) text += " " + std::to_string(g_table[j]) + ",";
        text += i + 12 < g_table.size() ? " \\\n" : "\n";
    }
    return WriteHeader("TransformGridGen", argv[4], text);
}
