// The flow document and its sections: construction, identifiers, content
// roots, layout modes, listeners, embedded fonts, the auxiliary section,
// header and footer choice, section properties and the per-section page
// geometry of the pagination description.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/JsonSerializer.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Model/Reference.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Common/BasicContentBuffer.h"
#include "Layout/Style/FrugalStyleManager.h"
#include "Layout/Style/GradientFill.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {
namespace {

// Keeps each notification as a string in order of arrival, so a test can check what was sent, how
// often and in which order. The document is given a plain pointer to it, so the tests declare
// listeners before the document and they outlive it.
class FlowDocListener final : public iResourceChangeListener {
public:
    void NodeDeleted(iContentNode*) override { m_events.push_back("deleted"); }
    void PropertyChanged(iContentNode*, UInt32 id) override { m_events.push_back("property " + std::to_string(id)); }
    void NodeChanged(iContentNode*) override { m_events.push_back("changed"); }
    std::vector<std::string> m_events;
};

// Writes one section's own properties through the tree serializer and returns the JSON. Finish
// comes before the text is read. Flags 0 asks for what differs from the defaults, 1 for
// everything.
std::string FlowDocSectionJson(const DocumentSection& section, UInt32 flags) {
    JsonSerializer json(false, false, true);
    InliningTreeSerializer tree(json);
    section.WriteNodeProperties(tree, flags);
    tree.Finish();
    return json.GetJsonText().ToString();
}

TEST(SimpleFlowDocument, ANewDocumentHasOneSectionAndItsDefaults) {
    SimpleFlowDocument doc;
    DocumentSection& section = doc.CurrentSection();
    // First and last child are the same node, so the new section is the root's single child. The
    // cast brings both sides to one pointer type for the comparison.
    EXPECT_EQ(doc.RootNode().FirstChild(), static_cast<iContentElement*>(&section));
    EXPECT_EQ(doc.RootNode().LastChild(), static_cast<iContentElement*>(&section));
    EXPECT_EQ(doc.AuxiliarySectionIfAny(), nullptr);
    EXPECT_EQ(doc.StyleManager().GetDefaultTextStyle().GetFontFace(), StringRef("Arial"));
    // Each call uses up an identifier, starting at 1.
    EXPECT_EQ(doc.NextId(), 1u);
    EXPECT_EQ(doc.NextId(), 2u);
    // The number is handed out before the count is raised: the first note gets 0 and the count is
    // then 1.
    EXPECT_EQ(doc.NextNoteNumber(), 0u);
    EXPECT_EQ(doc.NoteCount(), 1u);
    const iSectionDescription& page = doc.CurrentDescription().DefaultDescription();
    EXPECT_DOUBLE_EQ(page.GetPageWidth(), 612.0);
    EXPECT_DOUBLE_EQ(page.GetPageHeight(), 792.0);
    // The document sets this margin of 72 points, one inch, itself: a bare section description
    // starts with margins of 0.
    EXPECT_DOUBLE_EQ(page.GetLeftMargin(), 72.0);
    EXPECT_EQ(doc.CurrentDescription().GetExpectedNumPages(), 0);
    EXPECT_EQ(doc.PaginationOptions().GetTrackedChangesMode(), 2);
    EXPECT_EQ(doc.PaginationOptions().GetIntegerOption(), 720);
    // Nothing may be read from files or the network until the caller says so.
    EXPECT_TRUE(doc.Policy().FileBase().empty());
    EXPECT_FALSE(doc.Policy().NetworkAllowed());
    // Building the document and its first section does not count as a change.
    EXPECT_EQ(doc.ChangeCount(), 0u);
    doc.NotifyChanged();
    EXPECT_EQ(doc.ChangeCount(), 1u);
}

TEST(SimpleFlowDocument, LayoutModesEndOnlyTheirOwnMode) {
    SimpleFlowDocument doc;
    doc.BeginLayoutMode1();
    // Ending a mode that is not the current one does nothing, so mode 1 stays on until its own end
    // call.
    doc.EndLayoutMode2();
    EXPECT_EQ(doc.LayoutMode(), 1u);
    doc.EndLayoutMode1();
    EXPECT_EQ(doc.LayoutMode(), 0u);
    doc.BeginLayoutMode3();
    EXPECT_EQ(doc.LayoutMode(), 3u);
    doc.EndLayoutMode3();
    EXPECT_EQ(doc.LayoutMode(), 0u);
}

TEST(SimpleFlowDocument, ContentRootsAndIdentifiers) {
    SimpleFlowDocument doc;
    // Identifier 0 belongs to the root node, but there is no record behind it: the lookup and the
    // registration give null although ObjectId answers 0.
    EXPECT_EQ(doc.FindObjectById(0), nullptr);
    EXPECT_EQ(doc.FindObjectById(1), nullptr);
    EXPECT_EQ(doc.RegisterContentRoot(&doc.RootNode()), nullptr);
    EXPECT_EQ(doc.ObjectId(&doc.RootNode()), 0);
    // A section has a parent: no identifier, and no record that would own it
    // beside its parent.
    EXPECT_EQ(doc.ObjectId(&doc.CurrentSection()), -1);
    // Registering a node that has a parent is refused with null, not with an exception.
    EXPECT_EQ(doc.RegisterContentRoot(&doc.CurrentSection()), nullptr);

    // Creating a header also registers it as a content root, which is where its identifier 1 comes
    // from.
    DocumentSection* header = doc.CurrentSection().CreateHeaderFooter(eHeaderSection, eOddPages);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->GetSectionKind(), eHeaderSection);
    EXPECT_EQ(doc.ObjectId(header), 1);
    ASSERT_NE(doc.FindObjectById(1), nullptr);
    EXPECT_EQ(doc.FindObjectById(1)->mp_root, header);
    EXPECT_EQ(doc.RegisterContentRoot(header), doc.FindObjectById(1));  // the same record again
    DocumentSection* footer = doc.CurrentSection().CreateHeaderFooter(eFooterSection, eFirstPage);
    // Headers and footers share one sequence of identifiers.
    EXPECT_EQ(doc.ObjectId(footer), 2);
    // The odd-page slot is already filled, so the call returns the header it holds and makes no
    // second one.
    EXPECT_EQ(doc.CurrentSection().CreateHeaderFooter(eHeaderSection, eOddPages), header);
}

