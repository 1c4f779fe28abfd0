// Annotation data of the development corpus (KZR_CORPUS_DIR, its
// MANIFEST.tsv) against two readers of the same objects: qpdf (its --json
// objects) and mutool (the objects `mutool show -g` prints), each read by
// tests/data/PDF/<tool>-annot-data.py through annot_fields.py. For every
// annotation of every page of every file that both we and the tool read,
// the annotation is read through the object of its kind (as
// CreateAnnotObject makes it, repairs included): subtype,
// rectangle, flags, colour, chosen normal appearance, quadrilaterals of
// links, text markup and redactions, border, opacities and blend mode, and
// each kind's own entries (kKindFields, kMarkupFields). The totals per tool and kind are
// printed; every difference must be listed in the table of known
// differences with its reason, and a listed difference that has gone away
// fails too. Two small fixtures of our own (kFixtures in tests/data/PDF)
// hold the kinds and entry forms that the corpus lacks. Skips without the
// corpus (the corpus test only), qpdf, mutool or python3.
#include <gtest/gtest.h>

#include "CorpusManifest.h"

#include <algorithm>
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
#include <tuple>
#include <typeinfo>
#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Action.h"
#include "PDF/Annot.h"
#include "PDF/Annots/AnnotFactory.h"
#include "PDF/Annots/FreeText.h"
#include "PDF/Annots/Ink.h"
#include "PDF/Annots/Kinds.h"
#include "PDF/Annots/Line.h"
#include "PDF/Annots/Link.h"
#include "PDF/Annots/Popup.h"
#include "PDF/Annots/Redaction.h"
#include "PDF/Annots/TextMarkup.h"
#include "PDF/Annots/Widget.h"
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

// Relative, at least absolute below 1: mutool keeps reals in single
// precision (about 7 digits), qpdf as written.
constexpr double kTolerance = 1e-6;
// What the tool writes for an entry of a kind that makes our read fail.
const char kFails[] = "!";

// The /Subtype names by type code, as files name them.
const char* const kSubtypeNames[] = {
    "Text", "Link", "FreeText", "Line", "Square", "Circle", "Polygon", "PolyLine", "Highlight", "Underline",
    "Squiggly", "StrikeOut", "Stamp", "Caret", "Ink", "Popup", "FileAttachment", "Sound", "Movie", "Widget",
    "Screen", "PrinterMark", "TrapNet", "Watermark", "3D", "Redact", "Projection", "RichMedia"};
constexpr int kUnknownType = 28;

// The fields of every annotation, in the order of the tool's A lines.
const char* const kFields[] = {"subtype", "rect",   "flags",   "colour", "appearance",
                               "quads",   "border", "opacity", "blend"};
// The tool's text of a field that does not apply to the annotation's kind.
const char kNotApplicable[] = "-";

// The entries of each kind beyond the common ones, by /Subtype name, as
// annot_fields.py's KIND_FIELDS (markup kinds also have kMarkupFields).
const std::map<std::string, std::vector<std::string>> kKindFields = {
    {"Text", {"icon"}},
    {"Sound", {"icon"}},
    {"FileAttachment", {"icon"}},
    {"Stamp", {"icon", "iconname"}},
    {"Caret", {"symbol"}},
    {"Ink", {"paths", "smoothing", "intent"}},
    {"Popup", {"parent"}},
    {"Link", {"action"}},
    {"Redact", {"overlay"}},
    {"Line", {"start", "end", "endings", "leader", "caption"}},
    {"PolyLine", {"vertices"}},
    {"Polygon", {"vertices"}},
    {"FreeText", {"callout", "itname", "da", "ending"}},
};
// The entries of every markup kind, as annot_fields.py's MARKUP_FIELDS.
const char* const kMarkupFields[] = {"effect", "bestyle", "interior", "inner"};

// One annotation as the tool reads it: the fields in kFields order, and
// the entries of its kind by name.
struct ToolAnnot {
    std::vector<std::string> fields;
    std::map<std::string, std::string> kind;
};

