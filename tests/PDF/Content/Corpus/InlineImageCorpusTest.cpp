// Every inline image of the development corpus (KZR_CORPUS_DIR), as the
// content reader yields it on every page (page content and the forms it
// draws, entered where they are drawn), decoded through the element's image
// interface to 8-bit RGB rows (Image2RGB, the converter the XObject corpus
// test uses) and compared with `pdfimages -png`: lossless encodings pixel
// for pixel, DCT by PSNR (at least 45 dB).
//
// Pairing: pdfimages lists a page's images in drawing order and marks
// inline ones "[inline]" in its object column, numbering its PNGs in list
// order. The k-th inline image we meet on page p pairs with the k-th
// "[inline]" row of page p; the pair must agree in width and height, so a
// lost or extra image on our side shows as a size or count mismatch rather
// than as a silent shift.
//
// Every difference gets a second opinion: qpdf's copy of the file with its
// inline images made image XObjects (--externalize-inline-images), whose
// images pdfimages decodes from ordinary streams; it shows whether
// pdfimages misread the inline image itself.
//
// Prints a table per encoding (pdfimages' enc column): found by pdfimages,
// compared, equal, within tolerance, differences, then the differences with
// their reasons. Known differences (kKnown, by file, page and index on the
// page) carry their reasons; any other difference fails. Skips when the
// corpus, pdfimages or qpdf is absent.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "CorpusManifest.h"
#include "Filters/FilterReader.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Image/ImageConverters.h"
#include "PDF/PDFDoc.h"
#include "PdfimagesOutput.h"
#include "SDF/Obj.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// Differences explained: the file, the page and the inline image's index
// on that page (from 0; -1 for every inline image of the file), and why.
// With copy_agrees the reason is that pdfimages misreads the inline image
// itself: the difference is accepted only while ours equals pdfimages'
// decoding of qpdf's copy of the file with its inline images turned into
// image XObjects (qpdf --externalize-inline-images).
struct Known {
    const char* file;
    int page;
    int index;
    bool copy_agrees;
    const char* reason;
};
const Known kKnown[] = {
    {"qpdf/inline-images.pdf", 0, -1, true,
     "pdfimages fails to inflate most of these Flate inline images with PNG predictors (\"Unknown compression "
     "method in flate stream\", \"Bad FCHECK in flate stream\") and writes them white or partly white"},
    {"qpdf/large-inline-image.pdf", 1, 3, true,
     "8 x 8 gray Flate image after a DCT one: pdfimages reports \"Unknown compression method in flate stream\" "
     "at its data and writes it white"},
    {"pdfjs/images_1bit_grayscale.pdf", 1, 1, true,
     "134 x 33 CCITT G4 stencil: pdfimages reports \"Bad two dim code (0000) in CCITTFax stream\" and writes it "
     "blank; its text \"Inline Image Mask\" shows in ours"},
    {"pdfjs/TAMReview.pdf", 1, 1, true,
     "1 x 8 2-bit Indexed image: the data bytes 40 40 40 40 80 00 40 c0 give palette entries 1 1 1 1 2 0 1 3 (ours), "
     "pdfimages' PNG holds entries 1 1 0 1 1 1 1 2"},
    {"qpdf/damaged-inline-image.pdf", 1, 0, false,
     "damaged Flate data (9 stray bytes at offset 169): zlib stops with \"invalid distance too far back\" after "
     "534 bytes, which we keep and pad with zeros for the rest of the image, as mutool draw does (\"padding "
     "truncated image\"); poppler's own inflate goes on past the error, from its window, and pads with 0xff; "
     "qpdf's copy holds the same bytes and pdfimages decodes it alike"},
};

const Known* FindKnown(const std::string& file, int page, int index) {
    for (const Known& k : kKnown) {
        if (file == k.file && (k.index < 0 || (page == k.page && index == k.index))) return &k;
    }
    return nullptr;
}

// One inline image as we decode it.
struct Ours {
    int width = 0, height = 0;
    bool stencil = false;
    bool swapped = false;  // a stencil whose Decode array is [1 0]
    Bytes rgb;
    std::string error;  // our exception's message when decoding failed
};

void Decode(Element& e, Ours& out) {
    out.width = e.GetImageWidth();
    out.height = e.GetImageHeight();
    out.stencil = e.IsImageMask();
    SDF::Obj* decode = e.GetDecodeArray();
    out.swapped = decode && decode->IsArray() && decode->Size() > 0 && decode->GetAt(0)->IsNumber() &&
                  decode->GetAt(0)->GetNumber() != 0;
    try {
        Image2RGB rgb(e);
        Filters::FilterReader reader(&rgb);
        unsigned char chunk[1 << 14];
        for (UInt64 got; (got = reader.Read(chunk, sizeof chunk)) > 0;) out.rgb.insert(out.rgb.end(), chunk, chunk + got);
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        out.error = e.GetMessage();
    }
}