TEST(SimpleFlowDocument, ListenersHearInOrderAndGoAllAtOnce) {
    FlowDocListener a, b;
    SimpleFlowDocument doc;
    doc.AddChangeListener(&a);
    doc.AddChangeListener(&b);
    // Listeners are not checked for duplicates: a is now listed twice and hears each notification
    // twice, which gives the 2 events below for a single call.
    doc.AddChangeListener(&a);
    doc.NotifyPropertyChanged(&doc.CurrentSection(), 8);
    EXPECT_EQ(a.m_events.size(), 2u);
    EXPECT_EQ(b.m_events, (std::vector<std::string>{"property 8"}));
    // Removal takes out both entries of a at once, so of three entries just b's is left. The next
    // notification leaves a's event count at 2.
    doc.RemoveChangeListener(&a);
    EXPECT_EQ(doc.ChangeListenerCount(), 1u);
    doc.NotifyNodeChanged(&doc.CurrentSection());
    EXPECT_EQ(a.m_events.size(), 2u);
    EXPECT_EQ(b.m_events.back(), "changed");
    // The tracked-change manager listens from its first request on.
    doc.TrackChangesManager();
    EXPECT_EQ(doc.ChangeListenerCount(), 2u);
    // Asking again returns the same manager and does not add it as a listener a second time; the
    // count below stays at 2.
    EXPECT_EQ(&doc.TrackChangesManager(), &doc.TrackChangesManager());
    EXPECT_EQ(doc.ChangeListenerCount(), 2u);
}

TEST(SimpleFlowDocument, EmbeddedFontsByNameAndStyle) {
    SimpleFlowDocument doc;
    auto bytes = std::make_shared<const std::vector<UInt8>>(std::vector<UInt8>{1, 2, 3});
    doc.AddEmbeddedFont("Zed", true, false, bytes);
    doc.AddEmbeddedFont("Ab", false, true, bytes);
    // A font without data still gets an entry: it is in the list below, with empty bytes.
    doc.AddEmbeddedFont("Ab", false, false, nullptr);
    EXPECT_EQ(doc.EmbeddedFontBytesFor("Zed", true, false).size(), 3u);
    EXPECT_TRUE(doc.EmbeddedFontBytesFor("Zed", false, false).empty());
    EXPECT_TRUE(doc.EmbeddedFontBytesFor("Ab", false, false).empty());
    EXPECT_EQ(doc.EmbeddedFontFor("zed", true, false), nullptr);
    // Fonts were added as Zed, then Ab with style 2, then Ab with style 0, so the expected order
    // cannot come from insertion. The first flag does not set style bit 2, the second one does.
    const std::vector<EmbeddedFontRef> list = doc.EmbeddedFontList();
    ASSERT_EQ(list.size(), 3u);
    // Shorter names first, then the style bits.
    EXPECT_EQ(list[0]->m_name, "Ab");
    EXPECT_EQ(list[0]->m_style, 0u);
    EXPECT_EQ(list[1]->m_style, 2u);
    EXPECT_EQ(list[2]->m_name, "Zed");
}

TEST(SimpleFlowDocument, FontNamesSayTheirWeightAndFontsWithoutDataAreMissing) {
    SimpleFlowDocument doc;
    auto bytes = std::make_shared<const std::vector<UInt8>>(std::vector<UInt8>{1, 2, 3, 4});
    // The name and bold flag given, then the pair the entry must be found under afterwards. The
    // suffix goes when bold is asked for and the name ends in a separate word "Bold"; "ExtraBold"
    // stays whole. In "SemiBold Sans" the weight is part of the family name, so the font is filed
    // as not bold.
    struct Case {
        const char* name;
        bool bold;
        const char* filed_as;
        bool filed_bold;
    } cases[] = {
        {"Gentium Bold", true, "Gentium", true},          // the suffix is the weight
        {"Gentium Bold", false, "Gentium Bold", false},   // without bold the name stays
        {"Gentium ExtraBold", true, "Gentium ExtraBold", true},
        {"SemiBold Sans", true, "SemiBold Sans", false},  // the family names its weight
        {"Plain", true, "Plain", true},
    };
    // The cases share one document, so each must file its font under a name and weight that no
    // other case uses.
    for (const Case& c : cases) {
        // The call returns the bytes now held for the font, here the 4 passed in.
        EXPECT_EQ(doc.AddEmbeddedFont(c.name, c.bold, false, bytes).size(), 4u) << c.name;
        EXPECT_NE(doc.EmbeddedFontFor(c.filed_as, c.filed_bold, false), nullptr) << c.name;
    }
    // Case matters.
    EXPECT_EQ(doc.EmbeddedFontFor("gentium", true, false), nullptr);

    // Without data: empty bytes, remembered as missing; data given later
    // fills the entry, which stays among the missing.
    EXPECT_EQ(doc.AddEmbeddedFont("Later", false, true, nullptr).size(), 0u);
    EXPECT_TRUE(doc.EmbeddedFontBytesFor("Later", false, true).empty());
    // The second call finds the entry made without data and fills it, so the lookup below now
    // gives 4 bytes.
    EXPECT_EQ(doc.AddEmbeddedFont("Later", false, true, bytes).size(), 4u);
    EXPECT_EQ(doc.EmbeddedFontBytesFor("Later", false, true).size(), 4u);
    // One entry shows that the failed lookup of "gentium" was not recorded as a missing font, and
    // that filling "Later" did not take it off the list. The pair holds the name and the style
    // bits, here 2.
    const auto missing = doc.MissingFonts();
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].first, "Later");
    EXPECT_EQ(missing[0].second, 2u);
}