struct ToolView {
    bool ran = false;
    std::vector<std::string> pages;                 // object "N G" by page index
    std::map<std::pair<int, int>, ToolAnnot> annots;  // by (page from 1, index in /Annots)
};

// A reader of the annotations of a file: its name and its script.
struct Tool {
    const char* name;
    const char* program;  // the tool the script runs
    const char* script;   // in tests/data/PDF
};
const Tool kTools[] = {{"qpdf", "qpdf", "qpdf-annot-data.py"}, {"mutool", "mutool", "mutool-annot-data.py"}};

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

ToolView RunTool(const Tool& tool, const fs::path& path, const std::string& password) {
    ToolView view;
    const char* data = std::getenv("KZR_TEST_DATA_DIR");
    if (!data) return view;
    const support::CommandResult r = support::RunCommand(
        {support::Python(), (fs::path(data) / "PDF" / tool.script).string(), path.string(), password},
        support::ErrorOutput::e_discard);
    if (r.status != 0) return view;
    view.ran = true;
    std::istringstream in(r.output);
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = Split(line, '\t');
        if (f.size() == 3 && f[0] == "P") view.pages.push_back(f[2]);
        const std::pair<int, int> key{std::atoi(f.size() > 2 ? f[1].c_str() : "0"),
                                      std::atoi(f.size() > 2 ? f[2].c_str() : "0")};
        if (f.size() == 3 + std::size(kFields) && f[0] == "A") view.annots[key].fields.assign(f.begin() + 3, f.end());
        // An empty value has no field after its tab.
        if ((f.size() == 5 || f.size() == 4) && f[0] == "K") view.annots[key].kind[f[3]] = f.size() == 5 ? f[4] : "";
    }
    return view;
}

// "N G" of an indirect object, "direct" for one held inside another (whose
// owner GetIndirect answers too).
std::string ObjectText(const SDF::Obj* obj) {
    const SDF::Indirect* indirect = obj ? obj->GetIndirect() : nullptr;
    if (!indirect || (!obj->IsIndirect() && indirect->Resolve(false) != obj)) return "direct";
    return std::to_string(indirect->GetObjNum()) + " " + std::to_string(indirect->GetGenNum());
}

std::string Join(const std::vector<double>& numbers) {
    std::ostringstream out;
    out.precision(17);
    for (std::size_t i = 0; i < numbers.size(); ++i) out << (i ? " " : "") << numbers[i];
    return out.str();
}

bool Near(double a, double b) { return std::fabs(a - b) <= kTolerance * std::max(1.0, std::fabs(b)); }

