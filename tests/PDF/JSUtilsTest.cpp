// Document scripts of the "JavaScript" name tree: which values count, how
// strings and streams are read as text, and how damaged trees and oversized
// scripts end the walk.
#include "PDF/JSUtils.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/WarningCapture.h"
#include "PDF/NavSupport.h"
#include "PDF/PDFLimits.h"
#include "PDFTestUtil.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/StreamTestUtil.h"
#include "SDF/Str.h"

namespace kzr::PDF {
namespace {

using testing::OpenObjects;

// Turns the extracted scripts into UTF-8 byte strings in the same order, so that expectations can
// be written as plain literals and a mismatch prints readably.
std::vector<std::string> Utf8Of(const std::vector<UString>& scripts) {
    std::vector<std::string> out;
    for (const UString& s : scripts) out.push_back(s.ConvertToUtf8());
    return out;
}

// Runs the whole path for one case: the object bodies, keyed by object number, become an opened
// document, whose scripts are extracted and converted.
std::vector<std::string> ScriptsOf(const std::map<unsigned, std::string>& objects) {
    PDFDoc doc = OpenObjects(objects);
    return Utf8Of(ExtractJavaScriptNameTreeActions(*doc.GetSDFDoc()));
}

// Builds the body of a stream object around raw data, which may hold zero bytes. The word LEN
// stays in the text as it is; no length is worked out here.
std::string StreamOf(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length LEN >>\nstream\n" + data + "\nendstream";
}

// An empty page tree. The catalogs here point at object 2 for their pages, so each object table
// needs this entry even though the scripts don't depend on it.
const std::string kPages = "<< /Type /Pages /Count 0 /Kids [] >>";

// One row of the table: a label for failure messages, the document's objects, and the scripts
// expected in order. Where there is a tree, its root is object 3.
struct TreeCase {
    const char* what;
    std::map<unsigned, std::string> objects;
    std::vector<std::string> scripts;
};

// An entry counts only if its value is a dictionary whose /S is the name JavaScript and which has
// a /JS. Of the seven entries (a) to (g) in the mixed case, only the first and last qualify; a
// string (JavaScript) as type doesn't, nor does a reference to the absent object 99.
TEST(ExtractJavaScriptNameTreeActions, TakesTheScriptOfEachJavaScriptActionInTreeOrder) {
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R /Names << /JavaScript 3 0 R >> >>";
    // Byte strings with zero bytes are built with an explicit length of 8, because a plain literal
    // would end at the first zero. Streams 5 and 6 hold the same text in both UTF-16 byte orders.
    // Stream 8 has no byte order mark, so it is read as PDFDocEncoding: 80 becomes U+2022 and 18
    // becomes U+02D8.
    const std::vector<TreeCase> cases = {
        {"no Names", {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, kPages}}, {}},
        {"Names without the tree",
         {{1, "<< /Type /Catalog /Pages 2 0 R /Names << /Dests << /Names [] >> >> >>"}, {2, kPages}},
         {}},
        {"a tree that is no dictionary", {{1, catalog}, {2, kPages}, {3, "[(a) << /S /JavaScript /JS (x) >>]"}}, {}},
        {"strings, skipped kinds and entries",
         {{1, catalog},
          {2, kPages},
          {3, "<< /Names [(a) << /S /JavaScript /JS (one\\(\\)) >> (b) << /S /URI /URI (http://x) /JS (no) >> "
              "(c) << /S /JavaScript >> (d) (not a dict) (e) << /JS (no type) >> (f) << /S (JavaScript) /JS (no) >> "
              "(g) << /Type /Action /S /JavaScript /JS <FEFF00E900201F600021> >> ] >>"}},
         {"one()", "\xC3\xA9 \xE1\xBD\xA0!"}},
        {"references to the action, its type and its script",
         {{1, catalog},
          {2, kPages},
          {3, "<< /Names [(a) 4 0 R (b) << /S 5 0 R /JS 6 0 R >> (c) << /S 99 0 R /JS (free type) >>] >>"},
          {4, "<< /S /JavaScript /JS (four) >>"},
          {5, "/JavaScript"},
          {6, "(six)"}},
         {"four", "six"}},
        {"streams read as PDF text",
         {{1, catalog},
          {2, kPages},
          {3, "<< /Names [(a) << /S /JavaScript /JS 4 0 R >> (b) << /S /JavaScript /JS 5 0 R >> "
              "(c) << /S /JavaScript /JS 6 0 R >> (d) << /S /JavaScript /JS 7 0 R >> "
              "(e) << /S /JavaScript /JS 8 0 R >>] >>"},
          {4, StreamOf("", "app.alert(1);")},
          {5, StreamOf("", std::string("\xFE\xFF\x00h\x00i\x20\x22", 8))},
          {6, StreamOf("", std::string("\xFF\xFEh\x00i\x00\x22\x20", 8))},
          {7, StreamOf("", "\xEF\xBB\xBFx\xE2\x82\xAC")},
          {8, StreamOf("/Filter /ASCIIHexDecode", "2F2A8018 2A2F>")}},
         {"app.alert(1);", "hi\xE2\x80\xA2", "hi\xE2\x80\xA2", "x\xE2\x82\xAC", "/*\xE2\x80\xA2\xCB\x98*/"}},
        {"kids in order, below two levels",
         {{1, catalog},
          {2, kPages},
          {3, "<< /Kids [4 0 R 5 0 R] >>"},
          {4, "<< /Limits [(a) (b)] /Names [(a) << /S /JavaScript /JS (1) >> (b) << /S /JavaScript /JS (2) >>] >>"},
          {5, "<< /Limits [(c) (d)] /Kids [6 0 R] >>"},
          {6, "<< /Limits [(c) (d)] /Names [(c) << /S /JavaScript /JS (3) >> (d) << /S /JavaScript /JS (4) >>] >>"}},
         {"1", "2", "3", "4"}},
    };
    for (const TreeCase& c : cases) EXPECT_EQ(ScriptsOf(c.objects), c.scripts) << c.what;
}

// A damaged node stops the walk altogether: in the first two cases object 6 is sound, yet its
// script must not appear. A damaged script stream is milder: its entry stays as an empty string
// and the next entry is still read.
TEST(ExtractJavaScriptNameTreeActions, DamageEndsTheWalkWithAWarningAndKeepsWhatWasRead) {
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R /Names << /JavaScript 3 0 R >> >>";
    struct DamageCase {
        const char* what;
        std::map<unsigned, std::string> objects;
        std::vector<std::string> scripts;
    };
    const std::vector<DamageCase> cases = {
        {"a loop through Kids",
         {{1, catalog},
          {2, kPages},
          {3, "<< /Kids [4 0 R 5 0 R 6 0 R] >>"},
          {4, "<< /Names [(a) << /S /JavaScript /JS (before) >>] >>"},
          {5, "<< /Kids [3 0 R] >>"},
          {6, "<< /Names [(z) << /S /JavaScript /JS (after) >>] >>"}},
         {"before"}},
        {"a leaf whose Names is no array",
         {{1, catalog},
          {2, kPages},
          {3, "<< /Kids [4 0 R 5 0 R 6 0 R] >>"},
          {4, "<< /Names [(a) << /S /JavaScript /JS (before) >>] >>"},
          {5, "<< /Names 7 >>"},
          {6, "<< /Names [(z) << /S /JavaScript /JS (after) >>] >>"}},
         {"before"}},
        // The decoder warns and gives what it could decode: nothing.
        {"a stream that does not decode",
         {{1, catalog},
          {2, kPages},
          {3, "<< /Names [(a) << /S /JavaScript /JS (one) >> (b) << /S /JavaScript /JS 4 0 R >> "
              "(c) << /S /JavaScript /JS (three) >>] >>"},
          {4, StreamOf("/Filter /FlateDecode", "not deflated at all")}},
         {"one", "", "three"}},
    };
    for (const DamageCase& c : cases) {
        // A fresh capture for each case, set up before the document is opened, so that one case's
        // warnings can't satisfy the check of the next.
        Common::WarningCapture warnings;
        EXPECT_EQ(ScriptsOf(c.objects), c.scripts) << c.what;
        EXPECT_GE(warnings.Count(), 1u) << c.what;
    }
}

// A node listed twice on each of 40 levels stands for 2^40 entries of one
// leaf: its script is taken once and the walk gives up soon after.
TEST(ExtractJavaScriptNameTreeActions, NodesListedOnEveryLevelDoNotUnfold) {
    std::map<unsigned, std::string> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R /Names << /JavaScript 3 0 R >> >>"}, {2, kPages}};
    const unsigned levels = 40;
    // Fills objects 3 to 42, each naming the following object twice; the last, object 42, names
    // object 43, which is the leaf put in below.
    for (unsigned i = 0; i < levels; ++i) {
        const std::string kid = std::to_string(4 + i) + " 0 R";
        objects[3 + i] = "<< /Kids [" + kid + " " + kid + "] >>";
    }
    objects[3 + levels] = "<< /Names [(a) << /S /JavaScript /JS (once) >> (b) << /S /JavaScript /JS (twice) >>] >>";
    Common::WarningCapture warnings;
    // Object 42 alone lists the leaf twice, so a walk without a guard would return at least four
    // scripts instead of two.
    EXPECT_EQ(ScriptsOf(objects), (std::vector<std::string>{"once", "twice"}));
    EXPECT_TRUE(warnings.Contains("too often"));
}

TEST(ExtractJavaScriptNameTreeActions, OversizedScriptsAreCutAndTheTotalIsBounded) {
    // One stream inflating past the per-script limit, listed under six keys.
    const std::string bomb = SDF::test::Deflated(std::string(static_cast<std::size_t>(kMaxScriptBytes) + 4096, 'a'));
    std::string names;
    for (char key = 'a'; key < 'g'; ++key) names += std::string("(") + key + ") << /S /JavaScript /JS 4 0 R >> ";
    Common::WarningCapture warnings;
    PDFDoc doc = OpenObjects({{1, "<< /Type /Catalog /Pages 2 0 R /Names << /JavaScript 3 0 R >> >>"},
                              {2, kPages},
                              {3, "<< /Names [" + names + "] >>"},
                              {4, StreamOf("/Filter /FlateDecode", bomb)}});
    const std::vector<UString> scripts = ExtractJavaScriptNameTreeActions(*doc.GetSDFDoc());
    // Scripts cut to the limit fill the total after this many entries. If the total were four
    // times the limit, keys a to d would give scripts and e and f none. The quotient has to stay
    // below the six keys, or the total limit is never tested.
    ASSERT_EQ(scripts.size(), std::size_t(kMaxDocumentScriptBytes / kMaxScriptBytes));
    for (const UString& s : scripts) EXPECT_EQ(UInt64(s.GetLength()), kMaxScriptBytes);
    // The two messages tell the limits apart: one for the single stream, one for the sum over the
    // document.
    EXPECT_TRUE(warnings.Contains("Script stream cut"));
    EXPECT_TRUE(warnings.Contains("Document scripts cut"));
}

TEST(GetScriptText, GivesNothingForNullAndOtherKinds) {
    EXPECT_TRUE(GetScriptText(nullptr).Empty());
    SDF::Number number(3);
    EXPECT_TRUE(GetScriptText(&number).Empty());
    // A name carries text too, but it must not pass for a script.
    SDF::Name name("JavaScript");
    EXPECT_TRUE(GetScriptText(&name).Empty());
    // The length is given explicitly. Byte 80 comes out as U+2022, three bytes in UTF-8, which
    // shows that a string without a mark is decoded as PDFDocEncoding and not copied through.
    SDF::Str str(reinterpret_cast<const UInt8*>("a\x80"), 2);
    EXPECT_EQ(GetScriptText(&str).ConvertToUtf8(), "a\xE2\x80\xA2");
}

}  // namespace
}  // namespace kzr::PDF
