// Every page of the corpus through the content reader, with the normal
// appearances of the page's annotations, beside mutool's trace of the same
// pages: the elements by kind are counted the way the trace device counts
// its calls, and the page-space boxes of paths and images are matched call
// by call. A page whose counts or boxes differ must be listed with its
// reason in kKnownDifferences.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "CorpusContent.h"
#include "CorpusManifest.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/ContentStartup.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBBox.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/SoftMask.h"
#include "PDF/Font/Font.h"
#include "PDF/PDFDoc.h"
#include "PDF/PatternColor.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "ElementPoints.h"
#include "PDF/Startup/Corpus/StartedToolkit.h"
#include "TraceLog.h"

namespace kzr::PDF {
namespace {

namespace fs = std::filesystem;
using trace::Box;
using trace::PageLog;

// Only a page tree that never ends reaches this.
constexpr int kMaxPages = 100000;
constexpr int kMaxDepth = 32;
constexpr double kTolerance = 0.01;

// Pages whose counts or boxes differ from the trace, and why. A page is
// named by file and number; 0 stands for every page of the file.
struct KnownDifference {
    const char* file;
    int page;
    const char* reason;
};
// The reasons that several files share.
constexpr const char* kNewAppearances =
    "mutool makes new appearances for annotations and fields that have none, or whose form asks for them "
    "(NeedAppearances, field values), and draws those; we draw the stored normal appearances";
constexpr const char* kFewTiles =
    "mutool draws a tiling pattern's cell once for each tile where the tiles are few, and not at all where no "
    "tile meets the painted area; we read the cell once for each use";
constexpr const char* kTwoMoveTos =
    "a path that starts with two move-tos: mutool keeps the second only, our path keeps the first point too "
    "(it paints nothing), so its box is wider";
constexpr const char* kInlineImageToTheEnd =
    "an inline image with no EI before the end of the stream: we yield it with the data present, mutool drops it";

const KnownDifference kKnownDifferences[] = {
#include "TraceKnownDifferences.inc"
};

const char* FindReason(const std::string& file, int page) {
    for (const KnownDifference& k : kKnownDifferences) {
        if (file == k.file && (k.page == 0 || k.page == page)) return k.reason;
    }
    return nullptr;
}

SDF::Obj* Find(SDF::Obj* dict, const char* key) {
    if (!dict || !(dict->IsDict() || dict->IsStream())) return nullptr;
    SDF::Obj* v = dict->FindObj(SDF::Name(key));
    return v && !v->IsNull() ? v : nullptr;
}

Common::Matrix2D MatrixOf(SDF::Obj* arr) {
    if (!arr || !arr->IsArray() || arr->Size() != 6) return Common::Matrix2D();
    double v[6];
    for (UInt32 i = 0; i < 6; ++i) {
        SDF::Obj* n = arr->GetAt(i);
        if (!n || !n->IsNumber()) return Common::Matrix2D();
        v[i] = n->GetNumber();
    }
    return Common::Matrix2D(v[0], v[1], v[2], v[3], v[4], v[5]);
}

// True when the procedure paints a path, glyphs or an image mask before it
// sets any colour.
bool PaintsInInheritedColour(SDF::Obj* procedure) {
    static const std::set<std::string> kColour = {"g", "rg", "k", "sc", "scn", "cs", "G", "RG", "K", "SC", "SCN", "CS"};
    static const std::set<std::string> kPaint = {"f", "F", "f*", "B", "B*", "b", "b*", "S", "s", "Tj", "TJ", "'", "\""};
    std::istringstream in(corpus::detail::CutInlineImages(corpus::Decoded(procedure)));
    std::string token;
    while (in >> token) {
        if (kColour.count(token)) return false;
        if (kPaint.count(token)) return true;
    }
    return false;
}

// The elements of one page counted as the trace device sees them, with
// their boxes in the trace's device space.
class PageCounter {
public:
    PageCounter(IElementReader& reader, const Common::Matrix2D& device) : m_reader(reader), m_device(device) {}

    PageLog log;
    // A group or a blend mode met: the trace device draws the page as a group.
    bool blending = false;

