// What paragraphs leave in the pagination core as they are placed: heading
// texts and the pages of headings and reference targets, the count of
// finished paragraphs; and the drawn paragraph mark.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/SimpleFloatingBox.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleSignal.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PageContentPlacement.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Stream/BoundingBoxFinder.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {
namespace {

constexpr Int32 kRegistryPilcrow = 0xB6;

// The characters drawn on each page, in drawing order, and each glyph's
// baseline.
class RegistryPageRecorder : public BBoxFindingStream {
public:
    void BeginPage(Int32 width, Int32 height) override {
        m_pages.emplace_back();
        // Each page's pen starts at the page origin, as the PDF output's does.
        m_page_x = CurrentX();
        BBoxFindingStream::BeginPage(width, height);
    }
    void AddGlyphs(const PositionedGlyphSpan& glyphs) override {
        if (m_pages.empty()) m_pages.emplace_back();
        for (UInt32 i = 0; i < glyphs.m_count; ++i) {
            const PositionedGlyph& g = glyphs.m_data[i];
            m_pages.back().push_back(Drawn{g.m_character, CurrentY() + g.m_y, CurrentX() - m_page_x + g.m_x, g.m_glyph});
        }
        BBoxFindingStream::AddGlyphs(glyphs);
    }
    struct Drawn {
        Int32 character;
        Int64 baseline;
        Int64 x;
        Int32 glyph;
    };
    std::string PageText(size_t page) const {
        std::string out;
        for (const Drawn& d : m_pages[page])
            if (d.character > 0 && d.character < 0x80) out.push_back(char(d.character));
        return out;
    }
    // The first page (from 1) whose text holds `word`; 0 when none does.
    UInt32 PageOf(const std::string& word) const {
        for (size_t p = 0; p < m_pages.size(); ++p)
            if (PageText(p).find(word) != std::string::npos) return UInt32(p + 1);
        return 0;
    }
    std::vector<std::vector<Drawn>> m_pages;
    Int64 m_page_x = 0;
};

std::string RegistryFiller(int words, int seed) {
    static const char* const kWords[] = {"plain", "words", "fill", "the", "page", "until", "it", "breaks"};
    std::string out;
    for (int i = 0; i < words; ++i) out += std::string(i ? " " : "") + kWords[(i + seed) % 8];
    return out;
}

std::string RegistryRoman(UInt32 n) {
    static const char* const kRoman[] = {"", "i", "ii", "iii", "iv", "v", "vi", "vii", "viii", "ix", "x"};
    return n <= 10 ? kRoman[n] : "?";
}

struct RegistryDocument {
    SimpleFlowDocument document;
    std::vector<SimpleParagraph*> paragraphs;
    SimpleParagraph* heading = nullptr;
    StyleHandle named;

    SimpleParagraph& Add(const std::string& text, bool with_target = false) {
        SimpleParagraph& para = document.AddParagraph();
        para.GetStyleHandle() = document.StyleManager().NewParagraphStyle();
        para.GetStyleHandle().ParagraphStyle()->SetFontFace("Liberation Serif");
        para.GetStyleHandle().ParagraphStyle()->SetFontSize(11);
        if (with_target) {
            SimpleSignal* target = para.InsertSignal(SignalRefTarget, ChildPosition::End());
            ElementStructureProps* props = target->CreateStructureProps();
            props->m_id = 7;
            props->m_alias = "intro";
        }
        StyleHandle style = document.StyleManager().NewTextStyle();
        style.TextStyle()->SetFontFace("Liberation Serif");
        style.TextStyle()->SetFontSize(11);
        para.InsertTextRun(text, style, ChildPosition::End());
        paragraphs.push_back(&para);
        return para;
    }

