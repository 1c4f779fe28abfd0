// The font handle and the common part of every font: sharing through the
// document, the empty handle, the factory's type codes, and what the
// descriptor, the name and the bounding box give.
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../Color/ColorDocFixture.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "FontTestFont.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/FontMiscUtils.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/ObjBuilder.h"
#include "SDF/ConformanceLog.h"
#include "SDF/SDFDocInternal.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

using testing::TestFont;

// The function name of the report a call throws, or "" when it does not.
template <typename F>
std::string ThrownFunction(F&& call, std::string* message = nullptr) {
    // Only Common::Exception is turned into a result. Any other exception passes through and fails
    // the calling test, so a wrong exception type can't be mistaken for "did not throw".
    try {
        call();
    } catch (const Common::Exception& e) {
        // The text is copied into the caller's string because e is gone once the handler ends.
        // When nothing is thrown, message keeps its old value, so callers pass a fresh string.
        if (message) *message = e.GetMessage();
        return e.GetFunction();
    }
    return "";
}

TEST(FontHandle, AnEmptyHandleReportsBadFontNamingTheOperation) {
    const Font empty;
    Font mutable_empty;
    // Each entry pairs a call with the function name its exception must carry. The last one calls
    // CanEncodeAll but expects MapToCharcode: the failure is reported by the inner lookup that
    // first needs an implementation. The lambdas capture by reference, so they may run only while
    // both handles live.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"GetType", [&] { empty.GetType(); }},
        {"GetWidth", [&] { empty.GetWidth(65); }},
        {"GetName", [&] { empty.GetName(); }},
        {"GetBBox", [&] { empty.GetBBox(); }},
        {"MapToUnicode", [&] { empty.MapToUnicode(65, nullptr, 0, nullptr, true); }},
        {"GetGlyphPath", [&] {
             std::vector<UInt8> o;
             std::vector<double> d;
             empty.GetGlyphPath(65, o, d, nullptr, false);
         }},
        {"SetGIDMap", [&] { mutable_empty.SetGIDMap(true, 3); }},
        {"GetFontMutex", [&] { empty.GetFontMutex(); }},
        {"MapToCharcode", [&] { empty.CanEncodeAll(UString("a")); }},
    };
    for (const auto& [function, call] : calls) {
        std::string message;
        EXPECT_EQ(ThrownFunction(call, &message), function);
        EXPECT_EQ(message, "Bad font") << function;
    }
    // Nothing to encode asks nothing of the font.
    EXPECT_TRUE(empty.CanEncodeAll(UString()));
    // Building a handle from a null object is allowed and gives the empty state. The failure comes
    // only when an operation is called on it.
    EXPECT_TRUE(Font(nullptr).IsEmpty());
}

