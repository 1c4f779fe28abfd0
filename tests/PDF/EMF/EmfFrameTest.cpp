// The record loop of the EMF converter: its bounded cursor over untrusted
// sizes, the header first, the header's checks, the groups the content
// opens and closes, the outcome it reports, the palette read at the header
// and the PDF a comment may carry.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <uemf_safe.h>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "PDF/EMF/EMF_ConvertBase.h"
#include "PDF/EMF/EmfLimits.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"
#include "EmfTestUtil.h"
#include "../../../fuzz/EmfConvertFuzz.h"

namespace kzr::PDF::EMF {
namespace {

using testing::ConverterRun;
using testing::EmfBytes;

// A PDF of `pages` empty pages of 200 x 100, as bytes.
std::string PdfOfPages(int pages) {
    auto doc = Common::CountedRef<SDF::SDFLinarDoc>::Adopt(SDF::SDFLinarDoc::CreateScratch());
    for (int i = 0; i < pages; ++i) PDFDoc::PagePushBack(*doc, Page(CreateBlankPageDict(*doc, Rect(0, 0, 200, 100))));
    const UInt8* data = nullptr;
    UInt64 size = 0;
    doc->Save(data, size, SDF::SDFDoc::e_no_object_streams, nullptr, "%PDF-1.4");
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A comment record's payload: the data size, then the bytes.
std::string CommentPayload(const std::string& data) {
    std::string out(4, '\0');
    const UInt32 n = static_cast<UInt32>(data.size());
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(n >> (8 * i));
    return out + data;
}

struct LoopCase {
    const char* name;
    std::vector<UInt8> picture;
    EmfOutcome outcome;
    int result;
};

// Every way the records can end: the loop stops there, drops nothing it
// did not have to, closes its groups and says whether the whole picture
// was converted.
TEST(EmfFrame, LoopEndsSafelyAndReportsTheOutcome) {
    const UInt32 kBlack = 0;
    std::vector<LoopCase> cases;
    cases.push_back({"header and EOF", EmfBytes().Header().Eof().Bytes(), EmfOutcome::e_full, 1});
    cases.push_back({"state records only",
                     EmfBytes().Header().Rec(EMR_SETMAPMODE, {MM_ANISOTROPIC}).Rec(EMR_SETTEXTCOLOR, {kBlack}).Eof().Bytes(),
                     EmfOutcome::e_full, 1});
    cases.push_back({"no EOF", EmfBytes().Header().Rec(EMR_SAVEDC, {}).Bytes(), EmfOutcome::e_partial, 1});
    cases.push_back({"size 0", EmfBytes().Header().Raw({EMR_SAVEDC, 0}).Eof().Bytes(), EmfOutcome::e_partial, 1});
    cases.push_back({"size not a multiple of 4", EmfBytes().Header().Raw({EMR_SAVEDC, 10, 0}).Eof().Bytes(),
                     EmfOutcome::e_partial, 1});
    cases.push_back({"size past the end", EmfBytes().Header().Raw({EMR_SAVEDC, 0x7FFFFFF0}).Bytes(),
                     EmfOutcome::e_partial, 1});
    cases.push_back({"size 0xFFFFFFFC", EmfBytes().Header().Raw({EMR_SETMAPMODE, 0xFFFFFFFC, 1}).Bytes(),
                     EmfOutcome::e_partial, 1});
    cases.push_back({"cut in the type", EmfBytes().Header().RawBytes("\x14\x00").Bytes(), EmfOutcome::e_partial, 1});
    cases.push_back({"type 0", EmfBytes().Header().Rec(0, {}).Eof().Bytes(), EmfOutcome::e_partial, 1});
    cases.push_back({"type 123", EmfBytes().Header().Rec(123, {}).Eof().Bytes(), EmfOutcome::e_partial, 1});
    cases.push_back({"a drawing record", EmfBytes().Header().Rec(EMR_RECTANGLE, {0, 0, 10, 10}).Eof().Bytes(),
                     EmfOutcome::e_full, 1});
    cases.push_back({"a drawing record without handler", EmfBytes().Header().Rec(EMR_GRADIENTFILL, {0, 0, 0, 0, 0, 0, 0}).Eof().Bytes(),
                     EmfOutcome::e_partial, 1});
    cases.push_back({"a path flattened, unhandled but not lost",
                     EmfBytes().Header().Rec(EMR_BEGINPATH, {}).Rec(EMR_LINETO, {5, 5}).Rec(EMR_ENDPATH, {}).Rec(EMR_FLATTENPATH, {}).Eof().Bytes(),
                     EmfOutcome::e_full, 1});
    cases.push_back({"a path widened, unhandled and lost",
                     EmfBytes().Header().Rec(EMR_BEGINPATH, {}).Rec(EMR_LINETO, {5, 5}).Rec(EMR_ENDPATH, {}).Rec(EMR_WIDENPATH, {}).Eof().Bytes(),
                     EmfOutcome::e_partial, 1});
    cases.push_back({"invalid stretch mode stops", EmfBytes().Header().Rec(EMR_SETSTRETCHBLTMODE, {5}).Eof().Bytes(),
                     EmfOutcome::e_partial, 0});
    cases.push_back({"invalid map mode stops", EmfBytes().Header().Rec(EMR_SETMAPMODE, {9}).Eof().Bytes(),
                     EmfOutcome::e_partial, 0});
    cases.push_back({"a failing record is dropped", EmfBytes().Header().RecF(EMR_MODIFYWORLDTRANSFORM, {1, 0, 0, 1, 0, 0}, {9}).Eof().Bytes(),
                     EmfOutcome::e_partial, 1});
    cases.push_back({"a record too short for its field", EmfBytes().Header().Rec(EMR_SETMAPMODE, {}).Eof().Bytes(),
                     EmfOutcome::e_partial, 1});
    cases.push_back({"unclosed saves", EmfBytes().Header().Rec(EMR_SAVEDC, {}).Rec(EMR_SAVEDC, {}).Eof().Bytes(),
                     EmfOutcome::e_full, 1});
    cases.push_back({"a second header", EmfBytes().Header().Header().Eof().Bytes(), EmfOutcome::e_partial, 1});
    cases.push_back({"records before the header", EmfBytes().Rec(EMR_SETMAPMODE, {MM_HIMETRIC}).Header().Eof().Bytes(),
                     EmfOutcome::e_partial, 1});
    cases.push_back({"no header at all", EmfBytes().Rec(EMR_SETMAPMODE, {MM_HIMETRIC}).Eof().Bytes(), EmfOutcome::e_failed, 1});
    cases.push_back({"empty buffer", {}, EmfOutcome::e_failed, 1});
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        ConverterRun run;
        run.Run(c.picture);
        EXPECT_FALSE(run.threw) << run.message;
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.converter->GetOutcome(), c.outcome);
        run.ExpectSoundContent();
        EXPECT_EQ(run.converter->OpenSaveGroups(), 0u);
        // The groups of the header are written once a header was read.
        const auto saves = testing::CountSaves(run.content);
        EXPECT_EQ(saves.first >= 2, c.outcome != EmfOutcome::e_failed) << run.content;
    }
}

// A record dropped for its failure loses only itself: the next one is
// handled.
TEST(EmfFrame, AFailingRecordLosesOnlyItself) {
    ConverterRun run;
    run.Run(EmfBytes()
                .Header()
                .RecF(EMR_MODIFYWORLDTRANSFORM, {2, 0, 0, 2, 0, 0}, {7})
                .Rec(EMR_SETMAPMODE, {MM_ANISOTROPIC})
                .Eof()
                .Bytes());
    EXPECT_EQ(run.converter->CurrentDC().m_mapMode, UInt32(MM_ANISOTROPIC));
    EXPECT_TRUE(run.converter->CurrentDC().m_worldTransform.IsIdentity());
}

// A record before the header is not handled: the header's device context
// starts from its defaults.
TEST(EmfFrame, RecordsBeforeTheHeaderAreNotHandled) {
    Common::WarningCapture warnings;
    ConverterRun run;
    run.Run(EmfBytes().Rec(EMR_SETMAPMODE, {MM_HIMETRIC}).Rec(EMR_SETTEXTALIGN, {2}).Header().Eof().Bytes());
    EXPECT_EQ(run.converter->CurrentDC().m_mapMode, UInt32(MM_TEXT));
    EXPECT_EQ(run.converter->CurrentDC().m_textAlign, UInt32(kAlignLeft | kAlignTop));
    EXPECT_TRUE(warnings.Contains("Records before EMR_HEADER are not converted"));
}

struct HeaderCase {
    const char* name;
    EmfBytes::HeaderFields fields;
    const char* message;
};

// A header the converter cannot use fails the conversion; the writer is
// still ended, so the next picture converts on the same object.
TEST(EmfFrame, HeaderFailuresReachTheCallerWithTheWriterEnded) {
    std::vector<HeaderCase> cases;
    HeaderCase c{"signature", {}, "EMR_HEADER Signature field is not 0x464D4520 (' FME')"};
    c.fields.signature = 0x20454D46;
    cases.push_back(c);
    c = {"version", {}, "EMR_HEADER Version field is not 0x00010000"};
    c.fields.version = 0x00020000;
    cases.push_back(c);
    c = {"record count", {}, "Malformed emf header"};
    c.fields.records = -1;
    cases.push_back(c);
    c = {"too short", {}, "Malformed emf header"};
    c.fields.size = 40;
    cases.push_back(c);
    auto doc = Common::CountedRef<SDF::SDFLinarDoc>::Adopt(SDF::SDFLinarDoc::CreateScratch());
    EMF2PDF_Base base(*doc);
    for (const HeaderCase& hc : cases) {
        SCOPED_TRACE(hc.name);
        const std::vector<UInt8> bad = EmfBytes().Header(hc.fields).Eof().Bytes();
        EMF_ConvertOptions options;
        EmfOutcome outcome = EmfOutcome::e_full;
        try {
            base.Convert(bad.data(), bad.size(), options, outcome);
            ADD_FAILURE() << "no failure";
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetMessage(), hc.message);
        }
        EXPECT_EQ(outcome, EmfOutcome::e_failed);
        const std::vector<UInt8> good = EmfBytes().Header().Eof().Bytes();
        SDF::Obj* form = base.Convert(good.data(), good.size(), options, outcome);
        EXPECT_EQ(outcome, EmfOutcome::e_full);
        const auto saves = testing::CountSaves(testing::StreamText(form));
        EXPECT_EQ(saves.first, 2);
        EXPECT_EQ(saves.second, 2);
    }
    // A null buffer is no picture.
    EMF_ConvertOptions options;
    EmfOutcome outcome = EmfOutcome::e_full;
    try {
        base.Convert(nullptr, 0, options, outcome);
        ADD_FAILURE() << "no failure";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "EMF file is invalid!");
    }
}

