// Labels of three-level lists against an independent renderer: the same
// lists as nested HTML lists numbered with CSS counters(), rendered by
// weasyprint and read back with pdftotext.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "Layout/Model/Group.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Style/ListManager.h"
#include "Layout/Style/SimpleListItemInfo.h"
#include "Layout/Style/SimpleListStyle.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::Layout {
namespace {

// Levels of one list: each item at most one level deeper than the one
// before, as nested HTML lists allow.
std::vector<Int32> RandomLevels(std::mt19937& random) {
    // The first item sits at level 0, so each generated list opens on its outermost level and
    // ListHtml can start from depth 0.
    std::vector<Int32> levels{0};
    const int count = 4 + static_cast<int>(random() % 12);
    // The choice runs from 0 to one below the previous item, capped at level 2: after level 0 it
    // is 0 or 1, after level 1 or 2 it is 0, 1 or 2.
    for (int i = 1; i < count; ++i) levels.push_back(static_cast<Int32>(random() % (std::min(levels.back(), 1) + 2)));
    return levels;
}

// The list as nested <ol>, each item named "itemN".
std::string ListHtml(const std::vector<Int32>& levels, int& next_item) {
    std::string html = "<ol>";
    Int32 depth = 0;
    // The item just written stays open until the next level is known, because a deeper list must
    // sit inside it. Levels 0, 1, 0 give
    // <ol><li>item0<ol><li>item1</li></ol></li><li>item2</li></ol>.
    for (size_t i = 0; i < levels.size(); ++i) {
        if (i > 0) {
            if (levels[i] > depth) {
                // One opening tag is enough, since a level exceeds the one before by at most one.
                html += "<ol>";
            } else {
                html += "</li>";
                // Going up closes a list and the item holding it per level; staying at the same
                // level closes just the previous item.
                for (; depth > levels[i]; --depth) html += "</ol></li>";
            }
        }
        depth = levels[i];
        html += "<li>item" + std::to_string(next_item++);
    }
    html += "</li>";
    for (; depth > 0; --depth) html += "</ol></li>";
    return html + "</ol>\n";
}

TEST(ListLabelsHtmlTest, ThreeLevelListsAsCssCounters) {
    KZR_REQUIRE_TOOL("weasyprint");
    KZR_REQUIRE_TOOL("pdftotext");
    std::mt19937 random(88);
    std::vector<std::vector<Int32>> lists;
    // Every ol resets its own instance of the counter and counters() joins the nested instances
    // with dots, so the third item inside the second outer item reads "2.3. ". The closing dot and
    // the gap keep the label apart from the item's name.
    std::string html =
        "<html><head><style>ol { counter-reset: item; list-style: none; margin: 0; padding-left: 1em }"
        " li { counter-increment: item } li::before { content: counters(item, \".\") \". \" }"
        "</style></head><body>\n";
    // Numbering runs on through all lists, which makes an item's number a unique key between the
    // rendered text and the paragraphs below.
    int next_item = 0;
    for (int i = 0; i < 50; ++i) {
        lists.push_back(RandomLevels(random));
        html += ListHtml(lists.back(), next_item);
    }
    html += "</body></html>\n";
    support::ScratchDir dir("kzr-list-labels");
    const std::string input = dir.Write("lists.html", html);
    const support::CommandResult render =
        support::RunCommand({"weasyprint", input, dir.File("lists.pdf")}, support::ErrorOutput::e_discard);
    ASSERT_EQ(render.status, 0) << render.output;
    const support::CommandResult text = support::RunCommand({"pdftotext", "-layout", dir.File("lists.pdf"), "-"});
    ASSERT_EQ(text.status, 0) << text.output;
    std::map<int, std::string> expected_labels;
    // The first group is the label with its closing dot, the second the item's number. Lines of
    // any other shape, such as blank ones, are passed over.
    const std::regex line(R"(^\s*([0-9.]+)\s+item([0-9]+)\s*$)");
    for (const std::string& l : support::OutputLines(text.output)) {
        std::smatch m;
        if (std::regex_match(l, m, line)) expected_labels[std::stoi(m[2])] = m[1];
    }
    // Checked before the comparison, since operator[] on the map would turn a lost item into an
    // empty label.
    ASSERT_EQ(expected_labels.size(), static_cast<size_t>(next_item));

    SimpleFlowDocument document;
    SimpleListManager manager;
    int item_number = 0;
    for (const std::vector<Int32>& levels : lists) {
        StyleHandle style = document.StyleManager().NewListStyle();
        // These templates spell out what counters() builds, closing dot included.
        const char* formats[] = {"{0}.", "{0}.{1}.", "{0}.{1}.{2}."};
        for (UInt32 k = 0; k < 3; ++k) {
            iListStyle::iLevel& level = style.ListStyle()->GetOrCreateLevel(k);
            level.SetOrdered(true);
            level.SetFormat(formats[k]);
            // Restart levels are -1, 0 and 1: a nested level names the level directly above it, as
            // a nested ol starts its counter afresh.
            level.SetRestartLevel(static_cast<Int32>(k) - 1);
        }
        iList* list = manager.CreateList(style);
        std::vector<SimpleListItemInfo*> items;
        for (Int32 level : levels) {
            SimpleParagraph* p = document.RootNode().AddChild<SimpleParagraph>(ChildPosition::End());
            p->SetListItemInfo(std::make_unique<SimpleListItemInfo>(list, p));
            p->GetListItemInfo()->SetLevel(level);
            items.push_back(p->GetListItemInfo());
        }
        // Labels are read once the whole list is joined, in the order ListHtml numbered the items,
        // so item_number stays in step with next_item.
        for (SimpleListItemInfo* item : items) {
            EXPECT_EQ(item->GetLabel().ToString(), expected_labels[item_number]) << "item" << item_number;
            ++item_number;
        }
    }
}

}  // namespace
}  // namespace kzr::Layout
