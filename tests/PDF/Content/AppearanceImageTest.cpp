// GetAppearanceImage: which appearance forms count as one image filling the
// box, on small documents (object 5 the form, 6 the image) and on the stamp
// annotations of the corpus, whose appearance contents qpdf shows.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "Common/UString.h"
#include "CorpusManifest.h"
#include "PDF/Content/AppearanceImage.h"
#include "PDF/Content/ReaderTestUtil.h"
#include "PDF/Page.h"
#include "SDF/Name.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

using testing::OpenFile;
using testing::ReaderFile;
using testing::StreamBody;

// Checks GetAppearanceImage in two ways: against small documents built in memory and against real
// stamp annotations. For the small ones, a table row supplies the form's content, its dictionary
// entries, the image dictionary and a rotation; Objects turns the row into numbered PDF objects,
// and the test compares the returned pointer with object 6 or null. The corpus test walks pages
// and annotations, finds each stamp in a second table by file and object number, lets qpdf confirm
// what the content holds, and expects null.
const char* const kImage = "/Type /XObject /Subtype /Image /Width 100 /Height 50 /BitsPerComponent 8 "
                           "/ColorSpace /DeviceGray";
// The matrix stretches the unit square in which an image is drawn to 100 by 50, which is exactly
// the default /BBox below, so a row using this content fails or passes for some other reason than
// its size.
const char* const kFill = "100 0 0 50 0 0 cm /Im Do";

struct Case {
    const char* name;
    const char* content;
    // In degrees, handed on unchanged as the second argument of GetAppearanceImage.
    double rotation;
    bool image;                     // the answer is object 6
    // Pasted as raw text into the form's dictionary, so a row can add a /Matrix after the box, or
    // pass an empty text to leave /BBox out. Rows that stop earlier get these defaults.
    const char* form = "/BBox [0 0 100 50]";
    const char* image_dict = kImage;  // object 6
};

// Rows mostly come in pairs around a limit. An edge at 100.005 passes and one at 100.007 fails;
// 4000 x 2500 = 10,000,000 pixels pass and 4000 x 3000 = 12,000,000 fail. The turned matrix 0 50
// -100 0 100 0 sends (x, y) to (100 - 100y, 50x), so it still covers 0 to 100 by 0 to 50 and is
// refused at rotation 0 for its direction alone. Rotations 90 and -270 are the same turn and must
// agree.
const Case kCases[] = {
    {"the image between q and Q", "q 100 0 0 50 0 0 cm /Im Do Q", 0, true},
    {"the image alone", kFill, 0, true},
    {"nested q levels", "q q 100 0 0 50 0 0 cm /Im Do Q Q", 0, true},
    {"a second image", "q 100 0 0 50 0 0 cm /Im Do Q q 100 0 0 50 0 0 cm /Im Do Q", 0, false},
    {"a path before the image", "0 0 1 1 re f 100 0 0 50 0 0 cm /Im Do", 0, false},
    {"a path after the image", "q 100 0 0 50 0 0 cm /Im Do Q 0 0 1 1 re f", 0, false},
    {"a text object", "BT ET 100 0 0 50 0 0 cm /Im Do", 0, false},
    {"marked content", "/Tag BMC 100 0 0 50 0 0 cm /Im Do EMC", 0, false},
    {"an inline image", "q 100 0 0 50 0 0 cm BI /W 1 /H 1 /BPC 8 /CS /G ID \x01 EI Q", 0, false},
    {"a form", "q /Fm Do Q", 0, false},
    {"no content", "", 0, false},
    {"an image on half the box", "50 0 0 50 0 0 cm /Im Do", 0, false},
    {"an edge 0.005 off", "100.005 0 0 50 0 0 cm /Im Do", 0, true},
    {"an edge 0.007 off", "100.007 0 0 50 0 0 cm /Im Do", 0, false},
    {"a mirrored image over the box", "-100 0 0 50 100 0 cm /Im Do", 0, true},
    {"a sheared image", "100 0 0.001 50 0 0 cm /Im Do", 0, true},
    {"a sheared image beyond the tolerance", "100 0 0.01 50 0 0 cm /Im Do", 0, false},
    // Turned a quarter in the form: upright again only under a stamp rotation
    // of a quarter turn.
    {"an image turned in the form", "0 50 -100 0 100 0 cm /Im Do", 0, false, "/BBox [0 0 100 50]"},
    {"an image turned in the form, stamp rotated 90", "0 50 -100 0 100 0 cm /Im Do", 90, true},
    {"an image turned in the form, stamp rotated -270", "0 50 -100 0 100 0 cm /Im Do", -270, true},
    {"an upright image, stamp rotated 90", kFill, 90, false},
    {"an upright image, stamp rotated 180", kFill, 180, true},
    {"an upright image, stamp rotated 360", kFill, 360, true},
    {"an upright image, stamp rotated 45", kFill, 45, false},
    {"an upright image, stamp rotation not a number", kFill, std::nan(""), false},
    {"a form matrix of a quarter turn", kFill, 0, false, "/BBox [0 0 100 50] /Matrix [0 1 -1 0 0 0]"},
    {"a form matrix of a quarter turn, stamp rotated 90", kFill, 90, true,
     "/BBox [0 0 100 50] /Matrix [0 1 -1 0 0 0]"},
    {"the box is in form space, before /Matrix", kFill, 0, true, "/BBox [0 0 100 50] /Matrix [2 0 0 2 30 40]"},
    {"no /BBox: the image must span -7200 to 7200", "14400 0 0 14400 -7200 -7200 cm /Im Do", 0, true, ""},
    {"no /BBox and a smaller image", kFill, 0, false, ""},
    {"a /BBox of three numbers", kFill, 0, false, "/BBox [0 0 100]"},
    {"a /Matrix of the wrong kind", kFill, 0, false, "/BBox [0 0 100 50] /Matrix 7"},
    {"4000 x 3000 pixels", kFill, 0, false, "/BBox [0 0 100 50]",
     "/Type /XObject /Subtype /Image /Width 4000 /Height 3000 /BitsPerComponent 8 /ColorSpace /DeviceGray"},
    {"10,000,000 pixels", kFill, 0, true, "/BBox [0 0 100 50]",
     "/Type /XObject /Subtype /Image /Width 4000 /Height 2500 /BitsPerComponent 8 /ColorSpace /DeviceGray"},
    // 65536 x 65537 wraps to 65536 in a 32-bit product.
    {"65536 x 65537 pixels", kFill, 0, false, "/BBox [0 0 100 50]",
     "/Type /XObject /Subtype /Image /Width 65536 /Height 65537 /BitsPerComponent 8 /ColorSpace /DeviceGray"},
    {"a negative width", kFill, 0, false, "/BBox [0 0 100 50]",
     "/Type /XObject /Subtype /Image /Width -100 /Height 50 /BitsPerComponent 8 /ColorSpace /DeviceGray"},
    {"no /Width", kFill, 0, false, "/BBox [0 0 100 50]",
     "/Type /XObject /Subtype /Image /Height 50 /BitsPerComponent 8 /ColorSpace /DeviceGray"},
    {"a soft mask twice the size", kFill, 0, true, "/BBox [0 0 100 50]",
     "/Type /XObject /Subtype /Image /Width 100 /Height 50 /BitsPerComponent 8 /ColorSpace /DeviceGray "
     "/SMask 7 0 R"},
    {"a soft mask wider and lower", kFill, 0, false, "/BBox [0 0 100 50]",
     "/Type /XObject /Subtype /Image /Width 100 /Height 50 /BitsPerComponent 8 /ColorSpace /DeviceGray "
     "/SMask 8 0 R"},
    {"a colour-key mask", kFill, 0, true, "/BBox [0 0 100 50]",
     "/Type /XObject /Subtype /Image /Width 100 /Height 50 /BitsPerComponent 8 /ColorSpace /DeviceGray "
     "/Mask [0 0]"},
};