// The header's two groups and EMR_EOF's two restores; saves that the
// records leave open are closed at EMR_EOF with a warning.
TEST(EmfFrame, GroupsAreBalancedWhateverTheRecordsDo) {
    ConverterRun run;
    run.Run(EmfBytes().Header().Rec(EMR_SAVEDC, {}).Eof().Bytes());
    EXPECT_EQ(testing::CountSaves(run.content), std::make_pair(2, 2)) << run.content;
    // The picture's initial state: black fill, in the inner group.
    EXPECT_NE(run.content.find("0 0 0 rg"), std::string::npos) << run.content;
}

TEST(EmfFrame, UnhandledRecordsAreCountedWhenAsked) {
    ConverterRun run;
    run.options.m_countUnhandledRecords = true;
    run.Run(EmfBytes()
                .Header()
                .Rec(EMR_SETMAPPERFLAGS, {0})
                .Rec(EMR_SETMAPPERFLAGS, {0})
                .Rec(EMR_REALIZEPALETTE, {})
                .Rec(EMR_SETMAPMODE, {MM_TEXT})
                .Eof()
                .Bytes());
    EXPECT_EQ(run.options.m_unhandledRecords[15], 2);
    EXPECT_EQ(run.options.m_unhandledRecords[51], 1);
    EXPECT_EQ(run.options.m_unhandledRecords[16], 0);
    EXPECT_EQ(run.converter->GetOutcome(), EmfOutcome::e_full);
}

