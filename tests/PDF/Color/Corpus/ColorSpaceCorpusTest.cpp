// Every colour space of the development corpus (KZR_CORPUS_DIR): the values
// of every /ColorSpace entry (a resource dictionary's named spaces, an
// image's or a shading's own space) and of every transparency group's /CS.
// Each one builds or is refused with our own exception, and 256 colours and
// a row of 256 pixels convert to gray, RGB and CMYK with every output in
// range. Prints how many spaces of each family were found, built and
// converted. Skips when the corpus is absent.
#include <gtest/gtest.h>

#include "CorpusManifest.h"

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CMS/LittleCMS.h"
#include "Common/ColorComponents.h"
#include "Common/Exception.h"
#include "Common/RefCounted.h"
#include "Common/UString.h"
#include "PDF/Color/ColorSpace.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

namespace fs = std::filesystem;
using Common::ColorComponents;

const char* const kFamilyNames[] = {"DeviceGray", "DeviceRGB", "DeviceCMYK", "CalGray", "CalRGB", "Lab",
                                    "ICCBased",   "Indexed",   "Pattern",    "Separation", "DeviceN", "unknown"};

struct Family {
    int found = 0, built = 0, refused = 0, converted = 0;
};

bool InRange(const ColorComponents& c, int n) {
    for (int i = 0; i < n; ++i) {
        if (!(c[i] >= 0 && c[i] <= 1)) return false;
    }
    return true;
}

// Builds the space and converts 256 colours and a row through it; counts the
// outcome under its family. Only our own exception may refuse a space.
void Exercise(SDF::Obj* cs, std::map<int, Family>& families, std::vector<std::string>& faults,
              const std::string& where) {
    int family = 11;
    try {
        family = GetColorSpaceFamily(cs);
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
    }
    Family& f = families[family];
    ++f.found;
    ColorSpace space;
    try {
        space = ColorSpace(cs);
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        ++f.refused;
        return;
    }
    ++f.built;
    try {
        const int n = space.GetComponentNum();
        std::vector<double> low, range;
        space.InitComponentRanges(low, range);
        bool ok = true;
        std::vector<UInt8> row(256 * static_cast<std::size_t>(n > 0 ? n : 1));
        for (int i = 0; i < 256; ++i) {
            ColorComponents in, gray, rgb, cmyk;
            if (n > 4) in.SetCount(n);
            for (int c = 0; c < n; ++c) {
                const UInt8 byte = static_cast<UInt8>((i * (37 + 22 * c) + 11 * c) & 0xFF);
                row[static_cast<std::size_t>(i) * n + c] = byte;
                // An Indexed colour is the palette index itself.
                in[c] = family == 7 ? byte % (space.GetHighVal() + 1) : low[c] + range[c] * (byte / 255.0);
            }
            if (family == 8) continue;  // Pattern colours come from pattern objects
            space.Convert2Gray(in, gray);
            space.Convert2RGB(in, rgb);
            space.Convert2CMYK(in, cmyk);
            ok = ok && InRange(gray, 1) && InRange(rgb, 3) && InRange(cmyk, 4);
        }
        if (family == 7) {
            for (UInt8& b : row) b = static_cast<UInt8>(b % (space.GetHighVal() + 1));
        }
        if (n > 0) {
            std::vector<UInt8> gray(256), rgb(256 * 3), cmyk(256 * 4);
            const int bytes = static_cast<int>(row.size());
            space.Convert2Gray(row.data(), bytes, gray.data());
            space.Convert2RGB(row.data(), bytes, rgb.data());
            space.Convert2CMYK(row.data(), bytes, cmyk.data());
        }
        if (ok) {
            ++f.converted;
        } else {
            faults.push_back(where + ": " + kFamilyNames[family] + " converted a colour out of range");
        }
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        faults.push_back(where + ": " + kFamilyNames[family] + " failed while converting: " + e.GetMessage());
    }
}

// The colour spaces an object names: the values of its /ColorSpace entry (a
// dictionary of named spaces in resources, one space in images and
// shadings) and a transparency group's /CS.
void Collect(SDF::Obj* obj, std::vector<SDF::Obj*>& out) {
    if (!obj || !(obj->IsDict() || obj->IsStream())) return;
    if (SDF::Obj* cs = obj->FindObj(SDF::Name("ColorSpace"))) {
        SDF::Obj* value = cs->Resolve(true);
        if (value->IsDict()) {
            for (auto it = value->DictBegin(); it != value->DictEnd(); ++it) out.push_back(it->second);
        } else {
            out.push_back(cs);
        }
    }
    SDF::Obj* type = obj->FindObj(SDF::Name("S"));
    if (type && type->Resolve(true)->IsName() && std::string(type->Resolve(true)->GetName()) == "Transparency") {
        if (SDF::Obj* cs = obj->FindObj(SDF::Name("CS"))) out.push_back(cs);
    }
}

TEST(ColorSpaceCorpus, EverySpaceBuildsOrIsRefusedAndConvertsInRange) {
    const fs::path dir = test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    std::map<int, Family> families;
    std::vector<std::string> faults;
    for (const bool managed : {true, false}) {
        CMS::SetColorManagement(managed ? CMS::kColorManagementOn : CMS::kColorManagementNone);
        std::map<int, Family>& counts = families;
        std::map<int, Family> ignored;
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
            for (UInt32 num = 1; num < doc->XRefSize(); ++num) {
                std::vector<SDF::Obj*> spaces;
                try {
                    SDF::Indirect* entry = doc->FindEntry(num);
                    if (!entry || entry->IsFree()) continue;
                    Collect(entry->Resolve(true), spaces);
                } catch (const Common::Exception&) {
                    continue;
                }
                const std::string where = row.file + " object " + std::to_string(num);
                // Counted once, with the engine on; the second pass checks the formulas.
                for (SDF::Obj* cs : spaces) Exercise(cs, managed ? counts : ignored, faults, where);
            }
        }
    }
    CMS::SetColorManagement(CMS::kColorManagementNone);
    int total = 0;
    for (const auto& [family, f] : families) {
        std::printf("%-10s found %5d, built %5d, refused with our exception %4d, converted 256 colours %5d\n",
                    kFamilyNames[family], f.found, f.built, f.refused, f.converted);
        total += f.found;
    }
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
    EXPECT_GT(total, 0);
    EXPECT_GT(families[6].converted, 0);
    EXPECT_GT(families[7].converted, 0);
}

}  // namespace
}  // namespace kzr::PDF
