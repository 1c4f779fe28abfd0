// Every mesh shading (types 4 to 7) of the development corpus
// (KZR_CORPUS_DIR) against pdftoppm: tessellated, alone on a page, and our
// interpolated triangles compared with the render at a grid. Prints each
// shading's figures. Skips when the corpus is absent.
//
// Every shading must parse and tessellate; the colours must agree at 99 %
// of all points compared over the corpus, and at 99 % of each shading's
// points unless the shading is a known difference (kKnownDifferences below,
// printed with the figures), which must still reach the share listed there.
//
// The known differences were measured against MuPDF's render (mutool draw)
// as well, and against the patch surface sampled densely (120 x 120 and more
// points a patch) straight from its definition in ISO 32000 (the 16 points
// in stream order, edge flags 1 to 3, Decode in double precision). In the
// GeoTopo objects our triangles agree with that surface within one level
// wherever both paint, and cover what it covers but for a few tens of pixels
// along its outline; in the pdf.js files they agree at 99.9 % (Coons) and
// 99.7 % (tensor) of the pixels, the others lying along the curves where
// patches meet.
// - GeoTopo-komprimiert.pdf holds a chain of single, black, tensor-product
//   patches (objects 279 to 313) that fold over themselves: their iso-curves
//   of constant v run out and back (in object 313, at v = 0.5, from x = 18.8
//   pixels at u = 0 out to 26.7 at u = 0.5 and back to 15.0 at u = 1). poppler
//   fills a patch whose corner colours agree as the closed path of its four
//   boundary curves; for a folding patch that path encloses only part of
//   what the patch covers. That path, filled by the nonzero rule, agrees with
//   pdftoppm at every compared point of these objects (but 311, which is not
//   flat), and MuPDF agrees with us at every point of objects 279 to 305.
// - MuPDF decodes mesh coordinates in single precision. With /Decode
//   [-16384 16384] and 24 bits a step is 32768 / (2^24 - 1) units, a hair
//   over 2^-9, which is also a float's spacing from 16384 to 32768: near
//   these coordinates raw * step lies about half a spacing past the float
//   grid and is rounded up, so every point of these patches moves by
//   +0.00097 units in x and in y. Scaled onto the page that is 0.04 pixels
//   for object 291 (5.3 units high) but 3.5 pixels for object 309 and 7.5
//   for objects 311 and 313 (0.031 units high): MuPDF then agrees with us at
//   96 %, 89 % and 44 % of the points, and at 100 % with the surface decoded
//   in float. The same patch 313 encoded with /Decode [88 89 52 53] (exact
//   in a float) renders in MuPDF as ours at all 111 points.
// - Object 311 has a colour gradient of 12 levels; poppler subdivides it and
//   fills each piece flat, up to 6 levels off the exact colour.
// - The pdf.js files with all edge flags hold four patches each, meeting
//   along curves where the colour jumps; near those, the renderer's curve and
//   our chords of it (within the 2 device units the renderer's tolerance
//   allows) fall on either side of a point, and both renderers paint flat or
//   linear pieces a few levels off the exact colours (the exact surface
//   itself agrees with pdftoppm at 98.4 % and 98.2 % of the points).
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
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

namespace fs = std::filesystem;

// A shading that agrees with pdftoppm at under 99 % of its points for a
// reason of the renderer's (above), and the share it must still reach.
struct KnownDifference {
    const char* file;
    UInt32 object;
    double least;
    const char* why;
};

constexpr char kGeoTopo[] = "py-pdf/GeoTopo-komprimiert.pdf";
constexpr char kFoldedOutline[] =
    "folded flat patch: poppler fills the path of its boundary curves, MuPDF agrees with us";
constexpr char kFoldedOutlineAndFloat[] =
    "folded flat patch: poppler fills the path of its boundary curves; MuPDF's single-precision "
    "coordinates move the tiny patch by 0.00097 units";
constexpr KnownDifference kKnownDifferences[] = {
    {kGeoTopo, 279, 0.92, kFoldedOutline},
    {kGeoTopo, 291, 0.48, kFoldedOutline},
    {kGeoTopo, 297, 0.45, kFoldedOutline},
    {kGeoTopo, 301, 0.47, kFoldedOutline},
    {kGeoTopo, 305, 0.49, kFoldedOutline},
    {kGeoTopo, 309, 0.61, kFoldedOutlineAndFloat},
    {kGeoTopo, 311, 0.80,
     "poppler's flat pieces are up to 6 levels off; MuPDF's single-precision coordinates move the tiny patch "
     "by 0.00097 units"},
    {kGeoTopo, 313, 0.17, kFoldedOutlineAndFloat},
    {"pdfjs/coons-allflags-withfunction.pdf", 10, 0.975,
     "patches meet along curves of colour jumps (chords within the tolerance); renderers' flat pieces"},
    {"pdfjs/tensor-allflags-withfunction.pdf", 10, 0.975,
     "patches meet along curves of colour jumps (chords within the tolerance); renderers' flat pieces"},
};

const KnownDifference* FindKnownDifference(const std::string& file, UInt32 object) {
    for (const KnownDifference& k : kKnownDifferences) {
        if (file == k.file && object == k.object) return &k;
    }
    return nullptr;
}

int MeshType(SDF::Obj* obj) {
    if (!obj || !obj->IsStream()) return 0;
    SDF::Obj* type = obj->FindObj(SDF::Name(SDF::BuiltinName::kShadingType));
    if (!type || !type->IsNumber()) return 0;
    const double t = type->GetNumber();
    return t >= 4 && t < 8 ? static_cast<int>(t) : 0;
}

TEST(MeshCorpus, EveryMeshShadingAgreesWithPoppler) {
    const fs::path dir = test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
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
            if (outcome == testing::Outcome::e_no_tool) KZR_SKIP_MISSING(why);
            ASSERT_EQ(outcome, testing::Outcome::e_compared) << row.file << " object " << n << ": " << why;
            ++compared;
            std::printf("%s object %u (type %d): %d/%d points within 3 levels (%.2f %%), max difference %d\n",
                        row.file.c_str(), n, type, r.agreeing, r.points, 100 * r.Share(), r.max_diff);
            if (r.Share() < 0.99) {
                const KnownDifference* known = FindKnownDifference(row.file, n);
                if (!known) {
                    ADD_FAILURE() << row.file << " object " << n << " agrees at under 99 % and is no known difference, "
                                  << "first " << r.first;
                } else {
                    std::printf("  known difference: %s\n", known->why);
                    EXPECT_GE(r.Share(), known->least) << row.file << " object " << n;
                }
            }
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