TEST(FontHandle, HandlesOnOneIndirectDictionaryShareOneImplementation) {
    testing::ColorDoc doc;
    doc.Obj(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Foo >>");
    doc.Obj(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Bar >>");
    SDF::Indirect* font_ref = doc.Get(3);
    // The raw pointer is kept for comparing identity and reading the call counter. The test never
    // deletes it, since the handles manage its lifetime from Adopt on.
    auto* impl = new TestFont(font_ref);
    const Font first = Font::Adopt(impl);
    ASSERT_EQ(first.GetImpl(), impl);
    // A second handle from the dictionary finds the registered font instead
    // of building one (the factory has no class for Type1 here).
    const Font second(font_ref);
    EXPECT_EQ(second.GetImpl(), impl);
    // The call goes through second but is counted on impl, which shows that the handle forwards to
    // the shared object and not to a twin.
    second.GetWidth(7);
    EXPECT_EQ(impl->m_width_calls, 1);
    {
        const Font copy = second;
        EXPECT_EQ(copy.GetImpl(), impl);
    }
    // A direct dictionary gives each its own.
    SDF::Obj* direct = font_ref->Resolve(true);
    // Both fonts stay alive until they have been compared. Were the first released before the
    // second was built, the allocator could reuse its address and the pointers could match by
    // chance.
    const Font a = Font::Adopt(new TestFont(direct));
    const Font b = Font::Adopt(new TestFont(direct));
    EXPECT_NE(a.GetImpl(), b.GetImpl());
    EXPECT_NE(a.GetImpl(), impl);
}

TEST(FontHandle, AnotherKindOfResourceOnTheDictionaryIsNoFont) {
    testing::ColorDoc doc;
    // A palette with highest index 0 has one entry, and DeviceRGB needs three bytes for it, hence
    // the six hex digits.
    doc.Obj(3, "[/Indexed /DeviceRGB 0 <000000>]");
    SDF::Indirect* obj = doc.Get(3);
    const ColorSpace cs(obj);
    // If no colour space had been built, the object would be unclaimed and the failure expected
    // below would prove nothing about a conflict, so the test stops here.
    ASSERT_FALSE(cs.IsEmpty());
    std::string message;
    // The reported function is Font, the constructor itself: the conflict shows up while the
    // handle is being built, not at its first use.
    EXPECT_EQ(ThrownFunction([&] { Font f(obj); }, &message), "Font");
    EXPECT_EQ(message, "Bad font");
}

// A resource of some other kind on a dictionary.
class OtherResource : public SDF::SharedResource {
public:
    // The object is borrowed, not owned. It must outlive the resource, which holds in the test
    // below because the document is declared before the handle and so is destroyed after it.
    explicit OtherResource(SDF::Obj* obj) : m_obj(obj) {}
    SDF::Obj* GetSDFObj() const override { return m_obj; }
    SDF::SDFDoc* GetDoc() const override { return m_obj->GetDoc(); }

private:
    SDF::Obj* m_obj;
};

TEST(FontHandle, ANewFontCannotClaimADictionaryTakenByAnotherResource) {
    testing::ColorDoc doc;
    doc.Obj(3, "<< /Type /Font /Subtype /Type1 >>");
    SDF::Indirect* obj = doc.Get(3);
    SDF::ResourceHandle other;
    ASSERT_TRUE(other.Register(new OtherResource(obj)));
    std::string message;
    // Two routes to the same conflict are tried: adopting a finished implementation here, and
    // looking up the dictionary's resource through the constructor further down. Both must fail
    // while other holds the registration.
    EXPECT_EQ(ThrownFunction([&] { Font::Adopt(new TestFont(obj)); }, &message), "Font");
    EXPECT_EQ(message, "Bad font");
    EXPECT_EQ(ThrownFunction([&] { Font f(obj); }), "Font");
}

TEST(FontHandle, TheTypeComesFromTheSubtypeAndAMissingSubtypeFails) {
    testing::ColorDoc doc;
    // Two rows are not one-to-one: OpenType is treated as TrueType, and an unknown subtype such as
    // /Foo falls back to Type1 without failing. Only a missing Subtype is an error.
    const std::vector<std::pair<std::string, int>> cases = {
        {"/Type1", Font::e_Type1},        {"/TrueType", Font::e_TrueType}, {"/OpenType", Font::e_TrueType},
        {"/MMType1", Font::e_MMType1},    {"/Type3", Font::e_Type3},       {"/Type0", Font::e_Type0},
        {"/CIDFontType0", Font::e_CIDType0}, {"/CIDFontType2", Font::e_CIDType2}, {"/Foo", Font::e_Type1},
    };
    // The nine cases take objects 10 to 18, which leaves n at 19 for the dictionary without
    // Subtype. The checking loop restarts at 10 and walks the same order, so n ends on 19 again.
    unsigned n = 10;
    for (const auto& c : cases) doc.Obj(n++, "<< /Type /Font /Subtype " + c.first + " >>");
    doc.Obj(n, "<< /Type /Font /BaseFont /NoSubtype >>");
    n = 10;
    for (const auto& c : cases) EXPECT_EQ(FontImpl::GetTypeFromDict(doc.Get(n++)), c.second) << c.first;
    std::string message;
    try {
        Font f(doc.Get(n));
        ADD_FAILURE() << "built a font without /Subtype";
    } catch (const Common::Exception& e) {
        // Only the part naming the missing key is compared, so the wording around it may change
        // without breaking the test.
        EXPECT_NE(std::string(e.GetMessage()).find("required key: Subtype"), std::string::npos) << e.GetMessage();
    }
    // Nothing stays registered: a test font can still claim the dictionary.
    const Font later = Font::Adopt(new TestFont(doc.Get(n)));
    EXPECT_FALSE(later.IsEmpty());
}

TEST(FontHandle, TheBaseClassRefusesTypeZeroOperations) {
    // A font can be built without a dictionary. That is enough here, because the refusals come
    // from the base class and the encoding checks from the test font.
    const Font font = Font::Adopt(new TestFont(nullptr));
    for (auto& call : std::vector<std::function<void()>>{
             [&] { font.GetDescendant(); }, [&] { font.MapToCID(1); },
             [&] { font.GetVerticalAdvance(1, nullptr, nullptr); }}) {
        std::string message;
        // The function name only has to be present, as it differs from call to call; the message
        // is what all three share.
        EXPECT_NE(ThrownFunction(call, &message), "");
        EXPECT_EQ(message, "This method can be used only on Type0 font");
    }
    // CanEncodeAll: every unit must map to a code with a glyph.
    EXPECT_TRUE(font.CanEncodeAll(UString("aceg")));
    // The two refusals have different causes: 'b' does map to a code but that code has no glyph,
    // while '!' has no code at all. One bad unit is enough to refuse the string, even after a good
    // 'a'.
    EXPECT_FALSE(font.CanEncodeAll(UString("ab")));  // 'b' is code 2, no glyph
    EXPECT_FALSE(font.CanEncodeAll(UString("a!")));  // no code for '!'
}

struct DescriptorCase {
    const char* what;
    const char* descriptor;  // entries of the descriptor, or null for none
    // Expected results, not input. 950 and -350 are the defaults, used when an entry is absent,
    // zero or of the wrong type. Descent always comes out negative in this table, so 250 and -250
    // would mean the same.
    double ascent, descent;
    bool both_given;
    UInt32 flags;
    Rect bbox;
    double missing_width;
    bool embedded;
};

// Each row changes as little as possible from the defaults. For the 32-bit row, 4294967300 is 2^32
// + 4, so 4 remains. The reversed box [100 200 -50 -20] has its corners swapped per axis to give
// -50, -20, 100, 200.
const DescriptorCase kDescriptorCases[] = {
    {"no descriptor", nullptr, 950, -350, false, 0, {0, 0, 0, 0}, 0, false},
    {"positive descent is negated", "/Ascent 700 /Descent 250", 700, -250, true, 0, {0, 0, 0, 0}, 0, false},
    {"ascent 0 keeps the default", "/Ascent 0 /Descent -200", 950, -200, false, 0, {0, 0, 0, 0}, 0, false},
    {"descent 0 keeps the default", "/Ascent 800 /Descent 0", 800, -350, false, 0, {0, 0, 0, 0}, 0, false},
    {"flags truncate", "/Flags 3.9", 950, -350, false, 3, {0, 0, 0, 0}, 0, false},
    {"flags keep the low 32 bits", "/Flags 4294967300", 950, -350, false, 4, {0, 0, 0, 0}, 0, false},
    {"reversed box is normalised", "/FontBBox [100 200 -50 -20]", 950, -350, false, 0, {-50, -20, 100, 200}, 0, false},
    {"five numbers are no box", "/FontBBox [1 2 3 4 5]", 950, -350, false, 0, {0, 0, 0, 0}, 0, false},
    {"a name in the box is no box", "/FontBBox [1 2 /X 4]", 950, -350, false, 0, {0, 0, 0, 0}, 0, false},
    {"wrong types are ignored", "/Ascent (x) /Descent /N /Flags [1] /MissingWidth true", 950, -350, false, 0,
     {0, 0, 0, 0}, 0, false},
    {"missing width", "/MissingWidth 278", 950, -350, false, 0, {0, 0, 0, 0}, 278, false},
    {"a null program is none", "/FontFile null", 950, -350, false, 0, {0, 0, 0, 0}, 0, false},
    {"FontFile3 counts", "/FontFile3 99 0 R", 950, -350, false, 0, {0, 0, 0, 0}, 0, true},
};

TEST(FontDescriptor, DescriptorEntriesBecomeTheFontsMetrics) {
    testing::ColorDoc doc;
    unsigned n = 10;
    for (const auto& c : kDescriptorCases) {
        // A null descriptor leaves the key out altogether, which is not the same as an empty
        // dictionary. The std::string is built only in the non-null branch, since constructing one
        // from a null pointer is undefined.
        const std::string fd = c.descriptor ? " /FontDescriptor << /Type /FontDescriptor " + std::string(c.descriptor) + " >>" : "";
        doc.Obj(n++, "<< /Type /Font /Subtype /Type1" + fd + " >>");
    }
    // The target of the FontFile3 row is an empty stream. Its number lies well clear of the rows,
    // which use 10 to 22.
    doc.Obj(99, "<< /Length 0 >>\nstream\n\nendstream");
    n = 10;
    for (const auto& c : kDescriptorCases) {
        SCOPED_TRACE(c.what);
        const Font font = Font::Adopt(new TestFont(doc.Get(n++)));
        // Before anything tries to open the program.
        EXPECT_EQ(font.IsEmbedded(), c.embedded);
        EXPECT_EQ(font.GetAscent(), c.ascent);
        EXPECT_EQ(font.GetDescent(), c.descent);
        // The queries are single bits of the flags: the truncated value 3 makes the font fixed
        // width and serif but not symbolic, and 4 makes it symbolic only.
        EXPECT_EQ(font.IsFixedWidth(), (c.flags & 1) != 0);
        EXPECT_EQ(font.IsSerif(), (c.flags & 2) != 0);
        EXPECT_EQ(font.IsSymbolic(), (c.flags & 4) != 0);
        const Rect& box = font.GetBBox();
        EXPECT_EQ(box.x1, c.bbox.x1);
        EXPECT_EQ(box.y1, c.bbox.y1);
        EXPECT_EQ(box.x2, c.bbox.x2);
        EXPECT_EQ(box.y2, c.bbox.y2);
        EXPECT_EQ(font.GetMissingWidth(), c.missing_width);
        EXPECT_EQ(font.GetDescriptor() != nullptr, c.descriptor != nullptr);
        // The selection box without program: the descriptor box.
        const Rect sel = font.GetBBoxForSelection();
        // The only box with any height here ends at 200, low enough for the top edge to come
        // through unchanged. Taller boxes are covered by the XHeight test.
        EXPECT_EQ(sel.y2, c.bbox.y2);
    }
}

TEST(FontDescriptor, FlagQueries) {
    struct FlagCase {
        double flags;
        bool symbolic, italic, all_cap, force_bold;
    };
    // 36 is 32 + 4, the nonsymbolic and symbolic bits together. The nonsymbolic bit wins, so
    // IsSymbolic is false although the bit that makes the first row true is set.
    const FlagCase cases[] = {
        {4, true, false, false, false},   {36, false, false, false, false}, {64, false, true, false, false},
        {65536, false, false, true, false}, {262144, false, false, false, true},
    };
    for (const auto& c : cases) {
        // The dictionary is declared before the font that reads it, so it is destroyed after it.
        // The font is used directly, without a handle.
        SDF::Dict dict;
        SDF::Dict* fd = SDF::PutDict(dict, "FontDescriptor");
        SDF::PutNumberByName(*fd, "Flags", c.flags);
        TestFont font(&dict);
        EXPECT_EQ(font.IsSymbolic(), c.symbolic) << c.flags;
        EXPECT_EQ(font.IsItalic(), c.italic) << c.flags;
        EXPECT_EQ(font.IsAllCap(), c.all_cap) << c.flags;
        EXPECT_EQ(font.IsForceBold(), c.force_bold) << c.flags;
    }
}

TEST(FontDescriptor, ADescriptorThatIsNoDictionaryFailsTheFont) {
    SDF::Dict dict;
    SDF::PutNumberByName(dict, "FontDescriptor", 5);
    // The constructor itself must throw. A missing descriptor is accepted, but one of the wrong
    // type is not treated as missing.
    EXPECT_THROW(TestFont font(&dict), Common::Exception);
}

TEST(FontNames, NameFamilyAndSubsetStatus) {
    struct NameCase {
        const char* font_entries;
        const char* name;
        bool subsetted;
        const char* family;
    };
    // A subset tag needs six letters, a plus and at least one character after it: five letters
    // fail, and so does "ABCDEF+" with nothing behind. For the family, "unknown" means there was
    // nothing to read, whereas a FontFamily of the wrong type gives an empty string.
    const NameCase cases[] = {
        {"/BaseFont /ABCDEF+Times", "ABCDEF+Times", true, "unknown"},
        {"/BaseFont /ABCDE+Times", "ABCDE+Times", false, "unknown"},
        {"/BaseFont /ABCDEF+", "ABCDEF+", false, "unknown"},
        {"", "", false, "unknown"},
        {"/BaseFont 12", "", false, "unknown"},
        // A string name is kept, and then also answers for the family.
        {"/BaseFont (Times)", "Times", false, "Times"},
        {"/BaseFont /X /FontDescriptor << /FontFamily (Nimbus Sans) >>", "X", false, "Nimbus Sans"},
        {"/BaseFont /X /FontDescriptor << /FontFamily /Arial >>", "X", false, "Arial"},
        {"/BaseFont /X /FontDescriptor << /FontFamily 3 >>", "X", false, ""},
    };
    testing::ColorDoc doc;
    unsigned n = 10;
    for (const auto& c : cases) doc.Obj(n++, "<< /Type /Font /Subtype /Type1 " + std::string(c.font_entries) + " >>");
    n = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.font_entries);
        const Font font = Font::Adopt(new TestFont(doc.Get(n++)));
        // EXPECT_STREQ tells null from "", so a missing or numeric BaseFont must give an empty
        // string and not a null pointer.
        EXPECT_STREQ(font.GetName(), c.name);
        EXPECT_EQ(font.IsSubsetted(), c.subsetted);
        EXPECT_STREQ(font.GetFamilyName(), c.family);
    }
}

