// The walk over every object of a document, and which filters belong to a
// document's input.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Filters/MemoryFilter.h"
#include "Filters/MultipleFilterAdaptor.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjVisitor.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Stream.h"

namespace kzr::SDF {
namespace {

using testing::PdfFixture;

// Records the /N of each dictionary and stream visited: 100 for an object
// stream (whose /N counts its objects), 200 for a cross-reference stream.
class WalkTagRecorder : public ObjVisitor {
public:
    void VisitObj(Obj&) override { m_tags.push_back(-1); }
    void Visit(Dict& obj) override { m_tags.push_back(TagOf(obj)); }
    void Visit(Stream& obj) override { m_tags.push_back(TagOf(obj)); }
    std::vector<int> m_tags;

private:
    static int TagOf(Obj& obj) {
        Obj* type = obj.FindObj(Name("Type"));
        const std::string kind = type && type->IsName() ? type->GetName() : "";
        if (kind == "ObjStm") return 100;
        if (kind == "XRef") return 200;
        Obj* n = obj.FindObj(Name("N"));
        return n && n->IsNumber() ? static_cast<int>(n->GetNumber()) : 0;
    }
};

Common::CountedRef<SDFLinarDoc> OpenWalkBytes(const std::string& bytes) {
    return SDFLinarDoc::OpenBuffer(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
}

TEST(VisitAllObjects, EachLiveObjectOnceInNumberOrder) {
    PdfFixture pdf;
    pdf.Obj(1, "<< /N 1 /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /N 2 /Type /Pages /Count 0 /Kids [] >>")
        .Obj(4, "<< /N 4 >>")
        .Obj(5, "<< /N 5 /Ref 4 0 R >>")
        .Obj(8, "<< /N 8 >>");
    // 3 is free, 4 and 5 sit in object stream 6, 7 is missing, 9 is the
    // cross-reference stream.
    const std::string bytes = pdf.BuildPacked("/Root 1 0 R", {4, 5}, 6);
    auto doc = OpenWalkBytes(bytes);
    ASSERT_EQ(doc->XRefSize(), 10u);
    WalkTagRecorder walk;
    VisitAllObjects(*doc, walk);
    EXPECT_EQ(walk.m_tags, (std::vector<int>{1, 2, 4, 5, 100, 8, 200}));

    // A freed object is passed over; entry 0 (the trailer) never is visited.
    doc->GetImpl()->FreeObj(doc->GetObj(2));
    WalkTagRecorder again;
    VisitAllObjects(*doc, again);
    EXPECT_EQ(again.m_tags, (std::vector<int>{1, 4, 5, 100, 8, 200}));
}

TEST(VisitAllObjects, ATableOfTheTrailerAloneVisitsNothing) {
    PdfFixture pdf;
    auto doc = OpenWalkBytes(pdf.Build(""));
    ASSERT_EQ(doc->XRefSize(), 1u);
    WalkTagRecorder walk;
    VisitAllObjects(*doc, walk);
    EXPECT_TRUE(walk.m_tags.empty());
}

TEST(IsOwnInputFilter, NoInputPlainInputAndAdaptorPieces) {
    Filters::MemoryFilter stray(16, true);

    SDFDoc fresh;
    EXPECT_TRUE(fresh.GetImpl()->IsOwnInputFilter(nullptr));
    EXPECT_FALSE(fresh.GetImpl()->IsOwnInputFilter(&stray));

    PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>").Obj(2, "<< /Type /Pages /Count 0 /Kids [] >>");
    auto doc = OpenWalkBytes(pdf.Build("/Root 1 0 R"));
    SDFDocImpl& impl = *doc->GetImpl();
    Filters::Filter* input = impl.m_source.m_input.get();
    ASSERT_NE(input, nullptr);
    ASSERT_STRNE(input->GetName(), "MultipleFilterAdaptor");
    EXPECT_TRUE(impl.IsOwnInputFilter(input));
    EXPECT_FALSE(impl.IsOwnInputFilter(nullptr));
    EXPECT_FALSE(impl.IsOwnInputFilter(&stray));

    // Stitched: the pieces belong to the document, the adaptor is not one.
    Filters::MultipleFilterAdaptor& adaptor = impl.GetStitchedFilter(UString());
    adaptor.AppendFilter(std::make_unique<Filters::MemoryFilter>(8, true));
    ASSERT_EQ(adaptor.GetFilterCount(), 2u);
    EXPECT_TRUE(impl.IsOwnInputFilter(adaptor.GetFilterAt(0)));
    EXPECT_TRUE(impl.IsOwnInputFilter(adaptor.GetFilterAt(1)));
    EXPECT_EQ(adaptor.GetFilterAt(0), input);
    EXPECT_FALSE(impl.IsOwnInputFilter(&adaptor));
    EXPECT_FALSE(impl.IsOwnInputFilter(nullptr));
    EXPECT_FALSE(impl.IsOwnInputFilter(&stray));
}

}  // namespace
}  // namespace kzr::SDF
