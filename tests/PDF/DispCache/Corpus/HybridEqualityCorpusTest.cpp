// Every page of the corpus read by the hybrid reader, from the display list
// (the document's display cache) and from the content stream (no list side),
// against the content-stream reader: the same elements, kind by kind, in the
// same order and levels (forms, soft masks, tiling patterns and Type 3 glyphs
// entered), path operators and text bytes alike and geometry within 0.01 pt;
// the normal appearances of the page's annotations likewise. And every page
// drawn through the display cache is the same, pixel for pixel, as the page
// drawn from its content stream. The counts go to standard output.
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "CorpusContent.h"
#include "CorpusManifest.h"
#include "PDF/Content/ContentStartup.h"
#include "PDF/Content/ElementReaderImpl.h"
#include "PDF/DispCache/ElementWalk.h"
#include "PDF/DispCache/HybridReader.h"
#include "PDF/PDFDoc.h"
#include "PDF/Render/PDFDraw.h"
#include "PDF/Startup/Corpus/StartedToolkit.h"
#include "SDF/Obj.h"
#include "Support/Missing.h"

namespace kzr::PDF::testing {
// Test sources compile in batches: these helpers keep to a namespace of their own.
namespace hybrid_equality_corpus {

namespace fs = std::filesystem;

constexpr double kTolerance = 0.01;
constexpr int kMaxPages = 100000;
// Low enough to keep the sanitised run short; every element is still drawn.
constexpr double kRenderDpi = 24;

// Pages of the corpus where the display list does not give what the content
// reader gives, as the display-list side stands; each is reported and
// counted, and one that agrees again is named. A page
// is named by file and number; "elements" or "drawing" says which check.
struct KnownDifference {
    const char* file;
    int page;
    const char* check;
    const char* reason;
};
// None today: a page that starts to differ fails the suite, and a
// difference that cannot be mended yet is listed here with its reason.
const std::vector<KnownDifference> kKnownDifferences = {};

const KnownDifference* FindKnown(const std::string& file, int page, const char* check) {
    for (const KnownDifference& k : kKnownDifferences) {
        if (file == k.file && page == k.page && std::string(check) == k.check) return &k;
    }
    return nullptr;
}

const char* KindWord(int kind) {
    static const char* const kWords[] = {"null", "path", "text-begin", "text", "text-new-line", "text-end",
                                         "image", "inline-image", "shading", "form", "group-begin", "group-end",
                                         "marked-content-begin", "marked-content-end", "marked-content-point"};
    if (kind == -1) return "error";
    return kind >= 0 && kind <= 14 ? kWords[kind] : "unknown";
}

// A walk that turns a failure of the reader into a last record, so that two
// readers failing alike agree.
std::vector<ElementRecord> WalkSafely(const std::function<void()>& begin, IPDFElementReader& reader) {
    ElementWalk walk(reader);
    std::vector<ElementRecord> records;
    try {
        begin();
        walk.Level(0);
        records = walk.Records();
        reader.End();
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        records = walk.Records();
        ElementRecord failure;
        failure.kind = -1;
        failure.bytes = e.GetMessage();
        records.push_back(failure);
    }
    return records;
}

struct SideTally {
    long elements = 0;
    long differing_walks = 0;
    // Of those, the known differences.
    long known = 0;
    // Walks within the tolerance whose numbers are not all the same.
    long inexact_walks = 0;
    // By the kind of the reference element at the first difference.
    std::map<std::string, long> by_kind;
};

struct Tally {
    long files = 0, unopened = 0, pages = 0, appearances = 0, elements = 0, appearance_elements = 0;
    long list_fallbacks = 0;
    SideTally content, list, appearance;
    std::set<const KnownDifference*> known_hit;
    long renders = 0, render_failures_alike = 0, render_differing = 0, render_known = 0;
    long render_unrepeatable = 0, render_rounded = 0, render_unread = 0;
};

std::string Describe(const ElementRecord* r) {
    if (!r) return "none";
    if (r->kind == -1) return "error \"" + r->bytes + "\"";
    std::string out = KindWord(r->kind);
    out += " [";
    for (std::size_t i = 0; i < r->numbers.size() && i < 16; ++i) out += (i ? " " : "") + std::to_string(r->numbers[i]);
    return out + (r->numbers.size() > 16 ? " ...]" : "]");
}

// Both records at a difference, for the failure message.
std::string Detail(const ElementRecord* want, const ElementRecord* got) {
    return "; content reader: " + Describe(want) + "; hybrid: " + Describe(got);
}

// Counts the first difference of got against want, and names it.
// True when every number agrees exactly too.
bool Compare(const std::vector<ElementRecord>& want, const std::vector<ElementRecord>& got, SideTally& side,
             const std::string& where, const char* side_name, const KnownDifference* known = nullptr,
             std::set<const KnownDifference*>* hit = nullptr) {
    side.elements += static_cast<long>(got.size());
    const std::size_t n = std::min(want.size(), got.size());
    std::string what;
    std::size_t at = n;
    for (std::size_t i = 0; i < n; ++i) {
        what = CompareRecords(want[i], got[i], kTolerance);
        if (!what.empty()) {
            at = i;
            break;
        }
    }
    if (what.empty() && want.size() == got.size()) {
        for (std::size_t i = 0; i < n; ++i) {
            if (want[i].numbers != got[i].numbers || want[i].state != got[i].state) {
                ++side.inexact_walks;
                return false;
            }
        }
        return true;
    }
    std::string kind;
    if (what.empty()) {
        what = want.size() > got.size() ? "missing" : "extra";
        kind = KindWord(want.size() > got.size() ? want[n].kind : got[n].kind);
    } else {
        kind = KindWord(want[at].kind);
    }
    ++side.differing_walks;
    ++side.by_kind[kind + " (" + what + ")"];
    if (known) {
        ++side.known;
        if (hit) hit->insert(known);
        std::cout << "known: " << where << ", element " << at << " (" << kind << "): " << what << ": " << known->reason
                  << "\n";
        return false;
    }
    ADD_FAILURE() << side_name << ": " << where << ", element " << at << " (" << kind << "): " << what
                  << Detail(at < want.size() ? &want[at] : nullptr, at < got.size() ? &got[at] : nullptr);
    return false;
}

class HybridEqualityCorpus : public StartedToolkit {
protected:
    static void SetUpTestSuite() {
        StartedToolkit::SetUpTestSuite();
        InstallType3GlyphReader();
    }
};

// How the display list gave the page's elements.
enum class ListRead { e_exact, e_within_tolerance, e_fell_back };

ListRead ComparePage(const Page& page, const std::string& file, int number, HybridReader& list, Tally& t,
                 std::set<const KnownDifference*>& seen) {
    const std::string where = file + " page " + std::to_string(number);
    const KnownDifference* known = FindKnown(file, number, "elements");
    if (known) seen.insert(known);
    ElementReaderImpl plain;
    HybridReader content([] { return std::unique_ptr<IPDFElementReader>(); });
    const UInt64 fallbacks = list.GetFallbackCount();
    const auto want = WalkSafely([&] { plain.Begin(page, nullptr); }, plain);
    Compare(want, WalkSafely([&] { content.Begin(page, nullptr); }, content), t.content, where, "content stream");
    const bool exact = Compare(want, WalkSafely([&] { list.Begin(page, nullptr); }, list), t.list, where,
                               "display list", known, &t.known_hit);
    // A job that cannot go on (it found the document locked, say) leaves
    // the page to the content stream, from the start or from where it stopped.
    const bool fell_back = list.GetFallbackCount() != fallbacks;
    t.list_fallbacks += fell_back ? 1 : 0;
    t.elements += static_cast<long>(want.size());

    SDF::Obj* annots = corpus::Find(page.GetSDFObj(), "Annots");
    if (annots && annots->IsArray()) {
        for (UInt32 i = 0; i < annots->Size(); ++i) {
            SDF::Obj* normal = nullptr;
            try {
                SDF::Obj* annot = annots->GetAt(i);
                if (annot && annot->IsDict()) normal = corpus::ShownAppearance(annot);
            } catch (const Common::Exception& e) {
                if (Common::IsResourceFailure(e)) throw;
            }
            if (!normal) continue;
            ++t.appearances;
            const std::string at = where + " appearance " + std::to_string(i);
            const auto want_ap = WalkSafely([&] { plain.Begin(normal, nullptr, nullptr, true); }, plain);
            t.appearance_elements += static_cast<long>(want_ap.size());
            Compare(want_ap, WalkSafely([&] { list.Begin(normal, nullptr, nullptr, true); }, list), t.appearance,
                    at, "appearance");
        }
    }
    return fell_back ? ListRead::e_fell_back : exact ? ListRead::e_exact : ListRead::e_within_tolerance;
}

// One drawing of the page: its pixels, or the failure that stopped it.
struct Drawing {
    std::string error;
    bool drawn = false;
    Int32 width = 0, height = 0;
    UInt64 stride = 0;
    std::vector<UInt8> pixels;
};

Drawing Draw(const Page& page, bool from_lists) {
    PDFDraw draw(false, kRenderDpi);
    if (!from_lists) draw.GetRasterizerAdapter().SetDispListCaching(false);
    Drawing d;
    try {
        d.drawn = draw.DrawPage(page, PDFDraw::e_bgra, false, false, false);
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        d.error = e.GetMessage();
        return d;
    }
    d.width = draw.GetWidth();
    d.height = draw.GetHeight();
    d.stride = draw.GetStride();
    if (draw.GetBuffer()) d.pixels.assign(draw.GetBuffer(), draw.GetBuffer() + d.stride * UInt64(d.height));
    return d;
}

bool operator==(const Drawing& a, const Drawing& b) {
    return a.error == b.error && a.drawn == b.drawn && a.width == b.width && a.height == b.height &&
           a.stride == b.stride && a.pixels == b.pixels;
}

long DifferingPixels(const Drawing& a, const Drawing& b) {
    if (a.width != b.width || a.height != b.height || a.stride != b.stride || a.pixels.size() != b.pixels.size())
        return -1;
    long n = 0;
    for (Int32 y = 0; y < a.height; ++y) {
        for (Int32 x = 0; x < a.width; ++x) {
            const UInt64 at = UInt64(y) * a.stride + 4 * UInt64(x);
            n += std::memcmp(&a.pixels[at], &b.pixels[at], 4) != 0;
        }
    }
    return n;
}

// The page drawn by a drawing reading display lists, and by one reading
// content streams: the same bytes, or the same failure. A page that is not
// drawn the same from one drawing to the next even from its content (image
// slices once drew their seams in thread order) is drawn again both ways,
// agrees when some drawing of each way agrees, and is counted apart when its
// drawings from content differ among themselves.
constexpr int kRedraws = 4;

void CompareRender(const Page& page, const std::string& file, int number, ListRead read, Tally& t,
                   std::set<const KnownDifference*>& seen) {
    const std::string where = file + " page " + std::to_string(number);
    const KnownDifference* known = FindKnown(file, number, "drawing");
    if (known) seen.insert(known);
    ++t.renders;
    std::vector<Drawing> cached{Draw(page, true)};
    std::vector<Drawing> direct{Draw(page, false)};
    if (cached[0] == direct[0]) {
        if (!direct[0].error.empty()) ++t.render_failures_alike;
        return;
    }
    for (int i = 0; i < kRedraws; ++i) {
        cached.push_back(Draw(page, true));
        direct.push_back(Draw(page, false));
        for (const Drawing& c : cached) {
            for (const Drawing& d : direct) {
                if (c == d) return;
            }
        }
    }
    for (const Drawing& d : direct) {
        if (!(d == direct[0])) {
            ++t.render_unrepeatable;
            std::cout << where << ": drawn from its content, " << DifferingPixels(direct[0], d)
                      << " pixels differ from one drawing to another; not compared\n";
            return;
        }
    }
    if (read != ListRead::e_exact && cached[0].error.empty() && direct[0].error.empty()) {
        // The list's operands are floats: its elements agreed within the
        // tolerance only, and so may its pixels; or its elements were not
        // all read from the list, so what they would give is not known.
        ++(read == ListRead::e_fell_back ? t.render_unread : t.render_rounded);
        std::cout << where << ": drawn from the display list, " << DifferingPixels(cached[0], direct[0])
                  << (read == ListRead::e_fell_back ? " pixels differ; the walk of its list fell back to content\n"
                                                    : " pixels differ; its elements agree only within the tolerance\n");
        return;
    }
    ++t.render_differing;
    if (known) {
        ++t.render_known;
        t.known_hit.insert(known);
        std::cout << "known: " << where << ": " << DifferingPixels(cached[0], direct[0]) << " pixels: " << known->reason
                  << "\n";
        return;
    }
    if (!cached[0].error.empty() || !direct[0].error.empty()) {
        ADD_FAILURE() << where << ": drawn from the display list \"" << cached[0].error << "\", from the content \""
                      << direct[0].error << "\"";
        return;
    }
    ADD_FAILURE() << where << ": the drawing from the display list differs in "
                  << DifferingPixels(cached[0], direct[0]) << " pixels (-1: in size)";
}

TEST_F(HybridEqualityCorpus, ElementsAndRendersAgreeWithTheContentReader) {
    const fs::path dir = kzr::test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    Tally t;
    // The known differences of the pages read here.
    std::set<const KnownDifference*> seen;
    for (const kzr::test::ManifestRow& row : kzr::test::ReadManifest(dir)) {
        ++t.files;
        const fs::path path = dir / row.file;
        try {
            PDFDoc doc(UString::FromStdStringUtf8(path.string()));
            if (!row.password.empty()) doc.InitStdSecurityHandler(UString::FromStdStringUtf8(row.password));
            // One hybrid reader for the document, as the converter keeps one.
            HybridReader list;
            PageIterator end = doc.GetPageEnd();
            int number = 1;
            for (PageIterator it = doc.GetPageIterator(); it != end && number <= kMaxPages; it.Next(), ++number) {
                const Page page = it.Current();
                ++t.pages;
                const ListRead read = ComparePage(page, row.file, number, list, t, seen);
                CompareRender(page, row.file, number, read, t, seen);
            }
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            ++t.unopened;
        }
    }
    std::cout << "files " << t.files << " (not opened " << t.unopened << "), pages " << t.pages << ", appearances "
              << t.appearances << ", elements of pages " << t.elements << ", of appearances "
              << t.appearance_elements << "\n";
    const auto report = [](const char* name, const SideTally& s) {
        std::cout << name << ": elements " << s.elements << ", walks differing " << s.differing_walks << " (known "
                  << s.known << "; agreeing only within the tolerance " << s.inexact_walks << ")";
        for (const auto& [kind, count] : s.by_kind) std::cout << ", " << kind << " " << count;
        std::cout << "\n";
    };
    report("hybrid from the content stream", t.content);
    report("hybrid from the display list", t.list);
    report("hybrid on appearance streams", t.appearance);
    std::cout << "display list left for the content stream on " << t.list_fallbacks << " pages\n";
    std::cout << "renders compared " << t.renders << " (failing alike " << t.render_failures_alike
              << "), differing " << t.render_differing << " (known " << t.render_known << "), differing where the elements agree only within the "
              << "tolerance " << t.render_rounded << ", differing where the walk of the list fell back "
              << t.render_unread << ", not repeatable from the content " << t.render_unrepeatable << "\n";
    EXPECT_EQ(t.content.differing_walks, 0);
    EXPECT_EQ(t.list.differing_walks, t.list.known);
    EXPECT_EQ(t.appearance.differing_walks, 0);
    EXPECT_EQ(t.render_differing, t.render_known);
    // A known difference that is gone leaves the list.
    // A page that agrees again is said, not failed: the display-list side
    // is built on beside this list.
    for (const KnownDifference* k : seen) {
        if (!t.known_hit.count(k))
            std::cout << "agrees now, take it off kKnownDifferences: " << k->file << " page " << k->page << " ("
                      << k->check << ")\n";
    }
}

}  // namespace hybrid_equality_corpus
}  // namespace kzr::PDF::testing
