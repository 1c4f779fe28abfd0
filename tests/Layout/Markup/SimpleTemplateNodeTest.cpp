// Template nodes: text fills and their errors, joined text lines, the
// document-order path, clones, the written form read back, and working
// copies that stand for the node's children.
#include "Layout/Markup/SimpleTemplateNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/JsonSerializer.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/FlowDocumentProperties.h"
#include "Layout/Markup/TemplateCss.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/MutableTextRun.h"
#include "Layout/Model/PropertyReader.h"
#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Model/WorkingElements.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PoolSet.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {
namespace {

// A template node inside a paragraph, its placeholder a text run.
struct TextScene {
    // Builds the chain of document, paragraph, node and run from the top down, since each element
    // is added to its parent. The document holds the tree and the scene keeps plain pointers into
    // it, so they are meant to be used while the scene lives.
    TextScene() {
        m_paragraph = &m_document.AddParagraph();
        TemplateTag tag;
        tag.m_kind = 1;
        tag.m_name = "name";
        m_node = m_paragraph->AddChild<SimpleTemplateNode>(ChildPosition::End(), tag);
        m_run = m_node->AddChild<SimpleTextRun>(ChildPosition::End(), m_paragraph->GetStyleManager().NewTextStyle(),
                                                StringRef("placeholder"));
    }
    void Fill(const char* json) {
        // The fill's cursor ends at the node, as the walker leaves it.
        m_context.m_path = TemplatePathTo(*m_node);
        m_node->Fill(WorkerVar::FromJson(StringRef(json)), m_context);
    }
    // The texts of the paragraph's runs after the node, "|" between them,
    // "*" before a bold one; then "/" and the next paragraph's.
    std::string After() const {
        std::string out;
        // Set once the node is met and not cleared again: runs before the node are skipped, while
        // the paragraphs after the first are read from their first child.
        bool started = false;
        for (const iContentElement* p = m_paragraph; p; p = p->NextElement()) {
            const iContentNode* para = AsNode(p);
            if (!para || !para->IsKind(TypeId::kParagraph)) continue;
            if (p != m_paragraph) out += "/";
            for (const iContentElement* c = para->FirstChild(); c; c = c->NextElement()) {
                if (c == m_node) {
                    started = true;
                    continue;
                }
                if (!started || !c->IsKind(TypeId::kTextRun)) continue;
                const auto* run = static_cast<const SimpleTextRun*>(c);
                // No bar is written at the start or right after a slash; bold "a" followed by
                // plain "b" gives "*a|b".
                if (!out.empty() && out.back() != '/') out += "|";
                const iTextStyle* style = run->GetTextStyle();
                if (style && style->GetBold()) out += "*";
                out += run->GetText().ToString();
            }
        }
        return out;
    }
    bool Hidden() const { return (m_node->GetFlags() & TemplateFlags::kHidden) != 0; }