// The palette of EMR_EOF is read as far as the record holds it, whatever
// count it claims (a count above 65535 included).
TEST(EmfFrame, PaletteIsBoundedByItsRecord) {
    struct PaletteCase {
        const char* name;
        UInt32 claimed;
        UInt32 offset;
        std::size_t expected;
    };
    const PaletteCase cases[] = {
        {"as claimed", 2, 16, 2},
        {"count past the record", 0x12345, 16, 2},
        {"offset past the record", 2, 4000, 0},
        {"offset past 32 bits of entries", 0xFFFFFFFF, 0xFFFFFFF0, 0},
    };
    for (const PaletteCase& c : cases) {
        SCOPED_TRACE(c.name);
        EmfBytes::HeaderFields h;
        h.palette_entries = 2;
        ConverterRun run;
        // Entries red (FF 00 00) and a blue-green (00 80 FF); the last word
        // is the record's size.
        run.Run(EmfBytes().Header(h).Rec(EMR_EOF, {c.claimed, c.offset, 0x000000FF, 0x00FF8000, 28}).Bytes());
        ASSERT_EQ(run.converter->Palette().size(), c.expected);
        if (c.expected == 2) {
            EXPECT_EQ(run.converter->Palette()[0], 0xFFFF0000u);
            EXPECT_EQ(run.converter->Palette()[1], 0xFF0080FFu);
        }
    }
}