// Two texts of words agree word by word: numbers within the tolerance,
// other words exactly.
bool SameWords(const std::string& ours, const std::string& tool) {
    std::istringstream a(ours), b(tool);
    std::string x, y;
    for (;;) {
        const bool more_a = bool(a >> x);
        const bool more_b = bool(b >> y);
        if (more_a != more_b) return false;
        if (!more_a) return true;
        char* end_x = nullptr;
        char* end_y = nullptr;
        const double vx = std::strtod(x.c_str(), &end_x);
        const double vy = std::strtod(y.c_str(), &end_y);
        const bool numbers = !x.empty() && !y.empty() && *end_x == '\0' && *end_y == '\0';
        if (numbers ? !Near(vx, vy) : x != y) return false;
    }
}

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The quadrilaterals of the kinds that have them, through the kind's class:
// the count and, when asked, quadrilateral i (text markup gives edge order).
struct QuadReader {
    const Annot& kind;
    int Count() const {
        if (auto* link = dynamic_cast<const Annots::Link*>(&kind)) return link->GetQuadPointCount();
        if (auto* redaction = dynamic_cast<const Annots::Redaction*>(&kind)) return redaction->GetQuadPointCount();
        return dynamic_cast<const Annots::TextMarkup&>(kind).GetQuadPointCount();
    }
    Quad Get(int i) const {
        if (auto* link = dynamic_cast<const Annots::Link*>(&kind)) return link->GetQuadPoint(i);
        if (auto* redaction = dynamic_cast<const Annots::Redaction*>(&kind)) return redaction->GetQuadPoint(i);
        return dynamic_cast<const Annots::TextMarkup&>(kind).GetQuadPoint(i);
    }
    bool KeepsStoredOrder() const {
        return dynamic_cast<const Annots::Link*>(&kind) || dynamic_cast<const Annots::Redaction*>(&kind);
    }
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

std::string Number(double x) { return Join({x}); }

// The text of an entry of the annotation's kind, read through the kind's
// class (a kind object of another class has no such entry: it throws
// std::bad_cast), in the form annot_fields.py writes.
std::string KindField(const Annot& kind, const std::string& field) {
    if (field == "icon") {
        if (auto* text = dynamic_cast<const Annots::Text*>(&kind)) return std::to_string(text->GetIcon());
        if (auto* sound = dynamic_cast<const Annots::Sound*>(&kind)) return std::to_string(sound->GetIcon());
        if (auto* file = dynamic_cast<const Annots::FileAttachment*>(&kind)) return std::to_string(file->GetIcon());
        return std::to_string(dynamic_cast<const Annots::RubberStamp&>(kind).GetIcon());
    }
    if (field == "iconname") return dynamic_cast<const Annots::RubberStamp&>(kind).GetIconName();
    if (field == "symbol") return dynamic_cast<const Annots::Caret&>(kind).GetSymbol();
    if (field == "paths") {
        const auto& ink = dynamic_cast<const Annots::Ink&>(kind);
        const int paths = ink.GetPathCount();
        std::string text = std::to_string(paths);
        for (int i = 0; i < paths; ++i) {
            const int points = ink.GetPointCount(i);
            text += " | " + std::to_string(points);
            for (int j = 0; j < points; ++j) {
                const Point p = ink.GetPoint(i, j);
                text += " " + Join({p.x, p.y});
            }
        }
        return text;
    }
    if (field == "smoothing") return dynamic_cast<const Annots::Ink&>(kind).GetSmoothing() ? "1" : "0";
    if (field == "intent") return dynamic_cast<const Annots::Ink&>(kind).GetHighlightIntent() ? "1" : "0";
    if (field == "effect") {
        const auto& markup = dynamic_cast<const Annots::Markup&>(kind);
        return std::string(markup.HasBorderEffectIntensity() ? "1 " : "0 ") +
               Number(markup.GetBorderEffectIntensity());
    }
    if (field == "parent") {
        const Annot parent = dynamic_cast<const Annots::Popup&>(kind).GetParent();
        return parent.IsValid() ? ObjectText(parent.GetSDFObj()) : "none";
    }
    if (field == "action") {
        // An action over anything but a dictionary is a destination.
        const SDF::Obj* obj = dynamic_cast<const Annots::Link&>(kind).GetAction().GetSDFObj();
        if (!obj) return "none";
        return std::string(obj->IsDict() ? "action " : "dest ") + ObjectText(obj);
    }
    if (field == "overlay") return Hex(dynamic_cast<const Annots::Redaction&>(kind).GetOverlayText().ConvertToUtf8());
    if (field == "start" || field == "end") {
        const auto& line = dynamic_cast<const Annots::Line&>(kind);
        const Point p = field == "start" ? line.GetStartPoint() : line.GetEndPoint();
        return Join({p.x, p.y});
    }
    if (field == "endings") {
        const auto& line = dynamic_cast<const Annots::Line&>(kind);
        return std::to_string(line.GetStartStyle()) + " " + std::to_string(line.GetEndStyle());
    }
    if (field == "leader") {
        const auto& line = dynamic_cast<const Annots::Line&>(kind);
        return Join({line.GetLeaderLineLength(), line.GetLeaderLineExtensionLength(), line.GetLeaderLineOffset()});
    }
    if (field == "caption") {
        const auto& line = dynamic_cast<const Annots::Line&>(kind);
        return Join({double(line.GetShowCaption()), double(line.GetCaptionPosition()), line.GetTextHOffset(),
                     line.GetTextVOffset()});
    }
    if (field == "vertices") {
        const auto& poly = dynamic_cast<const Annots::PolyLine&>(kind);
        const int count = poly.GetVertexCount();
        std::vector<double> words{double(count)};
        for (int i = 0; i < count; ++i) {
            const Point p = poly.GetVertex(i);
            words.push_back(p.x);
            words.push_back(p.y);
        }
        return Join(words);
    }
    if (field == "callout") {
        // The out-values stay as passed when there is no callout line.
        const double none = std::nan("");
        Point p1(none, none), p2(none, none), p3(none, none);
        dynamic_cast<const Annots::FreeText&>(kind).GetCalloutLinePoints(p1, p2, p3);
        return std::isnan(p1.x) ? "none" : Join({p1.x, p1.y, p2.x, p2.y, p3.x, p3.y});
    }
    if (field == "itname") return std::to_string(dynamic_cast<const Annots::FreeText&>(kind).GetIntentName());
    if (field == "da") return Hex(dynamic_cast<const Annots::FreeText&>(kind).GetDefaultAppearance().ConvertToUtf8());
    if (field == "ending") return std::to_string(dynamic_cast<const Annots::FreeText&>(kind).GetEndingStyle());
    if (field == "bestyle") return std::to_string(dynamic_cast<const Annots::Markup&>(kind).GetBorderEffect());
    if (field == "interior") {
        const auto& markup = dynamic_cast<const Annots::Markup&>(kind);
        const int count = markup.GetInteriorColorCompNum();
        const Common::ColorComponents c = markup.GetInteriorColor();
        return Join({double(count), c.Get(0), c.Get(1), c.Get(2), c.Get(3)});
    }
    if (field == "inner") {
        const Rect r = dynamic_cast<const Annots::Markup&>(kind).GetInnerRect();
        return Join({r.x1, r.y1, r.x2, r.y2});
    }
    return "no reader for " + field;
}

// A field as we read it, or the failure of the read.
struct OurField {
    bool failed = false;
    std::string text;  // what we read, for the listing
    bool agrees = false;
};

// Compares one field of the annotation, read through its kind object, with
// the tool's text of it.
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
            const QuadReader reader{annot};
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
        } else {
            if (field == "border") {
                const BorderStyle bs = annot.GetBorderStyle();
                std::vector<double> words{double(bs.m_from_bs),     double(bs.m_style),
                                          bs.m_horizontal_radius,   bs.m_vertical_radius,
                                          bs.m_width,               double(bs.m_dash.size())};
                words.insert(words.end(), bs.m_dash.begin(), bs.m_dash.end());
                ours.text = Join(words);
            } else if (field == "opacity") {
                ours.text = Join({annot.GetStrokeOpacity(), annot.GetFillOpacity()});
            } else if (field == "blend") {
                ours.text = std::to_string(annot.GetBlendMode());
            } else {
                ours.text = KindField(annot, field);
            }
            ours.agrees = SameWords(ours.text, tool);
        }
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        ours.failed = true;
        ours.text = std::string("fails: ") + e.GetMessage();
        ours.agrees = tool == kFails;
        return ours;
    } catch (const std::bad_cast&) {
        ours.failed = true;
        ours.text = "kind object of another class";
        return ours;
    }
    // The tool saw an entry of a kind that we must refuse.
    if (tool == kFails) ours.agrees = false;
    return ours;
}