    SimpleFlowDocument m_document;
    SimpleParagraph* m_paragraph = nullptr;
    SimpleTemplateNode* m_node = nullptr;
    SimpleTextRun* m_run = nullptr;
    TemplateFillContext m_context;
};

// Takes the scene as a base so tests reach its members directly; TextScene stays usable by itself
// where a test needs a fresh document per case.
class TemplateNodeTest : public ::testing::Test, public TextScene {};

TEST_F(TemplateNodeTest, TextValuesReplaceThePlaceholderOrHideTheNode) {
    struct Case {
        const char* json;  // {"v": ...} filled with its "v"
        const char* text;  // the run's text afterwards
        bool hidden;
    } cases[] = {
        {R"("Ada")", "Ada", false},
        {R"({"text": "Bo"})", "Bo", false},
        {R"({"text": "T", "text_lines": ["x"]})", "T", false},  // "text" first
        {R"({"text_lines": ["a", "b", "c"]})", "a\nb\nc", false},
        {R"({"text_lines": ["a", 7]})", "a\n", false},  // a number is an empty line
        {R"({"text_lines": [1, 2]})", "\n", false},
        {R"({"text_lines": []})", "placeholder", true},
        {R"("")", "placeholder", true},
        {"null", "placeholder", true},
        {R"({"text": null})", "placeholder", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // A fill rewrites the run or hides the node, so each case gets a scene of its own.
        TextScene fresh;
        // Wrapping the case under "v" and taking it out again lets the node receive a bare string
        // or null as well as an object.
        const std::string json = std::string(R"({"v": )") + c.json + "}";
        fresh.m_node->Fill(WorkerVar::FromJson(StringRef(json)).GetByKey(StringRef("v")), fresh.m_context);
        // Numbers in the array still count as lines: [1, 2] is two empty lines and gives one
        // newline, which is text, so the node stays visible. An empty array, an empty string or
        // null gives no text; then the node is hidden and the placeholder keeps its words.
        EXPECT_EQ(fresh.m_run->GetText(), StringRef(c.text));
        EXPECT_EQ(fresh.Hidden(), c.hidden);
        // The text goes into the run that is already there; a fill that added another run would
        // make this 2.
        EXPECT_EQ(fresh.m_node->CountChildren(true, nullptr), 1u);
    }
    // Undefined (a missing value) hides the node too.
    m_node->Fill(WorkerVar(), m_context);
    EXPECT_TRUE(Hidden());
}

TEST_F(TemplateNodeTest, ANodeWithoutPlaceholderGetsARunInItsStyle) {
    // The paragraph has no text style of its own (as one read from
    // properties), so neither has the node: its run still needs one, or it
    // is not drawn.
    SimpleTemplateNode* bare = m_paragraph->AddChild<SimpleTemplateNode>(ChildPosition::End());
    // Precondition of the test: with a style here, the run's could simply have come from the node.
    ASSERT_FALSE(bare->GetTemplateTextStyle());
    bare->Fill(WorkerVar::FromString("new"), m_context);
    ASSERT_TRUE(bare->FirstChild() && bare->FirstChild()->IsKind(TypeId::kTextRun));
    const auto* run = static_cast<const SimpleTextRun*>(bare->FirstChild());
    EXPECT_EQ(run->GetText(), StringRef("new"));
    EXPECT_TRUE(run->GetFlags() & TemplateFlags::kTemplateInserted);
    EXPECT_TRUE(run->GetTextStyle());

    // A node with a style gives its run that style.
    SimpleTemplateNode* styled = m_paragraph->AddChild<SimpleTemplateNode>(ChildPosition::End());
    styled->SetTextStyleHandle(m_paragraph->GetStyleManager().NewTextStyle());
    styled->Fill(WorkerVar::FromString("styled"), m_context);
    ASSERT_TRUE(styled->FirstChild() && styled->FirstChild()->IsKind(TypeId::kTextRun));
    EXPECT_EQ(static_cast<const SimpleTextRun*>(styled->FirstChild())->GetStyleHolder(),
              styled->GetTemplateTextStyle());
}

TEST_F(TemplateNodeTest, RemIsRelativeToTheDocumentsDefaultTextSize) {
    const double root = m_document.StyleManager().GetDefaultTextStyle().GetFontSize();
    // With a root of 0 the doubled size expected below would be 0 too, and the test would prove
    // nothing.
    ASSERT_GT(root, 0);
    Fill(R"({"html": "<span style=\"font-size: 2rem\">big</span>"})");
    // Markup is written beside the node, not inside it, so the run is looked for among the
    // paragraph's children.
    const SimpleTextRun* big = nullptr;
    for (const iContentElement* c = m_paragraph->FirstChild(); c; c = c->NextElement())
        if (c->IsKind(TypeId::kTextRun) && static_cast<const SimpleTextRun*>(c)->GetText() == StringRef("big"))
            big = static_cast<const SimpleTextRun*>(c);
    ASSERT_TRUE(big && big->GetTextStyle());
    EXPECT_DOUBLE_EQ(big->GetTextStyle()->GetFontSize(), 2 * root);
    EXPECT_EQ(m_context.m_document.mp_units, nullptr);  // nothing of the fill's stays behind

    // Image sizes too; a units context the caller names wins.
    const Template::CSSUnitsContext named{5.0};
    // The cast gives both list entries one type, which the deduced initializer list requires. The
    // first round has no units, so 3rem is three times the document's default size; the second
    // names 5.0 and expects 15.
    for (const Template::CSSUnitsContext* units : {static_cast<const Template::CSSUnitsContext*>(nullptr), &named}) {
        TextScene image;
        image.m_context.m_document.mp_units = units;
        image.Fill(R"({"qr_code": "x", "size": "3rem"})");
        const iContentElement* box = image.m_node->LastChild();
        ASSERT_TRUE(box && box->IsKind(TypeId::kBox));
        EXPECT_DOUBLE_EQ(static_cast<const SimpleBox*>(AsNode(box))->GetWidth(), 3 * (units ? 5.0 : root));
    }
}

TEST_F(TemplateNodeTest, RefusesValuesThatAreNoText) {
    const std::string text_error = "Template error: Text replacement value must be a string in the input JSON. Tag: 'name'.";
    struct Case {
        const char* json;
        std::string message;
        const char* function;
    } cases[] = {
        {"3", text_error, "ProcessText"},
        {"true", text_error, "ProcessText"},
        {"[1]", text_error, "ProcessText"},
        {R"({"other": 1})", text_error, "ProcessText"},
        {R"({"text": 5})", text_error, "ProcessText"},
        {R"({"text_lines": "a"})", "Template error: text_lines directive requires an array", "FillFromDirective"},
    };
    // A refused value changes nothing, as the two checks at the end of the loop confirm, so m_node
    // can serve all the cases. The function name tells which step refused: text_lines with a value
    // that is no array fails while the directive is read, the other cases in the text step.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const std::string json = std::string(R"({"v": )") + c.json + "}";
        try {
            m_node->Fill(WorkerVar::FromJson(StringRef(json)).GetByKey(StringRef("v")), m_context);
            ADD_FAILURE() << "accepted";
        } catch (const TemplateException& e) {
            EXPECT_EQ(e.GetMessage(), c.message);
            EXPECT_STREQ(e.GetFunction(), c.function);
            EXPECT_STREQ(e.GetFileName(), "SimpleTemplateNode.cpp");
        }
        EXPECT_EQ(m_run->GetText(), StringRef("placeholder"));
        EXPECT_FALSE(Hidden());
    }
    // A placeholder that is no text run cannot take text.
    SimpleTemplateNode* boxed = m_document.RootNode().AddChild<SimpleTemplateNode>(ChildPosition::End());
    boxed->AddBox(ChildPosition::End());
    EXPECT_THROW(boxed->Fill(WorkerVar::FromString("x"), m_context), TemplateException);
}

