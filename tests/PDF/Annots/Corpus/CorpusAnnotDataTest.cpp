// Annotation data of the development corpus (KZR_CORPUS_DIR, its
// MANIFEST.tsv) against qpdf. For every annotation of every page of every
// file that both we and qpdf read, the annotation handle's subtype,
// rectangle, flags, colour and chosen normal appearance, and the
// quadrilaterals of links, text markup and redactions, must equal what
// tests/data/PDF/qpdf-annot-data.py reads from the objects of `qpdf --json`.
// The totals are printed; every difference must be listed in the table of
// known differences with its reason, and a listed difference that has gone
// away fails too. Skips without the corpus, qpdf or python3.
#include <gtest/gtest.h>

#include "CorpusManifest.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Annot.h"
#include "PDF/Annots/Link.h"
#include "PDF/Annots/Redaction.h"
#include "PDF/Annots/TextMarkup.h"
#include "PDF/Quad.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

namespace fs = std::filesystem;
using support::HaveTool;

constexpr double kTolerance = 1e-6;
// What the tool writes for an entry of a kind that makes our read fail.
const char kFails[] = "!";

// The /Subtype names by type code, as files name them.
const char* const kSubtypeNames[] = {
    "Text", "Link", "FreeText", "Line", "Square", "Circle", "Polygon", "PolyLine", "Highlight", "Underline",
    "Squiggly", "StrikeOut", "Stamp", "Caret", "Ink", "Popup", "FileAttachment", "Sound", "Movie", "Widget",
    "Screen", "PrinterMark", "TrapNet", "Watermark", "3D", "Redact", "Projection", "RichMedia"};
constexpr int kUnknownType = 28;

const char* const kFields[] = {"subtype", "rect", "flags", "colour", "appearance", "quads"};
// The tool's text of a field that does not apply to the annotation's kind.
const char kNotApplicable[] = "-";

// One annotation as the tool reads it: the fields in kFields order.
struct ToolAnnot {
    std::vector<std::string> fields;
};

struct ToolView {
    bool ran = false;
    std::vector<std::string> pages;                 // object "N G" by page index
    std::map<std::pair<int, int>, ToolAnnot> annots;  // by (page from 1, index in /Annots)
};

std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

std::vector<double> Numbers(const std::string& text) {
    std::vector<double> numbers;
    std::istringstream in(text);
    double x;
    while (in >> x) numbers.push_back(x);
    return numbers;
}

ToolView RunTool(const fs::path& path, const std::string& password) {
    ToolView view;
    const char* data = std::getenv("KZR_TEST_DATA_DIR");
    if (!data) return view;
    const support::CommandResult r = support::RunCommand(
        {support::Python(), (fs::path(data) / "PDF" / "qpdf-annot-data.py").string(), path.string(), password},
        support::ErrorOutput::e_discard);
    if (r.status != 0) return view;
    view.ran = true;
    std::istringstream in(r.output);
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = Split(line, '\t');
        if (f.size() == 3 && f[0] == "P") view.pages.push_back(f[2]);
        if (f.size() == 9 && f[0] == "A") {
            view.annots[{std::atoi(f[1].c_str()), std::atoi(f[2].c_str())}].fields.assign(f.begin() + 3, f.end());
        }
    }
    return view;
}

std::string ObjectText(const SDF::Obj* obj) {
    const SDF::Indirect* indirect = obj ? obj->GetIndirect() : nullptr;
    if (!indirect) return "direct";
    return std::to_string(indirect->GetObjNum()) + " " + std::to_string(indirect->GetGenNum());
}

std::string Join(const std::vector<double>& numbers) {
    std::ostringstream out;
    out.precision(17);
    for (std::size_t i = 0; i < numbers.size(); ++i) out << (i ? " " : "") << numbers[i];
    return out.str();
}

bool Near(double a, double b) { return std::fabs(a - b) <= kTolerance * std::max(1.0, std::fabs(b)); }

