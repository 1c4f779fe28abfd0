// The appearance refresh framework: where the generator is told to write,
// when an existing appearance is kept, the undoing and redoing of rotations
// that are not quarter turns, the rotation of an appearance (against numbers
// worked out by hand), the field refreshes, and the Annot entry points that
// reach the framework through its one hook.
#include "PDF/Annots/AppearanceRefresh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Common/Options/JSONOptionsBase.h"
#include "Common/UString.h"
#include "PDF/Annot.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Field.h"
#include "PDF/Font/SubstTestSupport.h"
#include "PDF/Optimizer.h"
#include "PDF/Page.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SaveFailureUtil.h"
#include "Support/ExceptionText.h"

namespace kzr::PDF::Annots {
namespace {

using PDF::testing::ObjOf;

// Object 10 is the annotation, 11 and 12 appearance streams.
PDFDoc RefreshDoc(const std::string& annot, const std::string& form11 = "/BBox [0 0 100 50]",
                  const std::string& form12 = "/BBox [0 0 10 10]") {
    // Both streams are present whether or not the annotation refers to them, so tests can pass
    // object 12 as a separate target. The form arguments hold the entries that decide the
    // geometry, /BBox and, where wanted, /Matrix.
    return PDF::testing::OpenObjects(
        {{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [10 0 R] >>"},
         {10, "<< /Type /Annot " + annot + " >>"},
         {11, "<< /Type /XObject /Subtype /Form " + form11 + " /Length LEN >>\nstream\n0 0 m 1 1 l S\nendstream"},
         {12, "<< /Type /XObject /Subtype /Form " + form12 + " /Length LEN >>\nstream\n0 0 m\nendstream"}});
}

// A missing entry or one that is no array gives an empty list. ExpectNear then reports a wrong
// size and no null pointer is followed.
std::vector<double> Numbers(SDF::Obj* array) {
    std::vector<double> out;
    if (!array || !array->IsArray()) return out;
    for (UInt32 i = 0; i < array->Size(); ++i) out.push_back(array->GetAt(i)->GetNumber());
    return out;
}

std::vector<double> Entry(SDF::Obj* dict, const char* key) { return Numbers(dict->FindObj(SDF::Name(key))); }

// The size assertion leaves this helper, not the calling test, and keeps the loop from reading
// past the end. The default tolerance suits expected values typed with seven decimals; exact cases
// pass a smaller one.
void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, const std::string& what,
                double tolerance = 1e-4) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << what << " [" << i << "]";
}

// The real framework behind Annot for each test, the previous one after;
// fonts set up for the widget generators it reaches.
class AppearanceRefreshTest : public PDF::testing::SubstEnvironment {
protected:
    void SetUp() override {
        // The previous framework must be read before the installation replaces it, or TearDown
        // would have nothing to go back to.
        mp_previous = GetAppearanceFramework();
        InstallAppearanceRefresh();
    }
    // This also covers tests that remove the framework partway through.
    void TearDown() override { SetAppearanceFramework(mp_previous); }

private:
    const AppearanceFramework* mp_previous = nullptr;
};

TEST_F(AppearanceRefreshTest, TargetIsTheGivenStreamElseTheCurrentNormalAppearanceButNeverAButtonsOwn) {
    struct TargetCase {
        const char* what;
        std::string annot;
        bool give_target;  // object 12 as the given target
        int expected;      // object number of the target, 0 for none
    };
    // The /Ff value 65536 is bit 17, the push button flag; a /Btn field without it here is a check
    // box. Neither gets its own stream as the target, while a text field does. A target handed in
    // by the caller is used even for a button.
    const std::vector<TargetCase> cases = {
        {"square with /N", "/Subtype /Square /Rect [0 0 100 50] /AP << /N 11 0 R >>", false, 11},
        {"state dictionary, /AS Off", "/Subtype /Square /Rect [0 0 9 9] /AS /Off /AP << /N << /On 11 0 R /Off 12 0 R >> >>",
         false, 12},
        {"no appearance", "/Subtype /Square /Rect [0 0 9 9]", false, 0},
        {"/N that is no stream", "/Subtype /Square /Rect [0 0 9 9] /AP << /N 7 >>", false, 0},
        {"text field widget", "/Subtype /Widget /FT /Tx /T (t) /Rect [0 0 9 9] /AP << /N 11 0 R >>", false, 11},
        {"push button", "/Subtype /Widget /FT /Btn /Ff 65536 /T (p) /Rect [0 0 9 9] /AP << /N 11 0 R >>", false, 0},
        {"check box", "/Subtype /Widget /FT /Btn /T (c) /Rect [0 0 9 9] /AS /On /AP << /N << /On 11 0 R >> >>", false,
         0},
        {"given target wins", "/Subtype /Square /Rect [0 0 9 9] /AP << /N 11 0 R >>", true, 12},
        {"given target of a button", "/Subtype /Widget /FT /Btn /Ff 65536 /T (p) /Rect [0 0 9 9]", true, 12},
        {"no subtype", "/Rect [0 0 9 9] /AP << /N 11 0 R >>", false, 11},
    };
    for (const TargetCase& c : cases) {
        PDFDoc doc = RefreshDoc(c.annot);
        const Annot annot(ObjOf(doc, 10));
        AppearanceRefreshOptions options;
        // The target is passed in here, possibly null, and the framework leaves its choice in the
        // options, where it is read back after the call.
        annot.RefreshAppearance(options, c.give_target ? ObjOf(doc, 12) : nullptr);
        SDF::Obj* target = options.GetRefreshTarget();
        EXPECT_EQ(target ? int(target->GetObjNum()) : 0, c.expected) << c.what;
        // The field form chooses its target as for no target, on a fresh
        // copy: the refresh above may have made an appearance.
        if (!c.give_target) {
            PDFDoc fresh = RefreshDoc(c.annot);
            AppearanceRefreshOptions field_options;
            // The overload without a target argument must reach the same choice as a null target.
            Annot(ObjOf(fresh, 10)).RefreshAppearance(field_options);
            SDF::Obj* chosen = field_options.GetRefreshTarget();
            EXPECT_EQ(chosen ? int(chosen->GetObjNum()) : 0, c.expected) << c.what << " (options only)";
        }
    }
}

// A square with /Rotate 45 whose unrotated rectangle is kept in custom data,
// and an old turn in its appearance's /Matrix.
const char* kTurnedSquare =
    "/Subtype /Square /Rect [0 0 150 150] /Rotate 45 /AP << /N 11 0 R >> "
    "/KzrCustomData ({\"kzr-unrotated-rect\":\"10, 20,110 ,70\"})";
// The box equals the unrotated rectangle, so no scaling enters the numbers. The matrix is a
// quarter turn counter-clockwise, which would show in the result if it were not removed first.
const char* kTurnedForm = "/BBox [10 20 110 70] /Matrix [0 1 -1 0 0 0]";

// The kept rectangle is written with uneven blanks around its commas, so this also runs the
// tolerant parsing. The order of steps matters: the rectangle is restored and the old turn dropped
// before the new turn is worked out from both.
TEST_F(AppearanceRefreshTest, NonStandardRotationRestoresTheRectangleAndTurnsTheNewForm) {
    PDFDoc doc = RefreshDoc(kTurnedSquare, kTurnedForm);
    const Annot annot(ObjOf(doc, 10));
    AppearanceRefreshOptions options;
    // Without this option the rotation steps are skipped, even for an annotation with /Rotate 45.
    options.SetUseNonStandardRotation(true);
    annot.RefreshAppearance(options, nullptr);

    // The restored rectangle [10 20 110 70] and the form box turned 45
    // degrees clockwise about their common centre (60, 45), with the old
    // /Matrix gone first (with it the numbers would differ): the corners
    // (+-50, +-25) reach +-75/sqrt(2) = +-53.0330086 on both axes.
    SDF::Obj* form = ObjOf(doc, 11);
    // The sides follow from the centre: 60 - 53.0330086 = 6.9669914 and 45 - 53.0330086 =
    // -8.0330086, and the same sums with plus signs give the upper corner.
    ExpectNear(Entry(ObjOf(doc, 10), "Rect"), {6.9669914, -8.0330086, 113.0330086, 98.0330086}, "/Rect");
    // This is both the sine and the cosine of 45 degrees. With it the offsets are 63.0330086 - h *
    // 105 = -11.2132034 and 73.0330086 + h * 15 = 83.6396103. The matrix need not place the form
    // at its page position, because a viewer fits the transformed box to /Rect.
    const double h = std::sqrt(0.5);
    // translate((106.066 - 100)/2 + 60, (106.066 - 50)/2 + 45) * ROT * translate(-60, -45)
    ExpectNear(Entry(form, "Matrix"), {h, -h, h, h, -11.2132034, 83.6396103}, "/Matrix");
    // The turn is written into /Matrix alone; the box and the drawing inside it keep their own
    // coordinates.
    ExpectNear(Entry(form, "BBox"), {10, 20, 110, 70}, "/BBox");
    EXPECT_EQ(annot.GetAppearance(), form) << "/AP keeps its stream";
}

TEST_F(AppearanceRefreshTest, RotationStepsRunOnlyForNonQuarterTurnsWhenAsked) {
    struct RotationCase {
        const char* what;
        std::string annot;
        std::function<void(AppearanceRefreshOptions&)> set;
        bool turned;
    };
    auto rotation_on = [](AppearanceRefreshOptions& o) { o.SetUseNonStandardRotation(true); };
    // The present /Rect differs from the kept one, so that a restored rectangle cannot be mistaken
    // for an untouched one.
    auto square = [](const std::string& rotate) {
        return "/Subtype /Square /Rect [0 0 150 150] " + rotate +
               " /AP << /N 11 0 R >> /KzrCustomData ({\"kzr-unrotated-rect\":\"10,20,110,70\"})";
    };
    // The angle is rounded to a whole degree before it is compared with the quarter turns. So 89.4
    // becomes 89 and is turned, while 90.3 becomes 90 and is not. Halves go to the even neighbour:
    // 90.5 gives 90, but 91.5 gives 92.
    const std::vector<RotationCase> cases = {
        {"45, asked", square("/Rotate 45"), rotation_on, true},
        {"-30, asked", square("/Rotate -30"), rotation_on, true},
        {"89.4 rounds to 89", square("/Rotate 89.4"), rotation_on, true},
        {"270.5 rounds to 270 (ties to even)", square("/Rotate 270.5"), rotation_on, false},
        {"91.5 rounds to 92", square("/Rotate 91.5"), rotation_on, true},
        {"90.5 rounds to 90 (ties to even)", square("/Rotate 90.5"), rotation_on, false},
        {"90.3 rounds to 90", square("/Rotate 90.3"), rotation_on, false},
        {"90", square("/Rotate 90"), rotation_on, false},
        {"270", square("/Rotate 270"), rotation_on, false},
        {"no /Rotate", square(""), rotation_on, false},
        {"45, key absent", square("/Rotate 45"), [](AppearanceRefreshOptions&) {}, false},
        {"45, key false", square("/Rotate 45"), [](AppearanceRefreshOptions& o) { o.SetUseNonStandardRotation(false); },
         false},
        // A rubber stamp turns its own appearance: StampAppearanceTest refreshes
        // one through the framework and checks that it is turned once.
        {"widget: /MK /R", "/Subtype /Widget /FT /Tx /T (t) /Rect [0 0 150 150] /MK << /R 45 >> /AP << /N 11 0 R >> "
                           "/KzrCustomData ({\"kzr-unrotated-rect\":\"10,20,110,70\"})",
         rotation_on, true},
        {"kind without a class still turns", "/Subtype /PrinterMark /Rect [0 0 150 150] /Rotate 45 /AP << /N 11 0 R >> "
                                             "/KzrCustomData ({\"kzr-unrotated-rect\":\"10,20,110,70\"})",
         rotation_on, true},
    };
    for (const RotationCase& c : cases) {
        // Both overloads are run on every case, since each has to apply the rotation steps by
        // itself.
        for (const bool options_only : {false, true}) {
            PDFDoc fresh = RefreshDoc(c.annot, "/BBox [10 20 110 70]");
            const Annot one(ObjOf(fresh, 10));
            AppearanceRefreshOptions options;
            c.set(options);
            if (options_only) {
                one.RefreshAppearance(options);
            } else {
                one.RefreshAppearance(options, nullptr);
            }
            const std::string what = std::string(c.what) + (options_only ? " (options only)" : "");
            // The form is built without /Matrix, so finding one afterwards is the sign that the
            // turn was made.
            EXPECT_EQ(ObjOf(fresh, 11)->FindObj(SDF::Name("Matrix")) != nullptr, c.turned) << what;
            // When nothing is turned the rectangle must not be restored either. Doing one without
            // the other would leave /Rect at odds with the appearance.
            if (!c.turned) ExpectNear(Entry(ObjOf(fresh, 10), "Rect"), {0, 0, 150, 150}, what);
        }
    }
}

TEST_F(AppearanceRefreshTest, RefreshExistingFalseKeepsAnExistingAppearanceOnly) {
    // Rotation is switched on first and the case's own setting is applied after it, so that the
    // cases differ in RefreshExisting alone.
    auto refresh = [](Annot annot, std::function<void(AppearanceRefreshOptions&)> set) {
        AppearanceRefreshOptions options;
        options.SetUseNonStandardRotation(true);
        set(options);
        annot.RefreshAppearance(options, nullptr);
    };
    auto keep = [](AppearanceRefreshOptions& o) { o.SetBool("RefreshExisting", false); };
    {
        // Kept: nothing is written, not even the restored rectangle.
        PDFDoc doc = RefreshDoc(kTurnedSquare, kTurnedForm);
        // An appearance exists, so the whole refresh ends early, and with it the steps around the
        // generator.
        refresh(Annot(ObjOf(doc, 10)), keep);
        ExpectNear(Entry(ObjOf(doc, 10), "Rect"), {0, 0, 150, 150}, "kept /Rect");
        ExpectNear(Entry(ObjOf(doc, 11), "Matrix"), {0, 1, -1, 0, 0, 0}, "kept /Matrix");
    }
    // A missing key has to act like true, so both are run against the same numbers.
    for (const bool absent : {true, false}) {
        // Regenerated: the refresh goes on to the rotation.
        PDFDoc doc = RefreshDoc(kTurnedSquare, kTurnedForm);
        // Two lambdas have two unrelated types, so one is wrapped in std::function to give the
        // conditional a common type.
        refresh(Annot(ObjOf(doc, 10)), absent ? std::function<void(AppearanceRefreshOptions&)>(
                                                    [](AppearanceRefreshOptions&) {})
                                              : [](AppearanceRefreshOptions& o) { o.SetBool("RefreshExisting", true); });
        ExpectNear(Entry(ObjOf(doc, 10), "Rect"), {6.9669914, -8.0330086, 113.0330086, 98.0330086},
                   absent ? "absent" : "true");
    }
    {
        // Without an appearance the refresh is not skipped: the rectangle is
        // restored, and with no generator on this kind there is nothing to
        // turn afterwards.
        PDFDoc doc = RefreshDoc("/Subtype /PrinterMark /Rect [0 0 150 150] /Rotate 45 "
                                "/KzrCustomData ({\"kzr-unrotated-rect\":\"10 20 110 70\"})");
        // The annotation has nothing to keep, so RefreshExisting false does not stop the refresh,
        // and the rotation then fails for want of a form.
        const support::ExceptionReport report = support::CatchReport([&] { refresh(Annot(ObjOf(doc, 10)), keep); });
        // The restoring happens before the failure and is not undone by it.
        ExpectNear(Entry(ObjOf(doc, 10), "Rect"), {10, 20, 110, 70}, "restored without appearance");
        EXPECT_EQ(report.message, "No existing appearance, and unable to generate a rotated appearance");
        // The condition names the form the turn would have been written to.
        EXPECT_EQ(report.condition, "dest_app_stm");
    }
}

TEST_F(AppearanceRefreshTest, UnreadableUnrotatedRectangleLeavesRectButStillTurns) {
    // The texts cover no numbers, too few, a word among them, a value that overflows to infinity,
    // and NaN. In each case the stored /Rect is used as it stands, and the turn is made about its
    // centre.
    for (const char* text : {"", "10,20,110", "10,20,x,70", "1e999,0,1,1", "nan,0,1,1"}) {
        PDFDoc doc = RefreshDoc(std::string("/Subtype /Square /Rect [0 0 100 50] /Rotate 45 /AP << /N 11 0 R >> "
                                            "/KzrCustomData ({\"kzr-unrotated-rect\":\"") +
                                text + "\"})");
        AppearanceRefreshOptions options;
        options.SetUseNonStandardRotation(true);
        Annot(ObjOf(doc, 10)).RefreshAppearance(options, nullptr);
        // /Rect [0 0 100 50] turned 45 degrees about (50, 25).
        ExpectNear(Entry(ObjOf(doc, 10), "Rect"), {-3.0330086, -28.0330086, 103.0330086, 78.0330086}, text);
    }
    Rect rect;
    // Blanks, tabs, line breaks and commas all separate numbers, and a leading plus sign and an
    // exponent are read: -2.5e1 is -25. The fifth number is ignored, not an error.
    EXPECT_TRUE(ParseUnrotatedRect("  +1,\t-2.5e1\n3 4 5", rect));
    EXPECT_EQ(rect.x1, 1);
    EXPECT_EQ(rect.y1, -25);
    EXPECT_EQ(rect.x2, 3);
    EXPECT_EQ(rect.y2, 4);
}

TEST_F(AppearanceRefreshTest, RotateAppearanceMatricesAgainstWorkedNumbers) {
    struct RotateCase {
        const char* what;
        // The entries given to object 11; the annotation's own rectangle is [0 0 100 50] in every
        // case.
        std::string form;
        double angle;
        std::vector<double> rect;
        std::vector<double> matrix;
    };
    // At 90 the matrix sends (x, y) to (y, 100 - x), so the 100 by 50 box becomes 50 by 100 with
    // its corner at the origin, and /Rect gets that size about (50, 25). The form with its own
    // /Matrix shows as x from -100 to 0; turned back, it needs the shift of -100. The zero-width
    // form is 0 by 50, so its turned rectangle is 50 wide and 0 high.
    const std::vector<RotateCase> cases = {
        // Centre (50, 25); the quarter turn clockwise swaps width and height.
        {"90", "/BBox [0 0 100 50]", 90, {25, -25, 75, 75}, {0, -1, 1, 0, 0, 100}},
        {"-90", "/BBox [0 0 100 50]", -90, {25, -25, 75, 75}, {0, 1, -1, 0, 50, 0}},
        {"180", "/BBox [0 0 100 50]", 180, {0, 0, 100, 50}, {-1, 0, 0, -1, 100, 50}},
        {"0", "/BBox [0 0 100 50]", 0, {0, 0, 100, 50}, {1, 0, 0, 1, 0, 0}},
        // The form's own quarter turn counter-clockwise is undone: what is
        // left is a plain shift.
        {"90 over /Matrix [0 1 -1 0 0 0]", "/BBox [0 0 50 100] /Matrix [0 1 -1 0 0 0]", 90, {25, -25, 75, 75},
         {1, 0, 0, 1, -100, 0}},
        // A form of no width keeps its scale instead of dividing by zero.
        {"zero-width form", "/BBox [0 0 0 50]", 90, {25, 25, 75, 25}, {0, -1, 1, 0, 0, 0}},
        // A non-finite angle turns nothing.
        {"NaN", "/BBox [0 0 100 50]", std::numeric_limits<double>::quiet_NaN(), {0, 0, 100, 50}, {1, 0, 0, 1, 0, 0}},
    };
    for (const RotateCase& c : cases) {
        PDFDoc doc = RefreshDoc("/Subtype /Square /Rect [0 0 100 50] /AP << /N 11 0 R >>", c.form);
        const Annot annot(ObjOf(doc, 10));
        // A null target means the annotation's own normal appearance is turned in place, and /Rect
        // is updated with it.
        annot.RotateAppearance(nullptr, c.angle);
        ExpectNear(Entry(ObjOf(doc, 10), "Rect"), c.rect, std::string(c.what) + " /Rect", 1e-9);
        ExpectNear(Entry(ObjOf(doc, 11), "Matrix"), c.matrix, std::string(c.what) + " /Matrix", 1e-9);
    }
}

TEST_F(AppearanceRefreshTest, RotateAppearanceByEquivalentAnglesGivesIdenticalNumbers) {
    // The pairs are the same turn written differently, including one of more than a full circle.
    const std::vector<std::pair<double, double>> same = {{270, -90}, {450, 90}, {-180, 180}};
    for (const auto& [one, other] : same) {
        std::vector<std::vector<double>> results;
        for (double angle : {one, other}) {
            // Each angle starts from a fresh document, because a second turn on the same one would
            // add to the first.
            PDFDoc doc = RefreshDoc("/Subtype /Square /Rect [10 10 70 30] /AP << /N 11 0 R >>", "/BBox [0 0 60 20]");
            Annot(ObjOf(doc, 10)).RotateAppearance(nullptr, angle);
            std::vector<double> numbers = Entry(ObjOf(doc, 11), "Matrix");
            for (double v : Entry(ObjOf(doc, 10), "Rect")) numbers.push_back(v);
            results.push_back(numbers);
        }
        // The comparison is exact. The cosine of 270 degrees computed in radians leaves a tiny
        // remainder that differs from the one for -90, so quarter turns have to be brought to a
        // common form before any matrix is built.
        EXPECT_EQ(results[0], results[1]) << one << " against " << other;
    }
}

TEST_F(AppearanceRefreshTest, RotateIntoAStreamOfAnotherDocumentKeepsTheAnnotation) {
    PDFDoc doc = RefreshDoc("/Subtype /Square /Rect [0 0 100 50] /AP << /N 11 0 R >>", "/BBox [0 0 100 50]");
    PDFDoc scratch = RefreshDoc("/Subtype /Square /Rect [0 0 1 1]");
    SDF::Obj* target = ObjOf(scratch, 12);
    // The target belongs to another document. The turned rectangle is then written there as
    // AnnotBBox, in place of the annotation's own /Rect.
    Annot(ObjOf(doc, 10)).RotateAppearance(target, 90);
    ExpectNear(Entry(ObjOf(doc, 10), "Rect"), {0, 0, 100, 50}, "own /Rect");
    // The own form is read for its box but gets no /Matrix.
    EXPECT_EQ(ObjOf(doc, 11)->FindObj(SDF::Name("Matrix")), nullptr);
    ExpectNear(Entry(target, "AnnotBBox"), {25, -25, 75, 75}, "AnnotBBox", 1e-9);
    ExpectNear(Entry(target, "Matrix"), {0, -1, 1, 0, 0, 100}, "target /Matrix", 1e-9);
    // The box is the annotation's own form's, not the target's.
    ExpectNear(Entry(target, "BBox"), {0, 0, 100, 50}, "target /BBox");
}

TEST_F(AppearanceRefreshTest, RotateOutOfTheNumberRangeFailsAndChangesNothing) {
    // 1e308 in the plain decimal notation of PDF numbers.
    const std::string big = "1" + std::string(308, '0');
    // Each coordinate is finite, but the width is 2e308, above the largest double of about
    // 1.8e308, so the calculation runs into infinity.
    const std::string box = "[-" + big + " -" + big + " " + big + " " + big + "]";
    PDFDoc doc = RefreshDoc("/Subtype /Square /Rect " + box + " /AP << /N 11 0 R >>", "/BBox " + box);
    const support::ExceptionReport report =
        support::CatchReport([&] { Annot(ObjOf(doc, 10)).RotateAppearance(nullptr, 45); });
    // The failure comes from a check that the results are finite, made before anything is written.
    EXPECT_EQ(report.condition, "finite");
    EXPECT_EQ(ObjOf(doc, 11)->FindObj(SDF::Name("Matrix")), nullptr);
    // Neighbouring doubles near 1e308 lie about 2e292 apart, so the usual tolerance would mean
    // exact equality. 1e295 leaves room for the reading of the numbers.
    ExpectNear(Entry(ObjOf(doc, 10), "Rect"), {-1e308, -1e308, 1e308, 1e308}, "/Rect", 1e295);
}

TEST_F(AppearanceRefreshTest, RotateWithoutAnyAppearanceFailsAndChangesNothing) {
    // A kind that generates nothing.
    PDFDoc doc = RefreshDoc("/Subtype /Movie /Rect [0 0 100 50]");
    const Annot annot(ObjOf(doc, 10));
    // With a null target and no /AP, a generated appearance would be the last resort, and this
    // kind has no generator.
    const support::ExceptionReport report = support::CatchReport([&] { annot.RotateAppearance(nullptr, 30); });
    EXPECT_EQ(report.message, "No existing appearance, and unable to generate a rotated appearance");
    EXPECT_EQ(report.condition, "dest_app_stm");
    // The failed attempt must not leave an empty /AP behind, and /Rect has to keep its value too.
    EXPECT_EQ(ObjOf(doc, 10)->FindObj(SDF::Name("AP")), nullptr);
    ExpectNear(Entry(ObjOf(doc, 10), "Rect"), {0, 0, 100, 50}, "/Rect");
}

TEST_F(AppearanceRefreshTest, ATargetOfAScratchDocumentLeavesRectAndAPAlone) {
    PDFDoc doc = RefreshDoc("/Subtype /Square /Rect [0 0 100 50] /AP << /N 11 0 R >>");
    PDFDoc scratch = RefreshDoc("/Subtype /Square /Rect [0 0 1 1]");
    const Annot annot(ObjOf(doc, 10));
    // The annotation already has an appearance in its own document, but the given stream lies in
    // another one, so the drawing has to go there alone.
    annot.RefreshAppearanceForRendering(true, ObjOf(scratch, 12));
    EXPECT_EQ(annot.GetAppearance(), ObjOf(doc, 11));
    ExpectNear(Entry(ObjOf(doc, 10), "Rect"), {0, 0, 100, 50}, "/Rect");
    // Equal values are not enough: the dictionary must not be marked as changed by a mere
    // rendering.
    EXPECT_FALSE(ObjOf(doc, 10)->IsDirty());
}

// The converter's annotation step generates a missing appearance into a new
// stream of its scratch document through the framework.
TEST_F(AppearanceRefreshTest, ConverterScratchAppearanceComesThroughTheFramework) {
    PDFDoc doc = RefreshDoc("/Subtype /Square /Rect [10 10 60 40]");
    PDFDoc scratch = RefreshDoc("/Subtype /Square /Rect [0 0 1 1]");
    const Annot annot(ObjOf(doc, 10));
    // The matrix and the visible box are filled in by the call; this test looks at the returned
    // form alone.
    Common::Matrix2D matrix;
    Rect visible;
    SDF::Obj* form = ProcessAnnotation(Page(ObjOf(doc, 3)), annot, matrix, visible, scratch.GetSDFDoc());
    ASSERT_NE(form, nullptr);
    // The form belongs to the scratch document, while the annotation in the source document still
    // has no appearance, as the next check shows.
    EXPECT_EQ(form->GetDoc(), scratch.GetSDFDoc());
    EXPECT_EQ(annot.GetAppearance(), nullptr);
    // Without the framework there is nothing to draw.
    SetAppearanceFramework(nullptr);
    // The result depends on the installed framework, so the same call now returns null. TearDown
    // puts the earlier framework back.
    EXPECT_EQ(ProcessAnnotation(Page(ObjOf(doc, 3)), annot, matrix, visible, scratch.GetSDFDoc()), nullptr);
}

// A generator that grows the rectangle writes it into the scratch stream
// ("AnnotBBox"); the converter places the form there, unscaled, as the
// rasteriser does.
TEST_F(AppearanceRefreshTest, ConverterPlacesAScratchAppearanceOnItsGrownRectangle) {
    // A circle narrower than its border grows by half the width all round.
    PDFDoc doc = RefreshDoc("/Subtype /Circle /Rect [10 10 13 40] /C [1 0 0] /BS << /W 4 >>");
    // Supplies the document that receives the generated stream; its own square plays no part.
    PDFDoc scratch = RefreshDoc("/Subtype /Square /Rect [0 0 1 1]");
    const Annot annot(ObjOf(doc, 10));
    Common::Matrix2D matrix;
    Rect visible;
    SDF::Obj* form = ProcessAnnotation(Page(ObjOf(doc, 3)), annot, matrix, visible, scratch.GetSDFDoc());
    ASSERT_NE(form, nullptr);
    // The rectangle is 3 wide and the border 4, so each side moves out by 2: 10 - 2 = 8, 13 + 2 =
    // 15 and 40 + 2 = 42.
    ExpectNear(Entry(form, "AnnotBBox"), {8, 8, 15, 42}, "AnnotBBox");
    // The growth is recorded in the scratch stream alone. The stored rectangle stays, so repeated
    // conversions cannot make it grow further.
    ExpectNear(Entry(annot.GetSDFObj(), "Rect"), {10, 10, 13, 40}, "/Rect");
    // The members h and v are the horizontal and vertical shift, the last two numbers of a PDF
    // matrix.
    const double m[6] = {matrix.a, matrix.b, matrix.c, matrix.d, matrix.h, matrix.v};
    const double identity[6] = {1, 0, 0, 1, 0, 0};
    // The identity shows that the form is placed on the grown rectangle. Fitting it into the
    // original one would squeeze a width of 7 into 3.
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(m[i], identity[i], 1e-9) << "matrix entry " << i;
    ExpectNear({visible.x1, visible.y1, visible.x2, visible.y2}, {8, 8, 15, 42}, "visible box");
}

TEST_F(AppearanceRefreshTest, MakeTypedAnnotNeedsAValidDictionaryWithANameSubtype) {
    // Objects 11 to 13 fail in different ways: a string in place of a name, no subtype at all, and
    // an array where a dictionary is needed.
    PDFDoc doc = PDF::testing::OpenObjects({{2, "<< /Type /Pages /Count 0 /Kids [] >>"},
                                            {10, "<< /Subtype /Stamp >>"},
                                            {11, "<< /Subtype (Stamp) >>"},
                                            {12, "<< /Rect [0 0 1 1] >>"},
                                            {13, "[1 2]"},
                                            {14, "<< /Subtype /Bogus >>"}});
    AnnotObjectPtr stamp = MakeTypedAnnot(Annot(ObjOf(doc, 10)));
    ASSERT_NE(stamp, nullptr);
    // The stamp's answer differs from that of the plain object below, which shows that the subtype
    // really selected a class.
    EXPECT_TRUE(stamp->SupportsNonStandardRotation());
    for (UInt32 n : {11u, 12u, 13u}) EXPECT_EQ(MakeTypedAnnot(Annot(ObjOf(doc, n))), nullptr) << n;
    // An annotation without an object behind it gives null as well, so callers have to test the
    // result before using it.
    EXPECT_EQ(MakeTypedAnnot(Annot()), nullptr);
    // An unknown name is the Unknown kind: a plain annotation object.
    AnnotObjectPtr unknown = MakeTypedAnnot(Annot(ObjOf(doc, 14)));
    ASSERT_NE(unknown, nullptr);
    EXPECT_FALSE(unknown->SupportsNonStandardRotation());
}

// --- Entry points and field refreshes through a recording framework ---------

struct RecordedRefresh {
    // The pointers are not owned and stay usable only while the test's document is alive.
    SDF::Obj* annot;
    SDF::Obj* target;
    // Kept apart from the value, because a key explicitly set to false and a missing key read the
    // same through the getter.
    bool active_only_set;
    bool active_only;
    std::vector<std::string> keys;
};
// The framework consists of plain function pointers, which cannot capture anything, so the records
// have to live at namespace scope. The fixture clears them before each test.
std::vector<RecordedRefresh> g_refreshes;
std::vector<double> g_rotations;

// Nothing is drawn or changed here. What the tests see in the document afterwards is therefore the
// work of the entry points alone.
void RecordRefresh(const Annot& annot, AppearanceRefreshOptions& options, SDF::Obj* target) {
    RecordedRefresh r{annot.GetSDFObj(), target, options.HasKey("ActiveOnly"), options.GetActiveOnly(), {}};
    for (const FlexString& k : options.GetPresentKeys()) r.keys.push_back(k.AsStringRef().ToString());
    g_refreshes.push_back(r);
}
void RecordRotate(const Annot&, SDF::Obj*, double angle) { g_rotations.push_back(angle); }
// The framework is installed by address, so this object must outlive every test that uses it.
const AppearanceFramework kRecordingFramework{&RecordRefresh, &RecordRotate};

class AppearanceEntryPointsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The setter returns the framework it replaces, which TearDown puts back.
        mp_previous = SetAppearanceFramework(&kRecordingFramework);
        g_refreshes.clear();
        g_rotations.clear();
    }
    void TearDown() override { SetAppearanceFramework(mp_previous); }