TEST_F(TemplateNodeTest, MarkupIsWrittenAfterTheHiddenNodeInThePlaceholdersFormat) {
    m_paragraph->AddText(StringRef("tail"));
    // The tail is added first to show where the markup lands: between the node and what followed
    // it, giving "*bold| plain|tail".
    Fill(R"({"markdown": "**bold** plain"})");
    EXPECT_TRUE(Hidden());
    EXPECT_EQ(m_run->GetText(), StringRef("placeholder"));
    EXPECT_EQ(After(), "*bold| plain|tail");
    // The inserted runs are the template's.
    const iContentElement* first_inserted = m_node->NextElement();
    ASSERT_TRUE(first_inserted);
    EXPECT_TRUE(first_inserted->GetFlags() & TemplateFlags::kTemplateInserted);

    TextScene html;
    html.Fill(R"({"html": "<i>one</i> <b>two</b>"})");
    EXPECT_TRUE(html.Hidden());
    // The space between the two elements is a run of its own, and After marks bold alone, so the
    // italic run has no sign.
    EXPECT_EQ(html.After(), "one| |*two");
}

TEST_F(TemplateNodeTest, MarkdownWinsAndEmptyMarkupInsertsNothing) {
    // The presence of the markdown key decides, not its content: the empty text inserts nothing
    // and the html beside it is not tried.
    Fill(R"({"markdown": "", "html": "<b>x</b>"})");
    EXPECT_TRUE(Hidden());
    EXPECT_EQ(After(), "");
    EXPECT_EQ(m_paragraph->CountChildren(true, nullptr), 1u);
    // A markup key wins over every directive.
    TextScene both;
    both.Fill(R"({"html": "<b>x</b>", "text": "plain"})");
    EXPECT_EQ(both.After(), "*x");
    EXPECT_EQ(both.m_run->GetText(), StringRef("placeholder"));
}

