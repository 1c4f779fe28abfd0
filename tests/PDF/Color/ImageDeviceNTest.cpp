// DeviceN spaces for images with named channels: the calculator program of
// the tint transform (its text, and its values through our function
// evaluator), the reuse of the document's Separation spaces, and a page
// filled in such a space drawn by pdftoppm and mutool.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../SDF/PdfFixture.h"
#include "PDF/Color/ColorSpaceImpl.h"
#include "PDF/Color/ImageDeviceN.h"
#include "PDF/Function/Function.h"
#include "PDF/Render/PageCompareSupport.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::Color {
namespace {

// Answers one fixed CMYK colour for every Lab value.
class FixedDeviceNConverter : public iLabCMYKConverter {
public:
    void Convert(const double lab[3], double cmyk[4]) override {
        m_last = {lab[0], lab[1], lab[2]};
        const double fixed[4] = {0.1, 0.2, 0.3, 0.4};
        for (int i = 0; i < 4; ++i) cmyk[i] = fixed[i];
    }
    std::vector<double> m_last;
};

std::vector<std::string> DeviceNNames(SDF::Obj* array) {
    std::vector<std::string> out;
    for (UInt32 i = 0; i < array->Size(); ++i) out.push_back(array->GetAt(i)->GetName());
    return out;
}

// The program as a type 4 function of the document, evaluated.
std::vector<double> EvalTint(SDF::SDFDoc& doc, const std::string& program, const std::vector<double>& tints) {
    SDF::Indirect* fn = SDF::CreateIndirectStream(doc, StringRef(program));
    SDF::PutNumberByName(*fn, "FunctionType", 4);
    SDF::Obj* domain = SDF::PutArray(*fn, "Domain");
    for (std::size_t i = 0; i < tints.size(); ++i) {
        SDF::PushBackNumber(*domain, 0);
        SDF::PushBackNumber(*domain, 1);
    }
    SDF::Obj* range = SDF::PutArray(*fn, "Range");
    for (int i = 0; i < 8; ++i) SDF::PushBackNumber(*range, i % 2);
    const Function f(fn);
    std::vector<double> out(4);
    f.Eval(tints.data(), out.data());
    return out;
}

TEST(ImageDeviceN, TintProgramText) {
    // One colorant without colour: cyan; the tint is copied from depth 5 on.
    EXPECT_EQ(DeviceNTintProgram({std::nullopt}, nullptr),
              "{0 0 0 0 1 5 index mul 4 index add 0 6 index mul 4 index add 0 7 index mul 4 index add "
              "0 8 index mul 4 index add 8 -4 roll pop pop pop pop 5 -1 roll pop}");
    // No colorant contributes: only the accumulators and the roll remain.
    EXPECT_EQ(DeviceNTintProgram({ColorantLab{50, 0, 0}}, nullptr), "{0 0 0 0 5 -1 roll pop}");
    EXPECT_EQ(DeviceNTintProgram({}, nullptr), "{0 0 0 0 4 0 roll}");
}

TEST(ImageDeviceN, TintTransformSumsTheColorantColours) {
    SDF::SDFDoc doc;
    const OptionalLab none;
    const std::vector<OptionalLab> colours = {none, none, ColorantLab{50, 0, 0}, none, none};
    const std::vector<double> tints = {0.5, 0.25, 0.5, 0.25, 1.0};
    struct Case {
        const char* what;
        bool converter;
        std::vector<double> cmyk;
    };
    // Channels 0, 1 and 3 are process cyan, magenta and black; channel 2
    // adds the converter's colour; the fifth, without colour, adds nothing.
    for (const Case& c : {Case{"with converter", true, {0.55, 0.35, 0.15, 0.45}},
                          Case{"without converter", false, {0.5, 0.25, 0.0, 0.25}}}) {
        SCOPED_TRACE(c.what);
        FixedDeviceNConverter converter;
        const std::vector<double> out =
            EvalTint(doc, DeviceNTintProgram(colours, c.converter ? &converter : nullptr), tints);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], c.cmyk[i], 1e-9) << i;
        if (c.converter) {
            EXPECT_EQ(converter.m_last, (std::vector<double>{0.5, 0.5, 0.5}));
        }
    }
}