TEST(SimpleFlowDocument, SerializedAsItsTreeAndItsStyles) {
    SimpleFlowDocument doc;
    // The text of this run is unusual enough to be searched for, so its position shows which part
    // of the output holds the tree.
    doc.AddParagraph().InsertTextRun("serialized", doc.StyleManager().NewTextStyle(), ChildPosition::End());
    JsonSerializer json(false, false, true);
    doc.Serialize(json);
    const std::string text = json.GetJsonText().ToString();
    const std::size_t document = text.find("\"Document\":{");
    const std::size_t styles = text.find("\"Styles\":{");
    ASSERT_NE(document, std::string::npos) << text;
    ASSERT_NE(styles, std::string::npos) << text;
    EXPECT_LT(document, styles);
    const std::size_t run = text.find("\"serialized\"");
    // The run must stand after the opening of "Document" and before "Styles", which puts it inside
    // the tree and not among the styles.
    EXPECT_TRUE(run > document && run < styles) << text;
    EXPECT_NE(text.find("\"DefaultTextStyle\""), std::string::npos) << text;
}

TEST(SimpleFlowDocument, NoteSpecialsArePerTypeAndMadeOnce) {
    SimpleFlowDocument doc;
    // The Get form just looks and returns null while nothing has been made; SpecialFootnoteContent
    // creates the entry on first use. After that both give the same object.
    EXPECT_EQ(doc.GetSpecialFootnoteContent(1), nullptr);
    SimpleReference& separator = doc.SpecialFootnoteContent(1);
    EXPECT_EQ(&doc.SpecialFootnoteContent(1), &separator);
    EXPECT_EQ(doc.GetSpecialFootnoteContent(1), &separator);
    // Footnotes and endnotes keep separate sets, so the same type number gives two objects.
    EXPECT_NE(&doc.SpecialEndnoteContent(1), &separator);
    EXPECT_EQ(doc.GetSpecialEndnoteContent(0), nullptr);
    // Types outside the range throw from the creating and from the looking form alike, so a bad
    // type is not mistaken for an entry that is still to be made.
    EXPECT_THROW(doc.SpecialFootnoteContent(3), LayoutAssertException);
    EXPECT_THROW(doc.GetSpecialEndnoteContent(-1), LayoutAssertException);
}

TEST(SimpleFlowDocument, OnlyASoundDocumentIsPaginated) {
    SimpleFlowDocument doc;
    NullContentStream out;
    PaginationSettings settings;
    doc.AddParagraph().InsertTextRun("text", doc.StyleManager().NewTextStyle(), ChildPosition::End());
    std::unique_ptr<SimplePagination> pagination =
        doc.CreatePagination(doc.CurrentDescription(), &out, &doc.Monitor(), settings);
    ASSERT_NE(pagination, nullptr);
    EXPECT_EQ(&pagination->Document(), &doc);
    // The pagination refers to the document, so it is released before the document is changed
    // below.
    pagination.reset();

    // A paragraph holding a paragraph needs tab stops.
    SimpleParagraph& outer = doc.AddParagraph();
    // AddChild accepts the nesting without complaint; the structure is checked when a pagination
    // is created.
    outer.AddChild<SimpleParagraph>(ChildPosition::End());
    // EXPECT_THROW could not look at the message, so the exception is caught by hand. ADD_FAILURE
    // reports the case in which nothing is thrown.
    try {
        doc.CreatePagination(doc.CurrentDescription(), &out, nullptr, settings);
        ADD_FAILURE() << "a broken document was paginated";
    } catch (const BadDocumentException& e) {
        EXPECT_NE(std::string(e.what()).find("broken flow doc"), std::string::npos) << e.what();
    }

    // The measuring core is made once.
    EXPECT_EQ(&doc.GetMeasuringContext(), &doc.GetMeasuringContext());
}

TEST(SimpleFlowDocument, ParagraphsGoToTheCurrentSectionOrAfterANode) {
    SimpleFlowDocument doc;
    SimpleParagraph& first = doc.AddParagraph();
    SimpleParagraph& last = doc.AddParagraph();
    // Made last but placed after the first, so the order in the section becomes first, middle,
    // last.
    SimpleParagraph& middle = doc.AddParagraphAfter(&first);
    DocumentSection& section = doc.CurrentSection();
    EXPECT_EQ(section.FirstChild(), static_cast<iContentElement*>(&first));
    EXPECT_EQ(first.Next(), static_cast<iContentElement*>(&middle));
    EXPECT_EQ(middle.Next(), static_cast<iContentElement*>(&last));
    // A new paragraph has a style from the start, without the caller setting one.
    EXPECT_FALSE(first.GetStyleHandle().IsEmpty());
    // With no node to follow, the paragraph is made but not put into the section, whose count
    // stays at 3. DeleteNode must therefore also accept a node outside the section.
    SimpleParagraph& loose = doc.AddParagraphAfter(nullptr);
    EXPECT_EQ(section.CountChildren(true, nullptr), 3u);
    doc.DeleteNode(&loose);
    doc.SetDefaultLanguage("de-CH");
    EXPECT_EQ(doc.DefaultLanguage(), "de-CH");
}