// The keys are the object numbers, and the case texts depend on them: /SMask 7 0 R and 8 0 R, and
// the expected answer 6, are written out by hand, so renumbering here means changing the table
// too.
std::map<unsigned, std::string> Objects(const Case& c) {
    // /Im and /Fm are the names the content texts draw. /Fm leads to object 9, whose own content
    // fills the box with the image, so the row drawing it shows that an image one form deeper is
    // not accepted.
    const std::string resources =
        "/Resources << /XObject << /Im 6 0 R /Fm 9 0 R >> >>";
    // Mask 7 is 200 x 100, twice the 100 x 50 image both ways. Mask 8 is 200 x 25, which has the
    // same 5000 pixels as the image but fewer rows, so comparing areas alone would not tell it
    // apart.
    return {
        {5, StreamBody(c.content, std::string("/Type /XObject /Subtype /Form ") + c.form + " " + resources)},
        {6, StreamBody("", c.image_dict)},
        {7, StreamBody("", "/Type /XObject /Subtype /Image /Width 200 /Height 100 /BitsPerComponent 8 "
                           "/ColorSpace /DeviceGray")},
        {8, StreamBody("", "/Type /XObject /Subtype /Image /Width 200 /Height 25 /BitsPerComponent 8 "
                           "/ColorSpace /DeviceGray")},
        {9, StreamBody(kFill, "/Type /XObject /Subtype /Form /BBox [0 0 100 50] "
                              "/Resources << /XObject << /Im 6 0 R >> >>")},
    };
}

TEST(AppearanceImageTest, OneImageFillingTheBoxIsTheAnswer) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        PDFDoc doc = OpenFile(ReaderFile("", "<< >>", Objects(c)));
        // Fetched from the same document as the form, because the check below compares pointers:
        // the answer has to be this very object, not an equal one.
        SDF::Obj* image = doc.GetSDFDoc()->GetObj(6);
        SDF::Obj* answer = GetAppearanceImage(doc.GetSDFDoc()->GetObj(5), c.rotation);
        EXPECT_EQ(answer, c.image ? image : nullptr);
    }
}

