// Mesh shadings of the development corpus (types 4 to 7), read and
// tessellated from scratch as a renderer would ask for them: each shading
// scaled onto 1000 x 1000 device pixels, patch meshes with fold-over
// handling and a tolerance of 2 pixels. Reports triangles per second.
#include <algorithm>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "CorpusBench.h"
#include "PDF/Shading/ShadingImpl.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/Rect.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;
using PDF::Shd::GouraudMesh;
using PDF::Shd::ShadingImpl;

// LoadCorpus gathers the mesh shadings once, running Tessellate on each with an identity matrix to
// learn its bounds, and stores the matrix that fits those bounds to the pixel square. The
// benchmark then times Tessellate again with the stored matrix and without bounds. The corpus is
// loaded before the timed loop, so opening files and probing stay out of the result.
struct MeshShading {
    SDF::Obj* obj;
    Common::Matrix2D device;  // its mesh onto 1000 x 1000 pixels
};

// The pointers in shadings own nothing: they can be used only while the documents they came from
// are alive.
struct Corpus {
    std::vector<Common::CountedRef<SDF::SDFLinarDoc>> docs;
    std::vector<MeshShading> shadings;
};

// Triangles of one request on a freshly built shading.
Int64 Tessellate(SDF::Obj* obj, const Common::Matrix2D& device, double* box) {
    // A new object per call keeps results of an earlier call from being reused, so reading the
    // mesh data is measured too.
    std::unique_ptr<ShadingImpl> impl(ShadingImpl::Create(obj));
    std::vector<GouraudMesh> meshes;
    // Shadings up to the lattice type yield one mesh that does not depend on the device matrix;
    // the patch types are subdivided to suit it and may yield several.
    if (impl->GetType() <= ShadingImpl::e_lattice_gouraud_shading) {
        meshes.push_back(impl->GetGouraudMesh());
    } else {
        impl->GetGouraudMeshes(meshes, device, SDF::Rect(-1e9, -1e9, 1e9, 1e9), true, 2.0);
    }
    Int64 triangles = 0;
    for (const GouraudMesh& m : meshes) {
        triangles += m.num_triangles;
        // A null box skips the vertex loop, so timed calls pay nothing for bounds. The bounds are
        // only widened here, so the caller has to set their start values.
        for (int i = 0; box && i < m.num_vertices; ++i) {
            box[0] = std::min(box[0], m.vertices[i].x);
            box[1] = std::min(box[1], m.vertices[i].y);
            box[2] = std::max(box[2], m.vertices[i].x);
            box[3] = std::max(box[3], m.vertices[i].y);
        }
    }
    return triangles;
}

const Corpus& LoadCorpus() {
    // A static local is initialised on the first call only; when the library calls the benchmark
    // function again to settle the iteration count, the same corpus is returned.
    static Corpus corpus = [] {
        Corpus c;
        for (const bench::CorpusFile& f : bench::CorpusFiles()) {
            try {
                auto doc = SDF::SDFLinarDoc::OpenFile(UString::FromStdStringUtf8(f.path.string()));
                if (!doc->IsAuthorized() && !f.password.empty())
                    doc->InitStdSecurityHandler(UString::FromStdStringUtf8(f.password));
                if (!doc->IsAuthorized()) continue;
                bool any = false;
                // Numbering starts at 1 because entry 0 of a cross-reference table is the head of
                // the free list.
                for (UInt32 n = 1; n < doc->XRefSize(); ++n) {
                    SDF::Indirect* entry = doc->FindEntry(n);
                    if (!entry || entry->IsFree()) continue;
                    SDF::Obj* obj = entry->Resolve(true);
                    if (!obj || !obj->IsStream()) continue;
                    SDF::Obj* type = obj->FindObj(SDF::Name(SDF::BuiltinName::kShadingType));
                    if (!type || !type->IsNumber() || type->GetNumber() < 4 || type->GetNumber() >= 8) continue;
                    // The box starts inside out, so the first vertex sets all four sides, and a
                    // mesh without vertices leaves it inverted.
                    double box[4] = {1e300, 1e300, -1e300, -1e300};
                    try {
                        Tessellate(entry, Common::Matrix2D(), box);
                    } catch (const Common::Exception&) {
                        // A shading that cannot be read is passed over and the scan of its file
                        // goes on.
                        continue;
                    }
                    // The negated test drops empty and flat boxes, and also NaN bounds, for which
                    // every comparison is false.
                    if (!(box[2] > box[0] && box[3] > box[1])) continue;
                    const double s = 1000 / std::max(box[2] - box[0], box[3] - box[1]);
                    // The longer side fills 1000 pixels and y is flipped. For x 100 to 300 and y
                    // 50 to 150, s is 5: x maps to 0 to 1000, y = 50 to 1000 and y = 150 to 500.
                    c.shadings.push_back({entry, Common::Matrix2D(s, 0, 0, -s, -box[0] * s, 1000 + box[1] * s)});
                    any = true;
                }
                if (any) c.docs.push_back(doc);
            } catch (const Common::Exception&) {
            }
        }
        return c;
    }();
    return corpus;
}

void BM_CorpusMeshShadings(benchmark::State& state) {
    const Corpus& corpus = LoadCorpus();
    if (corpus.shadings.empty()) {
        state.SkipWithError("no mesh shadings: set KZR_CORPUS_DIR to the corpus");
        return;
    }
    // The sum runs over all iterations, as kIsRate divides it by the elapsed time of the whole
    // run.
    Int64 triangles = 0;
    for (auto _ : state) {
        for (const MeshShading& s : corpus.shadings) triangles += Tessellate(s.obj, s.device, nullptr);
    }
    state.counters["shadings"] = static_cast<double>(corpus.shadings.size());
    state.counters["triangles/s"] = benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CorpusMeshShadings)->Unit(benchmark::kMillisecond);

}  // namespace
