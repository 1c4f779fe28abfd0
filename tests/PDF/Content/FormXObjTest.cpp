// The form part's box: read from its first four items, and said to be
// sound only for an array of exactly four.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "PDF/Content/ContentTestUtil.h"
#include "PDF/Content/FormXObj.h"

namespace kzr::PDF::testing {
namespace {

TEST(FormXObjBox, ExactlyFourItemsMakeASoundBox) {
    struct Case {
        const char* entry;
        bool sound;
        Rect box;
    };
    const std::vector<Case> cases = {
        {"/BBox [0 0 10 20]", true, Rect(0, 0, 10, 20)},
        // A fifth number is passed over, but the box is not sound.
        {"/BBox [1 2 3 4 5]", false, Rect(1, 2, 3, 4)},
        {"", false, Rect()},
        {"/BBox 7", false, Rect()},
        {"/BBox (0 0 10 20)", false, Rect()},
    };
    std::map<unsigned, std::string> objects{{2, "<< /Type /Pages /Kids [] /Count 0 >>"}};
    for (unsigned i = 0; i < cases.size(); ++i) {
        objects[10 + i] = std::string("<< /Subtype /Form ") + cases[i].entry + " /Length LEN >>\nstream\n\nendstream";
    }
    const std::string file = ObjectsFile(objects);
    PDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size());
    for (unsigned i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.entry);
        const FormXObj form(ObjOf(doc, 10 + i));
        Rect box(9, 9, 9, 9);
        EXPECT_EQ(form.GetBBox(box), c.sound);
        EXPECT_EQ(std::vector<double>({box.x1, box.y1, box.x2, box.y2}),
                  std::vector<double>({c.box.x1, c.box.y1, c.box.x2, c.box.y2}));
        const Rect plain = form.GetBBox();
        EXPECT_EQ(std::vector<double>({plain.x1, plain.y1, plain.x2, plain.y2}),
                  std::vector<double>({c.box.x1, c.box.y1, c.box.x2, c.box.y2}));
    }
    // An empty form part has no box.
    Rect box(9, 9, 9, 9);
    EXPECT_FALSE(FormXObj().GetBBox(box));
    EXPECT_EQ(box.x2, 0);
}

}  // namespace
}  // namespace kzr::PDF::testing
