// The /NM and /IRT rules of the XFDF merge: generated names of annotations
// without /NM, and parents compared as annotations or by name.
#include <gtest/gtest.h>

#include <string>

#include "PDF/AnnotName.h"
#include "PDF/Annots/XFDFNameRules.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Obj.h"

namespace kzr::PDF {
namespace {

using SDF::Obj;
using testing::ObjOf;

// Annotations 20 (no /NM), 21 (/NM "n21"); imported dictionaries from 30
// on. The document has an /ID, so the two modes of GenerateName differ.
PDFDoc OpenAnnots(const std::map<unsigned, std::string>& imported) {
    // The two annotations that every document of these tests contains, one without a name and one
    // with.
    std::map<unsigned, std::string> objects = {
        {20, "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (parent) >>"},
        {21, "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /NM (n21) >>"},
    };
    // insert keeps what is already there, so an imported object numbered 20 or 21 would be ignored
    // without notice. Use other numbers for new rows.
    objects.insert(imported.begin(), imported.end());
    const std::string bytes = testing::ThreePages("", objects);
    return PDFDoc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
}

// Nothing is escaped, so text with a backslash or an unbalanced parenthesis would not come back
// unchanged.
std::string Literal(const std::string& text) { return "(" + text + ")"; }

TEST(XFDFNameRulesTest, NameMatchesNM) {
    // Serves only to obtain the generated names. They are then expected in other documents, so a
    // name must depend on what OpenAnnots repeats each time and not on the objects added from 30
    // on.
    PDFDoc probe = OpenAnnots({});
    const std::string from_id = GenerateName(ObjOf(probe, 20), kAnnotNameFromDocId);
    const std::string from_seed = GenerateName(ObjOf(probe, 20), kAnnotNameDefaultSeed);
    // If the two names were equal, the rows for the ID and for the seed would test the same thing.
    ASSERT_NE(from_id, from_seed);

    struct Case {
        const char* what;
        unsigned document;
        std::string imported;
        bool same;
    };
    // Annotation 20 accepts either generated name, because it has none of its own; 21 accepts its
    // own name only. An import without /NM fails even against 20, although both sides lack the
    // entry.
    const Case cases[] = {
        {"generated name from the document's ID", 20, "<< /NM " + Literal(from_id) + " >>", true},
        {"generated name from the default seed", 20, "<< /NM " + Literal(from_seed) + " >>", true},
        {"another name", 20, "<< /NM (0000000000000000-0000000000000000) >>", false},
        {"a generated name that is no string", 20, "<< /NM /" + from_id + " >>", false},
        {"imported without NM never matches", 20, "<< >>", false},
        {"imported without NM, document with NM", 21, "<< >>", false},
        {"both named alike", 21, "<< /NM (n21) >>", true},
        {"both named alike in two encodings", 21, "<< /NM <FEFF006E00320031> >>", true},
        {"both named differently", 21, "<< /NM (n22) >>", false},
        {"document named: the generated name does not count", 21,
         "<< /NM " + Literal(GenerateName(ObjOf(probe, 21), kAnnotNameFromDocId)) + " >>", false},
    };
    for (const Case& c : cases) {
        PDFDoc doc = OpenAnnots({{30, c.imported}});
        // Both arguments are whole annotations, since a name may have to be generated from the
        // first.
        EXPECT_EQ(NameMatchesNM(ObjOf(doc, c.document), ObjOf(doc, 30)), c.same) << c.what;
    }
}

// Unlike the rule for /NM, this one accepts only the generated name that comes from the document's
// ID.
TEST(XFDFNameRulesTest, ReferenceMatchesIRT) {
    PDFDoc probe = OpenAnnots({});
    const std::string from_id = GenerateName(ObjOf(probe, 20), kAnnotNameFromDocId);
    const std::string from_seed = GenerateName(ObjOf(probe, 20), kAnnotNameDefaultSeed);

    struct Case {
        const char* what;
        unsigned document;  // 0: none; 22 is the text (n21)
        std::string imported;  // empty: none
        bool same;
    };
    // The imported side can be a text, which is matched with the parent's name, or a dictionary,
    // which is compared as an annotation. /n21 is a PDF name and not a string, so it fails
    // although its letters fit.
    const Case cases[] = {
        {"both absent", 0, "", true},
        {"only the document's", 20, "", false},
        {"only the imported", 0, "(n21)", false},
        {"a text against the parent's NM", 21, "(n21)", true},
        {"a text against another NM", 21, "(n20)", false},
        {"a text against the parent's generated name", 20, Literal(from_id), true},
        {"the default seed does not count here", 20, Literal(from_seed), false},
        {"a text against a text", 22, "(n21)", true},
        {"a text against a number", 23, "(n21)", false},
        {"the same annotation imported", 20,
         "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (parent) >>", true},
        {"an annotation with other contents", 20,
         "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (other) >>", false},
        {"a dictionary against a text", 22, "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] >>", false},
        {"a name", 21, "/n21", false},
    };
    for (const Case& c : cases) {
        // Plain values in the place of a parent annotation: a string and a number.
        std::map<unsigned, std::string> objects = {{22, "(n21)"}, {23, "21"}};
        if (!c.imported.empty()) objects[30] = c.imported;
        PDFDoc doc = OpenAnnots(objects);
        // Zero can stand for "none" because PDF never gives object number 0 to a usable object.
        Obj* d = c.document ? ObjOf(doc, c.document) : nullptr;
        Obj* x = c.imported.empty() ? nullptr : ObjOf(doc, 30);
        EXPECT_EQ(ReferenceMatchesIRT(d, x), c.same) << c.what;
    }
}

}  // namespace
}  // namespace kzr::PDF