TEST(FontDescriptor, ClearSubstCacheErasesThePrivateKeys) {
    SDF::Dict dict;
    SDF::PutNumberByName(dict, "__kzrGlyphWidths", 1);
    SDF::PutNumberByName(dict, "__kzrScaling", 2);
    SDF::PutNumberByName(dict, "Keep", 3);
    TestFont font(&dict);
    font.ClearSubstCache();
    font.ClearSubstCache();  // absent keys are no error
    EXPECT_EQ(dict.FindObj(SDF::Name("__kzrGlyphWidths")), nullptr);
    EXPECT_EQ(dict.FindObj(SDF::Name("__kzrScaling")), nullptr);
    // An unrelated entry must survive, otherwise emptying the whole dictionary would pass as well.
    EXPECT_NE(dict.FindObj(SDF::Name("Keep")), nullptr);
}

TEST(FontDescriptor, WithAProgramTheSelectionBoxFollowsTheFace) {
    FT_Face face = testing::OpenTestFace(testing::kLiberationSans);
    if (!face) KZR_SKIP_MISSING(testing::kLiberationSans);
    SDF::Dict dict;
    SDF::Dict* fd = SDF::PutDict(dict, "FontDescriptor");
    SDF::PutRect(*fd, "FontBBox", -100, -300, 1000, 900);
    TestFont font(&dict);
    font.SetFace(face);
    const double u = face->units_per_EM;
    // The descriptor box is in thousandths of an em and the expected result is in the face's own
    // units. With 2048 units per em the factor is 2.048, and the left edge -100 becomes -204.8.
    const double s = u / 1000.0;
    // FreeType gives the descender as a negative number, so the sum is the line height less the
    // depth below the baseline, here converted to thousandths.
    const double t = (face->height + face->descender) * 1000.0 / u;
    // 900 is the top of the FontBBox set above. If this did not hold, the plain scaling expected
    // below would not apply.
    ASSERT_GT(3 * t, 900);  // the face is tall enough to scale the box
    const Rect r = font.GetBBoxForSelection();
    EXPECT_DOUBLE_EQ(r.x1, -100 * s);
    EXPECT_DOUBLE_EQ(r.x2, 1000 * s);
    EXPECT_DOUBLE_EQ(r.y1, -300 * s);
    EXPECT_DOUBLE_EQ(r.y2, 900 * s);
    // The descriptor has no FontFamily, so this name can only come from the face.
    EXPECT_STREQ(font.GetFamilyName(), "Liberation Sans");
    EXPECT_EQ(font.GetUnitsPerEm(), face->units_per_EM);
    // Ascent and descent come from the program once it is loaded.
    EXPECT_DOUBLE_EQ(font.GetAscent(), face->ascender * 1000.0 / u);
    // A space has no outline; a letter has.
    EXPECT_FALSE(font.IsVisible(' '));
    EXPECT_TRUE(font.IsVisible('A'));
    EXPECT_TRUE(font.ValidateGlyphOutlines('A'));
}