TEST_F(TemplateNodeTest, RefusesMarkupThatIsNoTextOrHasNoParagraph) {
    struct Case {
        const char* json;
        const char* message;
    } cases[] = {
        {R"({"markdown": 3})", "Template error: Markdown replacement value must be a string in the input JSON. Tag: 'name'."},
        {R"({"markdown": null, "html": "x"})",
         "Template error: Markdown replacement value must be a string in the input JSON. Tag: 'name'."},
        {R"({"html": ["x"]})", "Template error: HTML replacement value must be a string in the input JSON. Tag: 'name'."},
        {R"({"html": "<b>open"})", "Template error: Unclosed HTML tag."},
    };
    // A null markdown is refused even with a usable html next to it, so null does not count as an
    // absent key here, unlike {"text": null}, which hides the node.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        TextScene scene;
        try {
            scene.Fill(c.json);
            ADD_FAILURE() << "accepted";
        } catch (const TemplateException& e) {
            EXPECT_STREQ(e.GetMessage(), c.message);
        }
    }
    // Outside a paragraph, markup has nowhere to go.
    TextScene block;
    SimpleTemplateNode* outside = block.m_document.RootNode().AddChild<SimpleTemplateNode>(ChildPosition::End());
    // Takes the style from the scene's first node, so it has to come before m_node is pointed at
    // the outside one. Fill then works on that node, whose path holds no paragraph.
    outside->AddChild<SimpleTextRun>(ChildPosition::End(), block.m_node->GetTemplateTextStyle(), StringRef("p"));
    block.m_node = outside;
    EXPECT_THROW(block.Fill(R"({"markdown": "x"})"), TemplateException);
}

TEST(TemplatePath, StepsInDocumentOrderWithinItsBounds) {
    SimpleFlowDocument document;
    SimpleGroup* top = document.RootNode().AddGroup(ChildPosition::End());
    SimpleGroup* a = top->AddGroup(ChildPosition::End());
    SimpleGroup* a1 = a->AddGroup(ChildPosition::End());
    SimpleGroup* a2 = a->AddGroup(ChildPosition::End());
    SimpleGroup* b = top->AddGroup(ChildPosition::End());
    // Takes the path by reference, so the caller can look at where a finished walk left it. The
    // start element is not among the results, since a step is made before anything is recorded.
    auto walk = [](TemplatePath& path, const iContentElement* stop, const iContentElement* bounding) {
        std::vector<const iContentElement*> seen;
        while (AdvanceTemplatePath(path, stop, bounding)) seen.push_back(path.back());
        return seen;
    };
    TemplatePath path;
    path.PushBack(top);
    // A parent comes before its children, and those come before its next sibling: a, then a1 and
    // a2, then b.
    EXPECT_EQ(walk(path, nullptr, nullptr), (std::vector<const iContentElement*>{a, a1, a2, b}));
    ASSERT_EQ(path.size(), 2u);  // a failed step leaves the path as it was; the bottom is never left
    EXPECT_EQ(path.back(), b);

    // A stop element ends the walk before it.
    path.Clear();
    path.PushBack(top);
    EXPECT_EQ(walk(path, a2, nullptr), (std::vector<const iContentElement*>{a, a1}));
    path.Clear();
    path.PushBack(top);
    EXPECT_EQ(walk(path, a, nullptr), (std::vector<const iContentElement*>{}));
    // The children of the bounding element do not step on to their siblings:
    // from a1, bounded by top, the walk stays inside a.
    path.Clear();
    path.PushBack(top);
    path.PushBack(a);
    path.PushBack(a1);
    // From a1 the path steps to a2. Going on would mean climbing to a and stepping to b, but a is
    // a child of the bounding top, so the walk ends.
    EXPECT_EQ(walk(path, nullptr, top), (std::vector<const iContentElement*>{a2}));
    // The walk above left the path three deep at a2, so it is cut back to top and a before a1 is
    // put on again.
    path.Resize(2);
    path[1] = a;
    path.PushBack(a1);
    EXPECT_EQ(walk(path, nullptr, a), (std::vector<const iContentElement*>{}));
    TemplatePath empty;
    EXPECT_FALSE(AdvanceTemplatePath(empty, nullptr, nullptr));
}

