// Part names read from markup: normalisation, resolution against the part
// being read, and the names that would leave the package.
#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "XPS/URI.h"

namespace kzr::xps {
namespace {

// One normalisation check: the part name handed in and the text it must become.
struct NormaliseCase {
    const char* in;
    const char* out;  // null: refused
};

// Dots that end an inner segment are dropped, so "/a/b../c" loses two and gives "/a/b/c", while
// "..." empties its segment, which then vanishes like the gap in "a//b". A dot at the very end of
// the name is refused instead.
const NormaliseCase kNormaliseCases[] = {
    {"/a/./b", "/a/b"},
    {"/a/b/../c", "/a/c"},
    {"/a//b", "/a/b"},
    {"/a/b/", "/a/b"},
    {"/a/b../c", "/a/b/c"},
    {"/a/.../b", "/a/b"},
    {"/a/b.", nullptr},
    // A ".." above the root names something outside the package.
    {"/../etc/passwd", nullptr},
    {"/a/../../b", nullptr},
};

TEST(XPSPartNames, NormaliseTable) {
    for (const NormaliseCase& c : kNormaliseCases) {
        // The function edits its argument in place, so each case works on its own copy of the
        // literal.
        std::string text = c.in;
        if (!c.out) {
            EXPECT_THROW(processDotsAndForwardSlashes(text), Common::Exception) << c.in;
            continue;
        }
        processDotsAndForwardSlashes(text);
        EXPECT_EQ(c.out, text) << c.in;
    }
    // EXPECT_THROW cannot look at the message, so one refused name is caught by hand to check that
    // the error quotes the name as it was given.
    std::string bad = "/a/b.";
    try {
        processDotsAndForwardSlashes(bad);
        FAIL();
    } catch (const Common::Exception& e) {
        EXPECT_STREQ("Part Name /a/b. is not Valid", e.GetMessage());
    }
}

struct ResolveCase {
    const char* base;
    const char* relative;
    const char* out;  // null: refused
};

// The relative name replaces what follows the last slash of the base. Escapes are decoded before
// that: "%2FTop/x.png" turns into an absolute name and "%2E%2E" climbs like "..". A decoded
// backslash counts as a slash.
const ResolveCase kResolveCases[] = {
    {"/Documents/1/Pages/1.fpage", "Resources/x.dict", "/Documents/1/Pages/Resources/x.dict"},
    {"/Documents/1/Pages/1.fpage", "../Resources/x.dict", "/Documents/1/Resources/x.dict"},
    {"/Documents/1/Pages/1.fpage", "/Fonts/a.odttf", "/Fonts/a.odttf"},
    {"/Documents/1/Pages/1.fpage", "%41b", "/Documents/1/Pages/Ab"},
    {"/Documents/1/Pages/1.fpage", "%2FTop/x.png", "/Top/x.png"},
    {"/Documents/1/Pages/1.fpage", "a%5Cb", "/Documents/1/Pages/a/b"},
    {"/Documents/1/Pages/1.fpage", "a%3Fb", "/Documents/1/Pages/a%3Fb"},  // reserved: kept escaped
    {"/Documents/1/Pages/1.fpage", "x[1].png", "/Documents/1/Pages/x%5B1%5D.png"},
    {"/", "FixedDocumentSequence.fdseq", "/FixedDocumentSequence.fdseq"},
    // Leaving the package: climbing above the root, escaped or not, and names with a scheme.
    {"/Documents/1/Pages/1.fpage", "../../../../secret", nullptr},
    {"/a.fpage", "%2E%2E/x", nullptr},
    {"/Documents/1/Pages/1.fpage", "file:///etc/passwd", nullptr},
    {"/Documents/1/Pages/1.fpage", "http://example.com/x.png", nullptr},
    {"/Documents/1/Pages/1.fpage", "C:\\Windows\\x.png", nullptr},
};

TEST(XPSPartNames, ResolveTable) {
    for (const ResolveCase& c : kResolveCases) {
        if (!c.out) {
            EXPECT_THROW(URI::Resolve(URI(c.base), c.relative), Common::Exception) << c.relative;
            continue;
        }
        EXPECT_EQ(c.out, URI::Resolve(URI(c.base), c.relative).GetText()) << c.relative;
    }
}

TEST(XPSPartNames, PercentEncodingAndRelationshipParts) {
    // A percent sign stays only in front of two hex digits: "%41" is kept, "%zz" becomes "%25zz".
    EXPECT_EQ("a%20b%C3%A9%25zz%41", PercentEncode("a b\xC3\xA9%zz%41"));
    EXPECT_EQ("/Pages/a%20b.png", URI::ResolveEncoded(URI("/Pages/1.fpage"), "a b.png").GetText());
    // "_rels/" goes in after the last slash and ".rels" at the end. The root has an empty file
    // name, hence "/_rels/.rels", and a name without a slash gains none in front.
    EXPECT_EQ("/Documents/1/_rels/FixedDocument_1.fdoc.rels", RelsPartName("/Documents/1/FixedDocument_1.fdoc"));
    EXPECT_EQ("/_rels/.rels", RelsPartName("/"));
    EXPECT_EQ("_rels/x.rels", RelsPartName("x"));
}

}  // namespace
}  // namespace kzr::xps
