// Every PostScript calculator function (Type 4) of the development corpus
// against Ghostscript running its program over a grid of inputs. Each
// function object must build or fail with our own report; those that build
// must agree with Ghostscript within 1e-5 (relative above magnitude 1).
// Skipped without the corpus or Ghostscript.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "CorpusManifest.h"
#include "Filters/FilterReader.h"
#include "PDF/Function/Function.h"
#include "PDF/Function/FunctionImpl.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "../GhostscriptCompare.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

namespace fs = std::filesystem;

std::string DecodedText(SDF::Obj& stream) {
    Filters::FilterPtr data = stream.GetDecodedStream();
    Filters::FilterReader reader(data.get());
    std::string text;
    unsigned char buffer[4096];
    for (;;) {
        const UInt64 got = reader.Read(buffer, sizeof buffer);
        if (got == 0) break;
        text.append(reinterpret_cast<const char*>(buffer), got);
        if (text.size() > (1u << 20)) break;
    }
    return text;
}

TEST(CorpusPostScript, EveryType4FunctionEqualsGhostscript) {
    const fs::path dir = kzr::test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    if (!support::HaveTool("gs")) KZR_SKIP_MISSING("gs (ghostscript)");
    long functions = 0, failed_to_build = 0, points = 0, skipped = 0;
    double worst = 0;
    for (const kzr::test::ManifestRow& row : kzr::test::ReadManifest(dir)) {
        if (!row.password.empty()) continue;
        Common::CountedRef<SDF::SDFLinarDoc> doc;
        try {
            doc = SDF::SDFLinarDoc::OpenFile(UString::FromStdStringUtf8((dir / row.file).string()));
        } catch (const Common::Exception&) {
            continue;
        }
        if (!doc->IsAuthorized()) continue;
        for (UInt32 n = 1; n < doc->XRefSize(); ++n) {
            SDF::Indirect* entry = doc->FindEntry(n);
            if (!entry || entry->IsFree()) continue;
            SDF::Obj* obj = nullptr;
            try {
                obj = entry->Resolve(true);
            } catch (const Common::Exception&) {
                continue;
            }
            if (!obj || !obj->IsStream()) continue;
            SDF::Obj* type = obj->FindObj(SDF::Name(SDF::BuiltinName::kFunctionType));
            if (!type || !type->IsNumber() || type->GetNumber() != 4) continue;
            ++functions;
            Function f;
            std::string program;
            try {
                f = Function(entry);
                program = DecodedText(*obj);
            } catch (const Common::Exception& e) {
                ++failed_to_build;
                std::printf("%s object %u: %s\n", row.file.c_str(), n, e.GetMessage());
                continue;
            }
            const testing::GsComparison r = testing::CompareWithGhostscript(f, program);
            ASSERT_TRUE(r.ran) << row.file << " object " << n << ": " << r.error;
            EXPECT_LE(r.max_diff, 1e-5) << row.file << " object " << n << " " << r.worst;
            std::printf("%s object %u: %d in, %d out, %ld points, %ld skipped, max difference %.3g\n",
                        row.file.c_str(), n, f.GetInputCardinality(), f.GetOutputCardinality(), r.points,
                        r.skipped, r.max_diff);
            points += r.points;
            skipped += r.skipped;
            worst = std::max(worst, r.max_diff);
        }
    }
    std::printf("%ld Type 4 functions, %ld failed to build, %ld grid points compared with gs, %ld skipped, "
                "max difference %.3g\n",
                functions, failed_to_build, points, skipped, worst);
    EXPECT_GT(functions, 0);
}

}  // namespace
}  // namespace kzr::PDF