    // Filler, a heading on a later page, a paragraph that holds a reference
    // target, more filler; pages numbered in lower-case roman numerals.
    // The heading's own style is unnamed; it inherits the named one as its
    // based-on style, or lists it by name as a base (as the properties
    // reader does with a base it finds among the named styles).
    explicit RegistryDocument(bool base_by_name = false) {
        for (int i = 0; i < 10; ++i) Add(RegistryFiller(40, i));
        heading = &Add("Results of the layout");
        named = document.StyleManager().GetOrCreateNamedParagraphStyle("Heading 1");
        iParagraphStyle& style = *heading->GetStyleHandle().ParagraphStyle();
        if (base_by_name)
            style.SetProperty(Prop::Bases, PropertyValue::String("Heading 1"), 0);
        else
            style.AddParentStyle(*named.ParagraphStyle(), 0, 0);
        style.SetOutlineLevel(0);
        Add("targetword " + RegistryFiller(30, 3), true);
        for (int i = 0; i < 6; ++i) Add(RegistryFiller(40, i + 20));
        iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
        d.SetPageSize(300, 200);
        d.SetMargins(20, 20, 20, 20);
        d.SetPageNumberFormat(2);
    }
};

// Runs every page, then hands the core (still alive) to `check`.
template <class Check>
void PaginateRegistryDocument(RegistryDocument& doc, RegistryPageRecorder& recorder, Check check) {
    PaginationSettings settings;
    settings.SetFontData(BuiltInFontData());
    auto pagination = std::make_unique<SimplePagination>(doc.document, doc.document.CurrentDescription(), &recorder,
                                                         nullptr, settings);
    int pages = 0;
    while (pagination->PaginateNextPage() != 0 && ++pages < 200) {
    }
    check(pagination->Core());
    pagination->Finish();
}

TEST(ParagraphRegistries, HeadingsTargetsAndFinishedParagraphsAreRegisteredWithTheirPages) {
    for (const bool base_by_name : {false, true}) {
        SCOPED_TRACE(base_by_name ? "base listed by name" : "based-on style");
        RegistryDocument doc(base_by_name);
        RegistryPageRecorder recorder;
        PaginateRegistryDocument(doc, recorder, [&](PaginationContextCore& core) {
            const UInt32 heading_page = recorder.PageOf("Results of the layout");
            const UInt32 target_page = recorder.PageOf("targetword");
            ASSERT_GE(heading_page, 2u);
            ASSERT_GE(target_page, heading_page);
            ASSERT_GT(recorder.m_pages.size(), size_t(target_page));

            // The heading's style names its text slot; its first line's page
            // is kept under the paragraph's id with the page number's text.
            const auto slot = core.m_heading_slots.find("Heading 1");
            ASSERT_NE(slot, core.m_heading_slots.end());
            EXPECT_EQ(slot->second, "Results of the layout");
            EXPECT_EQ(core.m_current_heading_slot, nullptr);
            ASSERT_EQ(core.m_heading_pages.size(), 1u);
            const auto page = core.m_heading_pages.find(doc.heading->GetParagraphId());
            ASSERT_NE(page, core.m_heading_pages.end());
            EXPECT_EQ(page->second.m_page, Int32(heading_page));
            EXPECT_EQ(page->second.m_label, RegistryRoman(heading_page));

            // The target's line was accepted on the page its text is drawn on.
            const auto target = core.m_reference_pages.find(7);
            ASSERT_NE(target, core.m_reference_pages.end());
            EXPECT_EQ(target->second.m_page, Int32(target_page));
            EXPECT_EQ(target->second.m_label, RegistryRoman(target_page));

            // Every paragraph finished once, however many pages it ran over.
            EXPECT_EQ(core.ParagraphCounters()[0], UInt32(doc.paragraphs.size()));
            EXPECT_GE(core.ParagraphCounters()[1], 1u);
            EXPECT_LT(core.ParagraphCounters()[1], UInt32(doc.paragraphs.size()));
        });
    }
}

TEST(ParagraphRegistries, AMarkEndsEveryParagraphOnlyWhenHiddenMarksAreShown) {
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        RegistryDocument doc;
        doc.document.PaginationOptions().SetShowHiddenMarks(shown);
        RegistryPageRecorder recorder;
        PaginateRegistryDocument(doc, recorder, [](PaginationContextCore&) {});
        std::vector<RegistryPageRecorder::Drawn> marks;
        size_t last_of_line = 0;
        for (const auto& page : recorder.m_pages) {
            for (size_t i = 0; i < page.size(); ++i) {
                if (page[i].character != kRegistryPilcrow) continue;
                marks.push_back(page[i]);
                // Nothing follows the mark on its line: it ends the paragraph.
                const bool last = i + 1 == page.size() || page[i + 1].baseline != page[i].baseline;
                if (last && i > 0 && page[i - 1].baseline == page[i].baseline && page[i - 1].x < page[i].x)
                    ++last_of_line;
            }
        }
        if (!shown) {
            EXPECT_TRUE(marks.empty());
            continue;
        }
        // Drawing the mark moves no line after it: each line starts at the margin.
        for (const auto& page : recorder.m_pages) {
            for (size_t i = 0; i < page.size(); ++i)
                if (i == 0 || page[i - 1].baseline != page[i].baseline)
                    EXPECT_EQ(page[i].x, 20 * 40) << char(page[i].character);
        }
        EXPECT_EQ(marks.size(), doc.paragraphs.size());
        EXPECT_EQ(last_of_line, doc.paragraphs.size());
        for (const auto& mark : marks) EXPECT_GT(mark.glyph, 0) << "the face has a pilcrow";
    }
}

