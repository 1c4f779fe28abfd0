/*
 * Decodes a patch stream into Coons or tensor patches. Each round of the loop reads a flag, takes
 * over four points and two colours from the previous patch if the flag is not 0, reads the rest as
 * raw samples and only then decodes them into the new patch. Two raw buffers carry the state: cur
 * is being filled, prev keeps the last finished patch. The reads must stay in this order, since a
 * field's position follows from the fields before it.
 */
#include "PDF/Shading/PatchStream.h"

#include "Common/Exception.h"
#include "Filters/BitStreamReader.h"
#include "PDF/Shading/MeshLimits.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Shd {
namespace {

constexpr MeshReportTexts kCoonsTexts{"PDF/Shading/CoonsShading", "Bad Decode Array",
                                      "Bad Function entry in Type 6 shading", "Invalid parameter in type 6 shading", 6};
constexpr MeshReportTexts kTensorTexts{"PDF/Shading/TensorShading", "Bad Decode array",
                                       "Bad Function entry in Type 7 shading", "Invalid parameter in type 7 shading",
                                       7};

// Raw samples of one patch in stream order: 16 points (Coons uses 12) and
// 4 colours of up to 32 values.
struct RawPatch {
    UInt32 x[16] = {};
    UInt32 y[16] = {};
    UInt32 color[4][32] = {};
};

// The previous patch's points and colours that a flag carries over.
constexpr int kSharedPoints[4][4] = {{0, 0, 0, 0}, {3, 4, 5, 6}, {6, 7, 8, 9}, {9, 10, 11, 0}};
// The row is the flag: flag 1 hands on colours 1 and 2, flag 3 wraps round to 3 and 0. Row 0 is
// not used, as flag 0 reads all four colours.
constexpr int kSharedColors[4][2] = {{0, 0}, {1, 2}, {2, 3}, {3, 0}};

}  // namespace

void ParsePatches(SDF::Obj* shading, const ColorSpace& cs, bool tensor, MeshStreamFormat& format,
                  std::vector<std::unique_ptr<ShadingPatch>>& patches) {
    const MeshReportTexts& texts = tensor ? kTensorTexts : kCoonsTexts;
    ReadMeshStreamFormat(shading, cs, true, texts, format);

    Filters::FilterPtr data = shading->GetDecodedStream();
    Filters::BitStreamReader reader(data.get(), 8);
    patches.clear();
    patches.reserve(100);
    const int points = tensor ? 16 : 12;
    const int values = format.ColorValues();
    RawPatch prev, cur;
    std::shared_ptr<const std::vector<Function>> functions;
    // One copy of the functions is shared by all patches. The pointer stays null when the shading
    // has none, and the corner parameters are then skipped.
    if (!format.functions.empty()) functions = std::make_shared<const std::vector<Function>>(format.functions);
    while (reader.Peek() >= 0) {
        // Checked before the append, so a stream of exactly kMaxPatches patches still passes.
        if (static_cast<Int64>(patches.size()) >= MeshLimits::kMaxPatches) {
            Common::Report({"num_patches <= kMaxPatches", __LINE__, texts.file, "Parse"},
                           "Type %d shading holds more than %lld patches", texts.type,
                           static_cast<long long>(MeshLimits::kMaxPatches));
        }
        if (tensor) patches.push_back(std::make_unique<TensorPatch>());
        else patches.push_back(std::make_unique<CoonsPatch>());
        ShadingPatch& patch = *patches.back();

        // The patch was appended above, so the size test below sees 1 for the first patch.
        const UInt32 flag = reader.GetSample(format.bits_per_flag);
        // A flag 1 to 3 continues the previous patch's edge: the first
        // patch has none to continue.
        if (flag > 3 || (flag != 0 && patches.size() == 1)) {
            Common::Report({"false", __LINE__, texts.file, "Parse"}, "Invalid edge flag in type %d shading",
                           texts.type);
        }
        int first_point = 0, first_color = 0;
        if (flag != 0) {
            // The source has to be a separate buffer: with flag 3, cur's point 0 is overwritten by
            // point 9 before it is wanted as the new point 3.
            for (int k = 0; k < 4; ++k) {
                cur.x[k] = prev.x[kSharedPoints[flag][k]];
                cur.y[k] = prev.y[kSharedPoints[flag][k]];
            }
            for (int k = 0; k < 2; ++k) {
                for (int i = 0; i < values; ++i) cur.color[k][i] = prev.color[kSharedColors[flag][k]][i];
            }
            first_point = 4;
            first_color = 2;
        }
        // After a flag of 1 to 3 a Coons patch reads 8 more points and a tensor patch 12; with
        // flag 0 they read 12 and 16.
        for (int k = first_point; k < points; ++k) {
            cur.x[k] = reader.GetSample(format.bits_per_coordinate);
            cur.y[k] = reader.GetSample(format.bits_per_coordinate);
        }
        for (int k = first_color; k < 4; ++k) {
            for (int i = 0; i < values; ++i) cur.color[k][i] = reader.GetSample(format.bits_per_component);
        }
        // Every patch begins on a byte boundary.
        reader.ClearPendingBits();

        // kPatchStreamOrder turns the stream position into the index in the patch's arrays.
        for (int k = 0; k < points; ++k) {
            const int at = kPatchStreamOrder[k];
            patch.m_x[at] = format.DecodeX(cur.x[k]);
            patch.m_y[at] = format.DecodeY(cur.y[k]);
        }
        for (int k = 0; k < 4; ++k) {
            format.DecodeColor(cur.color[k], patch.m_corner_colors[k]);
            if (functions) patch.m_corner_t[k] = format.DecodeParameter(cur.color[k]);
        }
        patch.m_functions = functions;
        patch.m_ncomp = format.ncomp;
        // Raw samples are kept, not decoded ones, so a shared edge decodes to exactly the same
        // values in both patches.
        prev = cur;
    }
}

}  // namespace kzr::PDF::Shd
