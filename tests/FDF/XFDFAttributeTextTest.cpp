// Attribute texts of XFDF annotations that become numbers of the annotation
// dictionary: flag words, justification, the widget's page and the border
// effect's intensity.
#include <string>

#include <gtest/gtest.h>

#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "XFDFImportDriver.h"

namespace kzr::FDF {
namespace {

using xfdftest::Annots;
using xfdftest::XfdfImport;

// The number at the path ("F", or "BE/I"), or -1 when it is absent.
double AttrTextNumber(SDF::Obj* dict, const std::string& path) {
    std::string rest = path;
    for (std::size_t slash; dict && (slash = rest.find('/')) != std::string::npos; rest = rest.substr(slash + 1)) {
        dict = dict->FindObj(SDF::Name(rest.substr(0, slash).c_str()));
    }
    SDF::Obj* value = dict ? dict->FindObj(SDF::Name(rest.c_str())) : nullptr;
    return value && value->IsNumber() ? value->GetNumber() : -1;
}

TEST(XFDFAttributeText, TextsBecomeTheirNumbers) {
    struct Case {
        const char* element;
        const char* path;
        double want;
    } cases[] = {
        {"<square flags=\"hidden,print\"/>", "F", 6},
        // The longer words hold the shorter ones and must not set them.
        {"<square flags=\"togglenoview\"/>", "F", 256},
        {"<square flags=\"lockedcontents\"/>", "F", 512},
        {"<square flags=\"locked,noview\"/>", "F", 160},
        {"<square flags=\"print,noview,invisible\"/>", "F", 37},
        {"<square flags=\"\"/>", "F", 0},
        {"<freetext justification=\"Centered\"/>", "Q", 1},
        {"<freetext justification=\"centered\"/>", "Q", 1},
        {"<freetext justification=\"center\"/>", "Q", 0},
        {"<freetext justification=\"right\"/>", "Q", 2},
        {"<freetext justification=\"Right-justified\"/>", "Q", 2},
        {"<freetext justification=\"Right\"/>", "Q", 0},
        // A widget's page counts from 1 in the file, from 0 in the dictionary.
        {"<widget field=\"w\" page=\"3\"/>", "Page", 2},
        {"<widget field=\"w\" quadding=\"Centered\"/>", "Q", 1},
        // The border effect dictionary is made for the intensity, or joined.
        {"<square intensity=\"2\"/>", "BE/I", 2},
        {"<square style=\"cloudy\" intensity=\"1.5\"/>", "BE/I", 1.5},
    };
    for (const Case& c : cases) {
        XfdfImport x(Annots(c.element));
        x.Run();
        ASSERT_EQ(x.annots.size(), 1u) << c.element;
        EXPECT_EQ(AttrTextNumber(x.annots[0], c.path), c.want) << c.element;
    }
}

}  // namespace
}  // namespace kzr::FDF