TEST(ImageDeviceN, SpaceReusesTheDocumentsSeparations) {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 0 /Kids [] >>");
    pdf.Obj(3, "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] /N 1 >>");
    pdf.Obj(4, "[/Separation /Spot /DeviceRGB 3 0 R]");
    // A later Separation of the same name loses to the first.
    pdf.Obj(5, "[/Separation /Spot /DeviceGray 3 0 R]");
    // Not Separation arrays of their own: ignored.
    pdf.Obj(6, "[/Separation /Short]");
    pdf.Obj(7, "[/Indexed /Indexed /DeviceRGB 0]");
    pdf.Obj(8, "<< /CS [/Separation /Nested /DeviceGray 3 0 R] >>");
    const std::string bytes = pdf.Build("/Root 1 0 R");
    SDF::SDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(), false, 0);

    SepCollector collector;
    CollectSeparations(doc, collector);
    ASSERT_EQ(collector.GetSpaces().size(), 1u);
    EXPECT_EQ(collector.GetSpaces().at("Spot"), doc.GetObj(4)->GetRefObj());

    const OptionalLab none;
    const ColorSpace cs = CreateDeviceNColorSpace(doc, {"Cyan", "", "Spot", "Nested"}, {none, none, none, none}, {});
    ASSERT_FALSE(cs.IsEmpty());
    EXPECT_EQ(cs.GetType(), ColorSpace::e_device_n);
    EXPECT_EQ(cs.GetComponentNum(), 4);
    SDF::Obj* space = cs.GetImpl()->GetSDFObj();
    ASSERT_TRUE(space->IsIndirect() && space->IsArray());
    ASSERT_EQ(space->Size(), 5u);
    EXPECT_STREQ(space->GetAt(0)->GetName(), "DeviceN");
    EXPECT_EQ(DeviceNNames(space->GetAt(1)), (std::vector<std::string>{"Cyan", "Color1", "Spot", "Nested"}));
    EXPECT_STREQ(space->GetAt(2)->GetName(), "DeviceCMYK");

    SDF::Obj* fn = space->GetAt(3);
    ASSERT_TRUE(fn->IsIndirect() && fn->IsStream());
    EXPECT_EQ(fn->FindObj(SDF::Name("Domain"))->Size(), 8u);
    EXPECT_EQ(fn->FindObj(SDF::Name("Filter")), nullptr);

    SDF::Obj* attributes = space->GetAt(4);
    EXPECT_STREQ(attributes->FindObj(SDF::Name("Subtype"))->GetName(), "NChannel");
    SDF::Obj* colorants = attributes->FindObj(SDF::Name("Colorants"));
    ASSERT_NE(colorants, nullptr);
    EXPECT_EQ(colorants->Size(), 3u);  // no process colorant
    // The document's first Spot, cloned; the others made over DeviceCMYK.
    SDF::Obj* spot = colorants->FindObj(SDF::Name("Spot"));
    ASSERT_TRUE(spot && spot->IsArray());
    EXPECT_NE(spot, doc.GetObj(4)->GetRefObj());
    EXPECT_STREQ(spot->GetAt(2)->GetName(), "DeviceRGB");
    // Without a colour, inks 1 and 3 are magenta and black in the tint
    // transform, and so in their Separations.
    struct Made {
        const char* name;
        std::vector<double> c1;
    };
    for (const Made& made : {Made{"Color1", {0, 1, 0, 0}}, Made{"Nested", {0, 0, 0, 1}}}) {
        SCOPED_TRACE(made.name);
        SDF::Obj* sep = colorants->FindObj(SDF::Name(made.name));
        ASSERT_TRUE(sep && sep->IsArray());
        EXPECT_STREQ(sep->GetAt(2)->GetName(), "DeviceCMYK");
        SDF::Obj* c1 = sep->GetAt(3)->FindObj(SDF::Name("C1"));
        ASSERT_TRUE(c1 && c1->Size() == 4);
        for (UInt32 k = 0; k < 4; ++k) EXPECT_EQ(c1->GetAt(k)->GetNumber(), made.c1[k]) << k;
    }

    // Tint colours of another length than the Lab colours give way to them.
    const ColorSpace two = CreateDeviceNColorSpace(doc, {"A", "B"}, {none, none}, {none});
    EXPECT_EQ(two.GetImpl()->GetSDFObj()->GetAt(3)->FindObj(SDF::Name("Domain"))->Size(), 4u);
}

// The made space drawn by two other renderers: process channels without
// Lab colours are their own CMYK inks, so full magenta and full cyan tints
// look like DeviceCMYK's.
TEST(ImageDeviceN, RenderersDrawTheTintTransform) {
    KZR_REQUIRE_TOOL("qpdf");
    KZR_REQUIRE_TOOL("pdftoppm");
    KZR_REQUIRE_TOOL("mutool");
    const std::string source = testing::SquarePagePdf(
        20, "/CS0 cs 0 1 scn 0 0 10 20 re f 1 0 scn 10 0 10 20 re f /DeviceCMYK cs 0 1 0 0 sc 0 0 1 1 re f",
        "<< /ColorSpace 5 0 R >>", {"<< >>"});
    SDF::SDFDoc doc(reinterpret_cast<const UInt8*>(source.data()), source.size(), false, 0);
    const ColorSpace cs = CreateDeviceNColorSpace(doc, {"Cyan", "Magenta"}, {std::nullopt, std::nullopt}, {});
    doc.GetObj(5)->Put(SDF::Name("CS0"), cs.GetImpl()->GetSDFObj());

    const UInt8* out = nullptr;
    UInt64 size = 0;
    doc.Save(out, size, 0, nullptr, "%PDF-1.7");
    support::ScratchDir dir("kzr-devicen");
    const std::string file = dir.Write("devn.pdf", std::string(reinterpret_cast<const char*>(out), size));
    const support::CommandResult check = support::RunCommand({"qpdf", "--check", file});
    EXPECT_EQ(check.status, 0) << check.output;

    for (bool mutool : {false, true}) {
        SCOPED_TRACE(mutool ? "mutool" : "pdftoppm");
        const testing::RgbImage img = testing::RenderWithTool(mutool, file, dir.File(mutool ? "mu" : "pp"));
        ASSERT_EQ(img.width, 20);
        // Rows count from the top: the DeviceCMYK magenta square is at the
        // bottom left.
        const UInt8* magenta = img.At(5, 10);
        const UInt8* cyan = img.At(15, 10);
        const UInt8* reference = img.At(0, 19);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(magenta[k], reference[k]) << k;
        EXPECT_GT(magenta[0], 180);
        EXPECT_LT(magenta[1], 100);
        EXPECT_LT(cyan[0], 100);
        EXPECT_GT(cyan[2], 180);
    }
}

}  // namespace
}  // namespace kzr::PDF::Color
