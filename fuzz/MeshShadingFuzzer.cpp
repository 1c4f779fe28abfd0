// Fuzz target for mesh shadings (types 4 to 7): the input's stream data
// under a small fixed dictionary, parsed and tessellated.
// The first three bytes choose the dictionary:
//   byte 0: /ShadingType 4 + (b & 3); colour space (b >> 2) & 3: DeviceGray,
//           DeviceRGB, DeviceCMYK or an Indexed gray palette of 256 entries;
//           bit 4: a /Function of one input into the space's components,
//           by (b >> 5) & 3: 0 and 3 exponential with /N 1, 1 with /N 3,
//           2 stitching two of /N 1 with a jump at 0.5.
//   byte 1: /BitsPerCoordinate one of 1 2 4 8 12 16 24 32 (b & 7);
//           /BitsPerComponent one of 1 2 4 8 12 16 3 32 ((b >> 3) & 7, the
//           last two refused); /BitsPerFlag one of 2 4 8 1 (b >> 6).
//   byte 2: the device scale of the mesh request (1 + b) and, for type 5,
//           /VerticesPerRow 2 + b % 8.
// The rest is the stream's data (at most 64 KiB). Every triangle's colour
// is asked for at its centre, through the function where there is one.
// Contract: returns, or parsing or tessellating throws kzr::Common::Exception,
// which is caught here; no sanitizer report; time and memory bounded by
// MeshLimits.h.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Exception.h"
#include "FuzzDocs.h"
#include "PDF/Shading/Shading.h"
#include "PDF/Shading/ShadingImpl.h"
#include "SDF/Indirect.h"
#include "SDF/Rect.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;

constexpr std::size_t kMaxData = 64 * 1024;

std::string Repeat(int n, const char* text) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
}

std::string Dictionary(const std::uint8_t* head, std::size_t data_size) {
    static const int kCoord[] = {1, 2, 4, 8, 12, 16, 24, 32};
    static const int kComp[] = {1, 2, 4, 8, 12, 16, 3, 32};
    static const int kFlag[] = {2, 4, 8, 1};
    const int type = 4 + (head[0] & 3);
    const int space = (head[0] >> 2) & 3;
    const bool function = (head[0] >> 4) & 1;
    static const char* kSpaces[] = {"/DeviceGray", "/DeviceRGB", "/DeviceCMYK", nullptr};
    static const int kComps[] = {1, 3, 4, 1};
    std::string cs = space == 3 ? "[/Indexed /DeviceGray 255 <" + Repeat(64, "00112233") + ">]" : kSpaces[space];
    const int comps = kComps[space];
    std::string decode = "[0 100 0 100 ";
    if (space == 3) decode += "0 255";
    else if (function) decode += "0 1";
    else decode += Repeat(comps, "0 1 ");
    decode += "]";
    std::string out = "<< /ShadingType " + std::to_string(type) + " /ColorSpace " + cs +
                      " /BitsPerCoordinate " + std::to_string(kCoord[head[1] & 7]) + " /BitsPerComponent " +
                      std::to_string(kComp[(head[1] >> 3) & 7]) + " /Decode " + decode;
    if (type == 5) out += " /VerticesPerRow " + std::to_string(2 + head[2] % 8);
    else out += " /BitsPerFlag " + std::to_string(kFlag[head[1] >> 6]);
    if (function) {
        const int kind = (head[0] >> 5) & 3;
        const std::string ramp = "<< /FunctionType 2 /Domain [0 1] /C0 [" + Repeat(comps, "0 ") + "] /C1 [" +
                                 Repeat(comps, "1 ") + "] /N " + (kind == 1 ? "3" : "1") + " >>";
        if (kind == 2) {
            const std::string back = "<< /FunctionType 2 /Domain [0 1] /C0 [" + Repeat(comps, "1 ") + "] /C1 [" +
                                     Repeat(comps, "0.5 ") + "] /N 1 >>";
            out += " /Function << /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [" +
                   ramp + " " + back + "] >>";
        } else {
            out += " /Function " + ramp;
        }
    }
    out += " /Length " + std::to_string(data_size) + " >>";
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::size_t data_size = size - 3 > kMaxData ? kMaxData : size - 3;
    const std::string body = Dictionary(data, data_size) + "\nstream\n" +
                             std::string(reinterpret_cast<const char*>(data + 3), data_size) + "\nendstream";
    const std::string file = fuzz::FileWithObject2(body);
    try {
        SDF::SDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size(), false, 0);
        PDF::Shading sh(doc.GetObj(2));
        PDF::Shd::ShadingImpl& impl = *sh.GetImpl();
        double sum = 0;
        std::vector<PDF::Shd::GouraudMesh> meshes;
        if (impl.GetType() <= PDF::Shd::ShadingImpl::e_lattice_gouraud_shading) {
            meshes.push_back(impl.GetGouraudMesh());
        } else {
            const double scale = 1.0 + data[2];
            impl.GetGouraudMeshes(meshes, Common::Matrix2D(scale, 0, 0, -scale, 0, 100 * scale),
                                  SDF::Rect(0, 0, 100 * scale, 100 * scale), true, 2.0);
            // A pan and a new clip re-emit what was built.
            impl.GetGouraudMeshes(meshes, Common::Matrix2D(scale, 0, 0, -scale, -50 * scale, 100 * scale),
                                  SDF::Rect(0, 0, 50 * scale, 100 * scale), true, 2.0);
        }
        Common::ColorComponents color;
        for (const PDF::Shd::GouraudMesh& m : meshes) {
            for (int t = 0; t < m.num_triangles; ++t) {
                for (int k = 0; k < 3; ++k) sum += m.vertices[m.triangles[t].v[k]].color[0];
                PDF::Shd::MeshColorAt(m, t, 1.0 / 3, 1.0 / 3, 1.0 / 3, color);
                sum += color[0];
            }
            for (int e = 0; e < m.num_edges; ++e) sum += m.vertices[m.edges[e].v0].x + m.vertices[m.edges[e].v1].y;
        }
        volatile double keep = sum;
        (void)keep;
    } catch (const Common::Exception&) {
    }
    return 0;
}
