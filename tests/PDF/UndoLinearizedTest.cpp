// A linearized save of a document with an undo history keeps one base step:
// the linearized file, which later steps undo back to.
#include <gtest/gtest.h>

#include <string>

#include "PDF/LinearizedWrite.h"
#include "SDF/UndoTestUtil.h"

namespace kzr::PDF {
namespace {

using SDF::CompressedSnapshotList;
using SDF::SDFDoc;
using SDF::SDFLinarDoc;

TEST(UndoLinearized, TheLinearizedFileIsTheNewBase) {
    InstallLinearizer();
    const std::string fixture = SDF::test::UndoFixture(false);
    const auto doc = SDFLinarDoc::OpenBuffer(reinterpret_cast<const UInt8*>(fixture.data()), fixture.size());
    CompressedSnapshotList& list = doc->EnableUndo();
    const auto edits = SDF::test::UndoEdits();
    for (int i = 0; i < 4; ++i) {
        edits[i].apply(*doc);
        list.TakeSnapshot();
    }
    list.MoveTo(3);

    const UInt8* data = nullptr;
    UInt64 size = 0;
    doc->Save(data, size, SDFDoc::e_linear_layout | SDFDoc::e_no_object_streams, nullptr, "%PDF-1.7");
    const std::string file(reinterpret_cast<const char*>(data), size);
    SDF::test::ScratchDir dir;
    EXPECT_EQ(SDF::test::QpdfCheckBytes(dir, file), "");
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.GetBaseLength(), file.size());

    // Linearizing may renumber objects: the steps after it start from the
    // document as written.
    const auto base = SDF::test::Serialise(*doc);
    std::unique_ptr<SDFDoc> reopened = SDF::test::OpenBytes(file);
    EXPECT_EQ(SDF::test::Serialise(*reopened), base);
    EXPECT_EQ(doc->GetRoot()->FindObj(SDF::Name("Extra"))->FindObj(SDF::Name("Value"))->GetNumber(), 1.0)
        << "the step saved";
    doc->GetRoot()->Put(SDF::Name("Lang"), new SDF::Str("en"));
    ASSERT_FALSE(list.TakeSnapshot()->IsUnchanged());
    const auto later = SDF::test::Serialise(*doc);
    list.MoveTo(0);
    EXPECT_EQ(SDF::test::Serialise(*doc), base);
    list.MoveTo(1);
    EXPECT_EQ(SDF::test::Serialise(*doc), later);
}

}  // namespace
}  // namespace kzr::PDF
