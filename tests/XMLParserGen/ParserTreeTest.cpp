// The binding's element tree and root: reading documents into typed
// elements, building trees in memory, the level-list storage and the
// namespace table.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "BindingTestSchema.h"
#include "Common/Exception.h"
#include "Support/ExceptionText.h"

namespace kzr::XML {
namespace {

using namespace testschema;

const std::string kOpen = "<doc xmlns=\"urn:test:a\">";

ParserBranchBase* Child(const ParserBranchBase* e, UInt32 i) {
    const ChildSpan children = e->GetChildren();
    return i < children.count ? children[i] : nullptr;
}

ParserBranchBase* DocElementOf(Root& root) { return Child(root.GetDocumentNode(), 0); }

std::string SimpleContent(const ParserBranchBase& e) {
    Filters::MemoryFilter out(0, false);
    {
        Filters::FilterWriter writer(&out);
        e.WriteSimpleContent(writer);
        writer.Flush();
    }
    return std::string(reinterpret_cast<const char*>(out.GetBuffer()), out.Count());
}

// An outline of the tree: typed elements by name, unknown ones with "?",
// text nodes and simple content quoted (as written).
std::string Outline(const ParserBranchBase& e) {
    if (e.GetTypeId() == ParserID::kTypeText) return "\"" + static_cast<const InnerText&>(e).GetText().ToString() + "\"";
    std::string s = (e.GetTypeId() == ParserID::kTypeUnknown ? "?" : "") + e.GetName().ToString();
    if (e.HasSimpleContentValue()) s += "=\"" + SimpleContent(e) + "\"";
    const ChildSpan children = e.GetChildren();
    if (children.empty()) return s;
    s += "(";
    for (UInt32 i = 0; i < children.count; ++i) s += (i ? " " : "") + Outline(*children[i]);
    return s + ")";
}

// Typed attributes land in their members; undeclared ones are dropped on
// typed elements and kept, in order and without duplicates, on unknown ones.
TEST(ParserTree, ReadsTypedElementsAndAttributes) {
    Root root;
    ParseInto(root, kOpen +
                        "<item name=\"n&amp;1\" on=\"On\" small=\"300\" color=\"#abc\" data=\"aGk=\" side=\"left\" "
                        "undeclared=\"x\" xmlns:b=\"urn:test:b\" b:tag=\"T\"/>"
                        "<zzz a=\"1\" b=\"2\" xmlns:q=\"urn:q\" q:a=\"3\"/></doc>");
    ParserBranchBase* doc = DocElementOf(root);
    ASSERT_NE(nullptr, doc);
    EXPECT_EQ(Type::kDoc, doc->GetTypeId());
    EXPECT_EQ(Ns::kA, doc->GetNamespaceId());
    ASSERT_EQ(2u, doc->GetChildCount());

    auto* item = static_cast<Item*>(Child(doc, 0));
    ASSERT_EQ(Type::kItem, item->GetTypeId());
    EXPECT_EQ("n&1", item->name.text.ToString());
    EXPECT_EQ(1, item->on);
    EXPECT_EQ(44, item->small.value);
    EXPECT_EQ(0xABCu, item->color.value);
    EXPECT_EQ(2u, item->data.bytes.size());
    EXPECT_EQ(0, item->side.selector);
    EXPECT_EQ("T", item->tag.text.ToString());
    item->SetAttribute("", "name", "second");
    EXPECT_EQ("second", item->name.text.ToString());
    item->SetAttribute("urn:test:b", "name", "not declared there");
    EXPECT_EQ("second", item->name.text.ToString());

    auto* unknown = static_cast<UnknownXML*>(Child(doc, 1));
    ASSERT_EQ(ParserID::kTypeUnknown, unknown->GetTypeId());
    EXPECT_EQ("zzz", unknown->GetLocalName().ToString());
    EXPECT_EQ(Ns::kA, unknown->GetNamespaceId());
    ASSERT_EQ(3u, unknown->GetAttributes().size());
    EXPECT_EQ("b", unknown->GetAttributes()[1].local_name.ToString());
    EXPECT_NE(0u, unknown->GetAttributes()[2].namespace_index);
    unknown->SetAttribute("", "a", "again");
    ASSERT_EQ(3u, unknown->GetAttributes().size());
    EXPECT_EQ("again", unknown->GetAttributes()[0].value.ToString());
}

// Where a tag does not fit the content model it becomes an UnknownXML: a
// known name in a foreign namespace (namespace id 1, name id looked up), a
// known name in the wrong place, and a document element the schema does not
// allow.
TEST(ParserTree, TagsOutsideTheContentModelAreKeptRaw) {
    Root root;
    ParseInto(root, kOpen + "<item xmlns=\"urn:other\"/><first/><flag>1</flag></doc>");
    ParserBranchBase* doc = DocElementOf(root);
    ASSERT_EQ(3u, doc->GetChildCount());
    ParserBranchBase* foreign = Child(doc, 0);
    EXPECT_EQ(ParserID::kTypeUnknown, foreign->GetTypeId());
    EXPECT_EQ(ParserID::kNamespaceUnknown, foreign->GetNamespaceId());
    EXPECT_EQ(Name::kItem, foreign->GetNameId());
    EXPECT_EQ(ParserID::kTypeUnknown, Child(doc, 1)->GetTypeId());
    EXPECT_EQ(Name::kFirst, Child(doc, 1)->GetNameId());
    ASSERT_EQ(Type::kFlag, Child(doc, 2)->GetTypeId());
    EXPECT_EQ(1, static_cast<Flag*>(Child(doc, 2))->value);

    Root other;
    ParseInto(other, "<item xmlns=\"urn:test:a\"><note>x</note></item>");
    ParserBranchBase* top = DocElementOf(other);
    EXPECT_EQ(ParserID::kTypeUnknown, top->GetTypeId());
    EXPECT_EQ("?item(?note(\"x\"))", Outline(*top));
}

// Children stay contiguous runs of one level list per depth, in document
// order, however the levels interleave.
TEST(ParserTree, LevelListsHoldContiguousChildren) {
    Root root;
    ParseInto(root, kOpen +
                        "<item name=\"1\"><item name=\"1.1\"><note>a</note></item><item name=\"1.2\"/></item>"
                        "<item name=\"2\"/>"
                        "<item name=\"3\"><item name=\"3.1\"><note>b</note><note>c</note></item></item></doc>");
    ParserBranchBase* doc = DocElementOf(root);
    EXPECT_EQ("doc(item(item(note=\"a\") item) item item(item(note=\"b\" note=\"c\")))", Outline(*doc));
    auto name = [](ParserBranchBase* e) { return static_cast<Item*>(e)->name.text.ToString(); };
    EXPECT_EQ("3.1", name(Child(Child(doc, 2), 0)));
    EXPECT_EQ(1u, root.LevelSize(0));
    EXPECT_EQ(3u, root.LevelSize(1));
    EXPECT_EQ(3u, root.LevelSize(2));
    EXPECT_EQ(3u, root.LevelSize(3));
    EXPECT_EQ(0u, root.LevelSize(40));
    EXPECT_TRUE(root.GetLevel(40).empty());
    EXPECT_EQ(doc, *root.ChildrenAt(0, 0));
    EXPECT_EQ(Child(doc, 2), *root.ChildrenAt(1, -1));  // negative: from the end
    for (auto bad : {std::pair<Int64, Int64>{0, 1}, {99, 0}, {1, -4}, {-99, 0}}) {
        try {
            root.ChildrenAt(bad.first, bad.second);
            ADD_FAILURE() << bad.first << "," << bad.second;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ("Out of bounds access in FlexVector", e.what());
        }
    }
}

// Text: a leaf keeps the last run (the one after an unknown child); whitespace
// between elements becomes text nodes in a mixed element and is dropped in
// others; xml:space="preserve" is inherited by children created after it and
// not cleared by another value.
TEST(ParserTree, TextAndWhitespace) {
    Root root;
    ParseInto(root, kOpen +
                        "\n  <note>before<zzz/>after</note>\n"
                        "  <mixed> <item/> t&lt;1 <note>n</note></mixed>\n"
                        "  <item xml:space=\"preserve\"><item xml:space=\"default\"><note> x </note></item></item>"
                        "</doc>");
    ParserBranchBase* doc = DocElementOf(root);
    EXPECT_EQ("doc(note=\"after\"(?zzz) mixed(\" \" item \" t<1 \" note=\"n\") item(item(note=\" x \")))", Outline(*doc));
    EXPECT_EQ("after", static_cast<Note*>(Child(doc, 0))->GetText().ToString());
    ParserBranchBase* outer = Child(doc, 2);
    EXPECT_TRUE(outer->PreservesSpace());
    EXPECT_TRUE(Child(outer, 0)->PreservesSpace());
    auto* note = static_cast<Note*>(Child(Child(outer, 0), 0));
    EXPECT_TRUE(note->PreservesSpace());
    EXPECT_EQ(" x ", note->GetText().ToString());
    EXPECT_EQ("preserve", note->space.text.ToString());  // set at the flush into it
    EXPECT_FALSE(Child(doc, 0)->PreservesSpace());
}

// WordprocessingML text has tabs and line ends made spaces and is trimmed at
// its ends, unless its element preserves space.
TEST(ParserTree, WordprocessingMLWhitespace) {
    const std::string w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    Root root;
    ParseInto(root, kOpen + "<w:t " + w + ">  a\tb\n</w:t><w:t " + w + " xml:space=\"preserve\">  a\tb\r\n</w:t><w:t " + w +
                        "> \t\n </w:t></doc>");
    ParserBranchBase* doc = DocElementOf(root);
    // Trimmed to nothing, the last gets no text node at all.
    EXPECT_EQ("doc(?t(\"a b\") ?t(\"  a\tb \") ?t)", Outline(*doc));
}

// Building out of document order: a child appended to an earlier element
// moves the runs of the elements after it, and every element keeps its own
// children.
TEST(ParserTree, BuildingInAnyOrder) {
    Root root;
    ParserBranchBase* doc = root.GetDocumentNode()->AppendChild(Name::kDoc, ParserID::kTypeAny);
    ASSERT_NE(nullptr, doc);
    ParserBranchBase* a = doc->AppendChild(Name::kItem, ParserID::kTypeAny);
    ParserBranchBase* b = doc->AppendChild(Name::kItem, ParserID::kTypeAny);
    ParserBranchBase* c = doc->AppendChild(Name::kMixed, ParserID::kTypeAny);
    b->AppendChild(Name::kNote, ParserID::kTypeAny)->SetText("b1");
    c->SetText("c-text");
    a->AppendChild(Name::kNote, ParserID::kTypeAny)->SetText("a1");
    ParserBranchBase* a2 = a->AppendChild(Name::kItem, ParserID::kTypeAny);
    b->AppendChild(Name::kNote, ParserID::kTypeAny)->SetText("b2");
    a2->AppendChild(Name::kNote, ParserID::kTypeAny)->SetText("a2.1");
    c->AppendChild(Name::kNote, ParserID::kTypeAny)->SetText("c1");
    c->SetText("more");
    c->SetText(" and more");
    EXPECT_EQ("doc(item(note=\"a1\" item(note=\"a2.1\")) item(note=\"b1\" note=\"b2\") "
              "mixed(\"c-text\" note=\"c1\" \"more and more\"))",
              Outline(*doc));

    // Not allowed by the content model: nothing is made.
    EXPECT_EQ(nullptr, a->AppendChild(Name::kMixed, ParserID::kTypeAny));
    EXPECT_EQ(nullptr, doc->AppendChild(Name::kItem, Type::kNote));
    EXPECT_EQ(2u, a->GetChildCount());
    EXPECT_EQ(3u, doc->GetChildCount());
}

// SetText asks for xml:space="preserve" when the text needs it and the
// class declares the attribute.
TEST(ParserTree, SetTextPreservesSpaceWhereNeeded) {
    const struct {
        const char* text;
        bool preserve;
    } cases[] = {{"plain", false}, {"in ner", false}, {" lead", true}, {"trail ", true}, {"a\tb", true}};
    for (const auto& c : cases) {
        Root root;
        ParserBranchBase* doc = root.GetDocumentNode()->AppendChild(Name::kDoc, ParserID::kTypeAny);
        auto* note = static_cast<Note*>(doc->AppendChild(Name::kNote, ParserID::kTypeAny));
        note->SetText(c.text);
        EXPECT_EQ(c.text, note->GetText().ToString());
        EXPECT_EQ(c.preserve, HasValue(&note->space, BuiltinType(ValueKind::e_string))) << c.text;
    }
}

// Copying attributes between trees: only members with a value, strings
// into the target's storage, and the namespaces mc:Requires names declared
// in the target.
TEST(ParserTree, CopyAttributesBetweenRoots) {
    Root target;
    ParseInto(target, kOpen + "<item count=\"7\"/><zzz k=\"old\"/></doc>");
    ParserBranchBase* copy = DocElementOf(target);
    ParserBranchBase* copied_item = Child(copy, 0);
    auto* raw = static_cast<UnknownXML*>(Child(copy, 1));
    {
        Root source;
        ParseInto(source, "<doc xmlns=\"urn:test:a\" xmlns:mc=\"" + std::string(kMarkupCompatibilityUri) +
                              "\" xmlns:v=\"urn:v\" xmlns:w=\"urn:w\" mc:Requires=\"v nope\" version=\"2\">"
                              "<item name=\"n\" hex=\"0A0B\"/><zzz xmlns:v=\"urn:v\" v:k=\"1\" k=\"2\"/></doc>");
        ParserBranchBase* doc = DocElementOf(source);
        copy->CopyAttributesFrom(*doc);
        copied_item->CopyAttributesFrom(*Child(doc, 0));
        raw->CopyAttributesFrom(*Child(doc, 1));
    }
    ASSERT_EQ(2u, raw->GetAttributes().size());
    EXPECT_EQ("2", raw->GetAttributes()[0].value.ToString());
    EXPECT_EQ(target.FindNamespace("urn:v"), raw->GetAttributes()[1].namespace_index);
    auto* doc = static_cast<DocElement*>(copy);
    EXPECT_EQ("2", doc->version.text.ToString());
    EXPECT_EQ("v nope", doc->requires_.text.ToString());
    EXPECT_NE(0u, target.FindNamespace("urn:v"));
    EXPECT_EQ(0u, target.FindNamespace("urn:w"));  // not named by Requires
    auto* item = static_cast<Item*>(copied_item);
    EXPECT_EQ("n", item->name.text.ToString());
    EXPECT_EQ(7, item->count.value);  // the source had none: kept
    EXPECT_EQ(2u, item->hex.bytes.size());
}

// The namespace table: unknown URIs get one dynamic entry each (the first
// prefix wins), taken prefixes and the default namespace get underscores,
// and the schema's own prefixes count as taken.
TEST(ParserTree, DynamicNamespaces) {
    Root root;
    root.DeclareNamespace("urn:one", "p");
    root.DeclareNamespace("urn:one", "q");
    root.DeclareNamespace("urn:two", "p");
    root.DeclareNamespace("urn:three", "");
    root.DeclareNamespace("urn:four", "");
    root.DeclareNamespace("urn:five", "t");
    root.DeclareNamespace("urn:test:a", "zz");  // the schema's: nothing
    root.DeclareNamespace("", "e");             // an undeclaration: nothing
    const UInt32 s = root.StaticNamespaceCount();
    ASSERT_EQ(s + 5, root.GetNamespaceCount());
    const char* const prefixes[] = {"p", "p_", "u_", "u__", "t_"};
    const char* const uris[] = {"urn:one", "urn:two", "urn:three", "urn:four", "urn:five"};
    for (UInt32 i = 0; i < 5; ++i) {
        EXPECT_EQ(prefixes[i], root.GetNamespace(s + i).Prefix().ToString());
        EXPECT_EQ(s + i, root.FindNamespace(uris[i]));
        EXPECT_EQ(s + i, root.FindNamespaceByPrefix(prefixes[i]));
        EXPECT_EQ(1, root.GetNamespace(s + i).ignorable);
    }
    EXPECT_EQ(0u, root.FindNamespace("urn:six"));
    EXPECT_EQ(ParserID::kNamespaceUnknown, root.NamespaceIdOf("urn:one"));
    EXPECT_EQ(ParserID::kNamespaceNone, root.NamespaceIdOf(""));
    EXPECT_EQ(Ns::kB, root.FindNamespaceByPrefix("b"));
    EXPECT_EQ(0u, root.FindNamespaceByPrefix("nope"));
    EXPECT_EQ(0u, root.GetNamespace(999).Uri().size());
}

// A parse error leaves what was built; a document type is refused before
// any element; a second document is added below the first.
TEST(ParserTree, ParseErrorsAndSecondDocuments) {
    Root root;
    EXPECT_EQ("XML parse error: mismatched tag",
              support::MessageOf([&] { ParseInto(root, kOpen + "<item name=\"kept\"/><note></item></doc>"); }));
    ParserBranchBase* doc = DocElementOf(root);
    ASSERT_NE(nullptr, doc);
    EXPECT_EQ("kept", static_cast<Item*>(Child(doc, 0))->name.text.ToString());

    Root refused;
    EXPECT_EQ("DOCTYPE is not allowed",
              support::MessageOf([&] { ParseInto(refused, "<!DOCTYPE doc><doc xmlns=\"urn:test:a\"/>"); }));
    EXPECT_EQ(0u, refused.GetDocumentNode()->GetChildCount());

    Root twice;
    ParseInto(twice, kOpen + "<item/></doc>");
    ParseInto(twice, kOpen + "<note>2</note></doc>");
    EXPECT_EQ(2u, twice.GetDocumentNode()->GetChildCount());
    EXPECT_EQ("doc(note=\"2\")", Outline(*Child(twice.GetDocumentNode(), 1)));
    EXPECT_EQ("doc(item)", Outline(*DocElementOf(twice)));
}

// The parser's bounds hold for the tree as well: too deep, too many
// attributes, a document or a run of text over the byte limit.
TEST(ParserTree, BoundsOfUntrustedDocuments) {
    std::string deep = kOpen;
    for (int i = 0; i < kMaxXmlDepth; ++i) deep += "<item>";
    Root too_deep;
    EXPECT_EQ("XML parse error: elements nested deeper than 256", support::MessageOf([&] { ParseInto(too_deep, deep); }));

    std::string attributes = kOpen + "<zzz";
    for (UInt32 i = 0; i <= kMaxXmlAttributesPerTag; ++i) attributes += " a" + std::to_string(i) + "=\"\"";
    Root too_many;
    EXPECT_EQ("XML parse error: more than 4096 attributes on one start tag",
              support::MessageOf([&] { ParseInto(too_many, attributes + "/></doc>"); }));

    // Namespaces unknown to the schema are capped: each taken prefix makes
    // the next one longer.
    std::string namespaces = kOpen + "<zzz";
    for (int i = 0; i <= 1024; ++i) namespaces += " xmlns:p" + std::to_string(i) + "=\"urn:" + std::to_string(i) + "\"";
    Root too_many_namespaces;
    EXPECT_EQ("XML parse error: more than 1024 namespaces unknown to the schema",
              support::MessageOf([&] { ParseInto(too_many_namespaces, namespaces + "/></doc>"); }));

    ParseLimits small;
    small.max_bytes = 20000;
    Root text_limit(nullptr, small);
    const std::string message =
        support::MessageOf([&] { ParseInto(text_limit, kOpen + std::string(30000, 'x') + "</doc>"); });
    EXPECT_EQ("XML parse error: the document is larger than 20000 bytes", message);
}

// Every element, string and namespace is freed with the root, including
// trees whose elements own heap memory (binary values past their inline
// bytes) and elements lost to a failed parse (the leak checker watches).
TEST(ParserTree, RootFreesEverything) {
    auto strings = std::make_shared<SlabAllocator>(4096);
    {
        Root root(strings);
        ParseInto(root, kOpen + "<item data=\"" + std::string(4000, 'A') + "\" xmlns:x=\"urn:x\"><x:y x:z=\"1\">t</x:y>" +
                            "</item>" + "</doc>");
        EXPECT_EQ(3000u, static_cast<Item*>(Child(DocElementOf(root), 0))->data.bytes.size());
        EXPECT_THROW(ParseInto(root, kOpen + "<item data=\"" + std::string(400, 'B') + "\"><x"), Common::Exception);
    }
    EXPECT_EQ(1, strings.use_count());
}

}  // namespace
}  // namespace kzr::XML
