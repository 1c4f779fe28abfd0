// The corpus files with optional content through the reader under the
// default configuration: the elements marked visible, by kind, are those
// mutool's trace of the same pages draws (mutool hides the groups that the
// default configuration turns off).
#include <filesystem>
#include <iostream>
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "CorpusManifest.h"
#include "PDF/Content/ContentStartup.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/OCG/OCMD.h"
#include "PDF/PDFDoc.h"
#include "Support/Command.h"
#include "TraceCount.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

namespace fs = std::filesystem;

// Caps the pages compared for each file: a 25-page document is checked on its first 20 pages, a
// 3-page one on all three.
constexpr int kPages = 20;

// One tally per side, summed over the pages of one file. hidden is filled on our side only; it is
// printed, never compared.
struct Counts {
    long fill = 0, stroke = 0, image = 0, shading = 0, hidden = 0;
};

// Consumes the open content until Next returns null. Nested forms add to the same tally, so the
// caller sees one flat count.
void Walk(IElementReader& reader, Counts& c) {
    while (Element* e = reader.Next()) {
        const int type = e->GetType();
        const bool drawn = type == Element::e_path || type == Element::e_image || type == Element::e_inline_image ||
                           type == Element::e_shading;
        // Tested before the paint flags, so a hidden path adds one to hidden even if it is both
        // filled and stroked, or neither.
        if (drawn && !e->IsOCVisible()) {
            ++c.hidden;
        } else if (type == Element::e_path) {
            // Two separate tests, because mutool reports a fill and a stroke as separate calls: a
            // visible path painted both ways adds one to each, and a path used only for clipping
            // adds nothing.
            if (e->IsFilled()) ++c.fill;
            if (e->IsStroked()) ++c.stroke;
        } else if (type == Element::e_image || type == Element::e_inline_image) {
            ++c.image;
        } else if (type == Element::e_shading) {
            ++c.shading;
        }
        // The form is entered whatever its own visibility; each element inside is judged by its
        // own IsOCVisible. End must match FormBegin so that the outer loop goes on after the form.
        if (type == Element::e_form) {
            reader.FormBegin();
            Walk(reader, c);
            reader.End();
        }
    }
}

// The added spaces make this a whole-word match: "ocg" is found in "forms ocg" but not in "ocgx".
bool HasTag(const std::string& tags, const std::string& tag) {
    return (" " + tags + " ").find(" " + tag + " ") != std::string::npos;
}

TEST(OptionalContentCorpus, VisibleElementsAreThoseMutoolDraws) {
    const fs::path dir = kzr::test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    if (!support::HaveTool("mutool")) KZR_SKIP_MISSING("mutool");
    InstallType3GlyphReader();
    int files = 0;
    for (const kzr::test::ManifestRow& row : kzr::test::ReadManifest(dir)) {
        if (!HasTag(row.tags, "ocg")) continue;
        SCOPED_TRACE(row.file);
        const fs::path path = dir / row.file;
        Counts ours;
        int pages = 0;
        PDFDoc doc(UString::FromStdStringUtf8(path.string()));
        if (!row.password.empty()) doc.InitStdSecurityHandler(UString::FromStdStringUtf8(row.password));
        // A failed assertion ends the whole test, so later files go unchecked; the count
        // comparisons below let the loop go on.
        ASSERT_TRUE(HasOptionalContent(*doc.GetSDFDoc()));
        OCGContext context;
        context.Init(*doc.GetSDFDoc(), OCGConfig(PDFDoc::GetRootEntryChain(*doc.GetSDFDoc())));
        PageIterator end = doc.GetPageEnd();
        ElementReader reader;
        for (PageIterator it = doc.GetPageIterator(); it != end && pages < kPages; it.Next(), ++pages) {
            reader.Begin(it.Current(), &context);
            Walk(reader, ours);
            reader.End();
        }
        std::vector<std::string> argv = {"timeout", "60", "mutool", "trace"};
        if (!row.password.empty()) argv.insert(argv.end(), {"-p", row.password});
        // pages now holds the number of pages read, so both sides cover the same range, such as
        // "1-3".
        argv.insert(argv.end(), {path.string(), "1-" + std::to_string(pages)});
        const support::CommandResult trace = support::RunCommand(argv, support::ErrorOutput::e_discard);
        ASSERT_TRUE(trace.ran && trace.status == 0);
        using testing::CountTraceTag;
        const std::string& t = trace.output;
        Counts theirs;
        theirs.fill = CountTraceTag(t, "fill_path");
        theirs.stroke = CountTraceTag(t, "stroke_path");
        theirs.image = CountTraceTag(t, "fill_image") + CountTraceTag(t, "fill_image_mask");
        theirs.shading = CountTraceTag(t, "fill_shade");
        std::cout << row.file << ": hidden " << ours.hidden << "; ours/mutool: fill " << ours.fill << '/'
                  << theirs.fill << " stroke " << ours.stroke << '/' << theirs.stroke << " image " << ours.image
                  << '/' << theirs.image << " shade " << ours.shading << '/' << theirs.shading << '\n';
        EXPECT_EQ(ours.fill, theirs.fill);
        EXPECT_EQ(ours.stroke, theirs.stroke);
        EXPECT_EQ(ours.image, theirs.image);
        EXPECT_EQ(ours.shading, theirs.shading);
        ++files;
    }
    // Without this the test would pass having compared nothing.
    EXPECT_GT(files, 0) << "no corpus file is tagged ocg";
}

}  // namespace
}  // namespace kzr::PDF
