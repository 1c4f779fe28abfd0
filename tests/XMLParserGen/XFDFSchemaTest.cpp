/*
 * Tests the XFDF binding from the bottom up: the name lookups, then the descriptor tables, then
 * whole documents read and written through the runtime. The table tests make bare elements from
 * the factories, while the document tests parse text with XFDFDocument, reach elements with
 * ChildNamed and As, and write with WriteXFDF. EveryKindDocument is shared by the round trip, the
 * typed values and the child lists, which rely on its order and number of elements, so a change
 * there shows up in all three. Where Python is found, PythonTrees gives a second opinion on the
 * trees that does not depend on the binding.
 */
#include "XMLParserGen/XFDFSchema.h"
#include "XMLParserGen/XFDFElements.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Support/Command.h"
#include "Support/ExceptionText.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"
#include "XMLParserGen/ParserBranch.h"
#include "XMLParserGen/ParserRoot.h"
#include "XMLParserGen/ValueKinds.h"

namespace kzr::XFDF {
namespace {

// Every name of both tables hashes to a slot of its own and comes back as
// its own id; the tables keep their documented orders (a transposed entry
// would shift every later id).
TEST(XFDFSchemaLookup, EveryNameRoundTrips) {
    // Ids 0 and 1 stand for no element name, so the round trip below begins at 2.
    EXPECT_STREQ("", kElementNames[0]);
    EXPECT_STREQ("", kElementNames[1]);
    for (UInt16 id = 2; id < NameId::kCount; ++id) {
        EXPECT_EQ(id, LookupElementName(kElementNames[id])) << kElementNames[id];
        // Id 2 is the first real name and has nothing to be compared with. From there on strcmp
        // must rise strictly, which also rules out the same name under two ids.
        if (id > 2) {
            EXPECT_LT(std::strcmp(kElementNames[id - 1], kElementNames[id]), 0) << kElementNames[id];
        }
    }
    // Value 0 is what a failed lookup returns, so no real name may have it.
    EXPECT_STREQ("", kEnumerationNames[0]);
    for (UInt16 v = 1; v < kEnumerationCount; ++v) {
        const std::string name = kEnumerationNames[v];
        // The view starts out as something that is no table entry, so a lookup that leaves it
        // alone is noticed.
        StringRef stored("x");
        EXPECT_EQ(v, LookupEnumeration(name, &stored)) << name;
        // Two pointers are compared here, not two texts: the view must lead into the table itself
        // and not back to the local string that was looked up.
        EXPECT_EQ(kEnumerationNames[v], stored.data()) << "the view is of the stored name";
        EXPECT_EQ(v, EnumerationValue(name));
        if (v > 1) {
            const std::string before = kEnumerationNames[v - 1];
            // The enumeration names are sorted by length first and by bytes within a length,
            // unlike the element names. So "no" has value 1 and the 21 bytes of
            // "SBNotForPublicRelease" come as late as 88, while "None" (12) precedes "Note" (13)
            // because n sorts before t.
            EXPECT_TRUE(before.size() < name.size() || (before.size() == name.size() && before < name)) << name;
        }
    }
}

// Pins some values as literal numbers. The round trip above would still pass if a name were
// inserted and all later values moved up by one; these rows would not.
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
        // Preset again, this time for the misses: a failed lookup has to empty the view and not
        // merely leave it as it was.
        StringRef stored("x");
        EXPECT_EQ(c.value, LookupEnumeration(c.text, &stored)) << c.text;
        if (c.value == 0) {
            EXPECT_TRUE(stored.empty()) << c.text;
        } else {
            // This comparison is by content, as the text of the row and the table entry are
            // different arrays.
            EXPECT_EQ(StringRef(c.text), stored);
        }
    }
}

TEST(XFDFSchemaLookup, ElementNameMisses) {
    // Each miss gets past a different part of the lookup, such as the length, the slot or the
    // weighted bytes, so that the final comparison of the whole name is shown to be needed:
    // "pxpup" agrees with popup in all but the bytes themselves.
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
    // A single byte can be a valid name, so "f" is found while "q" above is not.
    EXPECT_EQ(NameId::e_f, LookupElementName("f"));
    // A view that stops inside a longer text.
    EXPECT_EQ(NameId::e_field, LookupElementName(StringRef("fields", 5)));
}

TEST(XFDFSchemaLookup, Namespaces) {
    EXPECT_EQ(NamespaceId::e_xfdf, LookupNamespace(kXFDFNamespaceURI));
    // The lengths of both URIs are pinned as numbers, so an edit to either constant cannot go
    // unnoticed even if the lookup is changed along with it.
    EXPECT_EQ(25u, std::strlen(kXFDFNamespaceURI));
    EXPECT_EQ(NamespaceId::e_markup_compatibility, LookupNamespace(XML::kMarkupCompatibilityUri));
    EXPECT_EQ(59u, std::strlen(XML::kMarkupCompatibilityUri));
    const std::string xfdf = kXFDFNamespaceURI;
    std::string upper = xfdf;
    // The last byte is the slash, so the one before it is the final f of "xfdf". The result has
    // the right length and differs in the case of one letter, which a check by length alone would
    // accept.
    upper[upper.size() - 2] = 'F';
    // One byte short, one byte long, right length with wrong case, and a well-known namespace that
    // the lookup does not cover: a near match must give no namespace, not the nearest one.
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
    // The code turns a whole descriptor into a few letters, so that an attribute list can be
    // compared as one string and a failure shows all of it.
    switch (type.kind) {
        case ValueKind::e_string: return "s";
        case ValueKind::e_enumeration:
            // An enumeration earns a plain "e" only when lookup function, name table and count are
            // all the shared ones. Otherwise the "e?" turns up in the attribute list and matches
            // no expected text.
            return type.lookup == &EnumerationValue && type.value_names == kEnumerationNames &&
                           type.value_name_count == kEnumerationCount
                       ? "e"
                       : "e?";
        case ValueKind::e_uint32: return "u32";
        case ValueKind::e_int32: return "i32";
        case ValueKind::e_double: return "d";
        case ValueKind::e_hex_binary: return "hex";
        // A union is spelled by recursion over its alternatives in the order in which they are
        // tried: an enumeration followed by a string gives "[es]", the icon of a stamp "[ees]".
        case ValueKind::e_union: {
            std::string code = "[";
            for (UInt8 i = 0; i < type.alternative_count; ++i) code += XFDFTypeCode(*type.alternatives[i].type);
            return code + "]";
        }
        // No expected list contains a question mark, so a kind that is not handled above fails the
        // comparison instead of passing unseen.
        default: return "?";
    }
}