// Records a single move whose x tells which drawer ran, so that leftovers of an earlier recording
// would show up in the buffer.
class FlowDocBackgroundDrawer final : public iBackgroundDrawer {
public:
    explicit FlowDocBackgroundDrawer(Int32 x) : m_x(x) {}
    void Record(BasicContentBuffer& buffer) override { buffer.MoveTo(m_x, 0); }
    Int32 m_x;
};

TEST(SimpleFlowDocument, BackgroundIsCopiedAndRecordedAfresh) {
    SimpleFlowDocument doc;
    EXPECT_FALSE(doc.HasBackgroundGradient());
    EXPECT_FALSE(doc.HasBackgroundContent());
    GradientFill gradient;
    gradient.AddStop(0, 0xFF0000FFu);
    doc.SetBackgroundGradient(gradient);
    gradient.AddStop(1, 0xFFFF0000u);  // the document keeps its own copy
    ASSERT_TRUE(doc.HasBackgroundGradient());
    // The source gradient has two stops by now; the document still has the one it was given.
    EXPECT_EQ(doc.BackgroundGradient()->StopCount(), 1u);
    EXPECT_EQ(doc.BackgroundGradient()->Stops()[0].m_color, 0xFF0000FFu);
    FlowDocBackgroundDrawer first(1), second(2);
    doc.RecordBackground(first);
    // The second recording has to start from an empty buffer. If it were appended, a move to 1
    // would stand before the move to 2 and the comparison with the expected buffer would fail.
    doc.RecordBackground(second);
    BasicContentBuffer expected;
    expected.MoveTo(2, 0);
    ASSERT_TRUE(doc.HasBackgroundContent());
    EXPECT_EQ(*doc.BackgroundContent(), expected);
    doc.SetBackgroundColor(0xFF00FF00u);
    EXPECT_EQ(doc.BackgroundColor(), 0xFF00FF00u);
}

TEST(SimpleFlowDocument, DocumentPropertiesAndName) {
    SimpleFlowDocument doc;
    std::string value;
    // A name that was not set is reported by the return value, not by an exception.
    EXPECT_FALSE(doc.GetProperty("author", value));
    doc.SetProperty("author", "me");
    EXPECT_TRUE(doc.GetProperty("author", value));
    EXPECT_EQ(value, "me");
    doc.SetName("report");
    EXPECT_EQ(doc.Name(), "report");
}

TEST(SimpleFlowDocument, SectionsAndTheAuxiliarySection) {
    SimpleFlowDocument doc;
    DocumentSection& first = doc.CurrentSection();
    // 4 is the continuous break that the auxiliary section is later expected to have.
    first.SetPageBreakType(4);
    first.SetName("intro");
    DocumentSection* header = first.CreateHeaderFooter(eHeaderSection, eFirstPage);
    DocumentSection& second = doc.AddSection();
    EXPECT_EQ(&doc.CurrentSection(), &second);
    EXPECT_EQ(first.Next(), static_cast<iContentElement*>(&second));
    EXPECT_EQ(doc.RootNode().LastChild(), static_cast<iContentElement*>(&second));

    // Deleting the current section makes the last one left current.
    doc.DeleteNode(&second);
    EXPECT_EQ(&doc.CurrentSection(), &first);
    // A registered header is owned by its references, not by a parent.
    EXPECT_THROW(doc.DeleteNode(header), LayoutException);
    doc.AddSection();
    DocumentSection& current = doc.CurrentSection();
    current.CopyFrom(first);
    // Continuous whatever the current section's break.
    current.SetPageBreakType(2);
    // Made on the first request from the current section and appended after it; later requests
    // return the same one. AuxiliarySectionIfAny looks without creating.
    DocumentSection& aux = doc.AuxiliarySection();
    EXPECT_EQ(&doc.AuxiliarySection(), &aux);
    EXPECT_EQ(doc.AuxiliarySectionIfAny(), &aux);
    EXPECT_EQ(aux.GetPageBreakType(), 4);
    // The name travelled from the first section to the current one by CopyFrom, and from there to
    // the auxiliary section.
    EXPECT_EQ(aux.GetName(), StringRef("intro"));
    EXPECT_EQ(aux.GetHeaderFooter(eHeaderSection, eFirstPage), header);  // shared, not copied
    EXPECT_EQ(doc.RootNode().LastChild(), static_cast<iContentElement*>(&aux));
}

// One call of HeaderFor and the header it should pick. The layout mode is passed to the call and
// not set on the document.
struct FlowDocHeaderCase {
    UInt32 layout_mode;
    Int32 display_page;
    Int32 page_index;
    bool with_first;
    const char* expected;  // "first", "odd", "even" or "none"
};