void Walk(IElementReader& reader, std::vector<Ours>& images) {
    while (Element* e = reader.Next()) {
        if (e->GetType() == Element::e_inline_image) {
            images.emplace_back();
            Decode(*e, images.back());
        } else if (e->GetType() == Element::e_form) {
            reader.FormBegin();
            Walk(reader, images);
            reader.End();
        }
    }
}

struct Tally {
    int found = 0, compared = 0, equal = 0, tolerated = 0;
    std::vector<std::string> unexplained;
    // Explained differences by reason: where and what, in order met.
    std::map<std::string, std::vector<std::string>> known;
    std::size_t Differences() const {
        std::size_t n = unexplained.size();
        for (const auto& [reason, list] : known) n += list.size();
        return n;
    }
};

// pdfimages' PNG of image num under prefix, as RGB, stencils turned to our
// sense; empty when there is none or it has not the image's size.
Bytes TheirPixels(const support::ScratchDir& scratch, const char* prefix, int num, const Ours& o) {
    int w = 0, h = 0;
    Bytes png = test::ReadPngRGB(scratch.File(test::PdfimagesPngName(prefix, num)), w, h);
    if (w != o.width || h != o.height) return {};
    // pdfimages writes a stencil mask's raw samples inverted, without its
    // Decode array.
    if (o.stencil && !o.swapped) {
        for (unsigned char& b : png) b = static_cast<unsigned char>(255 - b);
    }
    return png;
}

// Equal, or for DCT within 45 dB; the difference in words otherwise.
bool Matches(const Bytes& ours, const Bytes& theirs, const std::string& enc, std::string& detail) {
    if (ours.size() != theirs.size()) {
        detail = "sizes differ: ours " + std::to_string(ours.size()) + " bytes, pdfimages " +
                 std::to_string(theirs.size());
        return false;
    }
    const test::PixelDifference d = test::ComparePixels(ours, theirs);
    if (d.worst == 0 || (enc == "jpeg" && d.psnr >= 45)) return true;
    char text[160];
    std::snprintf(text, sizeof text, "%zu of %zu bytes differ, largest %d, PSNR %.1f dB", d.differing, ours.size(),
                  d.worst, d.psnr);
    detail = text;
    return false;
}

// Our inline images page by page (pages from 1); false when the file does
// not open.
bool ReadOurs(const std::string& path, const std::string& password, std::map<int, std::vector<Ours>>& ours) {
    try {
        PDFDoc doc(UString::FromStdStringUtf8(path));
        if (!password.empty()) doc.InitStdSecurityHandler(UString::FromStdStringUtf8(password));
        ElementReader reader;
        int page = 1;
        PageIterator end = doc.GetPageEnd();
        for (PageIterator it = doc.GetPageIterator(); it != end; it.Next(), ++page) {
            std::vector<Ours>& list = ours[page];
            try {
                reader.Begin(it.Current());
                Walk(reader, list);
            } catch (const Common::Exception& e) {
                if (Common::IsResourceFailure(e)) throw;
                // A damaged page: the images read before the damage stand.
            }
        }
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        return false;
    }
    return true;
}

// qpdf's copy of the file with every inline image made an image XObject,
// extracted by pdfimages under the prefix "copy"; its rows by their number,
// which is the original's when the two lists agree. Empty when qpdf cannot
// make the copy.
std::map<int, test::PdfimagesRow> ExtractCopy(const std::string& path, const std::string& password,
                                              const support::ScratchDir& scratch) {
    const std::string copy = scratch.File("copy.pdf");
    std::vector<std::string> argv = {"qpdf"};
    if (!password.empty()) argv.push_back("--password=" + password);
    argv.insert(argv.end(), {"--decrypt", "--externalize-inline-images", "--ii-min-bytes=0", path, copy});
    const support::CommandResult r = support::RunCommand(argv, support::ErrorOutput::e_discard);
    std::map<int, test::PdfimagesRow> rows;
    if (!r.ran || (r.status != 0 && r.status != 3)) return rows;  // 3: done with warnings
    for (const test::PdfimagesRow& l : test::PdfimagesList(copy, "")) rows[l.num] = l;
    test::PdfimagesPng(copy, "", scratch.File("copy"));
    return rows;
}