// A one-page PDF in a comment is the picture: drawn into the target box,
// the records after it are not converted. Another page count, or a
// comment too short to hold the mark, changes nothing.
TEST(EmfFrame, PdfInACommentIsDrawnWhenItHasOnePage) {
    {
        ConverterRun run;
        run.Run(EmfBytes()
                    .Header()
                    .RecBytes(EMR_COMMENT, CommentPayload(PdfOfPages(1)))
                    .Rec(EMR_SETMAPMODE, {77})
                    .Eof()
                    .Bytes());
        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(run.converter->GetOutcome(), EmfOutcome::e_full);
        EXPECT_NE(run.content.find(" Do"), std::string::npos) << run.content;
        // 612 / 200 and 792 / 100: the page fills the default target box.
        EXPECT_NE(run.content.find("3.06 0 0 7.92 0 0 cm"), std::string::npos) << run.content;
        run.ExpectSoundContent();
    }
    {
        ConverterRun run;
        run.Run(EmfBytes()
                    .Header()
                    .RecBytes(EMR_COMMENT, CommentPayload(PdfOfPages(2)))
                    .Rec(EMR_SETMAPMODE, {MM_HIMETRIC})
                    .Eof()
                    .Bytes());
        EXPECT_EQ(run.content.find(" Do"), std::string::npos) << run.content;
        EXPECT_EQ(run.converter->CurrentDC().m_mapMode, UInt32(MM_HIMETRIC));
    }
    {
        // A comment of 4 data bytes that ends the buffer: the probe reads
        // none past it.
        ConverterRun run;
        run.Run(EmfBytes().Header().Rec(EMR_COMMENT, {4, 0x20445020}).Bytes());
        EXPECT_EQ(run.content.find(" Do"), std::string::npos);
        EXPECT_EQ(run.converter->GetOutcome(), EmfOutcome::e_partial);
        // A comment of only the mark, not a PDF: nothing drawn, loop goes on.
        ConverterRun marked;
        marked.Run(EmfBytes().Header().RecBytes(EMR_COMMENT, CommentPayload("%PDF-")).Eof().Bytes());
        EXPECT_EQ(marked.converter->GetOutcome(), EmfOutcome::e_full);
    }
}

// The form made and placed on a page: the transparency group is the
// form's, the page keeps none, and qpdf finds the file sound.
TEST(EmfFrame, PlacedFormIsASoundFile) {
    auto doc = Common::CountedRef<SDF::SDFLinarDoc>::Adopt(SDF::SDFLinarDoc::CreateScratch());
    Page page(CreateBlankPageDict(*doc, Rect(0, 0, 300, 200)));
    PDFDoc::PagePushBack(*doc, page);
    EMF2PDF_Base base(*doc);
    EMF_ConvertOptions options;
    options.m_targetBox = Rect(10, 20, 310, 220);
    EmfOutcome outcome = EmfOutcome::e_failed;
    const std::vector<UInt8> picture =
        EmfBytes().Header().Rec(EMR_SAVEDC, {}).Rec(EMR_SETMAPMODE, {MM_ISOTROPIC}).Rec(EMR_RESTOREDC, {0xFFFFFFFF}).Eof().Bytes();
    SDF::Obj* form = base.ReadAndPlace(PDFDoc::GetPage(*doc, 1), picture.data(), picture.size(), options, outcome);
    EXPECT_EQ(outcome, EmfOutcome::e_full);
    ASSERT_NE(form, nullptr);
    SDF::Obj* group = form->FindObj(SDF::Name("Group"));
    ASSERT_NE(group, nullptr);
    EXPECT_STREQ(group->Resolve(true)->FindObj(SDF::Name("S"))->GetName(), "Transparency");
    EXPECT_EQ(PDFDoc::GetPage(*doc, 1).GetSDFObj()->FindObj(SDF::Name("Group")), nullptr);
    SDF::Obj* bbox = form->FindObj(SDF::Name("BBox"));
    ASSERT_NE(bbox, nullptr);
    EXPECT_EQ(bbox->GetAt(2)->GetNumber(), 300);
    EXPECT_EQ(bbox->GetAt(3)->GetNumber(), 200);

    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf (qpdf)");
    const UInt8* data = nullptr;
    UInt64 size = 0;
    doc->Save(data, size, 0, nullptr, "%PDF-1.7");
    support::ScratchDir dir;
    const std::string path = dir.Write("placed.pdf", std::string(reinterpret_cast<const char*>(data), size));
    const support::CommandResult check = support::RunCommand({"qpdf", "--check", path});
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos) << check.output;
}

}  // namespace
}  // namespace kzr::PDF::EMF