// In mode 0 the page index decides about the first page: display number 7 at index 0 gets the
// first-page header, at index 1 the odd one. In mode 2 the display number does: 1 at index 4 gets
// the first-page header, 3 at index 0 the odd one.
TEST(DocumentSection, HeaderChoice) {
    const FlowDocHeaderCase cases[] = {
        {0, 2, 0, false, "none"},  // no even header, no first
        {0, 3, 0, false, "odd"},   // page index 0 without a first-page header: by the number
        {0, 2, 5, false, "none"},
        {0, 7, 0, true, "first"},
        {0, 7, 1, true, "odd"},
        {2, 1, 4, true, "first"},  // mode 2: the display number decides
        {2, 3, 0, true, "odd"},
    };
    for (const FlowDocHeaderCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.layout_mode) + " " + std::to_string(c.display_page) + " " +
                     std::to_string(c.page_index));
        // A fresh document for each case, because a header made for one case would still fill its
        // slot in the next.
        SimpleFlowDocument doc;
        DocumentSection& s = doc.CurrentSection();
        DocumentSection* odd = s.CreateHeaderFooter(eHeaderSection, eOddPages);
        DocumentSection* first = c.with_first ? s.CreateHeaderFooter(eHeaderSection, eFirstPage) : nullptr;
        const DocumentSection* got = s.HeaderFor(c.layout_mode, c.display_page, c.page_index);
        // Null is tested before the comparisons, so a result of none is not confused with the null
        // that stands for a first-page header that was not made.
        const std::string name = got == nullptr ? "none" : got == odd ? "odd" : got == first ? "first" : "other";
        EXPECT_EQ(name, c.expected);
        // No footer exists in these cases, so a header must not be returned in its place.
        EXPECT_EQ(s.FooterFor(c.layout_mode, c.display_page, c.page_index), nullptr);
    }
}

TEST(DocumentSection, PropertiesByIdAndColumns) {
    SimpleFlowDocument doc;
    DocumentSection& s = doc.CurrentSection();
    // As with page geometry, a string is accepted for a numeric property and stored as 0.
    EXPECT_TRUE(s.SetProperty(SectionPropertyId::kPageBreakType, PropertyValue::String("x"), 0));
    EXPECT_EQ(s.GetPageBreakType(), 0);
    const double two = 2;
    EXPECT_TRUE(s.SetProperty(SectionPropertyId::kBorderRule, PropertyValue::Number(two), 0));
    EXPECT_EQ(s.GetBorderRule(), 2);
    const bool yes = true;
    EXPECT_TRUE(s.SetProperty(SectionPropertyId::kDisplayRtl, PropertyValue::Bool(yes), 0));
    EXPECT_TRUE(s.GetDisplayRtl());
    EXPECT_TRUE(s.SetProperty(SectionPropertyId::kName, PropertyValue::String("body"), 0));
    EXPECT_EQ(s.GetName(), StringRef("body"));

    // This adds the first column. The GetPropertyTarget call below appends a second and returns
    // it, so the width goes to columns[1] and the first column stays as it is.
    s.AddColumn(true, 100, 10);
    iSettableProperties* column = s.GetPropertyTarget(SectionPropertyId::kColumns);
    ASSERT_NE(column, nullptr);
    // Column widths are plain points in the stream, unlike page lengths: 144 comes back as 144.
    const double width = 144;
    EXPECT_TRUE(column->SetProperty(SectionPropertyId::kWidth, PropertyValue::Number(width), 0));
    UInt32 count = 0;
    const Column* columns = s.GetColumns(count);
    ASSERT_EQ(count, 2u);
    EXPECT_DOUBLE_EQ(columns[1].GetWidth(), 144.0);
    // An empty value removes the columns altogether: the array pointer is null and the count,
    // which still holds 2, is set to 0.
    EXPECT_TRUE(s.SetProperty(SectionPropertyId::kColumns, PropertyValue(), 0));  // clears
    EXPECT_EQ(s.GetColumns(count), nullptr);
    EXPECT_EQ(count, 0u);

    // Headers by identifier: known ones are stored, unknown ones leave the slot.
    DocumentSection* header = s.CreateHeaderFooter(eHeaderSection, eOddPages);
    // 1 is the identifier the header got when it was created, being the first one registered in
    // this document. Storing it in the even slot makes both slots share one section.
    const double id = 1, unknown = 99;
    EXPECT_TRUE(s.SetProperty(SectionPropertyId::kHeaderEvenPage, PropertyValue::Number(id), 0));
    EXPECT_EQ(s.GetHeaderFooter(eHeaderSection, eEvenPages), header);
    // An unknown identifier still returns true, so the result does not tell whether a header was
    // found.
    EXPECT_TRUE(s.SetProperty(SectionPropertyId::kHeaderEvenPage, PropertyValue::Number(unknown), 0));
    EXPECT_EQ(s.GetHeaderFooter(eHeaderSection, eEvenPages), header);
    // An empty value clears the slot, whereas an unknown identifier leaves it alone.
    EXPECT_TRUE(s.SetProperty(SectionPropertyId::kHeaderEvenPage, PropertyValue(), 0));
    EXPECT_EQ(s.GetHeaderFooter(eHeaderSection, eEvenPages), nullptr);
    // A header section keeps no headers of its own: no slot can refer back.
    EXPECT_TRUE(header->SetProperty(SectionPropertyId::kHeaderOddPage, PropertyValue::Number(id), 0));
    EXPECT_EQ(header->GetHeaderFooter(eHeaderSection, eOddPages), nullptr);
    EXPECT_EQ(header->GetPropertyTarget(SectionPropertyId::kHeaderOddPage), nullptr);
}

TEST(DocumentSection, CopyIntoAHeaderKeepsItsSlots) {
    SimpleFlowDocument doc;
    DocumentSection& body = doc.CurrentSection();
    DocumentSection* header = body.CreateHeaderFooter(eHeaderSection, eFirstPage);
    body.CreateHeaderFooter(eFooterSection, eOddPages);
    body.SetBorderArea(5);
    // Plain values such as the border area are copied, the slots are not. The body's first-page
    // slot holds this very header, so copying the slots would make it refer to itself.
    header->CopyFrom(body);
    EXPECT_EQ(header->GetBorderArea(), 5);
    EXPECT_EQ(header->GetHeaderFooter(eFooterSection, eOddPages), nullptr);
}