// The quadrilaterals of the kinds that have them, through the kind's class:
// the count and, when asked, quadrilateral i (text markup gives edge order).
struct QuadReader {
    int type;
    SDF::Obj* obj;
    int Count() const {
        if (type == Annot::e_Link) return Annots::Link(obj).GetQuadPointCount();
        if (type == Annot::e_Redact) return Annots::Redaction(obj).GetQuadPointCount();
        return Annots::TextMarkup(obj).GetQuadPointCount();
    }
    Quad Get(int i) const {
        if (type == Annot::e_Link) return Annots::Link(obj).GetQuadPoint(i);
        if (type == Annot::e_Redact) return Annots::Redaction(obj).GetQuadPoint(i);
        return Annots::TextMarkup(obj).GetQuadPoint(i);
    }
    bool KeepsStoredOrder() const { return type == Annot::e_Link || type == Annot::e_Redact; }
};

bool NearPoint(const Point& a, double x, double y) { return Near(a.x, x) && Near(a.y, y); }

// Our quadrilateral equals the tool's eight numbers from first: in the same
// order, or, for text markup, as the same four corners in any order.
bool SameQuad(const Quad& ours, const std::vector<double>& tool, std::size_t first, bool same_order) {
    for (int k = 0; k < 4; ++k) {
        bool found = false;
        for (int j = 0; j < 4 && !found; ++j) {
            if (same_order && j != k) continue;
            found = NearPoint(ours[k], tool[first + 2 * j], tool[first + 2 * j + 1]);
        }
        if (!found) return false;
    }
    return true;
}

// A field as we read it, or the failure of the read.
struct OurField {
    bool failed = false;
    std::string text;  // what we read, for the listing
    bool agrees = false;
};

// Compares one field of the annotation with the tool's text of it.
OurField CompareField(const Annot& annot, const std::string& field, const std::string& tool) {
    OurField ours;
    try {
        if (field == "subtype") {
            const int type = annot.GetType();
            int expected = kUnknownType;
            for (int i = 0; i < kUnknownType; ++i) {
                if (tool == kSubtypeNames[i]) expected = i;
            }
            ours.text = type < kUnknownType ? kSubtypeNames[type] : "Unknown(" + std::to_string(type) + ")";
            ours.agrees = type == expected;
        } else if (field == "rect") {
            const Rect r = annot.GetRect();
            ours.text = Join({r.x1, r.y1, r.x2, r.y2});
            // No array of four entries reads as (-1, -1, -1, -1).
            const std::vector<double> expected = tool == "-" ? std::vector<double>{-1, -1, -1, -1} : Numbers(tool);
            ours.agrees = expected.size() == 4 && Near(r.x1, expected[0]) && Near(r.y1, expected[1]) &&
                          Near(r.x2, expected[2]) && Near(r.y2, expected[3]);
        } else if (field == "flags") {
            const unsigned long expected = std::strtoul(tool.c_str(), nullptr, 10);
            unsigned ours_bits = 0;
            for (int bit = 0; bit < 10; ++bit) {
                if (annot.GetFlag(bit)) ours_bits |= 1u << bit;
            }
            ours.text = std::to_string(ours_bits);
            ours.agrees = ours_bits == (expected & 0x3FFu);
        } else if (field == "colour") {
            const std::vector<double> expected = Numbers(tool);
            const int count = annot.GetColorCompNum();
            const Common::ColorComponents c = annot.GetColor();
            std::vector<double> read{double(count)};
            for (int i = 0; i < count && i < 4; ++i) read.push_back(c.Get(i));
            ours.text = Join(read);
            ours.agrees = !expected.empty() && int(expected[0]) == count;
            for (std::size_t i = 1; ours.agrees && i < read.size(); ++i) {
                ours.agrees = i < expected.size() && Near(read[i], expected[i]);
            }
        } else if (field == "appearance") {
            const SDF::Obj* ap = annot.GetAppearance();
            ours.text = !ap ? "none" : ap->IsStream() ? "stream " + ObjectText(ap) : "other";
            ours.agrees = ours.text == tool;
        } else if (field == "quads") {
            const QuadReader reader{annot.GetType(), annot.GetSDFObj()};
            const int count = reader.Count();
            ours.text = std::to_string(count);
            if (tool == "rect") {
                // No /QuadPoints: one quadrilateral, made from the rectangle.
                ours.agrees = count == 1;
                reader.Get(0);
            } else {
                const std::vector<double> expected = Numbers(tool);
                ours.agrees = !expected.empty() && int(expected[0]) == count &&
                              expected.size() == 1 + 8 * std::size_t(count);
                for (int i = 0; i < count; ++i) {
                    const Quad q = reader.Get(i);
                    ours.text += " " + Join({q.p1.x, q.p1.y, q.p2.x, q.p2.y, q.p3.x, q.p3.y, q.p4.x, q.p4.y});
                    if (ours.agrees) ours.agrees = SameQuad(q, expected, 1 + 8 * std::size_t(i), reader.KeepsStoredOrder());
                }
            }
        }
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        ours.failed = true;
        ours.text = std::string("fails: ") + e.GetMessage();
        ours.agrees = tool == kFails;
        return ours;
    }
    // The tool saw an entry of a kind that we must refuse.
    if (tool == kFails) ours.agrees = false;
    return ours;
}

