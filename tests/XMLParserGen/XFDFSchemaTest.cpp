#include "XMLParserGen/XFDFSchema.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace kzr::XFDF {
namespace {

// Every name of both tables hashes to a slot of its own and comes back as
// its own id; the tables keep their documented orders (a transposed entry
// would shift every later id).
TEST(XFDFSchemaLookup, EveryNameRoundTrips) {
    EXPECT_STREQ("", kElementNames[0]);
    EXPECT_STREQ("", kElementNames[1]);
    for (UInt16 id = 2; id < NameId::kCount; ++id) {
        EXPECT_EQ(id, LookupElementName(kElementNames[id])) << kElementNames[id];
        if (id > 2) EXPECT_LT(std::strcmp(kElementNames[id - 1], kElementNames[id]), 0) << kElementNames[id];
    }
    EXPECT_STREQ("", kEnumerationNames[0]);
    for (UInt16 v = 1; v < kEnumerationCount; ++v) {
        const std::string name = kEnumerationNames[v];
        StringRef stored("x");
        EXPECT_EQ(v, LookupEnumeration(name, &stored)) << name;
        EXPECT_EQ(kEnumerationNames[v], stored.data()) << "the view is of the stored name";
        EXPECT_EQ(v, EnumerationValue(name));
        if (v > 1) {
            const std::string before = kEnumerationNames[v - 1];
            EXPECT_TRUE(before.size() < name.size() || (before.size() == name.size() && before < name)) << name;
        }
    }
}

TEST(XFDFSchemaLookup, NamedValues) {
    struct Case {
        const char* text;
        UInt16 value;
    };
    const Case cases[] = {
        {"Review", 33}, {"Comment", 38}, {"Completed", 54}, {"no", 1}, {"SBNotForPublicRelease", 88},
        // Case matters: these are three different texts.
        {"None", 12}, {"none", 19}, {"NONE", 0},
        {"Note", 13}, {"SBApproved", 65},
        // Lengths outside 2 to 21, a byte with no weight, a name of another
        // table, a text that hashes onto a slot but differs in its bytes.
        {"", 0}, {"n", 0}, {"SBNotForPublicReleaseX", 0}, {"N\xC3\xA9", 0}, {"annots", 0}, {"Nv", 0},
    };
    for (const Case& c : cases) {
        StringRef stored("x");
        EXPECT_EQ(c.value, LookupEnumeration(c.text, &stored)) << c.text;
        if (c.value == 0) EXPECT_TRUE(stored.empty()) << c.text;
        else EXPECT_EQ(StringRef(c.text), stored);
    }
}

TEST(XFDFSchemaLookup, ElementNameMisses) {
    const char* const misses[] = {
        "",
        "Annots",              // case matters
        "contents-richtextx",  // 18 bytes
        "popuq",               // same length and first byte as popup, same slot
        "pxpup",               // same slot and weighted bytes as popup, other bytes
        "\xE2nnots",           // a non-ASCII byte at a weighted position
        "xfdf:annots",         // a qualified name is no local name
        "q",
    };
    for (const char* m : misses) EXPECT_EQ(NameId::e_unknown, LookupElementName(m)) << m;
    EXPECT_EQ(NameId::e_squiggly, LookupElementName("squiggly"));
    EXPECT_EQ(NameId::e_f, LookupElementName("f"));
    // A view that stops inside a longer text.
    EXPECT_EQ(NameId::e_field, LookupElementName(StringRef("fields", 5)));
}

TEST(XFDFSchemaLookup, Namespaces) {
    EXPECT_EQ(NamespaceId::e_xfdf, LookupNamespace(kXFDFNamespaceURI));
    EXPECT_EQ(25u, std::strlen(kXFDFNamespaceURI));
    EXPECT_EQ(NamespaceId::e_markup_compatibility, LookupNamespace(kMarkupCompatibilityURI));
    EXPECT_EQ(59u, std::strlen(kMarkupCompatibilityURI));
    const std::string xfdf = kXFDFNamespaceURI;
    std::string upper = xfdf;
    upper[upper.size() - 2] = 'F';
    const std::string misses[] = {
        "", xfdf.substr(0, xfdf.size() - 1), xfdf + "/", upper, "http://www.w3.org/XML/1998/namespace",
    };
    for (const std::string& m : misses) EXPECT_EQ(NamespaceId::e_none, LookupNamespace(m)) << m;
}

}  // namespace
}  // namespace kzr::XFDF
