// Supplementary mappings merged into the bfchar section of a ToUnicode
// CMap's text: code order, the section's count, the value formats, and the
// keys and sections that must not be written to. The result is read back
// through our CMap reader.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../Color/ColorDocFixture.h"
#include "Filters/FilterReader.h"
#include "PDF/Font/CMap.h"
#include "PDF/Font/ToUnicodeSupplement.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {
namespace {

using testing::ColorDoc;

std::string Text(SDF::Obj* stm) {
    std::string out;
    Filters::FilterPtr f = stm->GetDecodedStream();
    Filters::FilterReader reader(f.get());
    unsigned char buf[4096];
    for (UInt64 n; (n = reader.Read(buf, sizeof buf)) > 0;) out.append(reinterpret_cast<char*>(buf), n);
    return out;
}

std::string Merged(const std::string& cmap, const std::string& supplement, SDF::Obj** stream = nullptr) {
    static std::vector<std::unique_ptr<ColorDoc>> docs;  // the streams live as long as the test program
    docs.push_back(std::make_unique<ColorDoc>());
    ColorDoc& doc = *docs.back();
    doc.Obj(3, "<< /Length LEN >>\nstream\n" + cmap + "\nendstream");
    doc.Obj(4, supplement);
    Fnt::MergeToUnicodeSupplement(doc.Get(3), doc.Get(4));
    if (stream) *stream = doc.Get(3);
    return Text(doc.Get(3));
}

const char* const kCMap =
    "/CIDInit /ProcSet findresource begin\r\n"
    "1 begincodespacerange\r\n<0000> <FFFF>\r\nendcodespacerange\r\n\r\n"
    "  2 beginbfchar\r\n  <0003> <0041>\r\n  <0010> <0043>\r\n  endbfchar\r\n"
    "endcmap";

TEST(ToUnicodeSupplementTest, EntriesGoIntoTheSectionInCodeOrder) {
    SDF::Obj* stm = nullptr;
    const std::string text = Merged(kCMap, "<< /0005 66 /0020 68 >>", &stm);
    EXPECT_EQ(text,
              "/CIDInit /ProcSet findresource begin\n"
              "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
              "  4 beginbfchar\n  <0003> <0041>\n  <0005> <0042>\n  <0010> <0043>\n  <0020> <0044>\n  endbfchar\n"
              "endcmap\n");
    // The stream is stored compressed and reads back as a CMap.
    SDF::Obj* filter = stm->FindObj(SDF::Name("Filter"));
    ASSERT_NE(filter, nullptr);
    EXPECT_STREQ(filter->GetName(), "FlateDecode");
    std::unique_ptr<Fnt::CMap> cmap = Fnt::CMap::Create(stm);
    ASSERT_NE(cmap, nullptr);
    for (const auto& [code, unit] : std::vector<std::pair<UInt32, UInt16>>{{3, 0x41}, {5, 0x42}, {0x10, 0x43}, {0x20, 0x44}}) {
        UInt16 units[4] = {};
        Int32 n = 0;
        EXPECT_TRUE(cmap->CodeToUnicode(code, units, 4, n)) << code;
        EXPECT_EQ(units[0], unit) << code;
    }
}

struct ValueCase {
    const char* supplement;
    const char* line;  // the entry line written, or "" for none
    int count;         // the section's count afterwards
};

TEST(ToUnicodeSupplementTest, ValuesAndKeys) {
    const ValueCase cases[] = {
        {"<< /0004 128512 >>", "  <0004> <0001F600>\n", 3},
        {"<< /0004 65.5 >>", "  <0004> <0042>\n", 3},
        {"<< /0004 -1 >>", "  <0004> <FFFFFFFF>\n", 3},
        // Keys that are no codes, values that are no numbers, and keys not
        // below FFFFFFFF are neither written nor counted.
        {"<< /0004 (A) >>", "", 2},
        {"<< /0004x 65 >>", "", 2},
        {"<< /0004#3E#20<0041>#20endbfchar 65 >>", "", 2},
        {"<< /fffe 65 >>", "", 2},
        {"<< /FFFFFFFF 65 >>", "", 2},
    };
    for (const ValueCase& c : cases) {
        const std::string text = Merged(kCMap, c.supplement);
        if (*c.line) {
            EXPECT_NE(text.find(c.line), std::string::npos) << c.supplement << "\n" << text;
            EXPECT_NE(text.find("  " + std::to_string(c.count) + " beginbfchar\n"), std::string::npos) << c.supplement;
        } else {
            // Nothing to merge: the stream stays as it was.
            EXPECT_EQ(text, kCMap) << c.supplement;
        }
    }
}

TEST(ToUnicodeSupplementTest, SectionsThatCannotTakeEntriesAreLeftAlone) {
    // No bfchar section, a count that is no number, a section that never
    // ends, lines separated by carriage returns only: unchanged.
    const char* const cmaps[] = {
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n1 beginbfrange\n<0000> <00FF> <0020>\nendbfrange",
        "x beginbfchar\n<0003> <0041>\nendbfchar",
        "1 beginbfchar\n<0003> <0041>\n",
        "1 beginbfchar\r<0003> <0041>\rendbfchar",
    };
    for (const char* cmap : cmaps) EXPECT_EQ(Merged(cmap, "<< /0005 66 >>"), cmap) << cmap;
    // An entry below the codes of a codespacerange section before the bfchar
    // section goes into the bfchar section, not there.
    const std::string text = Merged(kCMap, "<< /00 66 >>");
    EXPECT_NE(text.find("  3 beginbfchar\n  <00> <0042>\n  <0003> <0041>\n"), std::string::npos) << text;
    EXPECT_NE(text.find("1 begincodespacerange\n<0000> <FFFF>\n"), std::string::npos) << text;
}

TEST(ToUnicodeSupplementTest, OnlyAStreamAndADictionary) {
    ColorDoc doc;
    doc.Obj(3, "<< /Length LEN >>\nstream\n1 beginbfchar\n<0003> <0041>\nendbfchar\nendstream");
    doc.Obj(4, "<< /0005 66 >>");
    doc.Obj(5, "[1 2]");
    Fnt::MergeToUnicodeSupplement(doc.Get(3), doc.Get(5));
    Fnt::MergeToUnicodeSupplement(doc.Get(4), doc.Get(4));
    Fnt::MergeToUnicodeSupplement(nullptr, doc.Get(4));
    EXPECT_EQ(Text(doc.Get(3)), "1 beginbfchar\n<0003> <0041>\nendbfchar");
}

}  // namespace
}  // namespace kzr::PDF