// A root whose elements are made straight from the factory table.
class XFDFSchemaTables : public ::testing::Test {
protected:
    // Makes a bare element on m_root, with empty views for the last two arguments, or returns null
    // for an id without a factory. The id is used as an index unchecked and so must be below
    // factory_count.
    ParserBranchBase* Make(XML::TypeId id) {
        const XML::SchemaDescriptor& schema = GetSchemaDescriptor();
        return schema.factories[id] ? schema.factories[id](m_root, id, StringRef(), StringRef()) : nullptr;
    }
    // Spells an element's attribute table as "name:code" pairs in table order; f_elem gives
    // "href:s". The result of Make is used without a test for null, so callers must leave out the
    // ids that have no factory.
    std::string Attributes(XML::TypeId id) {
        ParserBranchBase* e = Make(id);
        std::string text;
        for (const XML::AttributeDescriptor& a : e->GetAttributeTable()) {
            // These hold for the whole vocabulary: its attributes are unprefixed in documents, yet
            // their table entries carry the XFDF namespace with the qualified flag at 0.
            EXPECT_EQ(NamespaceId::e_xfdf, a.namespace_id) << a.name;
            EXPECT_EQ(0, a.qualified) << a.name;
            // The stored length must agree with the terminated name, or a comparison by length
            // would miss the attribute or run past its end.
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
        // The cast to E comes first so that begin is the start of the complete object, against
        // which sizeof(E) below is meaningful.
        const char* begin = reinterpret_cast<const char*>(static_cast<E*>(e));
        std::set<const void*> seen;
        for (const XML::AttributeDescriptor& a : e->GetAttributeTable()) {
            const char* at = static_cast<const char*>(a.member(*e));
            // A member function that returns something inside the runtime base would let a parsed
            // attribute overwrite the runtime's own fields. The two bounds check where a member
            // starts, not where it ends.
            EXPECT_GE(at, begin + sizeof(ParserBranchBase)) << a.name;
            EXPECT_LT(at, begin + sizeof(E)) << a.name;
            // The insertion fails when the address has been seen before, which means that two
            // attributes would overwrite each other's value.
            EXPECT_TRUE(seen.insert(at).second) << a.name << " shares a member";
        }
    }

    // The test framework builds a new fixture for each test, so each has a root of its own, and
    // elements made in one test are not seen by another.
    ParserRoot m_root{nullptr, StringRef()};
};

TEST_F(XFDFSchemaTables, FactoriesMakeTheirTypes) {
    const XML::SchemaDescriptor& schema = GetSchemaDescriptor();
    ASSERT_EQ(TypeId::kCount, schema.factory_count);
    for (XML::TypeId id = 0; id < schema.factory_count; ++id) {
        ParserBranchBase* e = Make(id);
        // These four ids have no factory, and Make returns null for them. Any loop over the ids
        // that uses the element has to step round them.
        if (id <= 1 || id == 3 || id == 40) {
            EXPECT_EQ(nullptr, e) << id;
            continue;
        }
        ASSERT_NE(nullptr, e) << id;
        // The document root's two slots make one class.
        EXPECT_EQ(id == TypeId::e_document ? TypeId::e_tSchemaRoot : id, e->GetTypeId()) << id;
        // An element straight from its factory already knows its root, before it has been put into
        // any tree.
        EXPECT_EQ(&m_root, e->GetRoot());
    }
    // The addresses are compared: the schema must refer to the shared name table and not to a copy
    // of it, which could drift from the ids.
    EXPECT_EQ(kElementNames, schema.element_names);
    EXPECT_EQ(NameId::kCount, schema.element_name_count);
    ASSERT_EQ(NamespaceId::kCount, schema.namespace_count);
    // The position in this array is the namespace id, so the two known namespaces are pinned to 2
    // and 3 together with the prefixes they are written with.
    EXPECT_EQ("mc", schema.namespaces[2].Prefix().ToString());
    EXPECT_EQ(StringRef(XML::kMarkupCompatibilityUri), schema.namespaces[2].Uri());
    EXPECT_EQ("xfdf", schema.namespaces[3].Prefix().ToString());
    EXPECT_EQ(StringRef(kXFDFNamespaceURI), schema.namespaces[3].Uri());
    // None of the schema's own namespaces is marked ignorable; what appears in the ignorable list
    // of a written document comes from namespaces the schema does not know.
    for (UInt8 i = 0; i < 4; ++i) EXPECT_EQ(0, schema.namespaces[i].ignorable);
    EXPECT_TRUE(schema.namespaces[0].Uri().empty() && schema.namespaces[1].Prefix().empty());
}

TEST_F(XFDFSchemaTables, AttributesInMatchingOrder) {
    // The lists are put together in layers: the seven common attributes, three more for markup
    // annotations, then those of the element itself. The order counts, since attributes are
    // written in table order and other tests index into the table.
    const std::string common = "color:s date:[ss] flags:s name:s page:u32 rect:s title:s";
    const std::string markup = common + " creationdate:s opacity:d subject:s";
    const std::string encoded = "mode:e encoding:e length:i32 filter:[ss]";
    // A type without an entry here is expected to have no attributes, so an attribute added to any
    // of the types must be entered in this map.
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
    // Id 3 has to be skipped because Attributes uses the element without a null check, and the
    // loop stops before id 40, which has no factory either.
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
    // These are the same 21 classes that have an entry in the map of AttributesInMatchingOrder. A
    // further class with attributes needs a line here as well as an entry there.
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

    // CheckLayout cannot tell when two members are swapped, as both would still be inside the
    // object at separate places. The entries of line_elem are therefore compared with the members
    // by name.
    auto* line = static_cast<line_elem*>(Make(TypeId::e_line_elem));
    const XML::AttributeTable table = line->GetAttributeTable();
    EXPECT_EQ(static_cast<void*>(&line->m_color), table.items[0].member(*line));
    // The indexes follow the expected list for line: 0 to 6 are the common attributes, 7 to 9
    // those of markup, with subject last, and from 10 on come start, end, head, tail, width,
    // dashes, style and interior_color.
    EXPECT_EQ(static_cast<void*>(&line->m_subject), table.items[9].member(*line));
    EXPECT_EQ(static_cast<void*>(&line->m_head), table.items[12].member(*line));
    EXPECT_EQ(static_cast<void*>(&line->m_width), table.items[14].member(*line));
    EXPECT_EQ(static_cast<void*>(&line->m_interior_color), table.items[17].member(*line));

    // A leaf's text is the member the simple content names.
    auto* contents = static_cast<XFDF::CT::Simplecontents_elem*>(Make(TypeId::e_Simplecontents_elem));
    const XML::SimpleContentDescriptor* content = contents->GetSimpleContent();
    ASSERT_NE(nullptr, content);
    EXPECT_EQ(ValueKind::e_string, content->type->kind);
    // The descriptor must lead to the same object that GetValue returns. If they differed, parsed
    // text would land where the accessor does not look.
    EXPECT_EQ(static_cast<void*>(&contents->GetValue()), content->member(*contents));
    // An element can have attributes and simple content at once, as data does. Rich text has no
    // simple content, because its text is kept as child nodes between the raw elements.
    EXPECT_NE(nullptr, Make(TypeId::e_data_elem)->GetSimpleContent());
    EXPECT_EQ(nullptr, Make(TypeId::e_richtext_elem)->GetSimpleContent());

    auto* field = static_cast<field_elem*>(Make(TypeId::e_field_elem));
    // A field made by the factory is its own owner, even with no parent set.
    EXPECT_EQ(field, field->GetOwner());
}

TEST(XFDFSchemaUnion, SettingOneAlternativeClearsTheOthers) {
    // Selector values follow the order of the alternatives: 0 and 1 are the two enumerations and 2
    // is the string. A new union has none selected.
    EnumEnumOrStringUnion icon;
    EXPECT_EQ(XML::kNoSelection, icon.selector);
    icon.SetText("MyStamp");
    EXPECT_EQ(2, icon.selector);
    EXPECT_EQ(1, icon.text.present);
    // Setting an enumeration selects the first one and leaves second at 0; the string set before
    // must lose its present flag, or the union would hold two values.
    icon.SetEnumeration(EnumerationValue("SBApproved"));
    EXPECT_EQ(0, icon.selector);
    EXPECT_EQ(65, icon.first);
    EXPECT_EQ(0, icon.second);
    EXPECT_EQ(0, icon.text.present);
    // Clear takes away the selection as well as the values, which brings the union back to its
    // state after construction.
    icon.Clear();
    EXPECT_EQ(XML::kNoSelection, icon.selector);
    EXPECT_EQ(0, icon.first);

    EnumOrStringUnion state;
    state.SetEnumeration(EnumerationValue("Completed"));
    state.SetText("Custom");
    // With one enumeration in front the string has index 1 here, against 2 in the union above, so
    // a selector has a meaning only together with its union type.
    EXPECT_EQ(1, state.selector);
    EXPECT_EQ(0, state.enumeration);
    EXPECT_EQ("Custom", state.text.text.ToString());

    StringOrStringUnion date;
    date.SetText("D:2024");
    // Both alternatives are strings, so the first takes any text, and second stays unset.
    EXPECT_EQ(0, date.selector);
    EXPECT_EQ(0, date.second.present);
    // After Clear the present flag of the first string is down too; a selector reset alone would
    // leave a stale value behind.
    date.Clear();
    EXPECT_EQ(0, date.first.present);

    // The descriptors place each alternative at its member.
    const XML::SimpleTypeDescriptor& type = EnumEnumOrStringType();
    ASSERT_EQ(3, type.alternative_count);
    const char* base = reinterpret_cast<const char*>(&icon);
    // The offsets are counted from the start of the union object. They are measured on a live
    // object, so a member that is moved without its descriptor is caught.
    EXPECT_EQ(reinterpret_cast<const char*>(&icon.second) - base, type.alternatives[1].offset);
    EXPECT_EQ(reinterpret_cast<const char*>(&icon.text) - base, type.alternatives[2].offset);
}

// The children each parent may have, by name; the class each name gets is
// the same in every parent.
TEST(XFDFSchemaContent, ModelsByParent) {
    const XML::SchemaDescriptor& schema = GetSchemaDescriptor();
    // Every type id must have a content model, even a type that takes no children, so a model can
    // be fetched by id without a test for null.
    ASSERT_EQ(TypeId::kCount, schema.content_model_count);
    const std::string markup = "contents-richtext contents popup";
    // A bar marks the start of a group. For field it reads "field | value value-richtext": its own
    // particle is the nested field, and the two values come from a group that a look at the
    // particles alone would miss.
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
    // Remembers the class that each name had when it was first met, across all parents.
    std::map<XML::NameId, XML::TypeId> typeOfName;
    for (XML::TypeId id = 0; id < schema.content_model_count; ++id) {
        const XML::ContentModel* model = schema.content_models[id];
        ASSERT_NE(nullptr, model) << id;
        std::string names;
        // The model's own particles come first and the groups follow in their order, which is the
        // order the expected strings are written in.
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
                // With the same order of 0 on all particles and offsets, no child ranks before
                // another.
                EXPECT_EQ(0, p.order);
                // A particle that names a type without a factory would make the parser call a null
                // pointer, so the loop stops at the first one.
                ASSERT_NE(nullptr, schema.factories[p.type_id]) << kElementNames[p.name_id];
                // Insertion leaves an existing entry alone and returns it, so known is the class
                // from the first parent that had this name; a second parent with a different class
                // fails the next line.
                const auto known = typeOfName.emplace(p.name_id, p.type_id).first;
                EXPECT_EQ(known->second, p.type_id) << kElementNames[p.name_id] << " changes class";
                names += (names.empty() ? "" : " ") + std::string(kElementNames[p.name_id]);
            }
        }
        const auto it = expected.find(id);
        // A type that is missing from the map must have no children at all.
        EXPECT_EQ(it == expected.end() ? "" : it->second, names) << "type " << id;
    }
    // Several names may share a class, though a name has a single one: squiggly is made as an
    // underline, and both rich text names give richtext_elem. An element's class therefore does
    // not tell its name.
    EXPECT_EQ(TypeId::e_underline_elem, typeOfName[NameId::e_squiggly]);
    EXPECT_EQ(TypeId::e_richtext_elem, typeOfName[NameId::e_value_richtext]);
    EXPECT_EQ(TypeId::e_richtext_elem, typeOfName[NameId::e_contents_richtext]);
}