    // inherited: the soft mask a plain form was entered under; the trace
    // device applies it to the form as a whole, not to what it draws.
    void Walk(const Common::Matrix2D& outer, int depth, SDF::Obj* inherited = nullptr) {
        if (depth > kMaxDepth) return;
        SDF::Obj* saved = mp_inherited;
        mp_inherited = inherited;
        while (Element* e = m_reader.Next()) Count(*e, outer, depth);
        mp_inherited = saved;
    }

private:
    void AddBox(int list, const Box& box) { log.boxes[list].push_back(box); }

    Box PathBox(const Element& e, const Common::Matrix2D& outer) const {
        Box box;
        trace::AddPathPoints(e, m_device * outer * e.GetCTM(), box);
        return box;
    }

    static SDF::Obj* MaskOf(const Element& e) {
        const SoftMask* mask = e.GetGState().GetSoftMask();
        return mask && !mask->IsEmpty() ? mask->GetSDFObj() : nullptr;
    }

    // The trace device runs the soft mask again for every drawing call made
    // under it, and wraps a call in a non-normal blend mode in a group.
    void EnterSoftMask(const Element& e, const Common::Matrix2D& outer, int depth, bool own_group = false) {
        // A form's own group takes the blend mode.
        if (!own_group && e.GetGState().GetBlendMode() != GState::e_bl_normal) {
            ++log.counts[trace::e_group];
            blending = true;
        }
        SDF::Obj* mask = MaskOf(e);
        if (!mask || mask == mp_inherited) return;
        ++log.counts[trace::e_softmask];
        // The mask's form is a group, clipped to its box.
        ++log.counts[trace::e_group];
        ++log.counts[trace::e_clip];
        log.boxes[trace::e_clip].push_back(Box());
        m_reader.SoftMaskBegin(false);
        Walk(outer, depth + 1);
        m_reader.End();
    }

    // A path painted with a pattern is a clip of the path and the pattern's
    // shading or cell inside it.
    void Paint(Element& e, const Common::Matrix2D& outer, int depth, bool fill, const Box& box) {
        GState& gs = e.GetGState();
        const ColorSpace cs = fill ? gs.GetFillColorSpace() : gs.GetStrokeColorSpace();
        const int kind = fill ? trace::e_fill : trace::e_stroke;
        if (cs.IsEmpty() || cs.GetType() != ColorSpace::e_pattern) {
            ++log.counts[kind];
            AddBox(kind, box);
            return;
        }
        const IPatternColor& pattern = fill ? gs.GetFillPattern() : gs.GetStrokePattern();
        ++log.counts[trace::e_clip];
        AddBox(trace::e_clip, fill ? box : Box());
        if (pattern.GetType() == IPatternColor::e_shading) {
            ++log.counts[trace::e_shade];
        } else if (pattern.GetType() != IPatternColor::e_null) {
            m_reader.PatternBegin(&gs, fill, false);
            Walk(outer, depth + 1);
            m_reader.End();
        }
    }

    // The glyphs of one text object clip the pattern once, until the
    // pattern changes.
    void PaintPatternInText(Element& e, const Common::Matrix2D& outer, int depth) {
        GState& gs = e.GetGState();
        const ColorSpace cs = gs.GetFillColorSpace();
        if (cs.IsEmpty() || cs.GetType() != ColorSpace::e_pattern) return;
        SDF::Obj* pattern = gs.GetFillPattern().GetSDFObj();
        if (pattern == mp_text_pattern) return;
        mp_text_pattern = pattern;
        const int kind = gs.GetFillPattern().GetType();
        if (kind == IPatternColor::e_shading) {
            ++log.counts[trace::e_shade];
        } else if (kind != IPatternColor::e_null) {
            m_reader.PatternBegin(&gs, true, false);
            Walk(outer, depth + 1);
            m_reader.End();
        }
    }