TEST(InlineImageCorpus, InlineImagesDecodeAsPdfimagesDecodesThem) {
    const fs::path dir = test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    for (const char* tool : {"pdfimages", "qpdf"}) {
        if (!support::HaveTool(tool)) KZR_SKIP_MISSING(tool);
    }
    std::map<std::string, Tally> by_enc;
    std::vector<std::string> failures;
    int ours_total = 0;
    for (const test::ManifestRow& row : test::ReadManifest(dir)) {
        const std::string path = (dir / row.file).string();
        std::map<int, std::vector<Ours>> ours;
        if (!ReadOurs(path, row.password, ours)) continue;  // the file does not open: not the reader's matter
        std::map<int, std::vector<test::PdfimagesRow>> theirs;
        for (const test::PdfimagesRow& l : test::PdfimagesList(path, row.password)) {
            if (l.object == 0) theirs[l.page].push_back(l);
        }
        int ours_here = 0;
        for (const auto& [page, list] : ours) ours_here += static_cast<int>(list.size());
        ours_total += ours_here;
        if (ours_here == 0 && theirs.empty()) continue;

        support::ScratchDir scratch("kzr-inline");
        test::PdfimagesPng(path, row.password, scratch.File("img"));
        std::map<int, test::PdfimagesRow> copy_rows;
        bool copy_made = false;
        for (int page = 1; page <= std::max(ours.empty() ? 0 : ours.rbegin()->first,
                                            theirs.empty() ? 0 : theirs.rbegin()->first);
             ++page) {
            const std::vector<Ours>& list = ours[page];
            const std::vector<test::PdfimagesRow>& rows = theirs[page];
            for (std::size_t i = 0; i < std::max(list.size(), rows.size()); ++i) {
                const int index = static_cast<int>(i);
                const std::string where = row.file + " page " + std::to_string(page) + " inline " + std::to_string(i);
                const Known* known = FindKnown(row.file, page, index);
                Tally& t = by_enc[i < rows.size() ? rows[i].enc : std::string("(none)")];
                auto differ = [&](const std::string& detail, bool explained) {
                    if (explained) {
                        t.known[known->reason].push_back(where + ": " + detail);
                    } else {
                        t.unexplained.push_back(where + ": " + detail);
                        failures.push_back(where + ": " + detail);
                    }
                };
                if (i < rows.size()) ++t.found;
                if (i >= rows.size()) {
                    differ("we find an inline image pdfimages does not list", known && !known->copy_agrees);
                    continue;
                }
                const test::PdfimagesRow& l = rows[i];
                if (i >= list.size()) {
                    differ("pdfimages lists an inline image we do not find", known && !known->copy_agrees);
                    continue;
                }
                const Ours& o = list[i];
                if (o.width != l.width || o.height != l.height) {
                    differ("sizes differ: ours " + std::to_string(o.width) + " x " + std::to_string(o.height) +
                               ", pdfimages " + std::to_string(l.width) + " x " + std::to_string(l.height),
                           known && !known->copy_agrees);
                    continue;
                }
                if (!o.error.empty()) {
                    differ("our error: " + o.error, known && !known->copy_agrees);
                    continue;
                }
                const Bytes png = TheirPixels(scratch, "img", l.num, o);
                if (png.empty()) {
                    differ("pdfimages wrote no PNG of this size", known && !known->copy_agrees);
                    continue;
                }
                ++t.compared;
                std::string detail;
                if (Matches(o.rgb, png, l.enc, detail)) {
                    if (o.rgb == png) ++t.equal;
                    else ++t.tolerated;
                    continue;
                }
                // A second opinion for every difference: qpdf reads the
                // inline image, pdfimages decodes it as an image XObject.
                if (!copy_made) {
                    copy_rows = ExtractCopy(path, row.password, scratch);
                    copy_made = true;
                }
                const auto c = copy_rows.find(l.num);
                bool copy_equal = false;
                std::string copy_detail = "no image of this number and size in qpdf's copy";
                if (c != copy_rows.end() && c->second.object != 0 && c->second.width == l.width &&
                    c->second.height == l.height) {
                    copy_equal = Matches(o.rgb, TheirPixels(scratch, "copy", l.num, o), l.enc, copy_detail);
                }
                if (copy_equal) {
                    differ(detail + "; equal to qpdf's copy", known != nullptr);
                } else {
                    differ(detail + "; against qpdf's copy: " + copy_detail, known && !known->copy_agrees);
                }
            }
        }
    }
    std::printf("%-8s %7s %9s %7s %9s %12s\n", "enc", "found", "compared", "equal", "tolerated", "differences");
    for (const auto& [enc, t] : by_enc) {
        std::printf("%-8s %7d %9d %7d %9d %12zu\n", enc.c_str(), t.found, t.compared, t.equal, t.tolerated,
                    t.Differences());
        for (const std::string& m : t.unexplained) std::printf("    %s\n", m.c_str());
        // A reason shared by many images of one file is printed once.
        constexpr std::size_t kShown = 3;
        for (const auto& [reason, list] : t.known) {
            std::printf("    known (%zu): %s\n", list.size(), reason.c_str());
            for (std::size_t i = 0; i < list.size() && i < kShown; ++i) std::printf("        %s\n", list[i].c_str());
            if (list.size() > kShown) std::printf("        ... and %zu more\n", list.size() - kShown);
        }
    }
    std::printf("inline images we read: %d\n", ours_total);
    for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
}  // namespace kzr::PDF