// Reading and writing through the runtime ---------------------------------------------

// A tree read from text; the bytes outlive the parse.
struct XFDFDocument {
    // Parsing happens in the constructor, so a document that is refused throws from here and no
    // object comes into being. The test of bad documents builds on that.
    explicit XFDFDocument(std::string text) : bytes(std::move(text)) {
        root.Parse(std::make_unique<Filters::ExtBufInputFilter>(
            reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    }
    // Declared before root, so it is built before it and destroyed after it; the filter is given a
    // pointer into these bytes and not into the constructor's argument.
    std::string bytes;
    ParserRoot root{nullptr, StringRef()};
};

std::string WriteXFDF(ParserRoot& root) {
    Filters::MemoryFilter out(0, false);
    {
        // The writer goes out of scope before the buffer is read, so that all it wrote has
        // arrived.
        Filters::FilterWriter writer(&out);
        // The namespace passed here is the one that is written without a prefix; the expected
        // texts show it as the default declaration on the document element.
        root.Write(writer, NamespaceId::e_xfdf);
    }
    return std::string(reinterpret_cast<const char*>(out.GetBuffer()), static_cast<std::size_t>(out.Count()));
}

// The index-th child of that name (any class), or null.
ParserBranchBase* ChildNamed(ParserBranchBase* parent, XML::NameId name, UInt32 index = 0) {
    UInt32 seen = 0;
    // A null parent gives null, so calls can be nested to walk down a path and a missing step in
    // the middle surfaces at the end.
    if (!parent) return nullptr;
    for (ParserBranchBase* child : parent->GetChildren()) {
        // The counter moves only when the name matches, because the right side is not evaluated
        // otherwise. With index 1 and the name field, the first field is counted and the second
        // returned, whatever stands between them.
        if (child->GetNameId() == name && seen++ == index) return child;
    }
    return nullptr;
}

template <class E>
E* As(ParserBranchBase* element) {
    // An EXPECT does not leave the function, so the null test is made again before the element is
    // used.
    EXPECT_NE(nullptr, element);
    if (!element) return nullptr;
    EXPECT_EQ(E::kTypeId, element->GetTypeId());
    // A mismatch is reported above and gives null, never a pointer cast to the wrong class.
    // Callers that go straight on with an arrow rely on the element being right; the others assert
    // first.
    return element->GetTypeId() == E::kTypeId ? static_cast<E*>(element) : nullptr;
}

const char kXhtml[] = "http://www.w3.org/1999/xhtml";

// One element of every kind the schema names, with escaped text and
// attributes, non-ASCII text, namespaces the schema does not know (rich text
// bodies, a prefixed attribute) and an element it does not know. Numbers are
// written as the writer writes them, hex in upper case; there is no
// whitespace between typed elements, which have no text of their own.
const std::string& EveryKindDocument() {
    // The empty string in front makes the first plus a string concatenation; without it two
    // character arrays would be added, which does not compile. Order matters in this text: the
    // unknown redaction element must stay last in annots, the field named address second in
    // fields, and the 18 children of annots are counted elsewhere.
    static const std::string kText = std::string() +
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\">"
        "<f href=\"forms/order &amp; pay.pdf\"/>"
        "<ids original=\"0A1B2C3D\" modified=\"FFEE0011\"/>"
        "<fields>"
        "<field name=\"name\"><value>Jane &lt;J&gt; Doe &amp; \xC3\x9Cml\xC3\xA4ut \xE2\x82\xAC</value></field>"
        "<field name=\"address\"><field name=\"city\"><value>Z\xC3\xBCrich</value></field></field>"
        "<field name=\"bio\"><value-richtext><body xmlns=\"" + kXhtml + "\">"
        "<p>Bold <b>text</b> here</p></body></value-richtext></field>"
        "</fields>"
        "<annots>"
        "<text color=\"#FF0000\" date=\"D:20240102030405Z\" flags=\"print,nozoom\" name=\"a1\" page=\"0\" "
        "rect=\"10,20,30,40\" title=\"Jane &quot;JD&quot; Doe&#x9;x&#xA;y &lt;&amp;&gt; 'q'\" "
        "creationdate=\"D:20240101\" opacity=\"0.5\" subject=\"A note\" icon=\"Comment\" inreplyto=\"a0\" "
        "state=\"Completed\" statemodel=\"Review\">"
        "<contents-richtext><body xmlns=\"" + kXhtml + "\" xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\" "
        "xfa:APIVersion=\"1.0\"><p dir=\"ltr\">Hello <span style=\"font-weight:bold\">world</span>!</p></body>"
        "</contents-richtext>"
        "<contents>Hello world!</contents><popup page=\"0\" rect=\"40,40,80,80\" open=\"yes\"/></text>"
        "<caret page=\"0\" rect=\"1,1,9,9\" fringe=\"1,1,1,1\" symbol=\"paragraph\"><contents>insert</contents>"
        "<defaultappearance>0 g /Helv 12 Tf</defaultappearance></caret>"
        "<freetext page=\"1\" rect=\"5,5,50,50\" width=\"2\" dashes=\"3,2\" style=\"Note\" rotation=\"90\" "
        "justification=\"centered\"><defaultstyle>font: Helvetica 12pt; color:#000</defaultstyle>"
        "<contents>Free &gt; text</contents><defaultappearance>1 0 0 rg</defaultappearance></freetext>"
        "<fileattachment page=\"0\" rect=\"0,0,20,20\" icon=\"Paperclip\" file=\"../../etc/passwd\" "
        "mimetype=\"text/plain\" size=\"5\" modification=\"D:2024\" creation=\"D:2023\" "
        "checksum=\"5D41402ABC4B2A76B9719D911017C592\">"
        "<data mode=\"raw\" encoding=\"hex\" length=\"5\" filter=\"FlateDecode\">68656C6C6F</data>"
        "<contents>attached</contents></fileattachment>"
        "<highlight page=\"0\" rect=\"0,0,1,1\" coords=\"1,2,3,4,5,6,7,8\"><popup/></highlight>"
        "<ink page=\"0\" rect=\"0,0,1,1\" width=\"1.5\" style=\"dash\"><inklist><gesture>1,2;3,4</gesture>"
        "<gesture>5,6;7,8</gesture></inklist><contents>ink</contents></ink>"
        "<line page=\"0\" rect=\"0,0,1,1\" start=\"1,2\" end=\"3,4\" head=\"OpenArrow\" tail=\"ClosedArrow\" "
        "width=\"1\" style=\"solid\" interior_color=\"#00FF00\"/>"
        "<square page=\"2\" rect=\"0,0,1,1\" width=\"3\" style=\"cloudy\" intensity=\"2\" fringe=\"1,1,1,1\" "
        "interior_color=\"#0000FF\"/>"
        "<circle page=\"2\" rect=\"0,0,1,1\" intensity=\"-1\"><contents>round</contents></circle>"
        "<polygon page=\"0\" rect=\"0,0,1,1\" interior_color=\"#111111\" intensity=\"1\">"
        "<vertices>1,2;3,4;5,6</vertices></polygon>"
        "<polyline page=\"0\" rect=\"0,0,1,1\" head=\"Circle\" tail=\"Square\"><vertices>1,2;3,4</vertices>"
        "</polyline>"
        "<sound page=\"0\" rect=\"0,0,1,1\" icon=\"Speaker\" rate=\"8000\" bits=\"8\" channels=\"1\" "
        "encoding=\"raw\"><data mode=\"raw\" encoding=\"hex\" length=\"2\">7F80</data></sound>"
        "<squiggly page=\"0\" rect=\"0,0,1,1\" coords=\"1,1,2,2,3,3,4,4\"/>"
        "<stamp page=\"0\" rect=\"0,0,1,1\" rotation=\"0\" icon=\"SBApproved\"><appearance>PERJQ1Q+</appearance>"
        "</stamp>"
        "<stamp page=\"0\" rect=\"0,0,1,1\" icon=\"Our own stamp\"/>"
        "<strikeout page=\"0\" rect=\"0,0,1,1\" coords=\"1,1,2,2,3,3,4,4\"/>"
        "<underline page=\"0\" rect=\"0,0,1,1\" coords=\"1,1,2,2,3,3,4,4\"/>"
        "<redaction xmlns:k=\"urn:example:k\" k:level=\"2\" page=\"0\">kept <k:why>as it was</k:why></redaction>"
        "</annots>"
        "</xfdf>";
    return kText;
}

// What Python's parser sees of a document: names with their namespace URI,
// attributes sorted, text and tails, all as ASCII. The markup-compatibility
// list the writer adds to the document element is left out.
const char kTreeDumpScript[] = R"(import sys, xml.etree.ElementTree as ET
IGNORABLE = '{http://schemas.openxmlformats.org/markup-compatibility/2006}Ignorable'
def dump(e, out, depth):
    attrs = sorted((k, v) for k, v in e.attrib.items() if not (depth == 0 and k == IGNORABLE))
    out.append(' ' * depth + ascii(e.tag) + ' ' + ascii(attrs))
    if e.text: out.append(' ' * depth + 'text ' + ascii(e.text))
    for c in e:
        dump(c, out, depth + 1)
        if c.tail: out.append(' ' * depth + 'tail ' + ascii(c.tail))
for path in sys.argv[1:]:
    out = []
    dump(ET.parse(path).getroot(), out, 0)
    print('\n'.join(out))
    print('----')
)";

// Both documents' dumps, in order.
std::vector<std::string> PythonTrees(const std::vector<std::string>& documents) {
    // The directory has to live until the command has finished, as it holds the script and the
    // documents the command reads.
    support::ScratchDir dir("kzr-xfdf");
    // All documents go to a single run of the interpreter, in the order given, and the script
    // prints a separator after each.
    std::vector<std::string> argv{support::Python(), dir.Write("dump.py", kTreeDumpScript)};
    for (std::size_t i = 0; i < documents.size(); ++i)
        argv.push_back(dir.Write("doc" + std::to_string(i) + ".xml", documents[i]));
    const support::CommandResult run = support::RunCommand(argv);
    EXPECT_EQ(0, run.status) << run.output.substr(0, 2000);
    // One empty entry is open from the start, and each separator closes an entry and opens the
    // next. Two documents thus give three entries, the last of them empty.
    std::vector<std::string> trees(1);
    for (const std::string& line : support::OutputLines(run.output)) {
        // No dumped line can be mistaken for the separator: a line begins with spaces, with a
        // quoted tag or with the word text or tail, and line breaks inside values are printed as
        // escapes.
        if (line == "----") {
            trees.emplace_back();
        } else {
            trees.back() += line + "\n";
        }
    }
    // Removes the entry opened by the last separator. If the script fails before its first
    // document is done, the result may be empty or short, which is why callers assert the size
    // before they use an index.
    trees.pop_back();
    return trees;
}

// Starts the interpreter each time it is asked. The tests ask late, after the checks that can do
// without Python.
bool HavePython() { return support::RunCommand({support::Python(), "-c", "pass"}).status == 0; }

// Goes through text, tree, text and tree again. Input and output cannot be compared as text,
// because declarations move and prefixes change, so the two written texts are compared with each
// other and Python compares the output with the input.
TEST(XFDFBinding, EveryKindReadsBackEqual) {
    XFDFDocument first(EveryKindDocument());
    const std::string written = WriteXFDF(first.root);
    ASSERT_FALSE(written.empty());
    XFDFDocument second(written);
    EXPECT_EQ(written, WriteXFDF(second.root)) << "a second round changes the text";

    // Declarations of the namespaces used stand on the document element;
    // the ones the schema does not know are listed as ignorable, in the order
    // they were met, and XHTML's default namespace gets a prefix.
    const std::string start = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><xfdf ";
    // The standalone flag comes from the writer, as the input has none.
    EXPECT_EQ(start, written.substr(0, start.size()));
    EXPECT_NE(std::string::npos, written.find(" xmlns=\"http://ns.adobe.com/xfdf/\"")) << written;
    EXPECT_NE(std::string::npos, written.find(" xmlns:u_=\"" + std::string(kXhtml) + "\"")) << written;
    // The order is that of first use in the document: the XHTML body in the bio field, the xfa
    // attribute in the note's rich text, then k on the redaction element. The known XFDF namespace
    // is not listed.
    EXPECT_NE(std::string::npos, written.find(" mc:Ignorable=\"u_ xfa k\"")) << written;
    // The declarations that stood on body in the input are gone from it, and its attribute
    // remains; they are found on the document element now.
    EXPECT_NE(std::string::npos, written.find("<u_:body xfa:APIVersion=\"1.0\">")) << written;
    EXPECT_NE(std::string::npos, written.find("<redaction k:level=\"2\" page=\"0\">kept <k:why>")) << written;
    // squiggly is read as an underline and written under its own name.
    EXPECT_NE(std::string::npos, written.find("<squiggly page=\"0\"")) << written;

    if (!HavePython()) KZR_SKIP_MISSING("python3");
    const std::vector<std::string> trees = PythonTrees({EveryKindDocument(), written});
    ASSERT_EQ(2u, trees.size());
    // The trees name elements and attributes by namespace URI, so the new prefixes do not count as
    // a difference, and the dump leaves out the ignorable list that the writer adds.
    EXPECT_EQ(trees[0], trees[1]);
}

// Small documents whose namespaces or characters the writer has to restate:
// each reads back equal, and Python sees the same tree in both texts.
TEST(XFDFBinding, NamespaceAndEscapingCasesMatchPython) {
    const std::string x = "xmlns=\"http://ns.adobe.com/xfdf/\"";
    struct Case {
        const char* what;
        std::string text;
        const char* written;  // a part of our text, "" for none
        // Needed where input and output differ for Python by design. An xfdf element without a
        // namespace is read as XFDF and written with its namespace, so Python would see different
        // names in the two texts.
        std::string same = "";  // what Python reads as our text, "" for the text itself
    };
    // Declarations are gathered on the document element, where a prefix can stand for one URI
    // only. When a is bound first to urn:one and later to urn:two, the second binding needs a new
    // name, and so the expected element is a_:y with the attribute a_:z.
    const Case cases[] = {
        {"a prefix for the XFDF namespace",
         "<p:xfdf xmlns:p=\"http://ns.adobe.com/xfdf/\"><p:annots><p:text page=\"1\"/></p:annots></p:xfdf>",
         "<annots><text page=\"1\"/></annots>"},
        // Read as XFDF, so written in its namespace.
        {"no namespace at all", "<xfdf><fields><field name=\"n\"><value>v</value></field></fields></xfdf>", "",
         "<xfdf " + x + "><fields><field name=\"n\"><value>v</value></field></fields></xfdf>"},
        {"the default namespace undeclared inside rich text",
         "<xfdf " + x + "><annots><text page=\"0\"><contents-richtext><body xmlns=\"\"><p>plain</p></body>"
         "</contents-richtext></text></annots></xfdf>",
         ""},
        {"another default namespace inside annots",
         "<xfdf " + x + "><annots><text xmlns=\"urn:other\" page=\"0\"><popup/></text><text page=\"1\"/></annots></xfdf>",
         "<text page=\"1\"/>"},
        {"one prefix for two namespaces",
         "<xfdf " + x + "><annots><a:x xmlns:a=\"urn:one\"/><a:y xmlns:a=\"urn:two\" a:z=\"1\"/></annots></xfdf>",
         "<a_:y a_:z=\"1\"/>"},
        {"the xml namespace in rich text",
         "<xfdf " + x + "><annots><text><contents-richtext><body xmlns=\"http://www.w3.org/1999/xhtml\" "
         "xml:lang=\"de\"><p>Gr\xC3\xBC\xC3\x9F" "e</p></body></contents-richtext></text></annots></xfdf>",
         "xml:lang=\"de\""},
        {"carriage returns, tabs and markup characters",
         "<xfdf " + x + "><annots><text title=\"a&#xD;b&#x9;c&#xA;d&lt;&amp;&gt;&quot;'\"><contents>a&#xD;b\tc\n"
         "d&lt;&amp;&gt;\"'</contents></text></annots><fields><field name=\"]]&gt;\"><value>]]&gt;</value></field>"
         "</fields></xfdf>",
         ""},
        {"character references beyond the basic plane",
         "<xfdf " + x + "><fields><field name=\"&#x1F600;\"><value>&#x10FFFF;&#xE9;</value></field></fields></xfdf>",
         "<field name=\"\xF0\x9F\x98\x80\">"},
    };
    std::vector<std::string> documents;
    for (const Case& c : cases) {
        XFDFDocument first(c.text);
        const std::string written = WriteXFDF(first.root);
        XFDFDocument second(written);
        EXPECT_EQ(written, WriteXFDF(second.root)) << c.what;
        EXPECT_NE(std::string::npos, written.find(c.written)) << c.what << ": " << written;
        // Documents are stored in pairs: case i has the text Python should see at 2 * i and the
        // written one at 2 * i + 1. The comparison at the end counts on this.
        documents.push_back(c.same.empty() ? c.text : c.same);
        documents.push_back(written);
    }
    // Placed after the loop, so the round trips of all cases are checked even without Python.
    if (!HavePython()) KZR_SKIP_MISSING("python3");
    const std::vector<std::string> trees = PythonTrees(documents);
    // An assertion, as a short result would make the index below run past the end.
    ASSERT_EQ(documents.size(), trees.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(trees[2 * i], trees[2 * i + 1]) << cases[i].what << "\n" << documents[2 * i + 1];
    }
}

// The typed members hold what the document says.
TEST(XFDFBinding, TypedValuesOfEveryKind) {
    // Follows the shared document from top to bottom and compares parsed members with what its
    // text says. Most results of As are asserted before use; where one is used at once, a missing
    // element would crash the test instead of failing it.
    XFDFDocument doc(EveryKindDocument());
    // The document node is the parent of the xfdf element, not that element itself, so the first
    // step down is a search by name as well.
    ParserBranchBase* xfdf = ChildNamed(doc.root.GetDocumentNode(), NameId::e_xfdf);
    ASSERT_NE(nullptr, As<CT::txfdf>(xfdf));
    EXPECT_EQ(NamespaceId::e_xfdf, xfdf->GetNamespaceId());

    auto* ids = As<ids_elem>(ChildNamed(xfdf, NameId::e_ids));
    ASSERT_NE(nullptr, ids);
    EXPECT_EQ(1, ids->m_original.valid);
    // Eight hex digits become four bytes, two digits to a byte with the higher one first.
    EXPECT_EQ(std::vector<unsigned char>({0x0A, 0x1B, 0x2C, 0x3D}),
              std::vector<unsigned char>(ids->m_original.bytes.begin(), ids->m_original.bytes.end()));
    EXPECT_EQ("forms/order & pay.pdf", As<f_elem>(ChildNamed(xfdf, NameId::e_f))->m_href.text.ToString());

    ParserBranchBase* fields = ChildNamed(xfdf, NameId::e_fields);
    // Index 1 is the field named address. Only direct children are searched, so the field city
    // inside it is not counted and takes a step of its own.
    auto* address = As<field_elem>(ChildNamed(fields, NameId::e_field, 1));
    ASSERT_NE(nullptr, address);
    auto* city = As<field_elem>(ChildNamed(address, NameId::e_field));
    ASSERT_NE(nullptr, city);
    EXPECT_EQ("city", city->m_name.text.ToString());
    EXPECT_EQ("Z\xC3\xBCrich", As<XFDF::CT::Simplevalue_elem>(ChildNamed(city, NameId::e_value))->GetText().ToString());

    // Rich text keeps its text and the raw elements in document order.
    auto* bio = ChildNamed(fields, NameId::e_field, 2);
    auto* rich = As<richtext_elem>(ChildNamed(bio, NameId::e_value_richtext));
    ASSERT_NE(nullptr, rich);
    ASSERT_EQ(1u, rich->GetChildCount());
    ParserBranchBase* body = rich->GetChildren()[0];
    // XHTML is not part of the schema, so its elements are kept as raw nodes even inside a typed
    // rich text element.
    ASSERT_EQ(XML::ParserID::kTypeUnknown, body->GetTypeId());
    ASSERT_EQ(1u, body->GetChildCount());
    ParserBranchBase* p = body->GetChildren()[0];
    std::string order;
    // Builds a short picture of the mixed content, with text in square brackets and elements in
    // angle brackets. The type id decides the cast: any child that is not text is taken for a raw
    // element, which holds for this paragraph.
    for (ParserBranchBase* c : p->GetChildren()) {
        order += c->GetTypeId() == XML::ParserID::kTypeText
                     ? "[" + static_cast<XML::InnerText*>(c)->GetText().ToString() + "]"
                     : "<" + static_cast<XML::UnknownXML*>(c)->GetLocalName().ToString() + ">";
    }
    // The word inside b is missing because it is a child of b, one level further down.
    EXPECT_EQ("[Bold ]<b>[ here]", order);

    ParserBranchBase* annots = ChildNamed(xfdf, NameId::e_annots);
    ASSERT_NE(nullptr, As<annots_elem>(annots));

    auto* text = As<text_elem>(ChildNamed(annots, NameId::e_text));
    ASSERT_NE(nullptr, text);
    // Page 0 is a real value, so presence is a flag of its own; a test of the number alone could
    // not tell page 0 from a missing attribute.
    EXPECT_EQ(1, text->m_page.present);
    EXPECT_EQ(0u, text->m_page.value);
    EXPECT_EQ(1, text->m_opacity.present);
    EXPECT_EQ(0.5, text->m_opacity.value);
    // Both alternatives of a date are strings, so text read from a document lands in the first.
    EXPECT_EQ(0, text->m_date.selector);
    EXPECT_EQ("D:20240102030405Z", text->m_date.first.text.ToString());
    // The tab and the line break are there because the document spells them as character
    // references. Written literally in an attribute, XML would turn them into spaces before the
    // binding sees them.
    EXPECT_EQ("Jane \"JD\" Doe\tx\ny <&> 'q'", text->m_title.text.ToString());
    EXPECT_EQ(0, text->m_icon.selector);
    // The numbers are the table values of "Comment", "Completed" and "Review", as pinned in
    // NamedValues.
    EXPECT_EQ(38, text->m_icon.enumeration);
    EXPECT_EQ(54, text->m_state.enumeration);
    EXPECT_EQ(33, text->m_statemodel.enumeration);
    auto* popup = As<popup_elem>(ChildNamed(text, NameId::e_popup));
    ASSERT_NE(nullptr, popup);
    EXPECT_EQ(EnumerationValue("yes"), popup->m_open);
    EXPECT_EQ("40,40,80,80", popup->m_rect.text.ToString());

    EXPECT_EQ(EnumerationValue("paragraph"), As<caret_elem>(ChildNamed(annots, NameId::e_caret))->m_symbol.enumeration);

    // Any name of the value space fits any enumeration: style is a note.
    auto* freetext = As<freetext_elem>(ChildNamed(annots, NameId::e_freetext));
    ASSERT_NE(nullptr, freetext);
    EXPECT_EQ(13, freetext->m_style);
    EXPECT_EQ(90, freetext->m_rotation.value);
    EXPECT_EQ(EnumerationValue("centered"), freetext->m_justification);
    EXPECT_EQ(2.0, freetext->m_width.value);

    // A file name is kept as text, nothing more.
    auto* attachment = As<fileattachment_elem>(ChildNamed(annots, NameId::e_fileattachment));
    ASSERT_NE(nullptr, attachment);
    EXPECT_EQ("../../etc/passwd", attachment->m_file.text.ToString());
    // The 32 hex digits of the attribute are decoded to 16 bytes, in contrast to the content of
    // data below.
    EXPECT_EQ(16u, attachment->m_checksum.bytes.size());
    EXPECT_EQ(5, attachment->m_size.value);
    auto* data = As<data_elem>(ChildNamed(attachment, NameId::e_data));
    ASSERT_NE(nullptr, data);
    // The content stays as the ten characters of the document. That the encoding attribute says
    // hex has no effect on it; decoding is left to whoever uses the element.
    EXPECT_EQ("68656C6C6F", data->GetText().ToString());
    EXPECT_EQ(EnumerationValue("raw"), data->m_mode);
    EXPECT_EQ(EnumerationValue("hex"), data->m_encoding);
    EXPECT_EQ("FlateDecode", data->m_filter.first.text.ToString());

    auto* ink = As<ink_elem>(ChildNamed(annots, NameId::e_ink));
    ASSERT_NE(nullptr, ink);
    ParserBranchBase* inklist = ChildNamed(ink, NameId::e_inklist);
    ASSERT_NE(nullptr, As<inklist_elem>(inklist));
    // Index 1 asks for the second gesture, which shows that repeated children keep their order.
    EXPECT_EQ("5,6;7,8",
              As<XFDF::CT::Simplegesture_elem>(ChildNamed(inklist, NameId::e_gesture, 1))->GetText().ToString());

    auto* line = As<line_elem>(ChildNamed(annots, NameId::e_line));
    ASSERT_NE(nullptr, line);
    EXPECT_EQ(EnumerationValue("OpenArrow"), line->m_head);
    EXPECT_EQ(EnumerationValue("ClosedArrow"), line->m_tail);
    EXPECT_EQ("#00FF00", line->m_interior_color.text.ToString());
    // Intensity is a signed type, unlike page, so the minus sign is accepted and kept.
    EXPECT_EQ(-1, As<circle_elem>(ChildNamed(annots, NameId::e_circle))->m_intensity.value);
    EXPECT_EQ(EnumerationValue("cloudy"), As<square_elem>(ChildNamed(annots, NameId::e_square))->m_style);
    EXPECT_EQ(EnumerationValue("Square"), As<polyline_elem>(ChildNamed(annots, NameId::e_polyline))->m_tail);
    EXPECT_EQ(1, As<polygon_elem>(ChildNamed(annots, NameId::e_polygon))->m_intensity.value);
    auto* sound = As<sound_elem>(ChildNamed(annots, NameId::e_sound));
    ASSERT_NE(nullptr, sound);
    EXPECT_EQ(8000.0, sound->m_rate.value);
    EXPECT_EQ(8, sound->m_bits.value);
    EXPECT_EQ(EnumerationValue("raw"), sound->m_encoding);

    // squiggly: the underline class under its own name id.
    ParserBranchBase* squiggly = ChildNamed(annots, NameId::e_squiggly);
    ASSERT_NE(nullptr, As<underline_elem>(squiggly));
    // The name id is what keeps a squiggly apart from an underline once both have the same class,
    // and the writer needs it to put out the right name.
    EXPECT_EQ(NameId::e_squiggly, squiggly->GetNameId());

    // A stamp icon is the first enumeration when it is a name of the value
    // space, else the string.
    auto* approved = As<stamp_elem>(ChildNamed(annots, NameId::e_stamp, 0));
    auto* own = As<stamp_elem>(ChildNamed(annots, NameId::e_stamp, 1));
    ASSERT_TRUE(approved && own);
    EXPECT_EQ(0, approved->m_icon.selector);
    EXPECT_EQ(65, approved->m_icon.first);
    // The text is in neither enumeration, so the string takes it. Both enumerations use the same
    // names, which means that reading never selects the second: what it would take, the first has
    // taken already.
    EXPECT_EQ(2, own->m_icon.selector);
    EXPECT_EQ("Our own stamp", own->m_icon.text.text.ToString());

    // An element the schema does not know is kept raw, in place.
    ParserBranchBase* last = annots->GetChildren()[annots->GetChildCount() - 1];
    // Type and name are both unknown for such an element; its name can be had only as text.
    EXPECT_EQ(XML::ParserID::kTypeUnknown, last->GetTypeId());
    EXPECT_EQ(NameId::e_unknown, last->GetNameId());
}

// A hexBinary value longer than the bytes held inline spills to the heap,
// reads whole and is freed with its tree (the leak check sees it); it is
// written in upper case whatever the case it was read in.
TEST(XFDFBinding, LongHexValuesSpillAndComeBackWhole) {
    std::string lower, upper;
    // 300 rounds of two digits give 600 digits, hence 300 bytes. The factors 7 and 11 share no
    // divisor with 16, so both digits run through all 16 values, letters included.
    for (int i = 0; i < 300; ++i) {
        static const char kDigits[] = "0123456789abcdef";
        lower += kDigits[(i * 7) % 16];
        lower += kDigits[(i * 11 + 3) % 16];
    }
    // Only letters change; digits pass through toupper as they are. The cast is there because
    // toupper must not be given a negative value.
    for (char c : lower) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Lower case, upper case and lower case again: all three attributes must come back as the same
    // upper-case text.
    XFDFDocument doc(std::string("<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><ids original=\"") + lower +
                     "\" modified=\"" + upper + "\"/><annots><fileattachment checksum=\"" + lower +
                     "\"/></annots></xfdf>");
    ParserBranchBase* xfdf = ChildNamed(doc.root.GetDocumentNode(), NameId::e_xfdf);
    auto* ids = As<ids_elem>(ChildNamed(xfdf, NameId::e_ids));
    ASSERT_NE(nullptr, ids);
    EXPECT_EQ(1, ids->m_original.valid);
    // Asserted so that the index in the next check is within the bytes.
    ASSERT_EQ(300u, ids->m_original.bytes.size());
    // For i = 1 the digits are 7 and (11 + 3) % 16 = 14, so the byte is 0x7e. Taken with the size,
    // this catches digits that are paired wrongly.
    EXPECT_EQ((1 * 7 % 16) * 16 + (1 * 11 + 3) % 16, ids->m_original.bytes[1]);
    const std::string written = WriteXFDF(doc.root);
    // The whole start tag is compared, so a value cut short or an attribute added by the writer
    // would fail.
    EXPECT_NE(std::string::npos, written.find("<ids original=\"" + upper + "\" modified=\"" + upper + "\"/>"));
    EXPECT_NE(std::string::npos, written.find("<fileattachment checksum=\"" + upper + "\"/>"));
}

// A tree built in memory: the child lists append what the content models
// allow, setters keep their text, and the writer escapes it.
TEST(XFDFBinding, BuiltTreeWritesEscapedValues) {
    ParserRoot root(nullptr, StringRef(), nullptr, 4096);
    EXPECT_EQ("", WriteXFDF(root)) << "an empty tree writes nothing";

    ChildList list;
    // Binding to any type leaves the choice of class to the parent's content model: appending
    // under the name xfdf gives a txfdf. The same list object is bound anew for each level.
    list.Bind(XML::ParserID::kTypeAny, root.GetDocumentNode(), NameId::e_xfdf);
    EXPECT_EQ(0u, list.Count());
    ParserBranchBase* xfdf = list.Append();
    ASSERT_NE(nullptr, As<CT::txfdf>(xfdf));
    list.Bind(XML::ParserID::kTypeAny, xfdf, NameId::e_annots);
    ParserBranchBase* annots = list.Append();
    ASSERT_NE(nullptr, As<annots_elem>(annots));
    // The content models decide: no text inside annots, no popup in these.
    list.Bind(XML::ParserID::kTypeAny, annots, NameId::e_popup);
    // A name that the parent's content model does not have is refused with null; no element is
    // made for it.
    EXPECT_EQ(nullptr, list.Append());
    // These three have no popup in their content models, as ModelsByParent lists them, while the
    // text annotation further down does.
    for (XML::NameId kind : {NameId::e_freetext, NameId::e_fileattachment, NameId::e_sound}) {
        list.Bind(XML::ParserID::kTypeAny, annots, kind);
        ParserBranchBase* annot = list.Append();
        ASSERT_NE(nullptr, annot) << kElementNames[kind];
        // The element just appended is held in annot, since binding the list again makes it forget
        // its old parent.
        list.Bind(XML::ParserID::kTypeAny, annot, NameId::e_popup);
        EXPECT_EQ(nullptr, list.Append()) << kElementNames[kind];
        // A refused append must leave no trace; otherwise the output below would show a child
        // inside these elements.
        EXPECT_EQ(0u, annot->GetChildCount());
    }

    // Here the type is named along with the name, and the two agree, so the append succeeds as it
    // does with any type.
    list.Bind(TypeId::e_text_elem, annots, NameId::e_text);
    auto* text = As<text_elem>(list.Append());
    ASSERT_NE(nullptr, text);
    // Holds one of each character that attributes treat in their own way, along with an apostrophe
    // and a non-ASCII sign that have to pass unchanged.
    const std::string title = "a\"b<c>&d\te\nf'g \xE2\x82\xAC";
    // The member is given what InternString returns and not the local string itself, so it refers
    // to text handed out by the root.
    XML::SetStringRef(text->m_title, root.InternString(title));
    XML::SetOptional(text->m_page, UInt32{3});
    // A value with an exact binary form, so that the shortest decimal text, 0.25, is also the
    // precise one.
    XML::SetOptional(text->m_opacity, 0.25);
    text->m_icon.SetEnumeration(EnumerationValue("Note"));
    text->m_state.SetText(root.InternString("Custom"));
    list.Bind(XML::ParserID::kTypeAny, text, NameId::e_contents);
    ParserBranchBase* contents = list.Append();
    ASSERT_NE(nullptr, As<XFDF::CT::Simplecontents_elem>(contents));
    const std::string body = "x < y & z > w \" ' \t";
    contents->SetText(body);
    list.Bind(XML::ParserID::kTypeAny, text, NameId::e_popup);
    ASSERT_NE(nullptr, As<popup_elem>(list.Append()));

    const std::string written = WriteXFDF(root);
    // Title was set before page but is written after it, because attributes follow the order of
    // the table. The same characters differ by place: in the attribute the quote, tab and line
    // break become references and the > stays, while in the content the > is escaped and quotes
    // and tab stay.
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
              "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><annots><freetext/><fileattachment/><sound/>"
              "<text page=\"3\" title=\"a&quot;b&lt;c>&amp;d&#x9;e&#xA;f'g \xE2\x82\xAC\" opacity=\"0.25\" "
              "icon=\"Note\" state=\"Custom\"><contents>x &lt; y &amp; z &gt; w \" ' \t</contents><popup/></text>"
              "</annots></xfdf>",
              written);

