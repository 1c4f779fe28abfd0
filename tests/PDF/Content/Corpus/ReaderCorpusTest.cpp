// Every page of the corpus through the content reader, forms entered: each
// page reads to its end, failing at most with our own exception on a
// damaged stream. The elements by kind are printed beside the counts of
// mutool's trace of the same pages.
#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "CorpusManifest.h"
#include "PDF/Content/ContentStartup.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/PDFDoc.h"
#include "Support/Command.h"

namespace kzr::PDF {
namespace {

namespace fs = std::filesystem;

constexpr int kPages = 20;

struct Counts {
    long fill = 0, stroke = 0, clip = 0, text = 0, image = 0, inline_image = 0, shading = 0, form = 0;
};

void Walk(IElementReader& reader, Counts& c) {
    while (Element* e = reader.Next()) {
        switch (e->GetType()) {
            case Element::e_path:
                if (e->IsFilled()) ++c.fill;
                if (e->IsStroked()) ++c.stroke;
                if (e->IsClippingPath()) ++c.clip;
                break;
            case Element::e_text: ++c.text; break;
            case Element::e_image: ++c.image; break;
            case Element::e_inline_image: ++c.inline_image; break;
            case Element::e_shading: ++c.shading; break;
            case Element::e_form:
                ++c.form;
                reader.FormBegin();
                Walk(reader, c);
                reader.End();
                break;
            default: break;
        }
    }
}

long CountTag(const std::string& trace, const char* tag) {
    long n = 0;
    const std::string open = std::string("<") + tag;
    for (std::size_t at = 0; (at = trace.find(open, at)) != std::string::npos; at += open.size()) {
        const char next = at + open.size() < trace.size() ? trace[at + open.size()] : ' ';
        if (next == ' ' || next == '>' || next == '/') ++n;
    }
    return n;
}

TEST(ReaderCorpus, EveryPageReadsToItsEnd) {
    const fs::path dir = kzr::test::CorpusDir();
    if (dir.empty()) GTEST_SKIP() << "SKIPPED: no corpus";
    const bool have_mutool = support::HaveTool("mutool");
    InstallType3GlyphReader();
    std::cout << "file | ours: fill stroke clip text image inline shade form | mutool: fill stroke clip text "
                 "image shade\n";
    for (const kzr::test::ManifestRow& row : kzr::test::ReadManifest(dir)) {
        const fs::path path = dir / row.file;
        Counts ours;
        int pages = 0;
        int damaged = 0;
        try {
            PDFDoc doc(UString::FromStdStringUtf8(path.string()));
            if (!row.password.empty()) doc.InitStdSecurityHandler(UString::FromStdStringUtf8(row.password));
            PageIterator end = doc.GetPageEnd();
            ElementReader reader;
            for (PageIterator it = doc.GetPageIterator(); it != end && pages < kPages; it.Next(), ++pages) {
                try {
                    reader.Begin(it.Current());
                    Walk(reader, ours);
                } catch (const Common::Exception&) {
                    ++damaged;  // our own report of a damaged stream; the next page reads
                }
            }
        } catch (const Common::Exception&) {
            continue;  // the file does not open: not the reader's matter
        }
        std::cout << row.file << " | " << ours.fill << ' ' << ours.stroke << ' ' << ours.clip << ' ' << ours.text
                  << ' ' << ours.image << ' ' << ours.inline_image << ' ' << ours.shading << ' ' << ours.form;
        if (damaged) std::cout << " (" << damaged << " damaged pages)";
        if (have_mutool && pages > 0) {
            std::vector<std::string> argv = {"timeout", "60", "mutool", "trace"};
            if (!row.password.empty()) argv.insert(argv.end(), {"-p", row.password});
            argv.insert(argv.end(), {path.string(), "1-" + std::to_string(pages)});
            const support::CommandResult trace = support::RunCommand(argv, support::ErrorOutput::e_discard);
            if (trace.ran && trace.status == 0) {
                const std::string& t = trace.output;
                std::cout << " | " << CountTag(t, "fill_path") << ' ' << CountTag(t, "stroke_path") << ' '
                          << CountTag(t, "clip_path") << ' '
                          << CountTag(t, "fill_text") + CountTag(t, "stroke_text") + CountTag(t, "clip_text") +
                                 CountTag(t, "ignore_text")
                          << ' ' << CountTag(t, "fill_image") + CountTag(t, "fill_image_mask") << ' '
                          << CountTag(t, "fill_shade");
            }
        }
        std::cout << '\n';
    }
    if (!have_mutool) std::cout << "SKIPPED: mutool is not installed; no reference counts\n";
}

}  // namespace
}  // namespace kzr::PDF