struct Difference {
    std::string tool;
    std::string file;
    std::string where;  // "page p annot i", or "file"
    std::string field;
    std::string ours;
    std::string theirs;
};

// What one tool's comparison counts for one kind.
struct KindCount {
    int annots = 0;
    int compared = 0;
    int equal = 0;
};

// (tool, file, field) where we differ from the tool on purpose, and why.
// The field "open" stands for a file that the tool reads and we do not,
// "pages" for pages that differ, "present" for an entry of /Annots that
// only one side takes for an annotation.
const std::map<std::tuple<std::string, std::string, std::string>, std::string> kKnownDifferences = {
    // The page walk differs (see the page tests' known differences); the
    // annotations of pages that both sides have are still compared.
    // The only page, object 15, is damaged at its start and reads as two
    // colour spaces, not as a page; qpdf takes it for the page it must be.
    {{"qpdf", "qpdf/fuzz-16214.pdf", "pages"}, "the only page is damaged at its start"},
    // The root has no /Count: the page count is 1 by rule, and the walk
    // ends after page 1; qpdf walks both pages.
    {{"qpdf", "pdfium/page_tree_empty_node.pdf", "pages"}, "root without /Count counts 1"},
    // The table is rebuilt and object 2, the page tree with its one page,
    // is found where it lies; qpdf's rebuilt object 2 has no page.
    {{"qpdf", "pdfjs/poppler-395-0-fuzzed.pdf", "pages"}, "rebuilt table finds the page tree"},
    {{"mutool", "pdfjs/poppler-395-0-fuzzed.pdf", "pages"}, "rebuilt table finds the page tree"},
    // mutool counts the pages by the root's /Count: none without one (we
    // count 1, qpdf walks the /Kids).
    {{"mutool", "pdfium/page_tree_empty_node.pdf", "pages"}, "root without /Count: mutool counts 0"},
    {{"mutool", "pdfium/no_page_count.pdf", "pages"}, "root without /Count: mutool counts 0"},
    // mutool stops at the update whose /Prev loops back and loses object
    // 2, the page tree; we and qpdf take every section once.
    {{"mutool", "qpdf/append-xref-loop.pdf", "pages"}, "mutool drops the looping update and the page tree"},
    // The same loop: mutool keeps the first section's 3 0, we and qpdf the
    // update's 3 1 (the same page, a different generation).
    {{"mutool", "qpdf/issue-149.pdf", "pages"}, "mutool drops the looping update: page 3 0, ours 3 1"},
    // Rebuilt tables: the page's header reads "3 4 obj"; mutool's rebuilt
    // table answers generation 0 for it, we and qpdf the header's 4.
    {{"mutool", "pdfium/parser_rebuildxref_correct.pdf", "pages"}, "rebuilt table: mutool says 3 0, header 3 4"},
    {{"mutool", "pdfium/parser_rebuildxref_error_notrailer.pdf", "pages"},
     "rebuilt table: mutool says 3 0, header 3 4"},
    // The table lists objects 0 and 1 and the page is object 3: mutool
    // refuses it, we find it where it lies.
    {{"mutool", "pdfjs/GHOSTSCRIPT-698804-1-fuzzed.pdf", "pages"}, "page beyond the table's size"},
    // No catalog is found even after a rebuild: our page walk fails,
    // mutool's walks no page; neither reads an annotation. qpdf refuses the
    // files.
    {{"mutool", "qpdf/issue-100.pdf", "pages"}, "no catalog: our walk fails, mutool's is empty"},
    {{"mutool", "qpdf/issue-146.pdf", "pages"}, "no catalog: our walk fails, mutool's is empty"},
    // The line object writes a missing /L as (0, 0, 0, 0), the polygon
    // object a missing "Vertices" as (0, 0), and both grow /Rect to the
    // origin, before anything is read; the tools read the file as it is.
    {{"qpdf", "annot-kind-entries.pdf", "rect"}, "/L or Vertices repaired: /Rect grows to the origin"},
    {{"qpdf", "annot-kind-entries.pdf", "inner"}, "/L or Vertices repaired: /Rect grows to the origin"},
    {{"qpdf", "annot-kind-entries.pdf", "start"}, "missing /L repaired as [0 0 0 0]"},
    {{"qpdf", "annot-kind-entries.pdf", "end"}, "missing /L repaired as [0 0 0 0]"},
    {{"qpdf", "annot-kind-entries.pdf", "vertices"}, "missing Vertices repaired as [0 0]"},
    {{"mutool", "annot-kind-entries.pdf", "rect"}, "/L or Vertices repaired: /Rect grows to the origin"},
    {{"mutool", "annot-kind-entries.pdf", "inner"}, "/L or Vertices repaired: /Rect grows to the origin"},
    {{"mutool", "annot-kind-entries.pdf", "start"}, "missing /L repaired as [0 0 0 0]"},
    {{"mutool", "annot-kind-entries.pdf", "end"}, "missing /L repaired as [0 0 0 0]"},
    {{"mutool", "annot-kind-entries.pdf", "vertices"}, "missing Vertices repaired as [0 0]"},
};

