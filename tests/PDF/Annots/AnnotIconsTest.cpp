// Icon and symbol names of notes, sounds, attachments, stamps and carets,
// and the place of a note that neither zooms nor rotates on its page.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Annots/Kinds.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Annots {
namespace {

using PDF::testing::ObjOf;

// Object 10 is the annotation, on page 3 with the given /Rotate.
PDFDoc IconDoc(const std::string& annot, int rotate = 0) {
    // /Rect follows the caller's entries, so the text passed in must bring its /Subtype but no
    // /Rect, or the key would stand twice.
    return PDF::testing::OpenObjects(
        {{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Rotate " + std::to_string(rotate) +
                 " /Annots [10 0 R] >>"},
         {10, "<< /Type /Annot " + annot + " /Rect [100 100 140 150] >>"}});
}

struct IconCase {
    const char* subtype;
    const char* entry;
    // A plain int, since the table mixes the icon values of four classes.
    int icon;
};

TEST(AnnotIconsTest, IconValues) {
    // Notes and attachments take a name or a text string, and a string that starts with FEFF is
    // read as UTF-16. (Help\000x) must be compared over its full length: stopping at the zero byte
    // would find Help. A missing name gives each kind its own default: e_Note, e_PushPin,
    // e_Unknown for sounds and 13 for stamps. An unlisted name gives e_Unknown, or 14 for the
    // stamp /SBApproved.
    const std::vector<IconCase> cases = {
        {"Text", "", Text::e_Note},
        {"Text", "/Name /Key", Text::e_Key},
        {"Text", "/Name /Comment", Text::e_Comment},
        {"Text", "/Name (Help)", Text::e_Help},
        {"Text", "/Name <FEFF0043006800650063006B>", Text::e_Check},
        {"Text", "/Name /Star", Text::e_Unknown},
        {"Text", "/Name (Help\\000x)", Text::e_Unknown},
        // Kinds the note does not read count as absent.
        {"Text", "/Name 5", Text::e_Note},
        {"Text", "/Name [/Key]", Text::e_Note},
        {"FileAttachment", "", FileAttachment::e_PushPin},
        {"FileAttachment", "/Name /Tag", FileAttachment::e_Tag},
        {"FileAttachment", "/Name (Graph)", FileAttachment::e_Graph},
        {"FileAttachment", "/Name /Paperclip", FileAttachment::e_Paperclip},
        {"FileAttachment", "/Name /Pin", FileAttachment::e_Unknown},
        {"Sound", "", Sound::e_Unknown},
        {"Sound", "/Name /Mic", Sound::e_Mic},
        {"Sound", "/Name /Speaker", Sound::e_Speaker},
        {"Sound", "/Name /Microphone", Sound::e_Unknown},
        {"Stamp", "", 13},
        {"Stamp", "/Name /Approved", 0},
        {"Stamp", "/Name /ForPublicRelease", 12},
        {"Stamp", "/Name /SBApproved", 14},
    };
    for (const IconCase& c : cases) {
        PDFDoc doc = IconDoc(std::string("/Subtype /") + c.subtype + " " + c.entry);
        SDF::Obj* obj = ObjOf(doc, 10);
        const std::string subtype = c.subtype;
        // The last branch takes whatever the others did not match, so a row with a further subtype
        // needs a branch of its own or it is read as a stamp.
        const int icon = subtype == "Text"             ? Text(obj).GetIcon()
                         : subtype == "FileAttachment" ? FileAttachment(obj).GetIcon()
                         : subtype == "Sound"          ? Sound(obj).GetIcon()
                                                       : RubberStamp(obj).GetIcon();
        EXPECT_EQ(icon, c.icon) << c.subtype << " " << c.entry;
    }
}

TEST(AnnotIconsTest, StampAndCaretNames) {
    // GetIconName returns the stored name even where GetIcon has just 14 for it, as with
    // SBApproved; a missing /Name reads as Draft.
    const std::vector<std::pair<std::string, std::string>> stamps = {
        {"", "Draft"}, {"/Name /SBApproved", "SBApproved"}, {"/Name /Final", "Final"}};
    for (const auto& [entry, name] : stamps) {
        PDFDoc doc = IconDoc("/Subtype /Stamp " + entry);
        EXPECT_EQ(std::string(RubberStamp(ObjOf(doc, 10)).GetIconName()), name) << entry;
    }
    const std::vector<std::pair<std::string, std::string>> carets = {{"", "None"}, {"/Sy /P", "P"}};
    for (const auto& [entry, symbol] : carets) {
        PDFDoc doc = IconDoc("/Subtype /Caret " + entry);
        EXPECT_EQ(std::string(Caret(ObjOf(doc, 10)).GetSymbol()), symbol) << entry;
    }
}

// A name entry of a kind the operation does not read fails in the object
// layer; an invalid handle fails before anything is read.
TEST(AnnotIconsTest, WrongKindsAndInvalidHandles) {
    struct Call {
        const char* annot;
        std::function<void(SDF::Obj*)> call;
    };
    // Sounds and stamps insist on a name: (Mic) fails here, though a note accepts (Help). An
    // attachment takes a string but not a number. In the last row the error comes from /F, which
    // is a string and no number, not from the null page.
    const std::vector<Call> wrong = {
        {"/Subtype /Sound /Name (Mic)", [](SDF::Obj* o) { Sound(o).GetIcon(); }},
        {"/Subtype /FileAttachment /Name 3", [](SDF::Obj* o) { FileAttachment(o).GetIcon(); }},
        {"/Subtype /Stamp /Name (Approved)", [](SDF::Obj* o) { RubberStamp(o).GetIcon(); }},
        {"/Subtype /Stamp /Name (Approved)", [](SDF::Obj* o) { RubberStamp(o).GetIconName(); }},
        {"/Subtype /Caret /Sy (P)", [](SDF::Obj* o) { Caret(o).GetSymbol(); }},
        {"/Subtype /Text /Name /Comment /F (24)", [](SDF::Obj* o) { GetAnnotDisplayRect(Annot(o), nullptr); }},
    };
    for (const Call& c : wrong) {
        PDFDoc doc = IconDoc(c.annot);
        try {
            c.call(ObjOf(doc, 10));
            // Reached when the call returned without throwing; it records a failure and lets the
            // remaining rows run.
            ADD_FAILURE() << c.annot;
        } catch (const Common::Exception& e) {
            EXPECT_NE(std::string(e.GetMessage()).find("can't be invoked on Obj of this type"), std::string::npos)
                << c.annot << ": " << e.GetMessage();
        }
    }
    PDFDoc doc = IconDoc("/Subtype /Text");
    // The pointer leads into the document, which therefore has to outlive the calls. It is a valid
    // page, so the display rectangle's failure stems from the annotation handle.
    SDF::Obj* page = ObjOf(doc, 3);
    const std::vector<std::function<void(SDF::Obj*)>> calls = {
        [](SDF::Obj* o) { Text(o).GetIcon(); },        [](SDF::Obj* o) { Sound(o).GetIcon(); },
        [](SDF::Obj* o) { FileAttachment(o).GetIcon(); }, [](SDF::Obj* o) { RubberStamp(o).GetIcon(); },
        [](SDF::Obj* o) { RubberStamp(o).GetIconName(); }, [](SDF::Obj* o) { Caret(o).GetSymbol(); },
        [page](SDF::Obj* o) { GetAnnotDisplayRect(Annot(o), page); },
    };
    // Null, and a page dictionary's array entry: neither is a dictionary.
    for (SDF::Obj* bad : std::vector<SDF::Obj*>{nullptr, page->FindObj(SDF::Name("MediaBox"))}) {
        for (const auto& call : calls) {
            try {
                call(bad);
                ADD_FAILURE();
            } catch (const Common::Exception& e) {
                // The whole message is compared, to tell this check on the handle from the object
                // layer's error matched above.
                EXPECT_STREQ(e.GetMessage(), "Operation on invalid object");
            }
        }
    }
}

struct DisplayCase {
    const char* annot;  // /Rect [100 100 140 150] unless given again
    int rotate;
    Rect expected;
};

// The square has sides of 20 and sits in the corner that the page's turn brings to the upper left.
// For [100 100 140 150] unturned that is (100, 150), giving 100 130 120 150; at 90 it is (100,
// 100), at 180 (140, 100) and at 270 (140, 150). Both flags must be set: 24 and 28 pass, 8 or 16
// alone do not. A rectangle without width or height is kept, and a /Rect that is no array reads as
// -1 in all four fields.
TEST(AnnotIconsTest, DisplayRectOfFixedCommentNotes) {
    // Flags 8 (no zoom) + 16 (no rotate) = 24.
    const std::vector<DisplayCase> cases = {
        {"/Subtype /Text /Name /Comment /F 24", 0, Rect(100, 130, 120, 150)},
        {"/Subtype /Text /Name /Comment /F 28", 0, Rect(100, 130, 120, 150)},
        // The corner that is upper-left after the page's turn.
        {"/Subtype /Text /Name /Comment /F 24", 90, Rect(100, 100, 120, 120)},
        {"/Subtype /Text /Name /Comment /F 24", 180, Rect(120, 100, 140, 120)},
        {"/Subtype /Text /Name /Comment /F 24", 270, Rect(120, 130, 140, 150)},
        {"/Subtype /Text /Name /Comment /F 24", -90, Rect(120, 130, 140, 150)},
        // Stored inverted: the normalised rectangle is used.
        {"/Subtype /Text /Name /Comment /F 24 /Rect [140 150 100 100]", 0, Rect(100, 130, 120, 150)},
        // Smaller than the square: the square still hangs from the corner.
        {"/Subtype /Text /Name /Comment /F 24 /Rect [0 0 5 5]", 0, Rect(0, -15, 20, 5)},
        {"/Subtype /Text /Name (Comment) /F 24", 0, Rect(100, 130, 120, 150)},
        // Anything else keeps /Rect.
        {"/Subtype /Text /Name /Note /F 24", 0, Rect(100, 100, 140, 150)},
        {"/Subtype /Text /F 24", 0, Rect(100, 100, 140, 150)},
        {"/Subtype /Text /Name /Comment /F 8", 0, Rect(100, 100, 140, 150)},
        {"/Subtype /Text /Name /Comment /F 16", 90, Rect(100, 100, 140, 150)},
        {"/Subtype /FreeText /Name /Comment /F 24", 0, Rect(100, 100, 140, 150)},
        {"/Subtype /Text /Name /Comment /F 24 /Rect [100 100 100 150]", 0, Rect(100, 100, 100, 150)},
        {"/Subtype /Text /Name /Comment /F 24 /Rect [100 100 140 100]", 90, Rect(100, 100, 140, 100)},
        {"/Subtype /Text /Name /Comment /F 24 /Rect (x)", 0, Rect(-1, -1, -1, -1)},
    };
    for (const DisplayCase& c : cases) {
        // A later /Rect in the same dictionary replaces the fixture's.
        const std::string annot = c.annot;
        // Exactly one /Rect is written: the default is added when the case's text has none, so no
        // row depends on how a repeated key is read.
        PDFDoc doc = PDF::testing::OpenObjects(
            {{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
             {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Rotate " + std::to_string(c.rotate) +
                     " /Annots [10 0 R] >>"},
             {10, "<< /Type /Annot " +
                      (annot.find("/Rect") == std::string::npos ? annot + " /Rect [100 100 140 150]" : annot) +
                      " >>"}});
        const Rect got = GetAnnotDisplayRect(Annot(ObjOf(doc, 10)), ObjOf(doc, 3));
        // Exact comparison holds because these coordinates are small whole numbers, which a double
        // stores without rounding.
        EXPECT_TRUE(got.x1 == c.expected.x1 && got.y1 == c.expected.y1 && got.x2 == c.expected.x2 &&
                    got.y2 == c.expected.y2)
            << c.annot << " rotate " << c.rotate << ": " << got.x1 << " " << got.y1 << " " << got.x2 << " "
            << got.y2;
    }
}

// Rectangles from untrusted numbers give a result, never a fault.
TEST(AnnotIconsTest, DisplayRectOfOddNumbers) {
    struct Odd {
        const char* rect;
        // True where the result must equal what GetRect gives, because a corner or the width is
        // beyond a finite double. Both 1e309 and a width of 2e308 pass the largest one, about
        // 1.8e308.
        bool keeps_rect;
    };
    const std::vector<Odd> cases = {
        {"[1e300 1e300 -1e300 -1e300]", false},
        {"[0 0 1e308 1e308]", false},
        {"[0 0 1e309 5]", true},
        // Finite corners, but a width past the largest double.
        {"[-1e308 0 1e308 5]", true},
    };
    for (const Odd& c : cases) {
        PDFDoc doc = PDF::testing::OpenObjects(
            {{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
             {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Rotate 90 /Annots [10 0 R] >>"},
             {10, std::string("<< /Type /Annot /Subtype /Text /Name /Comment /F 24 /Rect ") + c.rect + " >>"}});
        const Annot annot(ObjOf(doc, 10));
        // The corners are read from the same annotation and not written in the table, so the
        // checks hold whatever GetRect makes of the odd numbers.
        const Rect rect = annot.GetRect();
        const Rect got = GetAnnotDisplayRect(annot, ObjOf(doc, 3));
        if (c.keeps_rect) {
            EXPECT_TRUE(got.x1 == rect.x1 && got.x2 == rect.x2 && got.y1 == rect.y1 && got.y2 == rect.y2) << c.rect;
        } else {
            // The lower-left corner is upper-left on a page turned a quarter.
            EXPECT_EQ(got.x1, rect.x1) << c.rect;
            EXPECT_EQ(got.y1, rect.y1) << c.rect;
            // Just finiteness is asked for: at -1e300 adding 20 changes nothing in a double, so x2
            // may equal x1.
            EXPECT_TRUE(std::isfinite(got.x2) && std::isfinite(got.y2)) << c.rect;
        }
    }
    // Without a page the square sits as on an unrotated one.
    PDFDoc doc = IconDoc("/Subtype /Text /Name /Comment /F 24");
    // A null page is accepted here. From the corner (100, 150) the square goes 20 right and 20
    // down, which gives the same numbers as the first row of the fixed-note table.
    const Rect got = GetAnnotDisplayRect(Annot(ObjOf(doc, 10)), nullptr);
    EXPECT_TRUE(got.x1 == 100 && got.y1 == 130 && got.x2 == 120 && got.y2 == 150);
}

}  // namespace
}  // namespace kzr::PDF::Annots
