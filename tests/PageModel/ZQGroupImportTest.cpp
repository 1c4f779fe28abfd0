// Groups opened by page content, through the import: text clips open clip
// groups, and one q may hold more of them than the group stack can.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "PDF/Font/Base14Widths.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "PageModel/ZQBind.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQGroup.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQPath.h"
#include "PageModel/ZQVis.h"
#include "PageModel/ZQVisList.h"

namespace kzr::PageModel {
namespace {

std::string OnePage(const std::string& content) {
    std::map<unsigned, std::string> objects;
    objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R "
                 "/Resources << /Font << /F1 5 0 R >> >> >>";
    objects[4] = "<< /Length LEN >>\nstream\n" + content + "\nendstream";
    objects[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    return PDF::testing::ObjectsFile(objects);
}

// 1,100 text clips, each after a path clip, in one q: each opens a clip
// group. Before, the stack's top rose past its 1024 entries and the Q read
// the entries beyond them. Now the Q closes every recorded group, the import
// ends with nothing open, and what follows the Q is outside them all.
TEST(ZQGroupImport, ClipGroupsPastTheStackInOneSave) {
    static const bool widths = (PDF::Fnt::BuildBase14WidthTables(), true);
    (void)widths;
    ASSERT_EQ(zqdInit(), 0);
    std::string content = "q\n";
    for (int i = 0; i < 1100; ++i) content += "0 0 200 200 re W n BT /F1 12 Tf 7 Tr 10 10 Td (a) Tj ET\n";
    content += "Q\n0 0 1 1 re f\n";
    const std::string bytes = OnePage(content);
    PDF::PDFDoc pdf(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    int rc = 0;
    ZQDoc* doc = zqDocBindPDF(pdf, nullptr, &rc);
    ASSERT_NE(doc, nullptr);
    int status = -1;
    std::string message;
    ZQPage* page = zqDocImportPage(doc, 0, &status, &message);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(status, 0) << message;
    EXPECT_EQ(page->groupStack.top, -1);
    EXPECT_EQ(page->gstateDepth, 0);

    // Top level: the first path clip, the outermost clip group, the fill.
    std::vector<ZQVis*> top;
    for (ZQVis* v = page->root->next; v; v = v->next) top.push_back(v);
    ASSERT_EQ(top.size(), 3u);
    EXPECT_TRUE(zqVisIsClipPath(top[0]));
    ASSERT_TRUE(zqVisIsGroup(top[1]));
    ASSERT_TRUE(zqVisIsClipText(zqGroupFirstChild(top[1])));
    ASSERT_EQ(top[2]->kind, kZQVisPath);
    EXPECT_EQ(static_cast<ZQPathVis*>(top[2])->paintKind, 5);

    // The recorded groups nest one in the next; the rest stay in the tree.
    int groups = 0;
    for (ZQVis* v = top[1]; v; v = zqVisWalkNext(v))
        if (zqVisIsGroup(v)) ++groups;
    EXPECT_EQ(groups, 1100);
    int depth = 0;
    for (ZQVis* v = top[1]; v && zqVisIsGroup(v); v = zqGroupLastChild(v)) ++depth;
    EXPECT_EQ(depth, kZQGroupStackSize);

    zqPageFree(page);
    zqDocFree(doc);
}

}  // namespace
}  // namespace kzr::PageModel
