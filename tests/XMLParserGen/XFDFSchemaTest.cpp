#include "XMLParserGen/XFDFSchema.h"
#include "XMLParserGen/XFDFElements.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "XMLParserGen/ParserBranch.h"
#include "XMLParserGen/ParserRoot.h"
#include "XMLParserGen/ValueKinds.h"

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
        if (id > 2) {
            EXPECT_LT(std::strcmp(kElementNames[id - 1], kElementNames[id]), 0) << kElementNames[id];
        }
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
        if (c.value == 0) {
            EXPECT_TRUE(stored.empty()) << c.text;
        } else {
            EXPECT_EQ(StringRef(c.text), stored);
        }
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
    EXPECT_EQ(NamespaceId::e_markup_compatibility, LookupNamespace(XML::kMarkupCompatibilityUri));
    EXPECT_EQ(59u, std::strlen(XML::kMarkupCompatibilityUri));
    const std::string xfdf = kXFDFNamespaceURI;
    std::string upper = xfdf;
    upper[upper.size() - 2] = 'F';
    const std::string misses[] = {
        "", xfdf.substr(0, xfdf.size() - 1), xfdf + "/", upper, "http://www.w3.org/XML/1998/namespace",
    };
    for (const std::string& m : misses) EXPECT_EQ(NamespaceId::e_none, LookupNamespace(m)) << m;
}

using namespace xfdf::CT;
using XML::ParserBranchBase;
using XML::ValueKind;

// A root whose elements are made straight from the factory table.
class XFDFSchemaTables : public ::testing::Test {
protected:
    ParserBranchBase* Make(XML::TypeId id) {
        const XML::SchemaDescriptor& schema = GetSchemaDescriptor();
        return schema.factories[id] ? schema.factories[id](m_root, id, StringRef(), StringRef()) : nullptr;
    }
    ParserRoot m_root{nullptr, StringRef()};
};

TEST_F(XFDFSchemaTables, FactoriesMakeTheirTypes) {
    const XML::SchemaDescriptor& schema = GetSchemaDescriptor();
    ASSERT_EQ(TypeId::kCount, schema.factory_count);
    for (XML::TypeId id = 0; id < schema.factory_count; ++id) {
        ParserBranchBase* e = Make(id);
        if (id <= 1 || id == 3 || id == 40) {
            EXPECT_EQ(nullptr, e) << id;
            continue;
        }
        ASSERT_NE(nullptr, e) << id;
        // The document root's two slots make one class.
        EXPECT_EQ(id == TypeId::e_document ? TypeId::e_tSchemaRoot : id, e->GetTypeId()) << id;
        EXPECT_EQ(&m_root, e->GetRoot());
    }
    EXPECT_EQ(kElementNames, schema.element_names);
    EXPECT_EQ(NameId::kCount, schema.element_name_count);
    ASSERT_EQ(NamespaceId::kCount, schema.namespace_count);
    EXPECT_EQ("mc", schema.namespaces[2].Prefix().ToString());
    EXPECT_EQ(StringRef(XML::kMarkupCompatibilityUri), schema.namespaces[2].Uri());
    EXPECT_EQ("xfdf", schema.namespaces[3].Prefix().ToString());
    EXPECT_EQ(StringRef(kXFDFNamespaceURI), schema.namespaces[3].Uri());
    for (UInt8 i = 0; i < 4; ++i) EXPECT_EQ(0, schema.namespaces[i].ignorable);
    EXPECT_TRUE(schema.namespaces[0].Uri().empty() && schema.namespaces[1].Prefix().empty());
}

TEST(XFDFSchemaUnion, SettingOneAlternativeClearsTheOthers) {
    EnumEnumOrStringUnion icon;
    EXPECT_EQ(XML::kNoSelection, icon.selector);
    icon.SetText("MyStamp");
    EXPECT_EQ(2, icon.selector);
    EXPECT_EQ(1, icon.text.present);
    icon.SetEnumeration(EnumerationValue("SBApproved"));
    EXPECT_EQ(0, icon.selector);
    EXPECT_EQ(65, icon.first);
    EXPECT_EQ(0, icon.second);
    EXPECT_EQ(0, icon.text.present);
    icon.Clear();
    EXPECT_EQ(XML::kNoSelection, icon.selector);
    EXPECT_EQ(0, icon.first);

    EnumOrStringUnion state;
    state.SetEnumeration(EnumerationValue("Completed"));
    state.SetText("Custom");
    EXPECT_EQ(1, state.selector);
    EXPECT_EQ(0, state.enumeration);
    EXPECT_EQ("Custom", state.text.text.ToString());

    StringOrStringUnion date;
    date.SetText("D:2024");
    EXPECT_EQ(0, date.selector);
    EXPECT_EQ(0, date.second.present);
    date.Clear();
    EXPECT_EQ(0, date.first.present);

    // The descriptors place each alternative at its member.
    const XML::SimpleTypeDescriptor& type = EnumEnumOrStringType();
    ASSERT_EQ(3, type.alternative_count);
    const char* base = reinterpret_cast<const char*>(&icon);
    EXPECT_EQ(reinterpret_cast<const char*>(&icon.second) - base, type.alternatives[1].offset);
    EXPECT_EQ(reinterpret_cast<const char*>(&icon.text) - base, type.alternatives[2].offset);
}