// Our fixtures in tests/data/PDF, which the corpus test does not read.
const char* const kFixtures[] = {"annot-kinds.pdf", "annot-kind-entries.pdf"};

bool IsFixture(const std::string& file) {
    return std::find(std::begin(kFixtures), std::end(kFixtures), file) != std::end(kFixtures);
}

class CorpusAnnotDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const Tool& tool : kTools) {
            if (!HaveTool(tool.program)) KZR_SKIP_MISSING(tool.program);
        }
        if (!HaveTool("python3")) KZR_SKIP_MISSING("python3");
    }

    void Add(const std::string& tool, const std::string& file, const std::string& where, const std::string& field,
             const std::string& ours, const std::string& theirs) {
        m_differences.push_back({tool, file, where, field, ours, theirs});
    }

    // One field of one annotation against the tool, counted for its kind.
    void CompareOne(const char* tool_name, const std::string& file, const std::string& where,
                    const std::string& kind_name, const Annot& kind, const std::string& field,
                    const std::string& theirs) {
        KindCount& count = m_counts[tool_name][kind_name];
        ++count.compared;
        ++m_compared[tool_name][field];
        const OurField ours = CompareField(kind, field, theirs);
        if (ours.agrees) {
            ++count.equal;
            ++m_agreed[tool_name][field];
        } else {
            Add(tool_name, file, where, field, ours.text, theirs);
        }
    }

    // Reads every annotation of the file and compares it with the tool's view.
    void CompareFile(const char* tool_name, const std::string& file, const fs::path& path, const ToolView& tool,
                     const std::string& password) {
        std::unique_ptr<PDFDoc> doc;
        try {
            doc = std::make_unique<PDFDoc>(UString::FromStdStringUtf8(path.string()));
            if (!password.empty()) doc->InitStdSecurityHandler(UString::FromStdStringUtf8(password));
        } catch (const Common::Exception& e) {
            Add(tool_name, file, "file", "open", std::string("fails: ") + e.GetMessage(), "reads");
            return;
        }
        ++m_files[tool_name];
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
                    if (found == tool.annots.end() || found->second.fields.empty()) {
                        Add(tool_name, file, where, "present", "an annotation", "no dictionary");
                        continue;
                    }
                    CompareAnnot(tool_name, file, where, annot, found->second);
                }
            }
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            Add(tool_name, file, "file", "pages", std::string("walk fails: ") + e.GetMessage(), "walks");
            return;
        }
        if (pages != tool.pages) {
            Add(tool_name, file, "file", "pages", std::to_string(pages.size()) + " pages",
                std::to_string(tool.pages.size()) + " pages");
        }
        for (const auto& [key, annot] : tool.annots) {
            if (seen.count(key)) continue;
            const bool page_agrees = std::size_t(key.first) <= pages.size() && key.first >= 1 &&
                                     pages[key.first - 1] == tool.pages[key.first - 1];
            if (!page_agrees) continue;
            Add(tool_name, file, "page " + std::to_string(key.first) + " annot " + std::to_string(key.second),
                "present", "no annotation", "a dictionary");
        }
    }

    void CompareAnnot(const char* tool_name, const std::string& file, const std::string& where, const Annot& annot,
                      const ToolAnnot& theirs) {
        std::string kind_name = "Unknown";
        Annots::AnnotObjectPtr kind;
        try {
            const int type = annot.GetType();
            if (type < kUnknownType) kind_name = kSubtypeNames[type];
            // Line, PolyLine and Polygon objects repair a missing /L or
            // "Vertices" here, before anything is compared.
            kind = Annots::CreateAnnotObject(type, annot.GetSDFObj());
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            // A /Subtype we refuse: the plain handle still has its fields.
            kind = Annots::CreateAnnotObject(Annot::e_Unknown, annot.GetSDFObj());
        }
        ++m_counts[tool_name][kind_name].annots;
        for (std::size_t f = 0; f < std::size(kFields); ++f) {
            if (theirs.fields[f] == kNotApplicable && std::string(kFields[f]) == "quads") continue;
            CompareOne(tool_name, file, where, kind_name, *kind, kFields[f], theirs.fields[f]);
        }
        // The entries of the kind: the tool's list and ours must name the
        // same ones.
        std::set<std::string> ours;
        const auto listed = kKindFields.find(kind_name);
        if (listed != kKindFields.end()) ours.insert(listed->second.begin(), listed->second.end());
        if (dynamic_cast<const Annots::Markup*>(kind.get())) {
            ours.insert(std::begin(kMarkupFields), std::end(kMarkupFields));
        }
        std::set<std::string> tool_fields;
        for (const auto& [field, text] : theirs.kind) tool_fields.insert(field);
        if (ours != tool_fields) {
            ADD_FAILURE() << tool_name << " " << file << " " << where << ": the tool and the table of fields per "
                          << "kind name different entries for " << kind_name;
        }
        for (const auto& [field, text] : theirs.kind) {
            CompareOne(tool_name, file, where, kind_name, *kind, field, text);
        }
    }

    // The totals per tool, field and kind; the count of annotations
    // compared by each tool must not be 0.
    void PrintCounts(std::map<std::string, int>& tool_fails, int skipped) {
        for (const Tool& tool : kTools) {
            int annots = 0;
            for (const auto& [kind, count] : m_counts[tool.name]) annots += count.annots;
            std::printf("%s: %d files read by both (%d it cannot read, %d skipped), %d annotations compared\n",
                        tool.name, m_files[tool.name], tool_fails[tool.name], skipped, annots);
            for (const char* field : kFields) {
                std::printf("  %-10s %d of %d agree\n", field, m_agreed[tool.name][field],
                            m_compared[tool.name][field]);
            }
            std::printf("  %-16s %8s %9s %6s %9s\n", "kind", "annots", "compared", "equal", "different");
            for (const auto& [kind, count] : m_counts[tool.name]) {
                std::printf("  %-16s %8d %9d %6d %9d\n", kind.c_str(), count.annots, count.compared, count.equal,
                            count.compared - count.equal);
            }
            EXPECT_GT(annots, 0) << tool.name;
        }
    }

    // A difference the table does not list fails.
    void CheckDifferences(std::set<std::tuple<std::string, std::string, std::string>>& used) {
        int known = 0;
        std::printf("%-7s %-45s %-18s %-10s %-30s %-30s %s\n", "tool", "file", "where", "field", "ours", "theirs",
                    "reason");
        for (const Difference& d : m_differences) {
            const auto it = kKnownDifferences.find({d.tool, d.file, d.field});
            const std::string reason = it == kKnownDifferences.end() ? "NOT LISTED" : it->second;
            std::printf("%-7s %-45s %-18s %-10s %-30s %-30s %s\n", d.tool.c_str(), d.file.c_str(),
                        d.where.c_str(), d.field.c_str(), d.ours.substr(0, 200).c_str(),
                        d.theirs.substr(0, 200).c_str(), reason.c_str());
            if (it == kKnownDifferences.end()) {
                ADD_FAILURE() << d.tool << ": " << d.file << " " << d.where << " " << d.field << ": ours "
                              << d.ours.substr(0, 200) << ", theirs " << d.theirs.substr(0, 200);
            } else {
                used.insert(it->first);
                ++known;
            }
        }
        std::printf("%zu differences, %d of them known\n", m_differences.size(), known);
    }

    fs::path m_dir;
    std::map<std::string, int> m_files;
    std::map<std::string, std::map<std::string, KindCount>> m_counts;    // by tool, kind
    std::map<std::string, std::map<std::string, int>> m_compared;        // by tool, field
    std::map<std::string, std::map<std::string, int>> m_agreed;
    std::vector<Difference> m_differences;
};

