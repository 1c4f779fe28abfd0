// The negotiation between a column's body and its footnotes: which
// attempt is accepted, what is reserved or limited for the next one, and
// the cap on attempts that never agree.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/PlacementProtocol.h"
#include "Layout/Model/Reference.h"
#include "Layout/Model/WorkingElements.h"
#include "Layout/Model/iFloatingContentInserter.h"
#include "Layout/Paginate/FootnoteArea.h"
#include "Layout/Paginate/FootnoteStartCallback.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationFields.h"
#include "Layout/Paginate/SectionTestBlock.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Model/NullContentStream.h"

namespace kzr::Layout {
namespace {

// One body placement and what placing its footnotes gives.
struct FootnoteRound {
    UInt32 collected;
    Int32 body_height;
    Int32 footnote_height;
    Int32 first_after;  // the first-reference count after the footnotes
    FootnoteArea::Outcome outcome;
    FootnoteArea::State state_after;
    Int32 reserved_after;
    Int32 limit_after;
};

FootnoteStepInput FootnoteInput(const FootnoteRound& r) {
    FootnoteStepInput in;
    in.m_collected = r.collected;
    in.m_reference_count = Int32(r.collected);  // first reference 0
    in.m_body_height = r.body_height;
    in.m_available = 1000;
    return in;
}

TEST(FootnoteArea, AttemptsFromFirstToAccepted) {
    using A = FootnoteArea;
    struct Script {
        const char* name;
        std::vector<FootnoteRound> rounds;
    };
    const Script scripts[] = {
        {"footnotes fit under the body", {{2, 500, 200, 2, A::eAccepted, A::eFirstAttempt, 0, -1}}},
        {"no references, nothing carried", {{0, 900, 0, 0, A::eNoFootnotes, A::eFirstAttempt, 0, -1}}},
        {"reserve, then the body agrees",
         {{3, 900, 300, 3, A::eRetry, A::eReserved, 300, -1}, {3, 700, 300, 3, A::eAccepted, A::eReserved, 300, -1}}},
        // Reserving pushed a reference on: the footnotes are limited to the
        // first attempt's, measured under the body, then confirmed.
        {"reserve, limit, confirm, start over",
         {{3, 900, 300, 3, A::eRetry, A::eReserved, 300, -1},
          {2, 700, 200, 2, A::eRetry, A::eLimited, 0, 2},
          {2, 700, 200, 2, A::eRetry, A::eConfirm, 200, -1},
          // Still fewer than the three of the first attempt: start over,
          // now limited to those that were placed.
          {2, 700, 200, 2, A::eRetry, A::eFirstAttempt, 0, 2},
          {2, 700, 200, 2, A::eAccepted, A::eFirstAttempt, 0, 2}}},
    };
    for (const Script& script : scripts) {
        SCOPED_TRACE(script.name);
        FootnoteArea area;
        for (size_t i = 0; i < script.rounds.size(); ++i) {
            const FootnoteRound& r = script.rounds[i];
            Int32 lowered = -1;
            const FootnoteArea::Outcome outcome = area.Step(FootnoteInput(r), [&](Int32 lower_by) {
                lowered = lower_by;
                return FootnotePlacement{r.footnote_height, r.first_after};
            });
            EXPECT_EQ(outcome, r.outcome) << "round " << i;
            EXPECT_EQ(area.GetState(), r.state_after) << "round " << i;
            EXPECT_EQ(area.ReservedHeight(), r.reserved_after) << "round " << i;
            EXPECT_EQ(area.Limit(), r.limit_after) << "round " << i;
            // In the limited state the footnotes get the room under the body.
            if (area.GetState() == FootnoteArea::eConfirm && i == 2) EXPECT_EQ(lowered, r.body_height);
        }
        EXPECT_TRUE(area.IsDone());
        EXPECT_FALSE(area.Capped());
    }
}

TEST(FootnoteArea, ABodyBesideAFloatIsNotAcceptedOnItsHeight) {
    // The notes fit under the body, but text flowing around a float may
    // reflow once they take their room: their height is reserved first.
    for (bool beside_float : {false, true}) {
        SCOPED_TRACE(beside_float ? "beside a float" : "plain body");
        FootnoteArea area;
        FootnoteStepInput in = FootnoteInput({2, 500, 200, 2, {}, {}, 0, -1});
        in.m_reference_continuation = beside_float;
        const auto place = [](Int32) { return FootnotePlacement{200, 2}; };
        EXPECT_EQ(area.Step(in, place), beside_float ? FootnoteArea::eRetry : FootnoteArea::eAccepted);
        EXPECT_EQ(area.ReservedHeight(), beside_float ? 200 : 0);
    }
}

TEST(FootnoteArea, CountsThatDoNotAddUpEndTheNegotiation) {
    FootnoteArea area;
    area.SetFirstReference(4);
    FootnoteStepInput in;
    in.m_collected = 2;
    in.m_reference_count = 5;  // 4 + 2 expected
    bool placed = false;
    EXPECT_EQ(area.Step(in, [&](Int32) { placed = true; return FootnotePlacement{}; }), FootnoteArea::eNoFootnotes);
    EXPECT_FALSE(placed);
    EXPECT_TRUE(area.IsDone());
}

TEST(FootnoteArea, AttemptsThatDoNotSettleAreCapped) {
    // A body that loses one reference to every reservation: the states
    // go round (reserve, limit, start over) once per reference, and every
    // round places the column again.
    FootnoteArea area;
    UInt32 rounds = 0;
    UInt32 references = 100;
    FootnoteArea::Outcome outcome = FootnoteArea::eRetry;
    bool final_unreserved = false;
    while (outcome == FootnoteArea::eRetry && rounds < 1000) {
        ++rounds;
        FootnoteStepInput in;
        const FootnoteArea::State state = area.GetState();
        in.m_collected = state == FootnoteArea::eFirstAttempt ? references : references - 1;
        in.m_reference_count = Int32(in.m_collected);
        in.m_body_height = 900;
        in.m_available = 1000;
        final_unreserved = area.ReservedHeight() == 0 && !area.LimitInForce() && area.Limit() == -1;
        outcome = area.Step(in, [](Int32) { return FootnotePlacement{300, 0}; });
        if (state == FootnoteArea::eLimited) --references;
    }
    ASSERT_EQ(outcome, FootnoteArea::eAccepted) << "still negotiating after " << rounds << " attempts";
    EXPECT_TRUE(area.Capped());
    EXPECT_LE(rounds, FootnoteArea::kMaxAttempts + 1);
    // The attempt kept was placed with nothing reserved and no limit.
    EXPECT_TRUE(final_unreserved);
}

// Records of a stream, element by element.
struct NoteRecords {
    std::vector<uStreamContent> records;
    NoteRecords& Add(UInt32 type, Int32 value, std::vector<const void*> pointers = {}) {
        uStreamContent head{};
        head.m_op_and_int.m_element_type = type;
        head.m_op_and_int.m_int = value;
        records.push_back(head);
        for (const void* p : pointers) {
            uStreamContent r{};
            r.m_pointer = p;
            records.push_back(r);
        }
        return *this;
    }
    ElementSpan Span() const { return ElementSpan{records.data(), UInt32(records.size())}; }
};

std::string NoteAssertText(const std::function<void()>& f) {
    try {
        f();
    } catch (const LayoutAssertException& e) {
        return e.GetMessage();
    }
    return "no exception";
}

TEST(FootnoteReferences, CollectedFromStreamsAttachedAndNestedContent) {
    iContentNode* const a = reinterpret_cast<iContentNode*>(0x1000);
    iContentNode* const b = reinterpret_cast<iContentNode*>(0x2000);
    iContentNode* const c = reinterpret_cast<iContentNode*>(0x3000);
    NoteRecords nested;
    nested.Add(eReference, 9, {c});
    NoteRecords self;  // names itself: walked to the nesting bound, not for ever
    self.Add(eNestedBuffer, 2);
    NoteRecords top;
    top.Add(eMarker, 0).Add(eReference, 7, {a});
    // A float's attached elements: the inserter, then one embedded reference.
    top.Add(eAttachedElements, 2, {nullptr});
    top.Add(eReference, 8, {b});
    top.Add(eNestedBuffer, 1).Add(eNestedBuffer, -1).Add(eNestedBuffer, 2);

    FootnoteReferenceCollector collector;
    UInt32 resolved = 0;
    const UInt32 elements = collector.Collect(top.Span(), [&](UInt32 index) {
        ++resolved;
        return index == 1 ? nested.Span() : index == 2 ? self.Span() : ElementSpan{};
    });
    EXPECT_EQ(elements, 6u);
    ASSERT_EQ(collector.m_references.size(), 3u);
    EXPECT_EQ(collector.m_references[0].m_note, a);
    EXPECT_EQ(collector.m_references[0].m_value, 7);
    EXPECT_EQ(collector.m_references[1].m_note, b);
    EXPECT_EQ(collector.m_references[2].m_note, c);
    EXPECT_EQ(collector.m_references[2].m_value, 9);
    EXPECT_LE(resolved, Limits::kMaxNesting + 3);
}

TEST(FootnoteReferences, FloatsThatTextFlowsAroundAreNoted) {
    struct Float : iFloatingContentInserter {
        explicit Float(bool obstruction) : m_obstruction(obstruction) {}
        void InsertFloat(FloatManager&, ContentBlock&) override {}
        bool IsObstruction() const override { return m_obstruction; }
        bool m_obstruction;
    };
    const Float beside(true), behind(false);
    struct Case {
        std::vector<const Float*> floats;  // attached in turn, the second inside the first
        UInt32 flags;
    };
    const Case cases[] = {
        {{}, 0},
        {{&behind}, 0},
        {{&beside}, 1},
        {{&behind, &beside}, 1},  // one nested in a float's own content counts too
        {{&beside, &behind}, 1},
    };
    for (const Case& c : cases) {
        NoteRecords r;
        r.Add(eMarker, 0);
        for (size_t i = 0; i < c.floats.size(); ++i) {
            // Each float holds what follows it: the next float and its record.
            const Int32 inside = static_cast<Int32>(2 * (c.floats.size() - i) - 1);
            r.Add(eAttachedElements, inside, {c.floats[i]});
        }
        if (!c.floats.empty()) r.Add(eMarker, 0);
        FootnoteReferenceCollector collector;
        collector.Collect(r.Span(), [](UInt32) { return ElementSpan{}; });
        EXPECT_EQ(collector.m_flags, c.flags) << c.floats.size();
    }
}

TEST(FootnoteReferences, ElementsThatCannotBeDispatched) {
    struct Case {
        UInt32 type;
        Int32 value;
        UInt64 available;
        const char* message;
    };
    const Case cases[] = {
        {eInvalidElement, 0, 4, "num_els > 0"},
        {eNumElementTypes, 0, 4, "num_els > 0"},
        {eNestedBuffer, 1, 4, "Nested buffers should never reach this place!"},
        {eReference, 0, 1, "num_els <= available"},  // runs past the records
        {eAttachedElements, -5, 4, "num_els > 0"},
    };
    for (const Case& c : cases) {
        NoteRecords r;
        r.Add(c.type, c.value, {nullptr, nullptr, nullptr});
        FootnoteReferenceCollector collector;
        EXPECT_EQ(NoteAssertText([&] { collector.Dispatch(r.records.data(), c.available); }), c.message) << c.type;
    }
}

// The chain of a page's footnotes, one word per element: "P" a paragraph,
// "G" anything else, "#n" the callback that makes note n current.
std::string FootnoteChainText(iMutableElement* first) {
    std::string text;
    for (iConstElement* e = first; e; e = e->TryMutable() ? e->TryMutable()->NextElement() : nullptr) {
        iMutableElement* m = e->TryMutable();
        if (!m) return text + " (not a working copy)";
        if (!text.empty()) text += ' ';
        if (m->IsKind(TypeId::kMutableParagraph)) {
            text += 'P';
        } else if (auto* cb = dynamic_cast<MutableCallbackElement*>(m)) {
            auto* start = dynamic_cast<FootnoteStartCallback*>(cb->GetCallback());
            text += start ? "#" + std::to_string(start->NoteNumber()) : std::string("callback");
        } else {
            text += 'G';
        }
    }
    return text;
}

// A note's text standing for a note-number field: placing it shows what the
// field would show there.
class NoteNumberProbe : public SectionTestBlock {
public:
    NoteNumberProbe(PaginationContext& context, iMutableElement* prev, std::vector<std::string>* shown)
        : SectionTestBlock(context, prev, 0, nullptr), m_shown(shown) {}
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override {
        FieldElement field;
        field.m_kind = e_field_note_number;
        m_shown->push_back(EvaluateFieldText(field, context));
        result.m_flags = ResultBox::ZeroSizeContent;
        result.m_placed = this;
        result.m_next = const_cast<iConstElement*>(Next());
        return result;
    }
    std::vector<std::string>* m_shown;
};

class NoteNumberProbeNode : public iContentElement {
public:
    NoteNumberProbeNode(iContentNodeBase* parent, std::vector<std::unique_ptr<NoteNumberProbe>>* store,
                        std::vector<std::string>* shown)
        : iContentElement(parent), m_store(store), m_shown(shown) {}
    iMutableElement* AsMutable(iMutableElement* previous, PaginationContext& context) override {
        m_store->push_back(std::make_unique<NoteNumberProbe>(context, previous, m_shown));
        if (const iConstElement* next = iContentElement::Next())
            m_store->back()->SetSibling(const_cast<iConstElement*>(next));
        return m_store->back().get();
    }
    void WriteProperties(iTreeSerializer&, UInt32) const override {}
    iContentElement* CloneInto(iContentNode& target, UInt32, const ChildPosition& at) override {
        return target.AddChild<NoteNumberProbeNode>(at, m_store, m_shown);
    }
    std::vector<std::unique_ptr<NoteNumberProbe>>* m_store;
    std::vector<std::string>* m_shown;
};

TEST(FootnoteContent, ANoteNumberFieldInANoteShowsThatNotesNumber) {
    SimpleFlowDocument document;
    SimplePagination pagination(document, document.CurrentDescription(), nullptr, nullptr, PaginationSettings{});
    PaginationContext& context = pagination.GetPaginationContext();
    context.Core().m_pagination_state.m_footnote_counter = 1;
    std::vector<std::unique_ptr<NoteNumberProbe>> store;
    std::vector<std::string> shown;
    // Each probe stands after a paragraph of its note.
    SimpleGroup& first = *document.SpecialFootnoteContent(0).GetTargetGroup();
    first.AddParagraph(ChildPosition::End());
    first.AddChild<NoteNumberProbeNode>(ChildPosition::End(), &store, &shown);
    SimpleGroup& second = *document.SpecialFootnoteContent(1).GetTargetGroup();
    for (int i = 0; i < 2; ++i) {
        second.AddParagraph(ChildPosition::End());
        second.AddChild<NoteNumberProbeNode>(ChildPosition::End(), &store, &shown);
    }

    iMutableElement* head = nullptr;
    iMutableElement* last = nullptr;
    BuildFootnoteContent(context, nullptr, {{&first, 4}, {&second, 9}}, head, last);
    // The callbacks and the probes placed in order; the empty paragraphs
    // have nothing to show.
    for (iConstElement* e = head; e;) {
        iMutableElement* m = e->TryMutable();
        ASSERT_NE(m, nullptr);
        ResultBox box;
        if (!m->IsKind(TypeId::kMutableParagraph)) PlaceOrSkip(*m, context, box);
        e = m->NextElement();
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"4", "9", "9"}));
    pagination.Finish();
}