    // Python reads back the values that were set.
    if (!HavePython()) KZR_SKIP_MISSING("python3");
    const std::vector<std::string> trees = PythonTrees({written});
    ASSERT_EQ(1u, trees.size());
    EXPECT_NE(std::string::npos,
              trees[0].find("('title', 'a\"b<c>&d\\te\\nf\\'g \\u20ac')")) << trees[0];
    EXPECT_NE(std::string::npos, trees[0].find("text 'x < y & z > w \" \\' \\t'")) << trees[0];
}

TEST(XFDFBinding, ChildListsFilterByNameAndType) {
    XFDFDocument doc(EveryKindDocument());
    ParserBranchBase* annots = ChildNamed(ChildNamed(doc.root.GetDocumentNode(), NameId::e_xfdf), NameId::e_annots);
    ASSERT_NE(nullptr, annots);
    const UInt32 all = annots->GetChildCount();
    // Asserted, as the expected numbers of the table below are counted back from the end of these
    // 18 children.
    ASSERT_EQ(18u, all);

    // A type, a name and the count they should give. Both filters must hold for a child to be the
    // first match.
    struct Case {
        XML::TypeId type;
        XML::NameId name;
        UInt32 remaining;  // children from the first match to the end
    };
    // Count covers the siblings behind the first match even when they do not match themselves.
    // Squiggly is at index 12 of 18 and has the underline class, so a search by that type gives 18
    // - 12 = 6; asking for the name underline as well moves on to index 16 and gives 2.
    const Case cases[] = {
        {XML::ParserID::kTypeAny, XML::ParserID::kNameAny, all},
        {XML::ParserID::kTypeAny, NameId::e_text, all},
        {TypeId::e_underline_elem, XML::ParserID::kNameAny, 6},  // squiggly first
        {TypeId::e_underline_elem, NameId::e_underline, 2},
        {TypeId::e_stamp_elem, NameId::e_stamp, 5},
        {TypeId::e_text_elem, NameId::e_underline, 0},       // name and type disagree
        {XML::ParserID::kTypeUnknown, XML::ParserID::kNameAny, 1},
        {XML::ParserID::kTypeAny, NameId::e_popup, 0},
    };
    for (const Case& c : cases) {
        ChildList list;
        list.Bind(c.type, annots, c.name);
        EXPECT_EQ(c.remaining, list.Count()) << c.type << "/" << c.name;
        EXPECT_EQ(c.remaining == 0, list.Current() == nullptr);
        if (list.Current()) {
            // Turns the count back into a position: 18 - 5 = 13 is the first of the two stamps.
            EXPECT_EQ(annots->GetChildren()[all - c.remaining], list.Current());
        }
    }

    // An empty list still appends with its ids.
    ParserBranchBase* line = ChildNamed(annots, NameId::e_line);
    ChildList popups;
    popups.Bind(XML::ParserID::kTypeAny, line, NameId::e_popup);
    EXPECT_EQ(0u, popups.Count());
    ParserBranchBase* popup = popups.Append();
    ASSERT_NE(nullptr, As<popup_elem>(popup));
    // With no existing child to copy from, the name must come from what the list was bound to.
    EXPECT_EQ(NameId::e_popup, popup->GetNameId());
    // The popup has become part of the tree and does not merely sit in the list.
    EXPECT_EQ(1u, line->GetChildCount());
}