struct Difference {
    std::string file;
    std::string where;  // "page p annot i", or "file"
    std::string field;
    std::string ours;
    std::string tool;
};

// (file, field) pairs where we differ from qpdf on purpose, and why. The
// field "open" stands for a file that qpdf reads and we do not, "pages" for
// pages that differ, "present" for an entry of /Annots that only one side
// takes for an annotation.
const std::map<std::pair<std::string, std::string>, std::string> kKnownDifferences = {
    // The page walk differs (see the page tests' known differences); the
    // annotations of pages that both sides have are still compared.
    // The only page, object 15, is damaged at its start and reads as two
    // colour spaces, not as a page; qpdf takes it for the page it must be.
    {{"qpdf/fuzz-16214.pdf", "pages"}, "the only page is damaged at its start"},
    // The root has no /Count: the page count is 1 by rule, and the walk
    // ends after page 1; qpdf walks both pages.
    {{"pdfium/page_tree_empty_node.pdf", "pages"}, "root without /Count counts 1"},
    // The table is rebuilt and object 2, the page tree with its one page,
    // is found where it lies; qpdf's rebuilt object 2 has no page.
    {{"pdfjs/poppler-395-0-fuzzed.pdf", "pages"}, "rebuilt table finds the page tree"},
};

class CorpusAnnotDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = kzr::test::CorpusDir();
        if (m_dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
        if (!HaveTool("qpdf") || !HaveTool("python3")) KZR_SKIP_MISSING("qpdf or python3");
    }

    void Add(const std::string& file, const std::string& where, const std::string& field, const std::string& ours,
             const std::string& tool) {
        m_differences.push_back({file, where, field, ours, tool});
    }

    // Reads every annotation of the file and compares it with the tool's view.
    void CompareFile(const std::string& file, const ToolView& tool, const std::string& password) {
        std::unique_ptr<PDFDoc> doc;
        try {
            doc = std::make_unique<PDFDoc>(UString::FromStdStringUtf8((m_dir / file).string()));
            if (!password.empty()) doc->InitStdSecurityHandler(UString::FromStdStringUtf8(password));
        } catch (const Common::Exception& e) {
            Add(file, "file", "open", std::string("fails: ") + e.GetMessage(), "reads");
            return;
        }
        ++m_files;
        std::vector<std::string> pages;
        std::set<std::pair<int, int>> seen;
        try {
            PageIterator end = doc->GetPageEnd();
            int number = 0;
            for (PageIterator it = doc->GetPageIterator(); it != end; it.Next()) {
                SDF::Obj* page = it.Current().GetSDFObj();
                ++number;
                pages.push_back(ObjectText(page));
                if (std::size_t(number) > tool.pages.size() || tool.pages[number - 1] != pages.back()) continue;
                const int n = Page::GetNumAnnots(page);
                for (int i = 0; i < n; ++i) {
                    const Annot annot(Page::GetAnnot(page, unsigned(i)));
                    if (!annot.IsValid()) continue;
                    const std::string where = "page " + std::to_string(number) + " annot " + std::to_string(i);
                    seen.insert({number, i});
                    const auto found = tool.annots.find({number, i});
                    if (found == tool.annots.end()) {
                        Add(file, where, "present", "an annotation", "no dictionary");
                        continue;
                    }
                    ++m_annots;
                    for (std::size_t f = 0; f < std::size(kFields); ++f) {
                        if (found->second.fields[f] == kNotApplicable && std::string(kFields[f]) == "quads") continue;
                        ++m_compared[kFields[f]];
                        const OurField ours = CompareField(annot, kFields[f], found->second.fields[f]);
                        if (ours.agrees) {
                            ++m_agreed[kFields[f]];
                        } else {
                            Add(file, where, kFields[f], ours.text, found->second.fields[f]);
                        }
                    }
                }
            }
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            Add(file, "file", "pages", std::string("walk fails: ") + e.GetMessage(), "walks");
            return;
        }
        if (pages != tool.pages) {
            Add(file, "file", "pages", std::to_string(pages.size()) + " pages",
                std::to_string(tool.pages.size()) + " pages");
        }
        for (const auto& [key, annot] : tool.annots) {
            if (seen.count(key)) continue;
            const bool page_agrees = std::size_t(key.first) <= pages.size() && key.first >= 1 &&
                                     pages[key.first - 1] == tool.pages[key.first - 1];
            if (!page_agrees) continue;
            Add(file, "page " + std::to_string(key.first) + " annot " + std::to_string(key.second), "present",
                "no annotation", "a dictionary");
        }
    }

    fs::path m_dir;
    int m_files = 0;
    int m_annots = 0;
    std::map<std::string, int> m_compared;
    std::map<std::string, int> m_agreed;
    std::vector<Difference> m_differences;
};