    // A coloured Type 3 glyph (d0) that paints in the colour it inherits is
    // not cached as a glyph: the trace device receives what its procedure
    // draws.
    void RunColouredType3Glyphs(Element& e, const Common::Matrix2D& outer, int depth) {
        const Font font = e.GetGState().GetFont();
        if (font.IsEmpty() || font.GetType() != Font::e_Type3) return;
        for (CharIterator it = e.GetCharIterator(); !it.IsEnd(); it.Next()) {
            double wx = 0, wy = 0;
            Rect box;
            bool d0 = false;
            if (!font.GetType3GlyphMetricsFromDOp(it.GetCharCode(), wx, wy, box, d0) || !d0) continue;
            if (!PaintsInInheritedColour(font.GetType3GlyphStream(it.GetCharCode()))) continue;
            m_reader.Type3FontBegin(Type3GlyphRecord{it.GetCharCode(), it.GetGlyphX(), it.GetGlyphY()}, nullptr);
            Walk(outer, depth + 1);
            m_reader.End();
        }
    }

    void Count(Element& e, const Common::Matrix2D& outer, int depth) {
        switch (e.GetType()) {
            case Element::e_path: {
                const Box box = PathBox(e, outer);
                if (e.IsFilled() || e.IsStroked()) EnterSoftMask(e, outer, depth);
                // Filled and stroked under a translucent stroke: one knockout
                // group, so the two paintings do not add up.
                if (e.IsFilled() && e.IsStroked() && e.GetGState().GetStrokeAlpha() < 1) {
                    ++log.counts[trace::e_group];
                    blending = true;
                }
                if (e.IsFilled()) Paint(e, outer, depth, true, box);
                if (e.IsStroked()) Paint(e, outer, depth, false, box);
                if (e.IsClippingPath()) {
                    ++log.counts[trace::e_clip];
                    AddBox(trace::e_clip, box);
                }
                break;
            }
            case Element::e_text: {
                long n = 0;
                for (CharIterator it = e.GetCharIterator(); !it.IsEnd(); it.Next()) ++n;
                // One call a painting of the glyphs: fill, stroke and clip.
                static const int kCalls[8] = {1, 1, 2, 1, 2, 2, 3, 1};
                const int mode = e.GetGState().GetTextRenderMode();
                log.counts[trace::e_text] += n * kCalls[mode >= 0 && mode < 8 ? mode : 0];
                // Glyphs filled with a pattern clip it: the shading or the
                // cell is drawn inside them.
                const bool fills = mode == 0 || mode == 2 || mode == 4 || mode == 6;
                if (n > 0 && fills) PaintPatternInText(e, outer, depth);
                RunColouredType3Glyphs(e, outer, depth);
                break;
            }
            case Element::e_image:
            case Element::e_inline_image: {
                EnterSoftMask(e, outer, depth);
                ++log.counts[e.IsImageMask() ? trace::e_mask : trace::e_image];
                Box box;
                trace::AddUnitSquare(m_device * outer * e.GetCTM(), box);
                AddBox(3, box);
                break;
            }
            case Element::e_shading:
                EnterSoftMask(e, outer, depth);
                ++log.counts[trace::e_shade];
                break;
            case Element::e_form: {
                SDF::Obj* form = e.GetXObject();
                SDF::Obj* group = Find(form, "Group");
                // The form's box clips what it draws.
                ++log.counts[trace::e_clip];
                log.boxes[trace::e_clip].push_back(Box());
                if (group) {
                    ++log.counts[trace::e_group];
                    blending = true;
                }
                EnterSoftMask(e, outer, depth, group != nullptr);
                SDF::Obj* mask = MaskOf(e);
                // Inside its group a form starts without the soft mask.
                if (group) {
                    m_reader.GroupBegin();
                } else {
                    m_reader.FormBegin();
                }
                Walk(outer, depth + 1, group ? nullptr : mask ? mask : mp_inherited);
                m_reader.End();
                break;
            }
            case Element::e_text_begin: mp_text_pattern = nullptr; break;
            default: break;
        }
    }