// The children each parent may have, by name; the class each name gets is
// the same in every parent.
TEST(XFDFSchemaContent, ModelsByParent) {
    const XML::SchemaDescriptor& schema = GetSchemaDescriptor();
    ASSERT_EQ(TypeId::kCount, schema.content_model_count);
    const std::string markup = "contents-richtext contents popup";
    const std::map<XML::TypeId, std::string> expected = {
        {TypeId::e_document, "xfdf value value-richtext"},
        {TypeId::e_tSchemaRoot, "xfdf value value-richtext"},
        {TypeId::e_txfdf, "f ids annots fields"},
        {TypeId::e_annots_elem, "text caret freetext fileattachment highlight ink line square circle polygon "
                                "polyline sound squiggly stamp strikeout underline"},
        {TypeId::e_fields_elem, "field"},
        {TypeId::e_field_elem, "field | value value-richtext"},
        {TypeId::e_caret_elem, "contents-richtext contents defaultappearance popup"},
        {TypeId::e_freetext_elem, "defaultstyle contents-richtext contents defaultappearance"},
        {TypeId::e_fileattachment_elem, "data resource contents-richtext contents"},
        {TypeId::e_sound_elem, "data contents-richtext contents"},
        {TypeId::e_polygon_elem, "vertices " + markup},
        {TypeId::e_polyline_elem, "vertices " + markup},
        {TypeId::e_ink_elem, "inklist " + markup},
        {TypeId::e_inklist_elem, "gesture"},
        {TypeId::e_stamp_elem, "contents-richtext contents appearance popup"},
        {TypeId::e_circle_elem, markup},
        {TypeId::e_square_elem, markup},
        {TypeId::e_highlight_elem, markup},
        {TypeId::e_line_elem, markup},
        {TypeId::e_strikeout_elem, markup},
        {TypeId::e_underline_elem, markup},
        {TypeId::e_text_elem, markup},
    };
    std::map<XML::NameId, XML::TypeId> typeOfName;
    for (XML::TypeId id = 0; id < schema.content_model_count; ++id) {
        const XML::ContentModel* model = schema.content_models[id];
        ASSERT_NE(nullptr, model) << id;
        std::string names;
        std::vector<const XML::ContentModel*> parts{model};
        for (UInt32 g = 0; g < model->group_count; ++g) {
            EXPECT_EQ(0, model->groups[g].order_offset);
            parts.push_back(model->groups[g].model);
        }
        for (const XML::ContentModel* part : parts) {
            if (part != model) names += " |";
            for (UInt32 i = 0; i < part->particle_count; ++i) {
                const XML::Particle& p = part->particles[i];
                EXPECT_EQ(NamespaceId::e_xfdf, p.namespace_id);
                EXPECT_EQ(0, p.order);
                ASSERT_NE(nullptr, schema.factories[p.type_id]) << kElementNames[p.name_id];
                const auto known = typeOfName.emplace(p.name_id, p.type_id).first;
                EXPECT_EQ(known->second, p.type_id) << kElementNames[p.name_id] << " changes class";
                names += (names.empty() ? "" : " ") + std::string(kElementNames[p.name_id]);
            }
        }
        const auto it = expected.find(id);
        EXPECT_EQ(it == expected.end() ? "" : it->second, names) << "type " << id;
    }
    EXPECT_EQ(TypeId::e_underline_elem, typeOfName[NameId::e_squiggly]);
    EXPECT_EQ(TypeId::e_richtext_elem, typeOfName[NameId::e_value_richtext]);
    EXPECT_EQ(TypeId::e_richtext_elem, typeOfName[NameId::e_contents_richtext]);
}

}  // namespace
}  // namespace kzr::XFDF
