// Lists the display-list builder records on the document's job thread,
// read back by the display-list reader: the elements (kind, geometry,
// state) are those the content-stream reader reads from the same content,
// nested content included.
#include <gtest/gtest.h>

#include "DispListTestDoc.h"
#include "PDF/DispCache/DispCache.h"
#include "PDF/DispCache/DispListBuilder.h"
#include "PDF/OCG/OCMD.h"

namespace kzr::PDF::testing {
namespace {

std::vector<std::string> Both(PDFDoc& doc, std::vector<std::string>& from_list, OCGContext* ctx = nullptr) {
    const Page page = doc.GetPageIterator().Current();
    // The builder records the lists (named here, as the cache's default parse may be another).
    DispCache* cache = EnsureDispCache(*doc.GetSDFDoc());
    EXPECT_NE(cache, nullptr);
    if (cache) cache->SetParseFactory(&MakeDispListBuilderParse);
    ElementReaderImpl content;
    const std::vector<std::string> expected = DescribePage(content, page, ctx);
    DispListReader reader;
    from_list = DescribePage(reader, page, ctx);
    return expected;
}

TEST(DispBuiltListReaderTest, BuiltListsReadAsTheirContent) {
    const char* const contents[] = {
        "10 20 m 30 40 l 50 60 70 80 90 100 c 1 2 3 4 v 5 6 7 8 y h S 0 0 10 10 re f 1 1 2 2 re f* "
        "3 3 4 4 re B 5 5 1 1 re B* 0 0 m 5 0 l b 0 0 m 0 5 l b* 0 0 m 1 1 l s 2 2 m 3 3 l n 0 0 8 8 re W n",
        "q 2 w 1 J 2 j 5 M [3 1] 0.5 d 0.25 i 1 0 0 1 5 5 cm /Perceptual ri 0.5 g 1 0 0 RG "
        "10 10 20 20 re B 0 0 1 1 k 0 1 0 0 K 0 0 1 1 re S Q 0 0 1 1 re f",
        "BT /F1 12 Tf 10 20 Td (Hi) Tj 14 TL T* (a) ' 1 2 (b) \" [(x) -20 (y)] TJ 0 5 TD "
        "2 0 0 2 50 50 Tm 2 Tc 3 Tw 90 Tz 1 Ts 1 Tr (Hi) Tj ET",
        "/DeviceRGB cs 0.25 0.5 0.75 sc /DeviceGray CS 0.5 SC 0 0 1 1 re B /CS0 cs 1 sc 0 0 1 1 re f "
        "/DeviceRGB CS 0.125 0.25 0.375 SCN 0.5 0.625 0.75 scn 0 0 1 1 re B 0.5 0.5 sc 0 0 1 1 re f",
        "/Im Do /Sh sh /GS gs 0 0 1 1 re f /Fm Do 1 1 1 1 re f /Fm Do",
        "/Span BMC 0 0 1 1 re f EMC /Span << /MCID 0 >> BDC EMC /Tag MP /Tag << /MCID 0 >> DP /OC /On BDC EMC",
        "BI /W 2 /H 2 /BPC 8 /CS /G ID abcd EI 0 0 1 1 re f BI /W 5 /H 2 /BPC 8 /CS /RGB /F /AHx ID "
        "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D> EI",
        "/Pattern cs /P scn 0 0 10 10 re f",
        // Data longer than the dictionary says: reading goes on after the EI.
        "BI /W 2 /H 1 /BPC 8 /CS /G ID ab 5 5 m 9 9 l S EI 0 0 1 1 re f",
        // Filtered data shorter than the image: the element holds the samples there are.
        "BI /W 4 /H 4 /BPC 8 /CS /G /F /AHx ID 616263> EI 0 0 1 1 re f",
        // Filtered data: reading goes on after the EI.
        "q 100 0 0 100 100 100 cm\nBI\n/W 16 /H 16 /BPC 8 /CS /RGB /F [/A85 /Fl]\nID\n"
        "Gar8O(o6*is8QV#;;JAuTq2lQ8J;%6#'d5b\"Q[+ZD?'\\+CGj9~>\nEI\nQ\n0 0 1 1 re f",
        "123456.789 0.1 m 3 4 l S",
        "",
    };
    for (const char* content : contents) {
        SCOPED_TRACE(content);
        ListDoc d(content);
        std::vector<std::string> got;
        const std::vector<std::string> expected = Both(d.Doc(), got);
        EXPECT_EQ(got, expected);
    }
}

TEST(DispBuiltListReaderTest, BuiltListsWithOptionalContent) {
    ListDoc d("/OC /Off BDC 0 0 1 1 re f EMC 0 0 1 1 re f /ImOff Do 0 0 1 1 re f /Fm Do");
    OCGContext ctx;
    ctx.Init(*d.Doc().GetSDFDoc(), OCGConfig(PDFDoc::GetRootEntryChain(*d.Doc().GetSDFDoc())));
    std::vector<std::string> got;
    const std::vector<std::string> expected = Both(d.Doc(), got, &ctx);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(got.size(), 10u);
}

// A page whose contents array cuts an operand or an operator's operands
// across its streams reads on from the next stream as the content reader does.
TEST(DispBuiltListReaderTest, AContentsArrayReadsAsOneStream) {
    struct Case {
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        // A string the next stream ends; cut short, its rest would begin
        // with the keyword b.
        {"0 0 m 5 5 l (a", "b) 1 1 l S"},
        {"0 0 m [(a", "b) 2] pop 1 1 l S"},
        {"BT /F1 24 Tf 72 720", "Td (Hi) Tj ET"},
        {"0 0 m 10", "10 l S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " | " + c.second);
        std::map<unsigned, std::string> objects = ListDocObjects("0 0 5 5 re f");
        objects[15] = StreamBody(c.second);
        PDFDoc doc = OpenFile(ReaderFile(c.first, kListDocResources, objects, "[4 0 R 15 0 R]"));
        std::vector<std::string> got;
        const std::vector<std::string> expected = Both(doc, got);
        EXPECT_EQ(got, expected);
    }
}

}  // namespace
}  // namespace kzr::PDF::testing