TEST_F(CorpusAnnotDataTest, AnnotationDataMatchesQpdf) {
    int tool_fails = 0, skipped = 0;
    for (const kzr::test::ManifestRow& row : kzr::test::ReadManifest(m_dir)) {
        // Raw-byte passwords cannot be passed to the tool as text.
        if (row.password.rfind("hex:", 0) == 0) {
            ++skipped;
            continue;
        }
        ToolView tool = RunTool(m_dir / row.file, row.password);
        // qpdf takes R6 passwords as they are typed only after SASLprep.
        if (!tool.ran && !row.ref_password.empty() && row.ref_password.rfind("hex:", 0) != 0) {
            tool = RunTool(m_dir / row.file, row.ref_password);
        }
        if (!tool.ran) {
            ++tool_fails;
            continue;
        }
        CompareFile(row.file, tool, row.password);
    }

    std::printf("%d files read by both (%d qpdf cannot read, %d skipped), %d annotations compared\n", m_files,
                tool_fails, skipped, m_annots);
    for (const char* field : kFields) {
        std::printf("  %-10s %d of %d agree\n", field, m_agreed[field], m_compared[field]);
    }
    std::set<std::pair<std::string, std::string>> used;
    int known = 0;
    std::printf("%-45s %-18s %-10s %-30s %-30s %s\n", "file", "where", "field", "ours", "qpdf", "reason");
    for (const Difference& d : m_differences) {
        const auto it = kKnownDifferences.find({d.file, d.field});
        const std::string reason = it == kKnownDifferences.end() ? "NOT LISTED" : it->second;
        std::printf("%-45s %-18s %-10s %-30s %-30s %s\n", d.file.c_str(), d.where.c_str(), d.field.c_str(),
                    d.ours.c_str(), d.tool.c_str(), reason.c_str());
        if (it == kKnownDifferences.end()) {
            ADD_FAILURE() << d.file << " " << d.where << " " << d.field << ": ours " << d.ours << ", qpdf " << d.tool;
        } else {
            used.insert(it->first);
            ++known;
        }
    }
    std::printf("%zu differences, %d of them known\n", m_differences.size(), known);
    for (const auto& [key, reason] : kKnownDifferences) {
        EXPECT_TRUE(used.count(key)) << key.first << " " << key.second << " agrees now; drop it from the table";
    }
    EXPECT_GT(m_annots, 0);
}

}  // namespace
}  // namespace kzr::PDF
