// Every mesh shading (types 4 to 7) of the development corpus
// (KZR_CORPUS_DIR) against pdftoppm: tessellated, alone on a page, and our
// interpolated triangles compared with the render at a grid. Prints each
// shading's figures. Skips when the corpus is absent.
//
// Every shading must parse and tessellate; the colours must agree at 99 %
// of all points compared over the corpus. Single shadings may fall short:
// poppler paints some tiny tensor-product patches of GeoTopo-komprimiert.pdf
// (object 291 and its neighbours) as the outline of their edges, where the
// patch surface itself, sampled densely, and MuPDF's render cover what our
// triangles cover; and where two patches of different colours meet along a
// curve, its curve and our chords of it differ by up to the 2 device units
// the renderer's tolerance allows.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../MeshCompare.h"
#include "Common/UString.h"
#include "CorpusManifest.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {
namespace {

namespace fs = std::filesystem;

int MeshType(SDF::Obj* obj) {
    if (!obj || !obj->IsStream()) return 0;
    SDF::Obj* type = obj->FindObj(SDF::Name(SDF::BuiltinName::kShadingType));
    if (!type || !type->IsNumber()) return 0;
    const double t = type->GetNumber();
    return t >= 4 && t < 8 ? static_cast<int>(t) : 0;
}

TEST(MeshCorpus, EveryMeshShadingAgreesWithPoppler) {
    const fs::path dir = test::CorpusDir();
    if (dir.empty()) GTEST_SKIP() << "SKIPPED: KZR_CORPUS_DIR not set";
    int compared = 0;
    long long points = 0, agreeing = 0;
    for (const test::ManifestRow& row : test::ReadManifest(dir)) {
        if (row.tags.find("shading:4") == std::string::npos && row.tags.find("shading:5") == std::string::npos &&
            row.tags.find("shading:6") == std::string::npos && row.tags.find("shading:7") == std::string::npos) {
            continue;
        }
        Common::CountedRef<SDF::SDFLinarDoc> doc =
            SDF::SDFLinarDoc::OpenFile(UString::FromStdStringUtf8((dir / row.file).string()));
        if (!doc->IsAuthorized() && !row.password.empty())
            doc->InitStdSecurityHandler(UString::FromStdStringUtf8(row.password));
        ASSERT_TRUE(doc->IsAuthorized()) << row.file;
        int found = 0;
        for (UInt32 n = 1; n < doc->XRefSize(); ++n) {
            SDF::Indirect* entry = doc->FindEntry(n);
            if (!entry || entry->IsFree()) continue;
            const int type = MeshType(entry->Resolve(true));
            if (!type) continue;
            ++found;
            testing::GridResult r;
            std::string why;
            const testing::Outcome outcome = testing::CompareMeshWithPoppler(entry, r, why);
            if (outcome == testing::Outcome::e_no_tool) GTEST_SKIP() << why;
            ASSERT_EQ(outcome, testing::Outcome::e_compared) << row.file << " object " << n << ": " << why;
            ++compared;
            std::printf("%s object %u (type %d): %d/%d points within 3 levels (%.2f %%), max difference %d\n",
                        row.file.c_str(), n, type, r.agreeing, r.points, 100 * r.Share(), r.max_diff);
            points += r.points;
            agreeing += r.agreeing;
        }
        EXPECT_GT(found, 0) << row.file << " is tagged with a mesh shading";
    }
    EXPECT_GT(compared, 0);
    std::printf("%d mesh shadings: %lld/%lld points within 3 levels (%.2f %%)\n", compared, agreeing, points,
                points ? 100.0 * agreeing / points : 0.0);
    EXPECT_GE(agreeing, points * 99 / 100);
}

}  // namespace
}  // namespace kzr::PDF