TEST(DocumentSection, NotesAndLineNumbering) {
    SimpleFlowDocument doc;
    DocumentSection& s = doc.CurrentSection();
    // The numbering object is made on the first call, already with a format, an indent and a
    // style.
    iLineNumbering& numbering = s.GetOrCreateLineNumbering();
    EXPECT_EQ(numbering.GetFormat(), "{{#}}");
    EXPECT_EQ(numbering.GetNumberingStart(), 0);
    EXPECT_EQ(numbering.GetIndent(), 720);
    EXPECT_NE(numbering.GetStyleObject(), nullptr);
    const double five = 5;
    // The property counts from 1 and the getter from 0, so a start of 5 is read back as 4.
    EXPECT_TRUE(numbering.SetProperty(SectionPropertyId::kNumberingStart, PropertyValue::Number(five), 0));
    EXPECT_EQ(numbering.GetNumberingStart(), 4);
    EXPECT_TRUE(numbering.SetProperty(SectionPropertyId::kStyle, PropertyValue(), 0));
    EXPECT_EQ(numbering.GetStyleObject(), nullptr);
    // With the style removed this gives null and does not create a new style, unlike the column
    // target of a section, which appends a column.
    EXPECT_EQ(numbering.GetPropertyTarget(SectionPropertyId::kStyle), nullptr);

    EXPECT_FALSE(s.GetOrCreateFootnoteProperties().IsEndnote());
    // The two kinds start out different: footnotes with position 2 and format 1, endnotes with
    // position 1 and format 2.
    EXPECT_EQ(s.GetFootnoteProperties()->GetNotePosition(), 2);
    EXPECT_EQ(s.GetFootnoteProperties()->GetNumberFormat(), 1);
    EXPECT_TRUE(s.GetOrCreateEndnoteProperties().IsEndnote());
    EXPECT_EQ(s.GetEndnoteProperties()->GetNotePosition(), 1);
    EXPECT_EQ(s.GetEndnoteProperties()->GetNumberFormat(), 2);
    s.GetFootnoteProperties()->SetNotePosition(1);
    // The number format going from 2 to 1 shows that the copy took place; the position is 1 on
    // both sides anyway. The kind is not copied, so the target is still an endnote.
    s.GetEndnoteProperties()->CopyFrom(*s.GetFootnoteProperties());
    EXPECT_TRUE(s.GetEndnoteProperties()->IsEndnote());
    EXPECT_EQ(s.GetEndnoteProperties()->GetNumberFormat(), 1);
    s.RemoveLineNumbering();
    EXPECT_EQ(s.GetLineNumbering(), nullptr);
}

TEST(DocumentSection, WritesItsOwnProperties) {
    SimpleFlowDocument doc;
    DocumentSection& s = doc.CurrentSection();
    const std::string none = FlowDocSectionJson(s, 0);
    // The quotes are part of the search text; a bare 8 would also be found inside other keys, such
    // as 158 or 189.
    EXPECT_EQ(none.find("\"8\""), std::string::npos);
    EXPECT_EQ(none.find("\"101\""), std::string::npos);
    // With flags 1 the parts that were not created are written as null, so every key in the list
    // below is present.
    const std::string all = FlowDocSectionJson(s, 1);
    for (const char* key : {"\"8\":\"\"", "\"158\":null", "\"101\":1", "\"152\":0", "\"153\":3", "\"75\":1",
                            "\"94\":false", "\"175\":null", "\"180\":null", "\"171\":null", "\"173\":null",
                            "\"174\":null", "\"185\":null"})
        EXPECT_NE(all.find(key), std::string::npos) << key << " in " << all;
    s.GetOrCreateFootnoteProperties().SetNotePosition(1);
    s.AddColumn(false, 144, 0);
    // Page geometry is kept in the pagination description and not in the section, yet it is
    // written with the section's properties: 595 points appear as 23800 under key 189.
    doc.CurrentDescription().DescriptionForEdit(&s).SetPageWidth(595);
    const std::string some = FlowDocSectionJson(s, 0);
    EXPECT_NE(some.find("\"158\":[{\"36\":144.0}]"), std::string::npos) << some;
    EXPECT_NE(some.find("\"173\":{\"130\":0,\"182\":1}"), std::string::npos) << some;
    EXPECT_NE(some.find("\"189\":23800"), std::string::npos) << some;
}

// Like FlowDocSectionJson, but the caller's function decides what is written to the tree. It runs
// before Finish, and the tree must not be used after it returns.
std::string FlowDocTreeJson(const std::function<void(iTreeSerializer&)>& write) {
    JsonSerializer json(false, false, true);
    InliningTreeSerializer tree(json);
    write(tree);
    tree.Finish();
    return json.GetJsonText().ToString();
}

