#include "FontSupport/FontVendorClass.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Common/UString.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/SfntBuilder.h"

namespace kzr::FT {
namespace {

// GetFontVendorClass combines the two lookups that are also called singly at the end. A row with
// an unknown id such as "ADBE" shows the notice deciding, and its words match in either case.
TEST(FontVendorClassTest, IdsAndNotices) {
    struct Case {
        const char* id;
        const char* notice;
        FontVendorClass expected;
    };
    const Case cases[] = {
        {"MONO", "Copyright Founder Corporation", kVendorClassMONO},  // the id wins
        {"MS  ", "", kVendorClassMS},                                 // trailing spaces dropped
        {"GOOG", "", kVendorClassGOOG},
        {"LINO", "", kVendorClassLINO},
        {"SINO", "", kVendorClassSinoType},
        {" MS", "", kVendorClassNone},  // leading spaces are part of the id
        {"ms", "", kVendorClassNone},   // ids are exact
        {"ADBE", "(c) 1998 FOUNDER Electronics", kVendorClassFounder},
        {"ADBE", "ZhongYi Electronic, later GreatWall", kVendorClassZhongYi},  // leftmost word
        {"ADBE", "greatwall then zhongyi", kVendorClassGreatWall},
        {"", "Beijing SinoType Technology", kVendorClassSinoType},
        {"", "Found er", kVendorClassNone},
        {"", "", kVendorClassNone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetFontVendorClass(c.id, c.notice), c.expected) << c.id << " / " << c.notice;
    }
    // This lookup takes the id exactly as given. The trailing spaces are dropped in
    // GetFontVendorClass, which is why the same "MS  " succeeds in the table above.
    EXPECT_EQ(FontVendorClassOfID("MS  "), kVendorClassNone);
    EXPECT_EQ(FontVendorClassOfID("MS"), kVendorClassMS);
    EXPECT_EQ(FontVendorClassOfNotice(""), kVendorClassNone);
    // A long notice (name strings run to 64 KiB) is searched to its end.
    EXPECT_EQ(FontVendorClassOfNotice(std::string(70000, 'x') + "Founder"), kVendorClassFounder);
}

// Faces built with a given OS/2 vendor id and notice, read through FreeType.
TEST(FontVendorClassTest, FacesByTheirTables) {
    FreeTypeLibrary library(UString(), nullptr);
    // The bytes are copied into FontData that the face shares, so the temporary font passed in may
    // go away after the call.
    auto open = [&library](const test::Bytes& bytes) {
        auto data = std::make_shared<FontData>();
        data->Allocate(static_cast<UInt32>(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), data->GetData());
        return std::make_unique<FreeTypeFace>(library, data, FaceSource(GetFileDataProvider(), "test"),
                                              kMeasuringSizeKey);
    };
    auto font = [](const std::string& vendor, const std::string& notice, bool with_os2) {
        test::FontRecipe recipe;
        recipe.vendor = vendor;
        recipe.with_os2 = with_os2;
        recipe.names = test::StandardNames("Vendor Test", "Regular", "Vendor Test", "VendorTest");
        if (!notice.empty()) {
            test::NameRecord record;
            record.name_id = 0;
            record.text = notice;
            recipe.names.insert(recipe.names.begin(), record);
        }
        return test::BuildFont(recipe);
    };
    EXPECT_EQ(GetFontVendorClass(*open(font("MONO", "Copyright GreatWall", true))), kVendorClassMONO);
    EXPECT_EQ(GetFontVendorClass(*open(font("MS", "", true))), kVendorClassMS);  // written as "MS  "
    EXPECT_EQ(GetFontVendorClass(*open(font("TEST", "(C) FOUNDER", true))), kVendorClassFounder);
    EXPECT_EQ(GetFontVendorClass(*open(font("TEST", "by ZhongYi and GreatWall", true))), kVendorClassZhongYi);
    // Without an OS/2 table there is no vendor id, so the notice alone decides: none here,
    // SinoType in the next check.
    EXPECT_EQ(GetFontVendorClass(*open(font("", "", false))), kVendorClassNone);
    EXPECT_EQ(GetFontVendorClass(*open(font("", "SinoType", false))), kVendorClassSinoType);
}

}  // namespace
}  // namespace kzr::FT