    IElementReader& m_reader;
    Common::Matrix2D m_device;
    SDF::Obj* mp_inherited = nullptr;
    SDF::Obj* mp_text_pattern = nullptr;  // the pattern the open text object last painted
};

// Where an annotation's appearance lands on the page: its box through its
// matrix, fitted onto the annotation's rectangle.
Common::Matrix2D AppearanceMatrix(SDF::Obj* annot, SDF::Obj* appearance) {
    const Common::Matrix2D form = MatrixOf(Find(appearance, "Matrix"));
    SDF::Obj* bbox = Find(appearance, "BBox");
    SDF::Obj* rect = Find(annot, "Rect");
    if (!bbox || !rect || !bbox->IsArray() || !rect->IsArray() || bbox->Size() != 4 || rect->Size() != 4) {
        return form;
    }
    Rect b(bbox->GetAt(0)->GetNumber(), bbox->GetAt(1)->GetNumber(), bbox->GetAt(2)->GetNumber(),
           bbox->GetAt(3)->GetNumber());
    Rect r(rect->GetAt(0)->GetNumber(), rect->GetAt(1)->GetNumber(), rect->GetAt(2)->GetNumber(),
           rect->GetAt(3)->GetNumber());
    r.Normalize();
    Rect t;
    TransformedBox(form, t, b.x1, b.y1, b.x2, b.y2);
    const double sx = t.x2 - t.x1 > 0 ? (r.x2 - r.x1) / (t.x2 - t.x1) : 1;
    const double sy = t.y2 - t.y1 > 0 ? (r.y2 - r.y1) / (t.y2 - t.y1) : 1;
    return Common::Matrix2D(sx, 0, 0, sy, r.x1 - t.x1 * sx, r.y1 - t.y1 * sy) * form;
}

// The trace device's page matrix: user space scaled by /UserUnit, turned by
// /Rotate, flipped, and moved so the crop box starts at the origin.
Common::Matrix2D DeviceMatrix(const Page& page) {
    SDF::Obj* unit = Find(page.GetSDFObj(), "UserUnit");
    const double uu = unit && unit->IsNumber() && unit->GetNumber() > 0 ? unit->GetNumber() : 1;
    const int rotate = ((page.GetRotation() % 4) + 4) % 4 * 90;
    // Turned by -rotate degrees: (x, y) goes to (x cos + y sin, -x sin + y cos) for the angle rotate.
    static const double kCos[4] = {1, 0, -1, 0}, kSin[4] = {0, 1, 0, -1};
    const double c = kCos[rotate / 90], n = kSin[rotate / 90];
    Common::Matrix2D m = Common::Matrix2D(uu, 0, 0, -uu, 0, 0) * Common::Matrix2D(c, -n, n, c, 0, 0);
    Rect crop = page.GetCropBox();
    crop.Normalize();
    Rect turned;
    TransformedBox(m, turned, crop.x1, crop.y1, crop.x2, crop.y2);
    return Common::Matrix2D(1, 0, 0, 1, -turned.x1, -turned.y1) * m;
}

void CountAppearances(const Page& page, ElementReader& reader, PageCounter& counter) {
    SDF::Obj* annots = Find(page.GetSDFObj(), "Annots");
    if (!annots || !annots->IsArray()) return;
    // The trace device receives the other annotations first, then the widgets.
    for (int pass = 0; pass < 2; ++pass) {
        for (UInt32 i = 0; i < annots->Size(); ++i) {
            try {
                SDF::Obj* annot = annots->GetAt(i);
                if (!annot || !annot->IsDict()) continue;
                SDF::Obj* subtype = Find(annot, "Subtype");
                const bool widget = subtype && subtype->IsName() && std::string(subtype->GetName()) == "Widget";
                if (widget != (pass == 1)) continue;
                SDF::Obj* normal = corpus::ShownAppearance(annot);
                if (!normal) continue;
                const int f = corpus::AnnotFlags(annot);
                reader.Begin(normal, nullptr, nullptr, true);
                // The appearance box clips it; a group of its own is drawn as one.
                if (Find(normal, "Group")) ++counter.log.counts[trace::e_group];
                ++counter.log.counts[trace::e_clip];
                counter.log.boxes[trace::e_clip].push_back(Box());
                Common::Matrix2D placed = AppearanceMatrix(annot, normal);
                const int turns = ((page.GetRotation() % 4) + 4) % 4;
                SDF::Obj* rect = Find(annot, "Rect");
                if ((f & 16) && turns && rect && rect->IsArray() && rect->Size() == 4) {
                    // NoRotate: turned back about the rectangle's upper-left corner, so it stays upright.
                    Rect r(rect->GetAt(0)->GetNumber(), rect->GetAt(1)->GetNumber(), rect->GetAt(2)->GetNumber(),
                           rect->GetAt(3)->GetNumber());
                    r.Normalize();
                    static const double kCos[4] = {1, 0, -1, 0}, kSin[4] = {0, 1, 0, -1};
                    const double c = kCos[turns], n = kSin[turns];
                    placed = Common::Matrix2D(1, 0, 0, 1, r.x1, r.y2) * Common::Matrix2D(c, n, -n, c, 0, 0) *
                             Common::Matrix2D(1, 0, 0, 1, -r.x1, -r.y2) * placed;
                }
                counter.Walk(placed, 0);
            } catch (const Common::Exception& e) {
                if (Common::IsResourceFailure(e)) throw;
            }
        }
    }
}

struct FileResult {
    std::map<int, PageLog> pages;
    int damaged = 0;
    bool opened = false;
};

FileResult ReadOurs(const fs::path& path, const std::string& password) {
    FileResult result;
    try {
        PDFDoc doc(UString::FromStdStringUtf8(path.string()));
        if (!password.empty()) doc.InitStdSecurityHandler(UString::FromStdStringUtf8(password));
        result.opened = true;
        PageIterator end = doc.GetPageEnd();
        ElementReader reader;
        int number = 1;
        for (PageIterator it = doc.GetPageIterator(); it != end && number <= kMaxPages; it.Next(), ++number) {
            const Page page = it.Current();
            const Common::Matrix2D device = DeviceMatrix(page);
            PageCounter counter(reader, device);
            try {
                reader.Begin(page);
                counter.Walk(Common::Matrix2D(), 0);
            } catch (const Common::Exception& e) {
                if (Common::IsResourceFailure(e)) throw;
                ++result.damaged;  // our own report of a damaged stream; the next page reads
            }
            CountAppearances(page, reader, counter);
            // A page with a transparency group, or with groups or blend modes
            // in what it draws, is drawn as one group.
            if (Find(page.GetSDFObj(), "Group") || counter.blending) ++counter.log.counts[trace::e_group];
            result.pages[number] = std::move(counter.log);
        }
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
    }
    return result;
}

struct Totals {
    long files = 0, unopened = 0, pages = 0, differing = 0, explained = 0, unexplained = 0;
    long boxes = 0, agreeing = 0;
};

// The toolkit started as a program starts it: base-14 fonts and predefined
// CMaps load, so text in them is read as it is drawn.
class ReaderCorpus : public testing::StartedToolkit {
protected:
    static void SetUpTestSuite() {
        StartedToolkit::SetUpTestSuite();
        InstallType3GlyphReader();
    }
};

TEST_F(ReaderCorpus, CountsAndBoxesAgreeWithTheTrace) {
    const fs::path dir = kzr::test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    if (!support::HaveTool("mutool")) KZR_SKIP_MISSING("mutool");
    Totals totals;
    std::set<std::string> used_reasons;
    std::cout << "file | pages | per kind ours/trace | boxes agreeing/compared\n";
    for (const kzr::test::ManifestRow& row : kzr::test::ReadManifest(dir)) {
        const fs::path path = dir / row.file;
        ++totals.files;
        const FileResult ours = ReadOurs(path, row.password);
        if (!ours.opened) {
            ++totals.unopened;
            std::cout << row.file << " | does not open\n";
            continue;
        }
        if (ours.pages.empty()) {
            std::cout << row.file << " | no pages\n";
            continue;
        }
        // mutool spends minutes on the decompression bomb of the corpus: it
        // gets 20 s a file, and a file it does not finish is printed.
        std::vector<std::string> argv = {"timeout", "20", "mutool", "trace"};
        if (!row.password.empty()) argv.insert(argv.end(), {"-p", row.password});
        argv.insert(argv.end(), {path.string(), "1-" + std::to_string(ours.pages.size())});
        const support::CommandResult run = support::RunCommand(argv, support::ErrorOutput::e_discard);
        if (!run.ran || run.status != 0) {
            std::cout << row.file << " | trace failed (status " << run.status << ")\n";
            continue;
        }
        const std::map<int, PageLog> theirs = trace::ParseTrace(run.output);
        long sums[2][trace::e_kinds] = {};
        long boxes = 0, agreeing = 0;
        std::string notes;
        for (const auto& [number, mine] : ours.pages) {
            ++totals.pages;
            const auto found = theirs.find(number);
            const PageLog empty;
            const PageLog& other = found == theirs.end() ? empty : found->second;
            std::string diff;
            for (int k = 0; k < trace::e_kinds; ++k) {
                sums[0][k] += mine.counts[k];
                sums[1][k] += other.counts[k];
                if (mine.counts[k] != other.counts[k]) {
                    diff += std::string(" ") + trace::KindName(k) + " " + std::to_string(mine.counts[k]) + "/" +
                            std::to_string(other.counts[k]);
                }
            }
            long page_boxes = 0, page_agree = 0;
            std::string first_box;
            for (int list = 0; list < 4; ++list) {
                const std::vector<Box>& a = mine.boxes[list];
                const std::vector<Box>& b = other.boxes[list];
                if (a.size() != b.size()) {
                    if (diff.empty()) diff = " box lists " + std::to_string(a.size()) + "/" + std::to_string(b.size());
                    continue;
                }
                for (std::size_t i = 0; i < a.size(); ++i) {
                    if (a[i].empty) continue;  // a box we do not model (form and appearance clips)
                    ++page_boxes;
                    if (a[i].Near(b[i], kTolerance)) {
                        ++page_agree;
                    } else if (first_box.empty()) {
                        std::ostringstream o;
                        o << " first differing box (" << a[i].x1 << ' ' << a[i].y1 << ' ' << a[i].x2 << ' ' << a[i].y2
                          << ") / (" << b[i].x1 << ' ' << b[i].y1 << ' ' << b[i].x2 << ' ' << b[i].y2 << ")";
                        first_box = o.str();
                    }
                }
            }
            boxes += page_boxes;
            agreeing += page_agree;
            if (page_agree != page_boxes) {
                diff += " boxes " + std::to_string(page_agree) + "/" + std::to_string(page_boxes) + first_box;
            }
            if (diff.empty()) continue;
            ++totals.differing;
            if (const char* reason = FindReason(row.file, number)) {
                ++totals.explained;
                used_reasons.insert(row.file + ":" + std::to_string(number));
                notes += "    page " + std::to_string(number) + ":" + diff + " -- " + reason + "\n";
            } else {
                ++totals.unexplained;
                notes += "    page " + std::to_string(number) + ":" + diff + " -- UNEXPLAINED\n";
                ADD_FAILURE() << row.file << " page " << number << ":" << diff;
            }
        }
        totals.boxes += boxes;
        totals.agreeing += agreeing;
        std::cout << row.file << " | " << ours.pages.size();
        if (ours.damaged) std::cout << " (" << ours.damaged << " damaged)";
        std::cout << " |";
        for (int k = 0; k < trace::e_kinds; ++k) {
            if (sums[0][k] || sums[1][k]) std::cout << ' ' << trace::KindName(k) << ' ' << sums[0][k] << '/' << sums[1][k];
        }
        std::cout << " | " << agreeing << '/' << boxes << '\n' << notes;
    }
    for (const KnownDifference& k : kKnownDifferences) {
        bool used = false;
        for (const std::string& u : used_reasons) used = used || u.rfind(std::string(k.file) + ":", 0) == 0;
        if (!used) std::cout << "known difference no longer seen: " << k.file << " page " << k.page << '\n';
    }
    std::cout << totals.files << " files (" << totals.unopened << " do not open), " << totals.pages << " pages, " << totals.differing << " differing (" << totals.explained
              << " explained, " << totals.unexplained << " unexplained); boxes " << totals.agreeing << "/"
              << totals.boxes << " agree within " << kTolerance << " pt\n";
}

}  // namespace
}  // namespace kzr::PDF
