// Separation colour spaces over DeviceCMYK and NChannel attributes built
// into a document: their objects, a saved file checked by qpdf, and a
// Separation fill drawn by pdftoppm and mutool.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PDF/Color/SepColorSpaces.h"
#include "PDF/Render/PageCompareSupport.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::Color {
namespace {

std::vector<double> Numbers(SDF::Obj* array) {
    std::vector<double> out;
    for (UInt32 i = 0; i < array->Size(); ++i) out.push_back(array->GetAt(i)->GetNumber());
    return out;
}

std::vector<std::string> Names(SDF::Obj* array) {
    std::vector<std::string> out;
    for (UInt32 i = 0; i < array->Size(); ++i) out.push_back(array->GetAt(i)->GetName());
    return out;
}

// Records what it was asked and answers fixed components.
class RecordingConverter : public iLabCMYKConverter {
public:
    // Keeps a copy of each input, since lab belongs to the caller, and answers four different
    // values, so that inks put in the wrong order would show in the resulting /C1.
    void Convert(const double lab[3], double cmyk[4]) override {
        m_calls.push_back({lab[0], lab[1], lab[2]});
        cmyk[0] = 0.1;
        cmyk[1] = 0.2;
        cmyk[2] = 0.3;
        cmyk[3] = 0.4;
    }
    std::vector<std::vector<double>> m_calls;
};

// Checks a space down to its tint function: an array of four elements whose type 2 function runs
// from no ink at tint 0 to c1 at tint 1. With N 1 it is linear, so c1 {0, 0.6, 1, 0.05} gives {0,
// 0.3, 0.5, 0.025} at tint 0.5. A failed ASSERT leaves this helper only; the calling test goes on.
void ExpectSeparation(SDF::Obj* space, const std::string& name, const std::vector<double>& c1) {
    ASSERT_NE(space, nullptr);
    ASSERT_TRUE(space->IsIndirect());
    ASSERT_TRUE(space->IsArray());
    ASSERT_EQ(space->Size(), 4u);
    EXPECT_STREQ(space->GetAt(0)->GetName(), "Separation");
    EXPECT_EQ(space->GetAt(1)->GetName(), name);
    EXPECT_STREQ(space->GetAt(2)->GetName(), "DeviceCMYK");
    SDF::Obj* fn = space->GetAt(3);
    ASSERT_TRUE(fn->IsIndirect());
    ASSERT_TRUE(fn->IsDict());
    EXPECT_EQ(Numbers(fn->FindObj(SDF::Name("C0"))), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(Numbers(fn->FindObj(SDF::Name("C1"))), c1);
    EXPECT_EQ(Numbers(fn->FindObj(SDF::Name("Domain"))), (std::vector<double>{0, 1}));
    EXPECT_EQ(Numbers(fn->FindObj(SDF::Name("Range"))), (std::vector<double>{0, 1, 0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(fn->FindObj(SDF::Name("FunctionType"))->GetNumber(), 2);
    EXPECT_EQ(fn->FindObj(SDF::Name("N"))->GetNumber(), 1);
}

TEST(SepColorSpaces, SeparationAndBlankSeparationObjects) {
    SDF::SDFDoc doc;
    ExpectSeparation(CreateSeparationColorSpace(doc, "Spot Orange", 0, 0.6, 1, 0.05), "Spot Orange",
                     {0, 0.6, 1, 0.05});
    // A blank space has no ink in /C1 either, so it paints nothing at full tint.
    ExpectSeparation(CreateBlankSeparationColorSpace(doc, "Varnish"), "Varnish", {0, 0, 0, 0});
}

TEST(SepColorSpaces, NChannelAttributesPerColorant) {
    SDF::SDFDoc doc;
    SDF::Array colorants;
    // Process and spot names are mixed, with Black before Magenta, so the expected /Components
    // order below is that of CMYK and not of this array.
    for (const char* n : {"Cyan", "Known", "Alpha", "WithLab", "Black", "Plain", "Magenta", "Yellow"})
        SDF::CreateNameObj(colorants, n);
    SDF::PushBackNumber(colorants, 3);  // not a name: passed over
    SDF::Obj* known = CreateSeparationColorSpace(doc, "Known", 1, 0, 0, 0);
    // Known has an object to reuse. Plain has a null entry, which leads to a blank space; WithLab
    // is absent here but has a Lab value, which goes through the converter; Alpha is in neither
    // map and gets no entry.
    ColorSpaceMap spaces{{"Known", known}, {"Plain", nullptr}};
    const ColorantLabMap labs{{"WithLab", {50, 0, 0}}};
    RecordingConverter converter;
    SDF::Dict attributes;

    FillNChannelAttributes(doc, colorants, attributes, spaces, labs, &converter);

    EXPECT_STREQ(attributes.FindObj(SDF::Name("Subtype"))->GetName(), "NChannel");
    SDF::Obj* process = attributes.FindObj(SDF::Name("Process"));
    ASSERT_TRUE(process && process->IsIndirect() && process->IsDict());
    EXPECT_STREQ(process->FindObj(SDF::Name("ColorSpace"))->GetName(), "DeviceCMYK");
    SDF::Obj* components = process->FindObj(SDF::Name("Components"));
    ASSERT_TRUE(components && components->IsIndirect());
    EXPECT_EQ(Names(components), (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black"}));

    SDF::Obj* by_name = attributes.FindObj(SDF::Name("Colorants"));
    ASSERT_TRUE(by_name && by_name->IsIndirect() && by_name->IsDict());
    EXPECT_EQ(by_name->Size(), 3u);  // no process colorants, no Alpha
    for (const char* absent : {"Cyan", "Magenta", "Yellow", "Black", "Alpha"})
        EXPECT_EQ(by_name->FindObj(SDF::Name(absent)), nullptr) << absent;
    EXPECT_EQ(by_name->FindObj(SDF::Name("Known")), known);  // the map's own object, referred to
    ExpectSeparation(by_name->FindObj(SDF::Name("WithLab")), "WithLab", {0.1, 0.2, 0.3, 0.4});
    ExpectSeparation(by_name->FindObj(SDF::Name("Plain")), "Plain", {0, 0, 0, 0});

    // Lab (50, 0, 0) goes to the converter as 0.5, 0.5, 0.5; only once.
    ASSERT_EQ(converter.m_calls.size(), 1u);
    // L is divided by 100; a and b are scaled over a range centred on 0, so 0 lands on one half.
    EXPECT_EQ(converter.m_calls[0], (std::vector<double>{0.5, 0.5, 0.5}));
    // New spaces are not kept in the map.
    EXPECT_EQ(spaces.at("Plain"), nullptr);
    EXPECT_EQ(spaces.count("WithLab"), 0u);
}

TEST(SepColorSpaces, LabWithoutConverterGivesBlank) {
    SDF::SDFDoc doc;
    SDF::Array colorants;
    SDF::CreateNameObj(colorants, "Spot");
    SDF::Dict attributes;
    // The Lab value cannot be converted, yet Spot still gets its entry, with no ink at full tint,
    // and nothing is thrown.
    FillNChannelAttributes(doc, colorants, attributes, {}, {{"Spot", {30, 60, -20}}}, nullptr);
    ExpectSeparation(attributes.FindObj(SDF::Name("Colorants"))->FindObj(SDF::Name("Spot")), "Spot", {0, 0, 0, 0});
}

// A 20 x 20 page filled with a Separation colour at full tint, and an
// NChannel attributes dictionary in a DeviceN space of the same file.
TEST(SepColorSpaces, SavedFilePassesQpdfAndDrawsTheAlternateColour) {
    KZR_REQUIRE_TOOL("qpdf");
    KZR_REQUIRE_TOOL("pdftoppm");
    KZR_REQUIRE_TOOL("mutool");
    const std::string source = testing::SquarePagePdf(20, "/CS0 cs 1 scn 0 0 20 20 re f", "<< /ColorSpace 5 0 R >>",
                                                      {"<< >>"});
    SDF::SDFDoc doc(reinterpret_cast<const UInt8*>(source.data()), source.size(), false, 0);
    SDF::Obj* spaces = doc.GetObj(5);
    // Object 5 is the empty dictionary the page already names as its /ColorSpace resources, so
    // adding CS0 here is what makes the operator /CS0 cs in the page content resolve. The fill
    // uses tint 1, hence the full /C1 colour.
    spaces->Put(SDF::Name("CS0"), CreateSeparationColorSpace(doc, "Spot Orange", 0, 0.6, 1, 0));

    // [/DeviceN [/Cyan /Spot] /DeviceCMYK tint attributes], unused by the page
    // (its tint transform a stub): qpdf checks how the attributes are stored.
    SDF::Indirect* device_n = SDF::SDFDoc::CreateIndirectArray(doc);
    // Elements are pushed in the order a DeviceN array prescribes: type, names, alternate, tint
    // transform, attributes. The tint object must go in before the attributes dictionary, or that
    // would take the place of the tint transform.
    SDF::CreateNameObj(*device_n, "DeviceN");
    SDF::Obj* names = SDF::PushBackArray(*device_n);
    SDF::CreateNameObj(*names, "Cyan");
    SDF::CreateNameObj(*names, "Spot");
    SDF::CreateNameObj(*device_n, "DeviceCMYK");
    SDF::Indirect* tint = SDF::SDFDoc::CreateIndirectDict(doc);
    SDF::PutNumberByName(*tint, "FunctionType", 4);
    device_n->PushBack(tint);
    SDF::Obj* attributes = SDF::PushBackDict(*device_n);
    FillNChannelAttributes(doc, *names, *attributes, {}, {}, nullptr);
    spaces->Put(SDF::Name("CS1"), device_n);

    const UInt8* out = nullptr;
    UInt64 size = 0;
    doc.Save(out, size, 0, nullptr, "%PDF-1.7");
    support::ScratchDir dir("kzr-sepcs");
    const std::string file = dir.Write("sep.pdf", std::string(reinterpret_cast<const char*>(out), size));

    const support::CommandResult check = support::RunCommand({"qpdf", "--check", file});
    EXPECT_EQ(check.status, 0) << check.output;

    // 0 .6 1 0 in CMYK is an orange: red full, green part way, no blue.
    for (bool mutool : {false, true}) {
        const testing::RgbImage img = testing::RenderWithTool(mutool, file, dir.File(mutool ? "mu" : "pp"));
        // The page is 20 points wide, so 20 pixels mean one pixel per point and (10, 10) is the
        // middle. ASSERT_EQ also keeps At() from being asked outside a smaller image.
        ASSERT_EQ(img.width, 20) << (mutool ? "mutool" : "pdftoppm");
        const UInt8* px = img.At(10, 10);
        // The bounds are wide because the tools convert CMYK in their own ways. Plain complement
        // arithmetic gives red 255, green (1 - 0.6) x 255 = 102 and blue 0, which lie inside them.
        EXPECT_GT(px[0], 200) << (mutool ? "mutool" : "pdftoppm");
        EXPECT_GT(px[1], 60) << (mutool ? "mutool" : "pdftoppm");
        EXPECT_LT(px[1], 170) << (mutool ? "mutool" : "pdftoppm");
        EXPECT_LT(px[2], 60) << (mutool ? "mutool" : "pdftoppm");
    }
}

}  // namespace
}  // namespace kzr::PDF::Color