TEST(ParagraphRegistries, ARestartedPaginationStartsWithEmptyRegistries) {
    RegistryDocument doc;
    RegistryPageRecorder recorder;
    PaginationSettings settings;
    settings.SetFontData(BuiltInFontData());
    auto pagination = std::make_unique<SimplePagination>(doc.document, doc.document.CurrentDescription(), &recorder,
                                                         nullptr, settings);
    for (int run = 0; run < 2; ++run) {
        if (run == 1) pagination->Restart();
        int pages = 0;
        while (pagination->PaginateNextPage() != 0 && ++pages < 200) {
        }
        // Each paragraph counted once per pagination, one heading record.
        EXPECT_EQ(pagination->Core().ParagraphCounters()[0], UInt32(doc.paragraphs.size())) << "run " << run;
        EXPECT_EQ(pagination->Core().m_heading_pages.size(), 1u) << "run " << run;
    }
    pagination->Finish();
}

// The page placement of the driver, which can ask for every page to be
// placed a second time (as a heading field does) and records how many body
// attempts each placement took.
class RegistryRepeatingPlacement : public iPageContentPlacement {
public:
    void PlacePageContent(SimplePagination& pagination, const iSectionDescription& section) override {
        PaginationContextCore& core = pagination.Core();
        // Asked for while the first placement runs.
        if (m_replace && !core.m_second_placement) core.m_replace_request = true;
        m_placement.PlacePageContent(pagination, section);
        m_attempts.push_back(m_placement.LastAttempts());
    }
    PageContentPlacement m_placement;
    bool m_replace = false;
    std::vector<UInt32> m_attempts;
};

TEST(ParagraphRegistries, AParagraphIsCountedOnceHoweverOftenItsPageIsPlaced) {
    struct Case {
        const char* name;
        bool replace;
        bool with_float;
        bool rewind;
    };
    const Case cases[] = {
        {"plain", false, false, false},
        {"every page placed again", true, false, false},
        {"a float over the first lines: the first page takes another attempt", false, true, false},
        {"taken up again from the cached start of page 3", false, false, true},
    };
    std::vector<std::string> plain_pages;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegistryDocument doc;
        if (c.with_float) {
            SimpleFloatingBox* box = doc.document.CurrentSection().AddFloatingBox(ChildPosition::At(0));
            ASSERT_NE(box, nullptr);
            box->SetSpaceFillingMode(2);
            box->SetHorizontalRange(ePageAreaContent);
            box->SetVerticalRange(ePageAreaContent);
            box->SetHorizontalAlignment(eContentAlignmentBegin);
            box->SetVerticalAlignment(eContentAlignmentBegin);
            SimpleBox* content = box->AddBox(ChildPosition::End());
            content->SetWidth(80);
            content->SetHeight(40);
        }
        RegistryPageRecorder recorder;
        RegistryRepeatingPlacement placement;
        placement.m_replace = c.replace;
        PaginationSettings settings;
        settings.SetFontData(BuiltInFontData());
        auto pagination = std::make_unique<SimplePagination>(doc.document, doc.document.CurrentDescription(),
                                                             &recorder, nullptr, settings);
        pagination->SetPagePlacement(&placement);
        if (c.rewind) pagination->EnablePageCache();
        int pages = 0;
        while (pagination->PaginateNextPage() != 0 && ++pages < 200) {
        }
        if (c.rewind) {
            ASSERT_EQ(3u, pagination->RewindToPage(3));
            recorder.m_pages.resize(2);
            while (pagination->PaginateNextPage() != 0 && ++pages < 200) {
            }
        }
        ASSERT_GT(recorder.m_pages.size(), 2u);
        std::vector<std::string> texts;
        for (size_t p = 0; p < recorder.m_pages.size(); ++p) texts.push_back(recorder.PageText(p));
        if (!c.replace && !c.with_float) plain_pages = texts;
        // Placed again, a page comes out as it did once.
        if (c.replace || c.rewind) EXPECT_EQ(plain_pages, texts);
        if (c.replace) EXPECT_EQ(placement.m_attempts.size(), 2 * (recorder.m_pages.size()));
        if (c.with_float) EXPECT_GT(*std::max_element(placement.m_attempts.begin(), placement.m_attempts.end()), 1u);
        // Document and section scopes hold every paragraph once; the page
        // scope only those finished on the last page.
        const UInt32* counters = pagination->Core().ParagraphCounters();
        EXPECT_EQ(counters[0], UInt32(doc.paragraphs.size()));
        EXPECT_EQ(counters[2], UInt32(doc.paragraphs.size()));
        EXPECT_LT(counters[1], UInt32(doc.paragraphs.size()));
        pagination->Finish();
    }
}

}  // namespace
}  // namespace kzr::Layout
