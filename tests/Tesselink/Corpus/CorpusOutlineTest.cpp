// The document outline of every corpus file tagged "outlines" against
// `mutool show FILE outline`: the same items in the same order, each with its
// title, its nesting level (ours from 1, mutool's depth from 0) and, where
// mutool gives the item a page of the file, that page as the entry's target
// page (without a page map: the page number itself). Skips without the
// corpus; fails without mutool.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "CorpusManifest.h"
#include "MutoolOutline.h"
#include "PDF/PDFDoc.h"
#include "Support/Command.h"
#include "Tesselink/DocumentOutline.h"
#include "XPS/CoreProperties.h"
#include "XPS/XPSContext.h"
#include "Support/Missing.h"

namespace kzr::tesselink {
namespace {

namespace fs = std::filesystem;

TEST(CorpusOutlineTest, OutlineEntriesMatchMutool) {
    const fs::path dir = kzr::test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    ASSERT_TRUE(support::HaveTool("mutool")) << "mutool is not installed";
    int files = 0, entries = 0, pages = 0;
    for (const kzr::test::ManifestRow& row : kzr::test::ReadManifest(dir)) {
        if (!kzr::test::HasManifestTag(row.tags, "outlines")) continue;
        if (row.password.rfind("hex:", 0) == 0) continue;
        SCOPED_TRACE(row.file);
        const fs::path path = dir / row.file;
        std::unique_ptr<PDF::PDFDoc> doc;
        try {
            doc = std::make_unique<PDF::PDFDoc>(UString::FromStdStringUtf8(path.string()));
            if (!row.password.empty()) doc->InitStdSecurityHandler(UString::FromStdStringUtf8(row.password));
        } catch (const Common::Exception& e) {
            ADD_FAILURE() << e.GetMessage();
            continue;
        }
        xps::DocumentStructureData record;
        xps::XPSContext context;
        BuildOutline(record, *doc->GetSDFDoc(), nullptr, context);
        const std::vector<std::string> theirs = kzr::test::MutoolOutline(path, row.password);
        ASSERT_EQ(record.entries.size(), theirs.size());
        for (std::size_t i = 0; i < theirs.size(); ++i) {
            const xps::OutlineEntryData& e = record.entries[i];
            const std::vector<std::string> fields = kzr::test::SplitTabs(theirs[i]);
            ASSERT_EQ(fields.size(), 3u) << theirs[i];
            SCOPED_TRACE("entry " + std::to_string(i) + ": " + theirs[i]);
            EXPECT_EQ(e.level, UInt32(std::stoul(fields[0]) + 1));
            EXPECT_EQ(kzr::test::FlatTitle(e.description), fields[2]);
            if (fields[1] != "-") {
                EXPECT_EQ(std::to_string(e.page), fields[1]);
                EXPECT_EQ(e.target.GetText(), "/FixedDocumentSequence.fdseq");
                EXPECT_EQ(e.name, "P" + fields[1]);
                ++pages;
            }
            ++entries;
        }
        ++files;
    }
    std::printf("%d files, %d entries, %d with a page compared\n", files, entries, pages);
}

}  // namespace
}  // namespace kzr::tesselink
