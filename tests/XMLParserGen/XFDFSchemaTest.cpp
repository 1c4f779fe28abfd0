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

// A type's code in the attribute lists below: s string, e enumeration,
// u32 / i32 / d numbers, hex hexBinary, a union the codes of its
// alternatives in brackets.
std::string XFDFTypeCode(const XML::SimpleTypeDescriptor& type) {
    switch (type.kind) {
        case ValueKind::e_string: return "s";
        case ValueKind::e_enumeration:
            return type.lookup == &EnumerationValue && type.value_names == kEnumerationNames &&
                           type.value_name_count == kEnumerationCount
                       ? "e"
                       : "e?";
        case ValueKind::e_uint32: return "u32";
        case ValueKind::e_int32: return "i32";
        case ValueKind::e_double: return "d";
        case ValueKind::e_hex_binary: return "hex";
        case ValueKind::e_union: {
            std::string code = "[";
            for (UInt8 i = 0; i < type.alternative_count; ++i) code += XFDFTypeCode(*type.alternatives[i].type);
            return code + "]";
        }
        default: return "?";
    }
}

// A root whose elements are made straight from the factory table.
class XFDFSchemaTables : public ::testing::Test {
protected:
    ParserBranchBase* Make(XML::TypeId id) {
        const XML::SchemaDescriptor& schema = GetSchemaDescriptor();
        return schema.factories[id] ? schema.factories[id](m_root, id, StringRef(), StringRef()) : nullptr;
    }
    std::string Attributes(XML::TypeId id) {
        ParserBranchBase* e = Make(id);
        std::string text;
        for (const XML::AttributeDescriptor& a : e->GetAttributeTable()) {
            EXPECT_EQ(NamespaceId::e_xfdf, a.namespace_id) << a.name;
            EXPECT_EQ(0, a.qualified) << a.name;
            EXPECT_EQ(std::strlen(a.name), a.name_length);
            text += (text.empty() ? "" : " ") + a.Name().ToString() + ":" + XFDFTypeCode(*a.type);
        }
        return text;
    }
    // Every member the table names lies in the object past the runtime base,
    // each at its own place.
    template <class E>
    void CheckLayout() {
        ParserBranchBase* e = Make(E::kTypeId);
        const char* begin = reinterpret_cast<const char*>(static_cast<E*>(e));
        std::set<const void*> seen;
        for (const XML::AttributeDescriptor& a : e->GetAttributeTable()) {
            const char* at = static_cast<const char*>(a.member(*e));
            EXPECT_GE(at, begin + sizeof(ParserBranchBase)) << a.name;
            EXPECT_LT(at, begin + sizeof(E)) << a.name;
            EXPECT_TRUE(seen.insert(at).second) << a.name << " shares a member";
        }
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

TEST_F(XFDFSchemaTables, AttributesInMatchingOrder) {
    const std::string common = "color:s date:[ss] flags:s name:s page:u32 rect:s title:s";
    const std::string markup = common + " creationdate:s opacity:d subject:s";
    const std::string encoded = "mode:e encoding:e length:i32 filter:[ss]";
    const std::map<XML::TypeId, std::string> expected = {
        {TypeId::e_caret_elem, markup + " fringe:s symbol:[es]"},
        {TypeId::e_circle_elem, markup + " width:d dashes:s style:e intensity:i32 fringe:s interior_color:s"},
        {TypeId::e_square_elem, markup + " width:d dashes:s style:e intensity:i32 fringe:s interior_color:s"},
        {TypeId::e_data_elem, encoded},
        {TypeId::e_f_elem, "href:s"},
        {TypeId::e_field_elem, "name:s"},
        {TypeId::e_fileattachment_elem,
         markup + " icon:[es] file:s mimetype:s size:i32 modification:s creation:s checksum:hex"},
        {TypeId::e_freetext_elem, markup + " width:d dashes:s style:e rotation:i32 justification:e"},
        {TypeId::e_highlight_elem, markup + " coords:s"},
        {TypeId::e_strikeout_elem, markup + " coords:s"},
        {TypeId::e_underline_elem, markup + " coords:s"},
        {TypeId::e_ids_elem, "original:hex modified:hex"},
        {TypeId::e_ink_elem, markup + " width:d dashes:s style:e"},
        {TypeId::e_line_elem,
         markup + " start:s end:s head:e tail:e width:d dashes:s style:e interior_color:s"},
        {TypeId::e_polygon_elem, markup + " interior_color:s width:d dashes:s style:e intensity:i32"},
        {TypeId::e_polyline_elem, markup + " interior_color:s width:d dashes:s style:e head:e tail:e"},
        {TypeId::e_popup_elem, common + " open:e"},
        {TypeId::e_resource_elem, encoded + " creator:s subtype:s"},
        {TypeId::e_sound_elem, markup + " icon:[es] rate:d bits:i32 channels:i32 encoding:e"},
        {TypeId::e_stamp_elem, markup + " rotation:i32 icon:[ees]"},
        {TypeId::e_text_elem, markup + " icon:[es] inreplyto:s state:[es] statemodel:[es]"},
    };
    for (XML::TypeId id = 2; id < 40; ++id) {
        if (id == 3) continue;
        const auto it = expected.find(id);
        EXPECT_EQ(it == expected.end() ? "" : it->second, Attributes(id)) << "type " << id;
    }
    // The table is built once and handed out unchanged.
    EXPECT_EQ(Make(TypeId::e_text_elem)->GetAttributeTable().items,
              Make(TypeId::e_text_elem)->GetAttributeTable().items);
}

TEST_F(XFDFSchemaTables, MembersAreWhereTheTablesSay) {
    CheckLayout<caret_elem>();
    CheckLayout<circle_elem>();
    CheckLayout<square_elem>();
    CheckLayout<data_elem>();
    CheckLayout<f_elem>();
    CheckLayout<field_elem>();
    CheckLayout<fileattachment_elem>();
    CheckLayout<freetext_elem>();
    CheckLayout<highlight_elem>();
    CheckLayout<ids_elem>();
    CheckLayout<ink_elem>();
    CheckLayout<line_elem>();
    CheckLayout<polygon_elem>();
    CheckLayout<polyline_elem>();
    CheckLayout<popup_elem>();
    CheckLayout<resource_elem>();
    CheckLayout<sound_elem>();
    CheckLayout<stamp_elem>();
    CheckLayout<strikeout_elem>();
    CheckLayout<text_elem>();
    CheckLayout<underline_elem>();

    auto* line = static_cast<line_elem*>(Make(TypeId::e_line_elem));
    const XML::AttributeTable table = line->GetAttributeTable();
    EXPECT_EQ(static_cast<void*>(&line->m_color), table.items[0].member(*line));
    EXPECT_EQ(static_cast<void*>(&line->m_subject), table.items[9].member(*line));
    EXPECT_EQ(static_cast<void*>(&line->m_head), table.items[12].member(*line));
    EXPECT_EQ(static_cast<void*>(&line->m_width), table.items[14].member(*line));
    EXPECT_EQ(static_cast<void*>(&line->m_interior_color), table.items[17].member(*line));

    // A leaf's text is the member the simple content names.
    auto* contents = static_cast<XFDF::CT::Simplecontents_elem*>(Make(TypeId::e_Simplecontents_elem));
    const XML::SimpleContentDescriptor* content = contents->GetSimpleContent();
    ASSERT_NE(nullptr, content);
    EXPECT_EQ(ValueKind::e_string, content->type->kind);
    EXPECT_EQ(static_cast<void*>(&contents->GetValue()), content->member(*contents));
    EXPECT_NE(nullptr, Make(TypeId::e_data_elem)->GetSimpleContent());
    EXPECT_EQ(nullptr, Make(TypeId::e_richtext_elem)->GetSimpleContent());

    auto* field = static_cast<field_elem*>(Make(TypeId::e_field_elem));
    EXPECT_EQ(field, field->GetOwner());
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
