// The tagged flow output finds the table, row and cell elements it made on
// an earlier page again: over a tagged document built here, saved, checked
// by qpdf and read back.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/Layout/ReusableTableElement.h"
#include "PDF/Layout/StructTree.h"
#include "PDF/Struct/SElement.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "SDF/SaveTestUtil.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

using SDF::Name;
using SDF::Obj;
using SDF::SDFDoc;

// A structure element of type s inserted as kid index of parent.
Obj* AddElement(SDFDoc& doc, Obj& parent, const char* s, UInt32 index) {
    Obj* element = SDFDoc::CreateIndirectDict(doc);
    SDF::PutName(*element, "Type", "StructElem");
    SDF::PutName(*element, "S", s);
    SElement kid(element);
    SElement::InsertKid(parent, kid, index);
    return element;
}

// The elements the look-ups run over, by name, with their object numbers.
struct TaggedTables {
    std::map<std::string, UInt32> numbers;

    // Table "t7" with the rows r0, r1 (its one kid the mcid 3) and r2 (cells
    // c0, c1, then a marked-content reference and the mcid 5); table "t17"
    // whose kids are r17a, r17b and the mcid 7.
    std::string Build() {
        SDFDoc doc;
        Obj* catalog = SDFDoc::CreateIndirectDict(doc);
        SDF::PutName(*catalog, "Type", "Catalog");
        Obj* pages = SDFDoc::CreateIndirectDict(doc);
        SDF::PutName(*pages, "Type", "Pages");
        Obj* page = SDFDoc::CreateIndirectDict(doc);
        SDF::PutName(*page, "Type", "Page");
        page->Put(Name("Parent"), pages);
        Obj* box = SDF::PutArray(*page, "MediaBox");
        for (double v : {0.0, 0.0, 612.0, 792.0}) SDF::PushBackNumber(*box, v);
        SDF::PutArray(*pages, "Kids")->PushBack(page);
        SDF::PutNumberByName(*pages, "Count", 1);
        catalog->Put(Name("Pages"), pages);
        SDF::PutBool(*SDF::PutDict(*catalog, "MarkInfo"), "Marked", true);
        Obj* root = SDFDoc::CreateIndirectDict(doc);
        SDF::PutName(*root, "Type", "StructTreeRoot");
        catalog->Put(Name("StructTreeRoot"), root);
        doc.GetTrailer()->Put(Name("Root"), catalog);

        Obj* t7 = Keep("t7", AddElement(doc, *root, "Table", 0));
        Keep("r0", AddElement(doc, *t7, "TR", 0));
        Obj* r1 = Keep("r1", AddElement(doc, *t7, "TR", 1));
        SDF::PutNumberByName(*r1, "K", 3);
        Obj* r2 = Keep("r2", AddElement(doc, *t7, "TR", 2));
        Keep("c0", AddElement(doc, *r2, "TD", 0));
        Keep("c1", AddElement(doc, *r2, "TD", 1));
        Obj* kids = SElement::GetKidsArray(*r2);
        Obj* mcr = SDF::PushBackDict(*kids);
        SDF::PutName(*mcr, "Type", "MCR");
        SDF::PutNumberByName(*mcr, "MCID", 4);
        mcr->Put(Name("Pg"), page);
        SDF::PushBackNumber(*kids, 5);

        Obj* t17 = Keep("t17", AddElement(doc, *root, "Table", 1));
        Keep("r17a", AddElement(doc, *t17, "TR", 0));
        Keep("r17b", AddElement(doc, *t17, "TR", 1));
        SDF::PushBackNumber(*SElement::GetKidsArray(*t17), 7);
        return SDF::test::SaveToString(doc, SDFDoc::e_no_object_streams);
    }

    Obj* Keep(const std::string& name, Obj* obj) {
        numbers[name] = obj->GetObjNum();
        return obj;
    }
};

class ReusableTableElementTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string bytes = m_tables.Build();
        SDF::test::ScratchDir dir;
        const std::string path = dir.Write("tables.pdf", bytes);
        const std::string check = SDF::test::QpdfCheck(path);
        if (check == "skip") KZR_SKIP_MISSING("qpdf");
        ASSERT_EQ(check, "");
        m_doc = SDF::test::OpenBytes(bytes);
        ASSERT_FALSE(m_doc->HasRepairedXRef());
        m_stream.RememberTableElement("7", Element("t7"));
        m_stream.RememberTableElement("17", Element("t17"));
    }

    Obj* Element(const std::string& name) {
        if (name.empty()) return nullptr;
        return m_doc->GetObj(m_tables.numbers.at(name));
    }

    // The element the flow output opened with the descriptor.
    Obj* Find(const char* descriptor, Obj* current) {
        const Layout::TagDescriptor tag = Layout::ParseTagDescriptor(descriptor);
        const Layout::StructElement flow(tag.name, tag.first_part, tag.second_part);
        return FindReusableTableElement(m_stream, flow, SElement(current));
    }

    TaggedTables m_tables;
    std::unique_ptr<SDFDoc> m_doc;
    FlowToPDFStream m_stream;
};

TEST_F(ReusableTableElementTest, FindsTablesRowsAndCells) {
    const struct {
        const char* descriptor;
        const char* current;   // element name, "" for a null handle
        const char* expected;  // element name, "" for none
    } cases[] = {
        // Tables by their exact position text, whatever the current element.
        {"<<Table::7>>", "r2", "t7"},
        {"<<Table::17>>", "", "t17"},
        {"<<Table::07>>", "t7", ""},
        {"<<Table::7 >>", "t7", "t7"},  // the spaces before ">>" are no part of it
        {"<<Table::1>>", "t7", ""},
        {"<<Table::>>", "t7", ""},
        // Rows: kid n while the table has exactly n + 1 kids.
        {"<<TR::2>>", "t7", "r2"},
        {"<<TR::1>>", "t7", ""},
        {"<<TR::0>>", "t7", ""},
        {"<<TR::3>>", "t7", ""},
        {"<<TR::x>>", "t7", ""},
        {"<<TR::>>", "t7", ""},
        {"<<TR::4294967295>>", "r0", ""},  // n + 1 must not wrap to the 0 kids
        {"<<TR::2>>", "t17", ""},  // kid 2 is a marked-content id
        {"<<TR::2>>", "", ""},
        // Cells: kid c of "[c,r]" below the row's kid count.
        {"<<TD::[1,2]>>", "r2", "c1"},
        {"<<TH::[0,9]>>", "r2", "c0"},
        {"<<TD::[1,2]>>{cs:2,rs:1}", "r2", "c1"},
        {"<<TD::[2,0]>>", "r2", ""},   // a marked-content reference
        {"<<TD::[3,0]>>", "r2", ""},   // a marked-content id
        {"<<TD::[4,0]>>", "r2", ""},   // past the kids
        {"<<TD::1,2>>", "r2", "c0"},   // without "[": kid 0
        {"<<TD::[x]>>", "r2", "c0"},
        {"<<TD::>>", "r2", "c0"},
        {"<<TD::[4294967296,0]>>", "r2", "c0"},
        {"<<TD::[0,0]>>", "r1", ""},   // "K" is the one mcid
        {"<<TD::[0,0]>>", "r0", ""},   // no kids
        {"<<TD::[0,0]>>", "", ""},
        // Nothing else is reused.
        {"<<P::2>>", "t7", ""},
        {"<<td::[0,0]>>", "r2", ""},
        {"<<Tr::2>>", "t7", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.descriptor) + " under " + c.current);
        EXPECT_EQ(Find(c.descriptor, Element(c.current)), Element(c.expected));
    }
}

TEST_F(ReusableTableElementTest, ARowIsReusedOnlyWhileItIsTheLastOne) {
    Obj* t7 = Element("t7");
    EXPECT_EQ(Find("<<TR::2>>", t7), Element("r2"));
    Obj* r3 = AddElement(*m_doc, *t7, "TR", 3);
    EXPECT_EQ(Find("<<TR::2>>", t7), nullptr);
    EXPECT_EQ(Find("<<TR::3>>", t7), r3);
    // A row whose kid is no structure element is made anew.
    SDF::PutName(*r3, "Type", "MCR");
    EXPECT_EQ(Find("<<TR::3>>", t7), nullptr);

    // A table recorded again under its position replaces the first.
    m_stream.RememberTableElement("7", Element("t17"));
    EXPECT_EQ(Find("<<Table::7>>", nullptr), Element("t17"));
}

}  // namespace
}  // namespace kzr::PDF