TEST(ColumnsAndNotes, WriteWhatDiffersFromTheDefaults) {
    SimpleFlowDocument doc;
    iLineNumbering& numbering = doc.CurrentSection().GetOrCreateLineNumbering();
    // The section's numbering comes with a style; an empty handle removes it so that it does not
    // show in the output.
    numbering.SetStyle(StyleHandle());
    const double five = 5;
    numbering.SetProperty(SectionPropertyId::kNumberingStart, PropertyValue::Number(five), 0);
    // The section's format "{{#}}" differs from the class default "{{#}}:".
    EXPECT_EQ(FlowDocTreeJson([&](iTreeSerializer& t) { numbering.WriteProperties(t, 0); }),
              "{\"131\":5,\"134\":\"{{#}}\"}");
    numbering.SetFormat("{{#}}:");
    // The setter counts from 0, so this is the default start. With the format back at the class
    // default too, nothing differs and the object is empty.
    numbering.SetNumberingStart(0);
    EXPECT_EQ(FlowDocTreeJson([&](iTreeSerializer& t) { numbering.WriteProperties(t, 0); }), "{}");

    FootnoteEndnoteProperties footnotes(false), endnotes(true);
    // Both kinds get position 1, but that is the endnote default, while footnotes start at 2. Key
    // 182 is therefore written for the footnotes alone; key 130 is written in both cases.
    footnotes.SetNotePosition(1);
    endnotes.SetNotePosition(1);
    JsonSerializer a(false, false, true), b(false, false, true);
    footnotes.WriteProperties(a, 0);
    endnotes.WriteProperties(b, 0);
    EXPECT_EQ(a.GetJsonText().ToString(), "{\"130\":0,\"182\":1}");
    EXPECT_EQ(b.GetJsonText().ToString(), "{\"130\":0}");

    Column column;
    column.SetWidth(144);
    JsonSerializer c(false, false, true);
    column.WriteProperties(c, 0);
    EXPECT_EQ(c.GetJsonText().ToString(), "{\"36\":144.0}");
    const bool yes = true;
    const std::string text = "x";
    EXPECT_TRUE(column.SetProperty(SectionPropertyId::kSeparator, PropertyValue::Bool(yes), 0));
    EXPECT_TRUE(column.GetSeparator());
    // Accepted, but the text replaces the width of 144 with 0.
    EXPECT_TRUE(column.SetProperty(SectionPropertyId::kWidth, PropertyValue::String(text), 0));
    EXPECT_DOUBLE_EQ(column.GetWidth(), 0.0);
    EXPECT_FALSE(column.SetProperty(1, PropertyValue::Bool(yes), 0));
}

TEST(DocumentSection, VisitsItselfThenHeadersThenFooters) {
    SimpleFlowDocument doc;
    DocumentSection& s = doc.CurrentSection();
    // Created as footer, even and odd, so the visiting order below must come from the kind and
    // page of each slot and not from the order of creation.
    DocumentSection* footer = s.CreateHeaderFooter(eFooterSection, eFirstPage);
    DocumentSection* even = s.CreateHeaderFooter(eHeaderSection, eEvenPages);
    DocumentSection* odd = s.CreateHeaderFooter(eHeaderSection, eOddPages);
    std::vector<DocumentSection*> seen;
    s.VisitChildren([&](DocumentSection& section) { seen.push_back(&section); });
    EXPECT_EQ(seen, (std::vector<DocumentSection*>{&s, odd, even, footer}));
    // A header made through the property stream is a new, registered section.
    iSettableProperties* made = s.GetPropertyTarget(SectionPropertyId::kHeaderOddPage);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(s.GetHeaderFooter(eHeaderSection, eOddPages), odd);
    EXPECT_EQ(s.GetHeaderFooter(eHeaderSection, eOddPages), made);
    // The bytes C2 A0 are a no-break space in UTF-8. The literal is split before "Break" because B
    // is a hex digit and would otherwise be read as part of the escape.
    EXPECT_EQ(DocumentSection::PageBreakMark(1), "Section\xC2\xA0" "Break\xC2\xA0(Next\xC2\xA0Page)");
    // A break type without a text of its own gets the general mark, with an ordinary space.
    EXPECT_EQ(DocumentSection::PageBreakMark(9), "Section Break");
}

TEST(PaginationDescription, SectionsOwnEntriesAndLinks) {
    SimpleFlowDocument doc;
    // A description of its own, not the document's, so it starts without entries for the sections
    // and the lookup falls back to the default entry.
    PaginationDescription p;
    DocumentSection& a = doc.CurrentSection();
    DocumentSection& b = doc.AddSection();
    EXPECT_EQ(&p.DescriptionFor(&a), &p.DefaultDescription());
    p.DefaultDescription().SetLeftMargin(72);
    // Asking for edit access creates the entry. It does not inherit the 72 just set on the default
    // entry, so a caller must set each value it needs.
    iSectionDescription& own = p.DescriptionForEdit(&a);
    EXPECT_DOUBLE_EQ(own.GetLeftMargin(), 0.0);  // class defaults, not the default entry's
    EXPECT_EQ(&p.DescriptionFor(&a), &own);
    // The second section has no entry, so the lookup follows its link and finds the one of the
    // first.
    b.SetLinkedSection(&a);
    EXPECT_EQ(p.DescriptionOf(&b), &own);
    // Sections linked to each other end the search instead of looping.
    a.SetLinkedSection(&b);
    DocumentSection& c = doc.AddSection();
    c.SetLinkedSection(&b);
    EXPECT_EQ(p.DescriptionOf(&c), &own);
    DocumentSection& d = doc.AddSection();
    DocumentSection& e = doc.AddSection();
    // Neither of these two has an entry, so the search goes round the loop and must stop by
    // itself. DescriptionOf then gives null, DescriptionFor the default entry.
    d.SetLinkedSection(&e);
    e.SetLinkedSection(&d);
    EXPECT_EQ(p.DescriptionOf(&d), nullptr);
    EXPECT_EQ(&p.DescriptionFor(&d), &p.DefaultDescription());
}