TEST(AppearanceImageTest, AnythingButAFormIsNoAnswer) {
    // Object 5 has a valid /BBox but no stream, and object 6 is a stream with the image subtype,
    // so each lacks one thing that makes a form.
    PDFDoc doc = OpenFile(ReaderFile("", "<< >>", {{5, "<< /BBox [0 0 100 50] >>"}, {6, StreamBody("", kImage)}}));
    EXPECT_EQ(GetAppearanceImage(nullptr, 0), nullptr);
    EXPECT_EQ(GetAppearanceImage(doc.GetSDFDoc()->GetObj(5), 0), nullptr);  // a dictionary
    EXPECT_EQ(GetAppearanceImage(doc.GetSDFDoc()->GetObj(6), 0), nullptr);  // an image without content
}

// The stamps of the corpus (MANIFEST tag annot:Stamp): each normal
// appearance, what qpdf shows its content to hold, and our answer.
struct CorpusStamp {
    // Relative to the corpus directory and spelled as in the manifest, since it is compared with
    // the row's file text.
    const char* file;
    unsigned appearance;  // object number of /AP /N
    // Looked for as a substring. The spaces around m keep it from matching a letter inside a
    // longer operator or name.
    const char* shown;    // text of the decoded content, as qpdf prints it
    const char* why;
};

// One file may hold several stamps, as the first two rows show, so a row is identified by file and
// object number together.
const CorpusStamp kStamps[] = {
    {"pdfium/annotation_stamp_with_ap.pdf", 40, " m ", "a drawing of paths"},
    {"pdfium/annotation_stamp_with_ap.pdf", 42, " m ", "a drawing of paths"},
    {"pdfjs/annotation-stamp.pdf", 24, "/MWFOForm Do", "a form (qpdf: /Subtype /Form)"},
};

TEST(AppearanceImageTest, CorpusStampsAreDrawingsNotImages) {
    const std::filesystem::path dir = test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf");
    int stamps = 0;
    for (const test::ManifestRow& row : test::ReadManifest(dir)) {
        // A substring search in the tag text, which only narrows down the files; the /Subtype test
        // below decides which annotations count.
        if (row.tags.find("annot:Stamp") == std::string::npos) continue;
        const std::string path = (dir / row.file).string();
        PDFDoc doc(UString::FromStdStringUtf8(path));
        PageIterator end = doc.GetPageEnd();
        for (PageIterator it = doc.GetPageIterator(); it != end; it.Next()) {
            SDF::Obj* page = it.Current().GetSDFObj();
            for (int i = 0; i < Page::GetNumAnnots(page); ++i) {
                SDF::Obj* annot = Page::GetAnnot(page, static_cast<unsigned>(i));
                SDF::Obj* subtype = annot ? annot->FindObj(SDF::Name("Subtype")) : nullptr;
                if (!subtype || !subtype->IsName() || std::string(subtype->GetName()) != "Stamp") continue;
                SDF::Obj* ap = annot->FindObj(SDF::Name("AP"));
                SDF::Obj* normal = ap ? ap->FindObj(SDF::Name("N")) : nullptr;
                // A stamp without a normal appearance gives nothing to ask about and is left out
                // of the count.
                if (!normal) continue;
                ++stamps;
                const unsigned number = normal->GetObjNum();
                const CorpusStamp* known = nullptr;
                for (const CorpusStamp& s : kStamps) {
                    if (row.file == s.file && number == s.appearance) known = &s;
                }
                SCOPED_TRACE(row.file + " appearance " + std::to_string(number));
                // ASSERT leaves the test here on an unlisted stamp, so known can be dereferenced
                // below.
                ASSERT_NE(known, nullptr) << "a stamp appearance not in the table";
                // qpdf decodes the stream's filters, so the search runs on plain content
                // operators. Its error output is discarded to keep warnings out of the searched
                // text.
                const support::CommandResult shown = support::RunCommand(
                    {"qpdf", "--show-object=" + std::to_string(number), "--filtered-stream-data", path},
                    support::ErrorOutput::e_discard);
                EXPECT_NE(shown.output.find(known->shown), std::string::npos) << known->why;
                SDF::Obj* rotate = annot->FindObj(SDF::Name("Rotate"));
                // A missing /Rotate, or one that is not a number, counts as no rotation.
                const double rotation = rotate && rotate->IsNumber() ? rotate->GetNumber() : 0;
                EXPECT_EQ(GetAppearanceImage(normal, rotation), nullptr) << known->why;
            }
        }
    }
    // Catches the opposite gap to the lookup above: a table row whose stamp is not met leaves 2
    // against 3, and a walk that finds no stamps gives 0 instead of passing without a check.
    EXPECT_EQ(stamps, static_cast<int>(sizeof kStamps / sizeof kStamps[0]));
}

}  // namespace
}  // namespace kzr::PDF