TEST_F(TemplateNodeTest, ClonesKeepTagStyleAndCounterAndNameTheirSource) {
    m_node->SetCounter(7);
    m_node->SetFlags(TemplateFlags::kTemplateInserted);
    auto* clone = static_cast<SimpleTemplateNode*>(m_node->CloneInto(*m_paragraph, 0, ChildPosition::End()));
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->GetTypeId(), TypeId::kTemplateNode);
    EXPECT_EQ(clone->GetTag().m_kind, 1);
    EXPECT_EQ(clone->GetTag().m_name, "name");
    EXPECT_EQ(clone->GetCounter(), 7u);
    // The link goes one way: the clone names the node it was made from, and the original names
    // none.
    EXPECT_EQ(clone->GetTemplateSource(), m_node);
    EXPECT_EQ(m_node->GetTemplateSource(), nullptr);
    EXPECT_EQ(clone->GetFlags(), m_node->GetFlags());
    EXPECT_EQ(clone->GetTemplateTextStyle(), m_node->GetTemplateTextStyle());
    ASSERT_TRUE(clone->FirstChild() && clone->FirstChild()->IsKind(TypeId::kTextRun));
    // The placeholder is copied along with the node, so the clone has a run of its own with the
    // same text.
    EXPECT_NE(clone->FirstChild(), m_run);
    EXPECT_EQ(static_cast<const SimpleTextRun*>(clone->FirstChild())->GetText(), StringRef("placeholder"));
}

TEST_F(TemplateNodeTest, TheWrittenTreeReadsBackWithItsTag) {
    const std::string written = WriteFlowDocument(m_document, 0);
    EXPECT_NE(written.find("\"Tag\": \"name\""), std::string::npos) << written;
    SimpleFlowDocument read;
    ReadFlowDocument(written, read);
    // Comparing the two written forms covers what the writer puts out for the whole tree in one
    // check. Equal text alone would not show which kind of element was created on reading, hence
    // the search below.
    EXPECT_EQ(WriteFlowDocument(read, 0), written);
    // The node is found again, as the template node it was, placeholder and all.
    const iContentElement* node = nullptr;
    // The node sits three levels down: section, paragraph, child. Elements for which AsNode gives
    // null are passed over.
    for (const iContentElement* e = read.RootNode().FirstChild(); e && !node; e = e->NextElement()) {
        const iContentNode* section = AsNode(e);
        for (const iContentElement* p = section ? section->FirstChild() : nullptr; p && !node; p = p->NextElement())
            if (const iContentNode* para = AsNode(p))
                for (const iContentElement* c = para->FirstChild(); c; c = c->NextElement())
                    if (c->IsKind(TypeId::kTemplateNode)) node = c;
    }
    ASSERT_TRUE(node);
    EXPECT_EQ(static_cast<const SimpleTemplateNode*>(node)->GetTag().m_name, "name");
}