// Undeclared attributes are dropped and values the types refuse are left
// unset, so neither is written back; hex of odd length or with a digit that
// is none is no value.
TEST(XFDFBinding, ValuesTheTypesRefuseAreNotWritten) {
    // Each refusal is of another kind: a sign in an unsigned number, a word for a number,
    // attributes that belong to other elements or to none, and NOTE in the wrong case. By contrast
    // "Comment" is kept as a justification, since any name of the shared value table fits any
    // enumeration. Date comes out ahead of icon, as the table has it.
    XFDFDocument doc(
        "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><ids original=\"ABC\" modified=\"0G\"/><annots>"
        "<text page=\"-1\" opacity=\"half\" icon=\"\" state=\"\" foo=\"bar\" style=\"Note\"/>"
        "<freetext style=\"NOTE\" rotation=\"ninety\" justification=\"Comment\"/>"
        "<stamp icon=\"Approved\" date=\"\"/></annots></xfdf>");
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
              "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><ids/><annots>"
              "<text icon=\"\" state=\"\"/><freetext justification=\"Comment\"/>"
              "<stamp date=\"\" icon=\"Approved\"/></annots></xfdf>",
              WriteXFDF(doc.root));
    ParserBranchBase* xfdf = ChildNamed(doc.root.GetDocumentNode(), NameId::e_xfdf);
    auto* ids = As<ids_elem>(ChildNamed(xfdf, NameId::e_ids));
    ASSERT_NE(nullptr, ids);
    // Only the flag tells that there is no value. A refused hex text may keep the bytes it had
    // read, so their number says nothing.
    EXPECT_EQ(0, ids->m_original.valid);
    EXPECT_EQ(0, ids->m_modified.valid);
}