TEST_F(CorpusAnnotDataTest, AnnotationDataMatchesQpdfAndMutool) {
    m_dir = kzr::test::CorpusDir();
    if (m_dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    std::map<std::string, int> tool_fails;
    int skipped = 0;
    for (const kzr::test::ManifestRow& row : kzr::test::ReadManifest(m_dir)) {
        // Raw-byte passwords cannot be passed to the tools as text.
        if (row.password.rfind("hex:", 0) == 0) {
            ++skipped;
            continue;
        }
        for (const Tool& tool : kTools) {
            ToolView view = RunTool(tool, m_dir / row.file, row.password);
            // qpdf takes R6 passwords as they are typed only after SASLprep.
            if (!view.ran && !row.ref_password.empty() && row.ref_password.rfind("hex:", 0) != 0) {
                view = RunTool(tool, m_dir / row.file, row.ref_password);
            }
            if (!view.ran) {
                ++tool_fails[tool.name];
                continue;
            }
            CompareFile(tool.name, row.file, m_dir / row.file, view, row.password);
        }
    }

    PrintCounts(tool_fails, skipped);
    std::set<std::tuple<std::string, std::string, std::string>> used;
    CheckDifferences(used);
    for (const auto& [key, reason] : kKnownDifferences) {
        if (IsFixture(std::get<1>(key))) continue;
        EXPECT_TRUE(used.count(key)) << std::get<0>(key) << " " << std::get<1>(key) << " " << std::get<2>(key)
                                     << " agrees now; drop it from the table";
    }
}

// The corpus has no caret or sound, and few of the entries' unusual forms:
// tests/data/PDF/annot-kinds.pdf holds one page of such annotations (icon
// names as strings, names outside the tables, ink paths of odd length and
// of another kind, blend modes and options of the wrong kinds, every
// /Border form, /Dest names, pop-ups with and without a parent). Every
// entry agrees with both tools, and every entry of the kinds is compared.
// tests/data/PDF/annot-kind-entries.pdf holds the entries of lines,
// polylines, polygons, free text and the markup kinds in their usual and
// hostile forms: /L of two and three numbers, odd "Vertices", /CL of 3, 4,
// 5, 6 and 7 numbers, /RD too wide, negative, short or with nulls, colours
// of five components or of the wrong kind, entries of the wrong kinds, and
// a line and a polygon without /L or "Vertices" (repaired, see below).
TEST_F(CorpusAnnotDataTest, FixtureKindEntriesMatchQpdfAndMutool) {
    const char* data = std::getenv("KZR_TEST_DATA_DIR");
    ASSERT_NE(data, nullptr);
    std::map<std::string, int> tool_fails;
    for (const char* name : kFixtures) {
        const fs::path fixture = fs::path(data) / "PDF" / name;
        for (const Tool& tool : kTools) {
            const ToolView view = RunTool(tool, fixture, "");
            ASSERT_TRUE(view.ran) << tool.name << " " << name;
            CompareFile(tool.name, name, fixture, view, "");
        }
    }
    PrintCounts(tool_fails, 0);
    std::set<std::tuple<std::string, std::string, std::string>> used;
    CheckDifferences(used);
    std::set<std::string> kind_fields(std::begin(kMarkupFields), std::end(kMarkupFields));
    for (const auto& [kind, fields] : kKindFields) kind_fields.insert(fields.begin(), fields.end());
    for (const Tool& tool : kTools) {
        for (const std::string& field : kind_fields) EXPECT_GT(m_compared[tool.name][field], 0) << field;
        EXPECT_EQ(m_counts[tool.name]["Caret"].annots, 2) << tool.name;
        EXPECT_EQ(m_counts[tool.name]["Sound"].annots, 2) << tool.name;
        EXPECT_EQ(m_counts[tool.name]["Line"].annots, 5) << tool.name;
        EXPECT_EQ(m_counts[tool.name]["FreeText"].annots, 5) << tool.name;
    }
    for (const auto& [key, reason] : kKnownDifferences) {
        if (!IsFixture(std::get<1>(key))) continue;
        EXPECT_TRUE(used.count(key)) << std::get<0>(key) << " " << std::get<2>(key) << " agrees now";
    }
}

}  // namespace
}  // namespace kzr::PDF