private:
    const AppearanceFramework* mp_previous = nullptr;
};

TEST_F(AppearanceEntryPointsTest, EachEntryPointHandsItsOptionsAndTarget) {
    PDFDoc doc = RefreshDoc("/Subtype /Square /Rect [0 0 9 9]");
    const Annot annot(ObjOf(doc, 10));
    // The name notwithstanding, this stream is in the same document; the test merely checks that
    // the pointer is handed on.
    SDF::Obj* scratch = ObjOf(doc, 12);
    annot.RefreshAppearance();
    annot.RefreshAppearanceForRendering(true, scratch);
    annot.RefreshAppearanceForRendering(false, nullptr);
    JSONOptionsBase set;
    set.PutBool("BackgroundOnly", true);
    // The options are built on a caller's own set with one unrelated key, to show that nothing is
    // added to it on the way.
    AppearanceRefreshOptions caller(&set);
    annot.RefreshAppearance(caller, scratch);
    annot.RefreshAppearance(caller);
    annot.RotateAppearance(nullptr, -90);

    // The checks below go by position, so a missing or extra call has to stop the test first.
    ASSERT_EQ(g_refreshes.size(), 5u);
    const std::vector<std::string> active_only = {"ActiveOnly"};
    struct Want {
        SDF::Obj* target;
        bool active_only_set;
        bool active_only;
        std::vector<std::string> keys;
    };
    // The rows follow the calls above. The plain refresh and the rendering calls set ActiveOnly
    // explicitly, even when it is false. Options from the caller arrive with BackgroundOnly as
    // their one key, and the overload without a target passes null.
    const std::vector<Want> want = {{nullptr, true, false, active_only},
                                    {scratch, true, true, active_only},
                                    {nullptr, true, false, active_only},
                                    {scratch, false, false, {"BackgroundOnly"}},
                                    {nullptr, false, false, {"BackgroundOnly"}}};
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(g_refreshes[i].annot, annot.GetSDFObj()) << i;
        EXPECT_EQ(g_refreshes[i].target, want[i].target) << i;
        EXPECT_EQ(g_refreshes[i].active_only_set, want[i].active_only_set) << i;
        EXPECT_EQ(g_refreshes[i].active_only, want[i].active_only) << i;
        EXPECT_EQ(g_refreshes[i].keys, want[i].keys) << i;
    }
    // The angle is handed on as given: reducing it to a common form is left to the framework.
    EXPECT_EQ(g_rotations, std::vector<double>{-90});

    // Without a framework every entry point leaves the annotation alone.
    SetAppearanceFramework(nullptr);
    annot.RefreshAppearance();
    annot.RotateAppearance(nullptr, 45);
    // The count is still five, so the two calls made without a framework were not recorded, and
    // neither of them fails.
    EXPECT_EQ(g_refreshes.size(), 5u);
    EXPECT_EQ(ObjOf(doc, 10)->FindObj(SDF::Name("AP")), nullptr);
}