class TemplateWorkingCopyTest : public TemplateNodeTest {
protected:
    // The pools are attached before a test body runs, ahead of the first AsMutable call. The order
    // of the members matters: m_pagination is built from m_core, so m_core must come first, and
    // destruction in reverse leaves the pools until last.
    TemplateWorkingCopyTest() { m_core.m_pools = &m_pools; }
    PoolManagerSet m_pools;
    PaginationContextCore m_core;
    PaginationContext m_pagination{m_core};
};

TEST_F(TemplateWorkingCopyTest, ChildrenStandForTheNodeAndGoOnWithItsSibling) {
    SimpleTextRun* after = m_paragraph->AddText(StringRef("after"));
    SimpleTextRun* second =
        m_node->AddChild<SimpleTextRun>(ChildPosition::End(), m_node->GetTemplateTextStyle(), StringRef("two"));
    iMutableElement* copy = m_node->AsMutable(nullptr, m_pagination);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->IsKind(TypeId::kMutableTextRun));
    // The chain runs through both children's copies, then on to "after".
    std::vector<const iConstElement*> chain;
    const iConstElement* e = copy;
    // Stops after eight elements so that a chain linked back into itself fails the test and does
    // not hang it.
    for (int i = 0; e && i < 8; ++i, e = e->Next()) chain.push_back(e);
    ASSERT_GE(chain.size(), 3u);
    EXPECT_TRUE(chain[1]->IsMutable());
    // The last link is the paragraph's own run, not a copy: the node's copies end where its
    // sibling begins.
    EXPECT_EQ(chain.back(), after);
    (void)second;

    // Hidden, or without children: one null element before the sibling.
    m_node->SetFlags(TemplateFlags::kHidden);
    iMutableElement* hidden = m_node->AsMutable(nullptr, m_pagination);
    ASSERT_TRUE(hidden);
    EXPECT_TRUE(hidden->IsKind(TypeId::kNullElement));
    EXPECT_EQ(hidden->Next(), after);
    SimpleTemplateNode* empty = m_paragraph->AddChild<SimpleTemplateNode>(ChildPosition::Before(after));
    iMutableElement* none = empty->AsMutable(nullptr, m_pagination);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->IsKind(TypeId::kNullElement));
    EXPECT_EQ(none->Next(), after);
}

class RunNames : public iTemplateNameListProvider {
public:
    std::vector<std::string> NamesFor(ElementTypeId kind) const override {
        // Answers differ by kind, so a caller asking for the wrong one would end up with "other"
        // in the list.
        if (kind == TypeId::kMutableTextRun) return {"greeting", "en"};
        return {"other"};
    }
};

// A run standing for a node with a name-list provider carries its names;
// its clones keep them.
TEST_F(TemplateWorkingCopyTest, RunCopiesCarryTheTagsNames) {
    TemplateTag tag = m_node->GetTag();
    tag.m_names = std::make_shared<RunNames>();
    m_node->SetTag(tag);
    iMutableElement* copy = m_node->AsMutable(nullptr, m_pagination);
    ASSERT_TRUE(copy && copy->IsKind(TypeId::kMutableTextRun));
    // The names are joined with commas, in the order the provider gives them.
    EXPECT_EQ(static_cast<MutableTextRun*>(copy)->NameList(), "greeting,en");
    iMutableElement* clone = copy->Clone(m_pagination, nullptr);
    ASSERT_TRUE(clone && clone->IsKind(TypeId::kMutableTextRun));
    EXPECT_EQ(static_cast<MutableTextRun*>(clone)->NameList(), "greeting,en");
    // Without a provider, none.
    TextScene plain;
    iMutableElement* bare = plain.m_node->AsMutable(nullptr, m_pagination);
    ASSERT_TRUE(bare && bare->IsKind(TypeId::kMutableTextRun));
    EXPECT_EQ(static_cast<MutableTextRun*>(bare)->NameList(), "");
}

}  // namespace
}  // namespace kzr::Layout