TEST(MakeSectionDescription, HeadersAndFootersTakeTheBodyGeometry) {
    SimpleFlowDocument doc;
    DocumentSection& body = doc.CurrentSection();
    DocumentSection* footer = body.CreateHeaderFooter(eFooterSection, eOddPages);
    DocumentSection* header = body.CreateHeaderFooter(eHeaderSection, eOddPages);
    PaginationDescription p;
    // The footer's own entry sets just the chapter style; its page size and margins are still the
    // class defaults.
    p.DescriptionForEdit(footer).SetChapterStyle(4);
    SimpleSectionDescription current;
    current.SetPageSize(500, 700);
    // Left 10, top 20, right 30, bottom 72. Together with the footer margin 36 and the header
    // margin 18 all values differ, so a mix-up would show.
    current.SetMargins(10, 20, 30, 72);
    current.SetFooterMargin(36);
    current.SetHeaderMargin(18);
    // A footer takes the current page and margins, except that its bottom margin becomes the
    // footer margin: 36 instead of 72. The top stays at 20.
    const SimpleSectionDescription f = MakeSectionDescription(p, current, footer);
    EXPECT_DOUBLE_EQ(f.GetBottomMargin(), 36.0);
    EXPECT_DOUBLE_EQ(f.GetTopMargin(), 20.0);
    EXPECT_DOUBLE_EQ(f.GetPageWidth(), 500.0);
    EXPECT_EQ(f.GetChapterStyle(), 4);  // its own
    // For a header it is the top margin that changes, from 20 to the header margin 18, while the
    // bottom stays at 72.
    const SimpleSectionDescription h = MakeSectionDescription(p, current, header);
    EXPECT_DOUBLE_EQ(h.GetTopMargin(), 18.0);
    EXPECT_DOUBLE_EQ(h.GetBottomMargin(), 72.0);
    const SimpleSectionDescription b = MakeSectionDescription(p, current, &body);
    // The description has no entry for the body, so the width is the default 612 and not the 500
    // of the current one.
    EXPECT_DOUBLE_EQ(b.GetPageWidth(), 612.0);  // a body section keeps its own page
    // No section gives the defaults as well: a height of 792, not 700.
    const SimpleSectionDescription none = MakeSectionDescription(p, current, nullptr);
    EXPECT_DOUBLE_EQ(none.GetPageHeight(), 792.0);
}

// The tracked changes are kept by element address: a text run destroyed by
// its paragraph, one by one or all at once, takes its changes with it, so a
// run made later in the freed block does not come up as a tracked insertion.
TEST(SimpleFlowDocument, DestroyedRunsTakeTheirTrackedChangesWithThem) {
    SimpleFlowDocument doc;
    SimpleTrackChangesManager& manager = doc.TrackChangesManager();
    SimpleParagraph& para = doc.AddParagraph();
    SimpleTextRun* first = para.AddText("first");
    SimpleTextRun* second = para.AddText("second");
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(manager.AddChange(e_change_insertion, first, nullptr, 0));
    ASSERT_TRUE(manager.AddChange(e_change_deletion, second, nullptr, 0));
    EXPECT_EQ(manager.EntryCount(), 2u);
    // From here on the pointer to the first run dangles. The manager's entry for it must go at the
    // same moment, because the entry is found by that address.
    para.DestroyChild(first, nullptr);
    EXPECT_EQ(manager.EntryCount(), 1u);
    // The second run is destroyed along with its paragraph, without a DestroyChild call of its
    // own.
    doc.DeleteNode(&para);
    EXPECT_EQ(manager.EntryCount(), 0u);
    SimpleParagraph& again = doc.AddParagraph();
    // Several runs raise the chance that the allocator hands out a freed address again. That is
    // not certain, so the entry counts above are the firm check.
    for (int i = 0; i < 8; ++i) {
        SimpleTextRun* run = again.AddText("new");
        ASSERT_TRUE(run);
        EXPECT_EQ(manager.GetAnyChange(run), nullptr);
    }
}

// Counts its own destruction: the document must never destroy what is attached.
struct CountedAttachment final : iNodeAttachment {
    explicit CountedAttachment(int& destroyed) : m_destroyed(&destroyed) {}
    ~CountedAttachment() override { ++*m_destroyed; }
    // Points to the test's counter, which must outlive the attachment because the destructor
    // writes to it.
    int* m_destroyed;
};

TEST(SimpleFlowDocument, NodeAttachmentsAreListedInOrderAndNeverOwned) {
    int destroyed = 0;
    {
        // The attachments live in a scope around the document's, so it is destroyed first. Had it
        // deleted them, the count would no longer be 0 after the inner scope.
        CountedAttachment first(destroyed), second(destroyed);
        {
            SimpleFlowDocument doc;
            // The document and its provider work on the same list, so attachments added through
            // either one are counted together.
            iResourceProvider& provider = doc.ResourceProvider();
            EXPECT_EQ(provider.NodeAttachmentCount(), 0u);
            doc.AddNodeAttachment(&first);
            provider.AddNodeAttachment(nullptr);  // nothing to list
            provider.AddNodeAttachment(&second);
            provider.AddNodeAttachment(&first);   // listed again, as added
            ASSERT_EQ(provider.NodeAttachmentCount(), 3u);
            EXPECT_EQ(provider.NodeAttachmentAt(0), &first);
            EXPECT_EQ(provider.NodeAttachmentAt(1), &second);
            EXPECT_EQ(provider.NodeAttachmentAt(2), &first);
            // An index equal to the count is already past the end and gives null.
            EXPECT_EQ(provider.NodeAttachmentAt(3), nullptr);
            // The largest 64-bit index: adding 1 to it would wrap to 0, so a bounds check written
            // that way would let it through.
            EXPECT_EQ(provider.NodeAttachmentAt(~UInt64{0}), nullptr);
        }
        EXPECT_EQ(destroyed, 0);
    }
    // Both destructors ran once, at the end of the scope that declared the attachments.
    EXPECT_EQ(destroyed, 2);
}

}  // namespace
}  // namespace kzr::Layout