// A text field with two widgets (20, 21), a check box (30) and its widget.
PDFDoc FieldDoc() {
    // Two of these entries hold results derived from the field's value, and one is unrelated. The
    // tests use the difference to see what a merge clears.
    const std::string custom =
        "/KzrCustomData ({\"kzr-formatted-value\":\"1\",\"kzr-wrapped-text-lines\":\"2\",\"keep\":\"3\"})";
    // The field lists its kids as 21, 20, while the page lists 20 first, so the order of the
    // refreshes shows which list was followed. Object 30 is a field and its widget in one
    // dictionary.
    return PDF::testing::OpenObjects(
        {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [19 0 R 30 0 R] >> >>"},
         {2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [20 0 R 21 0 R 30 0 R] >>"},
         {19, "<< /FT /Tx /T (name) /Kids [21 0 R 20 0 R] >>"},
         {20, "<< /Type /Annot /Subtype /Widget /Parent 19 0 R /Rect [0 0 9 9] /AP << /N 11 0 R >> " + custom + " >>"},
         {21, "<< /Type /Annot /Subtype /Widget /Parent 19 0 R /Rect [0 20 9 29] /AP << /N 11 0 R >> " + custom +
                  " >>"},
         {30, "<< /Type /Annot /Subtype /Widget /FT /Btn /T (box) /Rect [0 40 9 49] /AS /Off "
              "/AP << /N << /Off 11 0 R >> >> " +
                  custom + " >>"},
         {11, "<< /Type /XObject /Subtype /Form /BBox [0 0 9 9] /Length LEN >>\nstream\n0 0 m\nendstream"}});
}

TEST_F(AppearanceEntryPointsTest, FieldRefreshesVisitWidgetsInOrderAndSkipButtons) {
    PDFDoc doc = FieldDoc();
    // The field is made from one widget, yet both are refreshed, so the call must go up to the
    // parent and through all its kids.
    RefreshFieldWidgets(Field(ObjOf(doc, 20)));
    // The check box adds no record, which is why the count below stays at two.
    RefreshFieldWidgets(Field(ObjOf(doc, 30)));
    ASSERT_EQ(g_refreshes.size(), 2u);
    EXPECT_EQ(g_refreshes[0].annot, ObjOf(doc, 21));
    EXPECT_EQ(g_refreshes[1].annot, ObjOf(doc, 20));
    // No keys at all means default options: unlike the plain refresh of an annotation, this path
    // does not set ActiveOnly.
    EXPECT_TRUE(g_refreshes[0].keys.empty());

    g_refreshes.clear();
    // Merged fields are refreshed like the others, but their old appearances and cached text are
    // dropped first, since both may belong to the value before the merge.
    RefreshMergedFields({Field(ObjOf(doc, 19)), Field(ObjOf(doc, 30))});
    ASSERT_EQ(g_refreshes.size(), 2u);
    for (UInt32 n : {20u, 21u}) {
        const Annot widget(ObjOf(doc, n));
        // The recording framework generates nothing, so the gap left by the removed appearance
        // stays visible.
        EXPECT_EQ(widget.GetAppearance(), nullptr) << n;
        EXPECT_EQ(widget.GetCustomData(UString("kzr-formatted-value")).ConvertToUtf8(), "") << n;
        EXPECT_EQ(widget.GetCustomData(UString("kzr-wrapped-text-lines")).ConvertToUtf8(), "") << n;
        // Custom data that the refresh does not own has to survive.
        EXPECT_EQ(widget.GetCustomData(UString("keep")).ConvertToUtf8(), "3") << n;
    }
    const Annot box(ObjOf(doc, 30));
    // A button's appearances are its states and cannot be generated anew from a value, so they and
    // the custom data are left alone.
    EXPECT_NE(box.GetAppearance(), nullptr);
    EXPECT_EQ(box.GetCustomData(UString("kzr-formatted-value")).ConvertToUtf8(), "1");
}

TEST_F(AppearanceEntryPointsTest, MergedWidgetHandsItsValueUpAndIsRefreshed) {
    struct ValueCase {
        const char* what;
        std::string parent;  // entries of field 19 besides /T and /Kids
        std::string kids;
        std::string widget;  // entries of widget 20 besides /Subtype and /Parent
        // The text "(old)" also serves as the sign that the value was not handed up, so no case
        // may use it for a value that was.
        const char* parent_value;  // object text of 19's /V afterwards, "" for none
        bool refreshed;
    };
    // A widget without /T passes its /V to the parent. The exception is an empty text value: with
    // a single kid it does not overwrite a parent's "(old)", though it does fill a missing or
    // empty one, and /V [] counts as empty. With two kids, or in a choice field, the empty value
    // is taken. A widget with its own /T is a field in its own right and keeps its value.
    const std::vector<ValueCase> cases = {
        {"text, value given", "/FT /Tx /V (old)", "[20 0 R]", "/V (new)", "(new)", true},
        {"text, empty value kept out", "/FT /Tx /V (old)", "[20 0 R]", "/V ()", "(old)", true},
        {"text, parent without value", "/FT /Tx", "[20 0 R]", "/V ()", "()", true},
        {"text, empty parent value", "/FT /Tx /V []", "[20 0 R]", "/V ()", "()", true},
        {"text, two kids", "/FT /Tx /V (old)", "[20 0 R 21 0 R]", "/V ()", "()", true},
        {"choice, empty value", "/FT /Ch /V (old)", "[20 0 R]", "/V ()", "()", true},
        {"indirect value shared", "/FT /Tx /V (old)", "[20 0 R]", "/V 22 0 R", "22 0 R", true},
        {"named widget keeps its value", "/FT /Tx /V (old)", "[20 0 R]", "/T (w) /V (new)", "(old)", true},
        {"no value to hand up", "/FT /Tx /V (old)", "[20 0 R]", "", "(old)", true},
        {"not a widget", "/FT /Tx /V (old)", "[20 0 R]", "/Subtype /Square /V (new)", "(old)", false},
        {"no field type", "/V (old)", "[20 0 R]", "/V (new)", "(old)", false},
    };
    for (const ValueCase& c : cases) {
        g_refreshes.clear();
        // A case that names its own subtype must not get a second /Subtype entry in the same
        // dictionary.
        const std::string subtype = c.widget.find("/Subtype") == std::string::npos ? "/Subtype /Widget " : "";
        // Object 21 names field 19 as its parent in every case but is listed in /Kids in just one
        // of them. Object 22 is the indirect value of the sharing case.
        PDFDoc doc = PDF::testing::OpenObjects(
            {{2, "<< /Type /Pages /Count 0 /Kids [] >>"},
             {19, "<< /T (name) /Kids " + c.kids + " " + c.parent + " >>"},
             {20, "<< /Type /Annot " + subtype + "/Parent 19 0 R /Rect [0 0 9 9] " + c.widget + " >>"},
             {21, "<< /Type /Annot /Subtype /Widget /Parent 19 0 R /Rect [0 0 9 9] /V (x) >>"},
             {22, "(shared)"}});
        Field(ObjOf(doc, 20)).RefreshMergedWidgetAppearance();
        SDF::Obj* value = ObjOf(doc, 19)->FindObj(SDF::Name("V"));
        // An indirect value is printed as a reference, not as its content, so that "22 0 R" proves
        // the parent shares the object and did not get a copy.
        const std::string text = !value ? "" : value->IsIndirect() ? std::to_string(value->GetObjNum()) + " 0 R"
                                                                   : SDF::test::ObjectText(*value);
        EXPECT_EQ(text, c.parent_value) << c.what;
        // A refresh is independent of the value moving: widgets that keep their value are still
        // refreshed, but an annotation that is no widget, or a field without a type, is not.
        EXPECT_EQ(g_refreshes.size(), c.refreshed ? 1u : 0u) << c.what;
        // The list may be empty in the cases without a refresh, so it is tested before its first
        // element is read.
        if (!g_refreshes.empty()) EXPECT_FALSE(g_refreshes[0].active_only) << c.what;
        // The parent's value has changed in these cases, so the kids must no longer hide it with
        // values of their own.
        const bool moved = std::string(c.parent_value) != "(old)";
        if (moved) {
            for (UInt32 kid : {20u, 21u}) {
                const bool listed = c.kids.find(std::to_string(kid)) != std::string::npos;
                // The check works both ways: a kid listed in /Kids has lost its /V, and one that
                // is not listed still has it. With "[20 0 R]" object 21 keeps (x); with both
                // listed, it loses it.
                EXPECT_EQ(ObjOf(doc, kid)->FindObj(SDF::Name("V")) == nullptr, listed) << c.what << " kid " << kid;
            }
        }
    }
}

}  // namespace
}  // namespace kzr::PDF::Annots