// Documents the reader refuses, each with the reason in its message; no
// entity is declared or expanded, whatever the DOCTYPE holds.
TEST(XFDFBinding, BadDocumentsAreRefused) {
    std::string deep = "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\">";
    // The nesting is well-formed XML, so what refuses it is a limit on depth and not a syntax
    // error. The parser has to stop by level 300 or so.
    for (int i = 0; i < 300; ++i) deep += "<fields>";
    for (int i = 0; i < 300; ++i) deep += "</fields>";
    deep += "</xfdf>";
    std::string manyAttributes = "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><fields ";
    // The number in each name makes them all different, so the refusal cannot be put down to a
    // repeated attribute, which XML forbids anyway.
    for (int i = 0; i < 5000; ++i) manyAttributes += "a" + std::to_string(i) + "=\"1\" ";
    manyAttributes += "/></xfdf>";
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    // The rows with a DOCTYPE ask for the message about the DOCTYPE itself. That shows the
    // document is turned away before any entity in it matters, and not by some later error over
    // the reference.
    const Case cases[] = {
        {"empty", "", "xml pars"},
        {"unclosed", "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><annots>", "xml pars"},
        {"crossed tags", "<xfdf><annots><fields></annots></fields></xfdf>", "xml pars"},
        {"two document elements", "<xfdf/><xfdf/>", "xml pars"},
        {"undeclared entity", "<xfdf><f href=\"&secret;\"/></xfdf>", "xml pars"},
        {"unbound prefix", "<x:xfdf/>", "xml pars"},
        {"not UTF-8", "<xfdf><fields><field name=\"\xFF\xFE\"/></fields></xfdf>", "xml pars"},
        {"external entity",
         "<!DOCTYPE xfdf [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><xfdf><f href=\"&e;\"/></xfdf>",
         "DOCTYPE is not allowed"},
        {"entity expansion",
         "<!DOCTYPE xfdf [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><xfdf><f href=\"&c;\"/></xfdf>",
         "DOCTYPE is not allowed"},
        {"too deep", deep, "xml pars"},
        {"too many attributes", manyAttributes, "xml pars"},
    };
    for (const Case& c : cases) {
        // The document lives inside the lambda, so its constructor throws there. A text that was
        // read without complaint would give no matching message and fail its row.
        const std::string message = support::MessageOf([&] { XFDFDocument doc(c.text); });
        // The parsers word their errors "XML parse error" or "XML Parsing
        // error"; the doctype refusal is exact.
        std::string lower = message;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // A fragment that starts with a small x is searched for in the lowered message, any other
        // in the message as it came. A new exact message must therefore not begin with that
        // letter.
        const bool found = c.message[0] == 'x' ? lower.find(c.message) != std::string::npos
                                               : message.find(c.message) != std::string::npos;
        EXPECT_TRUE(found) << c.what << ": \"" << message << "\"";
    }
}
}  // namespace
}  // namespace kzr::XFDF