namespace kzr::PDF::EMF {
namespace {

// __FILE__ is as the compiler was given it: absolute, or relative to the
// build folder, three levels above this program.
std::filesystem::path SeedFolder() {
    std::filesystem::path source(__FILE__);
    if (source.is_relative()) {
        source = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "../../.." / source;
    }
    return source.parent_path() / "../../../fuzz/corpus/EmfConvertFuzzer";
}

// The fuzz target's body over its seeds: each keeps the target's contract
// (it aborts otherwise). The seeds meant to be well formed pass libuemf's
// record checks, so they test the converter and not a writer's slip.
TEST(EmfFrame, FuzzSeedsKeepTheContract) {
    const std::filesystem::path folder = SeedFolder();
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".emf") continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fuzz::EmfConvertFuzzOne(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
        const std::string name = entry.path().filename().string();
        if (name.rfind("malformed", 0) == 0 || name.rfind("bad", 0) == 0 || name.rfind("before", 0) == 0) continue;
        std::size_t at = 0;
        while (at + 8 <= bytes.size()) {
            UInt32 size = 0;
            std::memcpy(&size, bytes.data() + at + 4, 4);
            EXPECT_NE(U_emf_record_safe(bytes.data() + at), 0) << "record at " << at;
            if (size < 8) break;
            at += size;
        }
        EXPECT_EQ(at, bytes.size());
    }
    EXPECT_GE(seeds, 7);
}

}  // namespace
}  // namespace kzr::PDF::EMF

#include <uemf.h>

namespace kzr::PDF::EMF {
namespace {

// A picture of another writer: libuemf's header (with its description and
// counts) and records convert in full and map as the records say.
TEST(EmfFrame, PictureWrittenByLibuemfConverts) {
    support::ScratchDir dir;
    const std::string path = dir.File("uemf.emf");
    EMFTRACK* et = nullptr;
    EMFHANDLES* handles = nullptr;
    ASSERT_EQ(emf_start(path.c_str(), 4096, 1024, &et), 0);
    ASSERT_EQ(emf_htable_create(16, 16, &handles), 0);
    uint16_t description[] = {'t', 'e', 's', 't', 0, 0};
    const auto append = [&](char* record) { ASSERT_EQ(emf_append(reinterpret_cast<U_ENHMETARECORD*>(record), et, U_REC_FREE), 0); };
    append(U_EMRHEADER_set(rectl_set(pointl_set(0, 0), pointl_set(99, 49)), rectl_set(pointl_set(0, 0), pointl_set(10000, 5000)),
                           nullptr, 6, description, sizel_set(1000, 1000), sizel_set(1000, 1000), 0));
    append(U_EMRSETMAPMODE_set(U_MM_ANISOTROPIC));
    append(U_EMRSETWINDOWEXTEX_set(sizel_set(200, 100)));
    append(U_EMRSETVIEWPORTEXTEX_set(sizel_set(100, 50)));
    append(U_EMRSAVEDC_set());
    append(U_EMRSETWORLDTRANSFORM_set(xform_set(2, 0, 0, 2, 0, 0)));
    append(U_EMRRESTOREDC_set(-1));
    append(U_EMREOF_set(0, nullptr, et));
    ASSERT_EQ(emf_finish(et, handles), 0);
    emf_free(&et);
    emf_htable_free(&handles);
    std::ifstream in(path, std::ios::binary);
    const std::vector<UInt8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 100u);
    ConverterRun run;
    run.options.m_targetBox = Rect(0, 0, 100, 50);
    run.Run(bytes);
    EXPECT_EQ(run.converter->GetOutcome(), EmfOutcome::e_full);
    EXPECT_EQ(run.converter->SavedLevels(), 0u);
    const auto p = run.converter->MapPoint(20, 20);
    EXPECT_NEAR(p.first, 10, 1e-9);
    EXPECT_NEAR(p.second, 40, 1e-9);
    run.ExpectSoundContent();
}

}  // namespace
}  // namespace kzr::PDF::EMF