TEST(FontDescriptor, XHeightBoundsATallSelectionBox) {
    SDF::Dict dict;
    SDF::Dict* fd = SDF::PutDict(dict, "FontDescriptor");
    SDF::PutRect(*fd, "FontBBox", 0, -500, 1000, 2000);
    SDF::PutNumberByName(*fd, "XHeight", 500);
    TestFont font(&dict);
    const Rect r = font.GetBBoxForSelection();
    // The top is cut from 2000 to twice the XHeight, 2 * 500 = 1000. The bottom does not shrink in
    // the same proportion, which would give -250, but ends at -200.
    EXPECT_DOUBLE_EQ(r.y2, 1000);
    EXPECT_DOUBLE_EQ(r.y1, -200);
}

TEST(FontMiscUtils, GetFontFileFindsTheFirstProgramKey) {
    testing::ColorDoc doc;
    // Both keys point to the same stream, so only the reported key can show which was looked up
    // first.
    doc.Obj(10, "<< /Type /Font /Subtype /TrueType /FontDescriptor << /FontFile2 20 0 R /FontFile3 20 0 R >> >>");
    doc.Obj(11, "<< /Type /Font /Subtype /Type1 /FontDescriptor << /Flags 4 >> >>");
    doc.Obj(12, "<< /Type /Font /Subtype /Type1 >>");
    doc.Obj(20, "<< /Length 0 >>\nstream\n\nendstream");
    // The handle is a temporary that is gone after this statement. The stream pointer checked
    // below belongs to an object of doc, which lives until the end of the test.
    const FontFileInfo two = GetFontFile(Font::Adopt(new TestFont(doc.Get(10))));
    EXPECT_TRUE(two.m_found);
    EXPECT_STREQ(two.m_key, "FontFile2");
    EXPECT_NE(two.m_stream, nullptr);
    // A descriptor without a program is an ordinary "not found"; a font without any descriptor
    // throws instead.
    EXPECT_FALSE(GetFontFile(Font::Adopt(new TestFont(doc.Get(11)))).m_found);
    std::string message;
    // The returned name is ignored. If nothing were thrown, message would stay empty and the
    // comparison would fail.
    ThrownFunction([&] { GetFontFile(Font::Adopt(new TestFont(doc.Get(12)))); }, &message);
    EXPECT_EQ(message, "Font missing FontDescriptor");
}

}  // namespace
}  // namespace kzr::PDF