TEST(FootnoteContent, EachNoteAnnouncedBeforeItsFirstParagraph) {
    SimpleFlowDocument document;
    SimplePagination pagination(document, document.CurrentDescription(), nullptr, nullptr, PaginationSettings{});
    PaginationContext& context = pagination.GetPaginationContext();
    // Notes outside the tree, owned by the document.
    SimpleGroup& two_paragraphs = *document.SpecialFootnoteContent(0).GetTargetGroup();
    two_paragraphs.AddParagraph(ChildPosition::End());
    two_paragraphs.AddParagraph(ChildPosition::End());
    SimpleGroup& no_paragraph = *document.SpecialFootnoteContent(1).GetTargetGroup();
    no_paragraph.AddGroup(ChildPosition::End());
    SimpleGroup& group_first = *document.SpecialFootnoteContent(2).GetTargetGroup();
    group_first.AddGroup(ChildPosition::End());
    group_first.AddParagraph(ChildPosition::End());

    iMutableElement* first = nullptr;
    iMutableElement* last = nullptr;
    BuildFootnoteContent(context, nullptr, {{&two_paragraphs, 4}, {&no_paragraph, 5}, {&group_first, 6}}, first,
                         last);
    EXPECT_EQ(FootnoteChainText(first), "#4 P P G G #6 P");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->NextElement(), nullptr);

    // A chain carried from the page before comes first, as it is.
    iMutableElement* carried = nullptr;
    iMutableElement* carried_last = nullptr;
    BuildFootnoteContent(context, nullptr, {{&group_first, 2}}, carried, carried_last);
    iMutableElement* page_first = nullptr;
    iMutableElement* page_last = nullptr;
    BuildFootnoteContent(context, carried, {{&two_paragraphs, 3}}, page_first, page_last);
    EXPECT_EQ(page_first, carried);
    EXPECT_EQ(FootnoteChainText(page_first), "G #2 P #3 P P");
    pagination.Finish();
}

}  // namespace
}  // namespace kzr::Layout
