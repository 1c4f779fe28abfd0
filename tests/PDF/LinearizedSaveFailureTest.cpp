// Linearized saves that fail part-way. The linearizer renumbers every
// object, moves inherited page attributes into the pages, packs objects and
// adds its own; the writer then moves each object and stream into the
// output. Stopped after any object it writes (or, through the handle's
// filter save, at any byte of the copy), the save leaves the document
// reading exactly what a copy that was never saved reads, numbers included,
// and a save tried again writes the bytes of a save that never failed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Common/RefCounted.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/MemoryFilter.h"
#include "PDF/LinearizedWrite.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Dict.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/SDFDoc.h"
#include "SDF/SaveFailureUtil.h"
#include "SDF/SaveTestUtil.h"
#include "SDF/Str.h"

namespace kzr::PDF {
namespace {

using SDF::SDFDoc;
using SDF::SDFLinarDoc;
using SDF::test::DumpDocument;
using SDF::test::ReadFile;
using SDF::test::ScratchDir;
using SDF::test::StopAtStep;
using SDF::test::U;
using SDF::test::WriteFile;

// Three pages inheriting their box and resources from the tree, a shared
// font, an outline, and object 12 that nothing refers to.
std::string Fixture() { return testing::ThreePages("", {{12, "(nobody refers to me)"}}); }

using DocPtr = Common::CountedRef<SDFLinarDoc>;

// Opened and edited: new content for the first page, a new stream in
// memory on the second, a new annotation dictionary, a string changed.
DocPtr Build() {
    const std::string bytes = Fixture();
    DocPtr doc(SDFLinarDoc::OpenBuffer(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size()));
    doc->GetObj(6)->SetStreamData(reinterpret_cast<const UInt8*>("0 0 1 rg 10 10 50 50 re f"), 25, nullptr);
    doc->GetObj(4)->Put(SDF::Name("Contents"), SDF::CreateIndirectStream(*doc, StringRef("BT ET % new")));
    SDF::Indirect* note = SDFDoc::CreateIndirectDict(*doc);
    note->Put(SDF::Name("Subtype"), new SDF::Name("Text"));
    doc->GetObj(11)->Put(SDF::Name("Title"), new SDF::Str("Renamed"));
    doc->GetRoot()->Put(SDF::Name("Note"), note);
    return doc;
}

enum class Target { buffer, path, handle_filter };

struct LinearCase {
    const char* name;
    UInt32 flags;
    Target target;
};

std::string Save(const LinearCase& c, SDFLinarDoc& doc, const ScratchDir& dir, SDF::iSaveProgress* progress) {
    switch (c.target) {
    case Target::buffer:
        return SDF::test::SavedToBuffer(doc, c.flags, progress);
    case Target::path:
        doc.Save(U(dir.File("out.pdf")), c.flags, progress, "%PDF-1.7");
        return ReadFile(dir.File("out.pdf"));
    case Target::handle_filter:
        return SDF::test::SavedThroughFilter(doc, c.flags, progress);
    }
    return std::string();
}

class LinearizedSaveFailureTest : public ::testing::TestWithParam<LinearCase> {
protected:
    void SetUp() override { InstallLinearizer(); }
};

TEST_P(LinearizedSaveFailureTest, StoppedAfterAnyObjectLeavesTheDocumentAsItWas) {
    const LinearCase& c = GetParam();
    ScratchDir dir;
    const std::string unsaved = DumpDocument(*Build());
    const std::string clean = Save(c, *Build(), dir, nullptr);
    EXPECT_EQ(SDF::test::QpdfCheckBytes(dir, clean), "");

    UInt32 failures = 0;
    for (UInt32 stop = 1; stop < 200; ++stop) {
        SCOPED_TRACE("stopped at step " + std::to_string(stop));
        DocPtr doc = Build();
        WriteFile(dir.File("out.pdf"), "old bytes");
        StopAtStep progress(stop);
        try {
            Save(c, *doc, dir, &progress);
        } catch (const Common::Exception& e) {
            EXPECT_NE(std::string(e.GetMessage()).find("The save was stopped"), std::string::npos) << e.GetMessage();
            ++failures;
            EXPECT_EQ(ReadFile(dir.File("out.pdf")), "old bytes");
            EXPECT_EQ(doc->mp_linfo, nullptr);
            ASSERT_EQ(DumpDocument(*doc), unsaved);
            ASSERT_EQ(Save(c, *doc, dir, nullptr), clean);
            continue;
        }
        break;
    }
    EXPECT_GT(failures, 10u);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, LinearizedSaveFailureTest,
    ::testing::Values(LinearCase{"ObjectStreamsToBuffer", SDFDoc::e_linear_layout, Target::buffer},
                      LinearCase{"ClassicToBuffer", SDFDoc::e_linear_layout | SDFDoc::e_no_object_streams,
                                 Target::buffer},
                      LinearCase{"ObjectStreamsToPath", SDFDoc::e_linear_layout, Target::path},
                      LinearCase{"ClassicThroughHandleFilter",
                                 SDFDoc::e_linear_layout | SDFDoc::e_no_object_streams, Target::handle_filter}),
    [](const ::testing::TestParamInfo<LinearCase>& info) { return std::string(info.param.name); });

// The handle's filter save copies the linearized bytes before the document
// reads them: an output that fills up at any byte leaves the document as it
// was.
TEST(LinearizedSaveFailureBytes, AFullOutputLeavesTheDocumentAsItWas) {
    InstallLinearizer();
    const std::string unsaved = DumpDocument(*Build());
    const std::string clean = SDF::test::SavedThroughFilter(*Build(), SDFDoc::e_linear_layout);
    for (UInt64 limit = 0; limit < clean.size(); limit += 97) {
        SCOPED_TRACE("room for " + std::to_string(limit) + " bytes");
        DocPtr doc = Build();
        SDF::test::FullDiskOutput out(limit);
        EXPECT_THROW(doc->Save(out, SDFDoc::e_linear_layout, nullptr, "%PDF-1.7"), Common::Exception);
        ASSERT_EQ(DumpDocument(*doc), unsaved);
        ASSERT_EQ(SDF::test::SavedThroughFilter(*doc, SDFDoc::e_linear_layout), clean);
    }
}

}  // namespace
}  // namespace kzr::PDF