namespace kzr::PDF {
namespace {

// Issues a document read for a conformance level records for its fonts.
std::set<UInt32> FontIssues(const std::string& font) {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 0 /Kids [] >>");
    pdf.Obj(3, font);
    // The bytes are held in a named variable declared before the document, so the buffer handed
    // over by pointer outlives it.
    const std::string bytes = pdf.Build("/Root 1 0 R");
    SDF::SDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(), false, 12);
    SDF::ConformanceLog& log = SDF::GetConformanceLog(*doc.GetImpl());
    // Issues recorded while the document was opened are dropped here, so the set returned holds
    // only what the font causes. This has to come after opening and before the font is built.
    log.Clear();
    const Font f = Font::Adopt(new TestFont(doc.GetObj(3)));
    FontImpl::GetTypeFromDict(doc.GetObj(3));  // as the factory does
    // A set makes the comparison independent of order and of how often a code was recorded.
    std::set<UInt32> issues;
    for (const auto& [code, issue] : log.Issues()) issues.insert(code);
    return issues;
}

TEST(FontConformance, FontDictionariesOutsideThePartAreRecordedNotRefused) {
    struct IssueCase {
        const char* font;
        std::set<UInt32> issues;
    };
    // OpenType and /Foo are recorded although both still map to a font type. A missing Type and a
    // wrong one give the same issue. Type3 without BaseFont is accepted, while Type1 without it is
    // recorded.
    const IssueCase cases[] = {
        {"<< /Type /Font /Subtype /Type1 /BaseFont /F >>", {}},
        {"<< /Type /Font /Subtype /OpenType /BaseFont /F >>", {SDF::kIssueFontSubtype}},
        {"<< /Type /Font /Subtype /Foo /BaseFont /F >>", {SDF::kIssueFontSubtype}},
        {"<< /Subtype /Type1 /BaseFont /F >>", {SDF::kIssueFontType}},
        {"<< /Type /XObject /Subtype /Type1 /BaseFont /F >>", {SDF::kIssueFontType}},
        {"<< /Type /Font /Subtype /Type1 >>", {SDF::kIssueFontBaseFont}},
        {"<< /Type /Font /Subtype /Type3 >>", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(FontIssues(c.font), c.issues) << c.font;
}

}  // namespace
}  // namespace kzr::PDF
