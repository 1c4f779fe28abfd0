// Every function-based, axial and radial shading of the development corpus
// (KZR_CORPUS_DIR): the indirect shading objects, and the direct shadings of
// shading patterns and of /Shading resource dictionaries, each put on a page
// of its own and compared with pdftoppm's rendering at a grid
// (ShadingRenderCompare.h). Prints the figures; skips when the corpus is
// absent.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../ShadingRenderCompare.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "CMS/LittleCMS.h"
#include "CorpusManifest.h"
#include "PDF/Color/ColorSpace.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

// A dictionary or stream with /ShadingType 1, 2 or 3.
bool IsSmoothShading(SDF::Obj* obj) {
    if (!obj || !(obj->IsDict() || obj->IsStream())) return false;
    SDF::Obj* type = obj->FindObj(SDF::Name("ShadingType"));
    if (!type) return false;
    type = type->Resolve(true);
    return type && type->IsNumber() && type->GetNumber() >= 1 && type->GetNumber() < 4;
}

// The shadings of one object: itself, a pattern's direct /Shading, or the
// direct entries of a /Shading resource dictionary.
void Collect(SDF::Obj* obj, UInt32 num, std::vector<std::pair<SDF::Obj*, UInt32>>& out) {
    if (!obj || !(obj->IsDict() || obj->IsStream())) return;
    if (IsSmoothShading(obj)) out.push_back({obj, num});
    SDF::Obj* sh = obj->FindObj(SDF::Name("Shading"));
    if (!sh || sh->IsIndirect()) return;
    if (IsSmoothShading(sh)) out.push_back({sh, num});
    if (!sh->IsDict()) return;
    for (SDF::DictIterator it = sh->DictBegin(); it != sh->DictEnd(); ++it) {
        if (!it->second->IsIndirect() && IsSmoothShading(it->second)) out.push_back({it->second, num});
    }
}

// Shadings that poppler paints otherwise than our model, and why; each must
// still disagree, so the list stays true.
const std::map<std::string, const char*> kExplained = {
    {"pdfjs/function_based_shading.pdf object 11",
     "its calculator function applies mod to results of floor, which are reals: poppler stops the function "
     "with a type mismatch and paints black; mutool paints the checkerboard, as we do"},
};

TEST(ShadingCorpus, SmoothShadingsAgreeWithPoppler) {
    const std::filesystem::path dir = test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    int found = 0, compared = 0, refused = 0, no_area = 0;
    long points = 0, agreeing = 0;
    for (const test::ManifestRow& row : test::ReadManifest(dir)) {
        Common::CountedRef<SDF::SDFLinarDoc> doc;
        try {
            doc = SDF::SDFLinarDoc::OpenFile(UString::FromStdStringUtf8((dir / row.file).string()));
            if (!doc->IsAuthorized() && !row.password.empty())
                doc->InitStdSecurityHandler(UString::FromStdStringUtf8(row.password));
        } catch (const Common::Exception&) {
            continue;
        }
        if (!doc->IsAuthorized()) continue;
        std::vector<std::pair<SDF::Obj*, UInt32>> shadings;
        for (UInt32 num = 1; num < doc->XRefSize(); ++num) {
            try {
                SDF::Indirect* entry = doc->FindEntry(num);
                if (!entry || entry->IsFree()) continue;
                Collect(entry->Resolve(true), num, shadings);
            } catch (const Common::Exception&) {
                continue;
            }
        }
        std::set<SDF::Obj*> seen;
        for (const auto& [obj, num] : shadings) {
            if (!seen.insert(obj).second) continue;
            ++found;
            const std::string where = row.file + " object " + std::to_string(num);
            // ICC colours convert through the engine, as poppler's do through
            // lcms2; device colours by formula, as poppler's do.
            SDF::Obj* cs = obj->FindObj(SDF::Name("ColorSpace"));
            int family = ColorSpace::e_null;
            try {
                family = GetColorSpaceFamily(cs ? cs->Resolve(true) : nullptr);
            } catch (const Common::Exception&) {
            }
            CMS::SetColorManagement(family == ColorSpace::e_icc ? CMS::kColorManagementOn
                                                                : CMS::kColorManagementNone);
            testing::GridResult r;
            std::string why;
            switch (testing::CompareWithPoppler(obj, r, why)) {
            case testing::Outcome::e_no_tool:
                KZR_SKIP_MISSING(why);
            case testing::Outcome::e_refused:
                ++refused;
                std::printf("refused: %s: %s\n", where.c_str(), why.c_str());
                continue;
            case testing::Outcome::e_no_area:
                ++no_area;
                std::printf("no area: %s\n", where.c_str());
                continue;
            case testing::Outcome::e_compared:
                break;
            }
            ++compared;
            points += r.points;
            agreeing += r.agreeing;
            std::printf("%s: %d/%d agree (max diff %d)\n", where.c_str(), r.agreeing, r.points, r.max_diff);
            const auto explained = kExplained.find(where);
            if (explained != kExplained.end()) {
                std::printf("  explained: %s\n", explained->second);
                EXPECT_LT(r.Share(), 0.99) << where << " now agrees: take it off the list";
                continue;
            }
            EXPECT_GE(r.Share(), 0.99) << where << ": " << r.agreeing << "/" << r.points << ", first " << r.first;
        }
    }
    CMS::SetColorManagement(CMS::kColorManagementNone);
    std::printf("corpus shadings of types 1-3: found %d, compared %d, refused %d, no area %d; grid points %ld, "
                "agreeing %ld (%.2f %%)\n",
                found, compared, refused, no_area, points, agreeing,
                points ? 100.0 * double(agreeing) / double(points) : 0.0);
    EXPECT_GT(compared, 0);
    EXPECT_GE(points ? double(agreeing) / double(points) : 0.0, 0.99);
}

}  // namespace
}  // namespace kzr::PDF
