// The signed files of the development corpus: the ranges our reading of each
// signature dictionary's /ByteRange gives are the ranges pdfsig (poppler)
// reports for the file, and "Total document signed" is exactly a second
// range that ends with the file. Skips when the corpus is absent.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Common/ByteRange.h"
#include "CorpusManifest.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SignatureManager.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::SDF {
namespace {

// [first start, first end, second start, second end], as pdfsig prints them.
using RangeBounds = std::vector<UInt64>;

// The "Signed Ranges: [a - b], [c - d]" lines of pdfsig, with whether the
// line after says the whole document is signed.
std::vector<std::pair<RangeBounds, bool>> PdfsigRanges(const std::string& output) {
    std::vector<std::pair<RangeBounds, bool>> found;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t at = line.find("Signed Ranges: ");
        if (at == std::string::npos) {
            if (!found.empty() && line.find("Total document signed") != std::string::npos &&
                line.find("Not total") == std::string::npos)
                found.back().second = true;
            continue;
        }
        unsigned long long a = 0, b = 0, c = 0, d = 0;
        if (std::sscanf(line.c_str() + at, "Signed Ranges: [%llu - %llu], [%llu - %llu]", &a, &b, &c, &d) == 4)
            found.push_back({{a, b, c, d}, false});
    }
    return found;
}

TEST(SignedRangesCorpus, ByteRangesAreThoseThatPdfsigReports) {
    const std::filesystem::path corpus = kzr::test::CorpusDir();
    if (corpus.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    KZR_REQUIRE_TOOL("pdfsig");
    for (const char* name : {"qpdf/digitally-signed.pdf", "pdfium/two_signatures.pdf"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path path = corpus / name;
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

        const support::CommandResult sig = support::RunCommand({"pdfsig", path.string()}, support::ErrorOutput::e_discard);
        ASSERT_TRUE(sig.ran);
        std::set<std::pair<RangeBounds, bool>> expected;
        for (const auto& r : PdfsigRanges(sig.output)) expected.insert(r);
        ASSERT_FALSE(expected.empty()) << sig.output;

        SDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(), false, 0);
        std::set<std::pair<RangeBounds, bool>> ours;
        for (UInt32 n = 1; n < doc.XRefSize(); ++n) {
            Indirect* entry = doc.FindEntry(n);
            if (!entry || entry->IsFree()) continue;
            Obj* dict = entry->Resolve(true);
            if (!dict || !dict->IsDict()) continue;
            Obj* byte_range = dict->FindObj(Name("ByteRange"));
            if (!byte_range || !dict->FindObj(Name("Contents"))) continue;
            const SignedByteRanges r = ReadSignedByteRanges(byte_range, bytes.size());
            ours.insert({{r.first.start, r.first.GetEndOffset(), r.second.start, r.second.GetEndOffset()},
                         r.second.GetEndOffset() == bytes.size()});
        }
        EXPECT_EQ(ours, expected) << sig.output;
    }
}

}  // namespace
}  // namespace kzr::SDF
