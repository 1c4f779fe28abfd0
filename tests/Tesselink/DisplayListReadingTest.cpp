// The converter reading pages through the hybrid reader (from the display
// lists of the document's cache) writes the package it writes from content
// streams, for content whose numbers floats keep exactly: forms, a tiling
// pattern, a soft mask and an annotation appearance; and damaged content
// gives the errors it gives from content streams.
#include <gtest/gtest.h>

#include <string>

#include "ConvertHarness.h"
#include "PDF/DispCache/DispCache.h"
#include "Support/ScratchDir.h"

namespace kzr::tesselink::testing {
// Test sources compile in batches: these helpers keep to a namespace of their own.
namespace display_list_reading_test {

std::string Form(const std::string& content, const std::string& extra = "") {
    return "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] " + extra + " /Length LEN >>\nstream\n" + content +
           "\nendstream";
}

std::map<std::string, std::string> Convert(PDF::PDFDoc& doc, bool display_lists, const support::ScratchDir& dir,
                                           std::vector<std::string>* reported = nullptr) {
    const std::string path = dir.File(display_lists ? "lists.xps" : "content.xps");
    std::vector<std::string> errors;
    {
        TesselinkImpl converter;
        converter.SetErrorCallback(&CollectError, &errors);
        converter.SetDisplayListReading(display_lists);
        converter.BeginPackage(*doc.GetSDFDoc(), UString(path.c_str()), nullptr);
        for (PDF::PageIterator it = doc.GetPageIterator(); it != doc.GetPageEnd(); it.Next())
            converter.ConvertPage(it.Current());
        converter.Finish();
    }
    if (reported) {
        *reported = errors;
    } else {
        EXPECT_TRUE(errors.empty()) << errors.front();
    }
    return ReadPackage(support::ReadFile(path));
}

TEST(DisplayListReadingTest, ThePackageIsTheOneReadFromContent) {
    const std::string bytes = PagesFile(
        {"0 0 10 10 re f 1 0 0 RG 10 10 20 20 re S q 2 0 0 2 5 5 cm /Fm1 Do Q "
         "/Pattern cs /P1 scn 0 0 100 100 re f q /GS1 gs 0 0 1 rg 20 20 40 40 re f Q",
         "0.5 g 0 0 50 50 re f /Fm1 Do"},
        "<< /XObject << /Fm1 20 0 R >> /Pattern << /P1 22 0 R >> /ExtGState << /GS1 << /Type /ExtGState "
        "/SMask << /Type /Mask /S /Luminosity /G 23 0 R >> >> >> >>",
        {{20, Form("0 0 1 rg 0 0 5 5 re f /Fm2 Do 0 0 m 5 5 l S", "/Resources << /XObject << /Fm2 21 0 R >> >>")},
         {21, Form("0 1 0 rg 1 1 2 2 re f")},
         {22, "<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
              "/Resources << >> /Length LEN >>\nstream\n0 0 5 5 re f 5 5 5 5 re f\nendstream"},
         {23, Form("1 g 0 0 50 50 re f 0.5 g 50 50 50 50 re f", "/Group << /S /Transparency /CS /DeviceGray >>")}});
    PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    support::ScratchDir dir;
    const auto content = Convert(doc, false, dir);
    PDF::DispCache* cache = PDF::EnsureDispCache(*doc.GetSDFDoc());
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->GetDispCount(), 0u);
    const auto lists = Convert(doc, true, dir);
    // Both pages were read from their lists.
    EXPECT_EQ(cache->GetDispCount(), 2u);
    ASSERT_FALSE(content.empty());
    ASSERT_EQ(lists.size(), content.size());
    for (const auto& [name, data] : content) {
        const auto found = lists.find(name);
        ASSERT_NE(found, lists.end()) << name;
        EXPECT_EQ(found->second, data) << name;
    }
    EXPECT_NE(content.at("Documents/1/Pages/1.fpage").find("<Path"), std::string::npos);
}

TEST(DisplayListReadingTest, DamagedContentGivesTheErrorsAndThePackageOfTheContent) {
    // Page 2 ends inside an operand; page 3 names resources that are not
    // there, which the content reader skips.
    const std::string bytes = PagesFile({"0 0 1 rg 0 0 10 10 re f", "1 0 0 rg 0 0 10 10 re f q q BT [(a) 10",
                                         "/Nope Do /Nope sh /Pattern cs /Nope scn 0 0 9 9 re f 0 1 0 rg 5 5 9 9 re f"},
                                        "<< >>", {});
    PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    support::ScratchDir dir;
    std::vector<std::string> content_errors, list_errors;
    const auto content = Convert(doc, false, dir, &content_errors);
    const auto lists = Convert(doc, true, dir, &list_errors);
    ASSERT_EQ(content_errors.size(), 1u);
    EXPECT_NE(content_errors[0].find("Page 2 Error: "), std::string::npos) << content_errors[0];
    EXPECT_EQ(list_errors, content_errors);
    ASSERT_EQ(lists.size(), content.size());
    for (const auto& [name, data] : content) {
        const auto found = lists.find(name);
        ASSERT_NE(found, lists.end()) << name;
        EXPECT_EQ(found->second, data) << name;
    }
}

}  // namespace display_list_reading_test
}  // namespace kzr::tesselink::testing
