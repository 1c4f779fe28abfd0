// Every image XObject that poppler's pdfimages finds drawn in the
// development corpus (KZR_CORPUS_DIR), decoded by our image object to 8-bit
// RGB rows and compared with `pdfimages -png`: lossless encodings in the
// device spaces pixel for pixel, DCT by PSNR (at least 45 dB), and images
// whose colours go through colour management (ICC, CMYK, Lab, Separation,
// DeviceN), where the two programs convert differently, within a stated
// tolerance. Prints a table per filter: images, equal, within tolerance,
// mismatches with their reasons, and those whose decoder this build lacks.
// Inline images are compared by the content module's corpus test. Skips
// when the corpus or pdfimages is absent. Known differences (kKnown) are
// listed with their reasons; any other mismatch fails.
#include <gtest/gtest.h>

#include "CorpusManifest.h"
#include "PdfimagesOutput.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/RefCounted.h"
#include "Common/UString.h"
#include "Filters/FilterReader.h"
#include "PDF/Image/Image.h"
#include "PDF/Image/ImageConverters.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// pdfjs/jpx_smaskindata.pdf: RGB plus an opacity channel (/SMaskInData 2, 2, 2
// and 1); the image's colour is the three colour components.
const char* const kJpxOpacity =
    "four-component sRGB JPEG 2000 whose channel definition marks the fourth as opacity: ours is the three colour "
    "components as coded (premultiplied ones stay so, as under an /SMask with /Matte), equal to opj_decompress's "
    "first three channels; pdfimages keeps the opacity channel in the samples of its 3-component image, so its "
    "2 x 1 PNG holds the first 6 bytes of the RGBA data";

// Differences explained elsewhere: the file and object, and why.
const struct {
    const char* file;
    unsigned object;
    const char* reason;
} kKnown[] = {
    {"qpdf/png-filters.pdf", 4,
     "16-bit PNG-predicted RGB: poppler's decoding differs from qpdf's in the same 65 high bytes as from ours"},
    {"pdf20/pdf20-utf8-test.pdf", 19,
     "damaged file: /Length 7351 is wrong (qpdf recovers 13525 bytes); poppler reads past it, we keep /Length"},
    {"qpdf/bad-jpeg.pdf", 6,
     "a deliberately damaged JPEG (its data starts with an end-of-image marker): we refuse it with the JPEG "
     "library's message, pdfimages writes an image anyway"},
    {"pdf20/PDF 2.0 image with BPC.pdf", 6,
     "damaged file: the stream's /Length is wrong (qpdf: missing endstream); poppler and we take different bytes"},
    {"pdfjs/xobject-image.pdf", 4,
     "damaged image: the ASCIIHex data is a whole baseline JPEG of 1 x 1 pixel (fe 00 00, red) under /Width 200 "
     "/Height 100; we decode the dictionary's size, keep that pixel and blank the other 19999 with the short-data "
     "warning (mutool draw gives the same bytes after 'padding truncated image'), poppler fills them with 0xFF"},
    {"pdfjs/jpx_smaskindata.pdf", 5, kJpxOpacity},
    {"pdfjs/jpx_smaskindata.pdf", 6, kJpxOpacity},
    {"pdfjs/jpx_smaskindata.pdf", 7, kJpxOpacity},
    {"pdfjs/jpx_smaskindata.pdf", 8, kJpxOpacity},
    {"pdfjs/colorspace_atan.pdf", 4,
     "DeviceN tint transform ... 360 mul dup sin exch cos atan 360 div ...: at x = 1 the angle of (1, sin 360 = "
     "-2.4e-16) rounds to 360, which we wrap to 0 as atan's range [0, 360) asks (Ghostscript renders these pixels as "
     "we decode them); poppler and mutool extract give 360, so the 52 pixels of the last column differ by up to 255. The "
     "other 5319 differing pixels are 1 lower: our colour bytes truncate 255 x v (as mutool's do), poppler rounds"},
};

const char* KnownReason(const std::string& file, unsigned object) {
    for (const auto& k : kKnown) {
        if (file == k.file && object == k.object) return k.reason;
    }
    return nullptr;
}

Bytes DecodeRGB(SDF::Obj* stream) {
    Image2RGB rgb(stream);
    Bytes out;
    Filters::FilterReader reader(&rgb);
    unsigned char chunk[1 << 14];
    for (UInt64 got; (got = reader.Read(chunk, sizeof chunk)) > 0;) out.insert(out.end(), chunk, chunk + got);
    return out;
}

// Whether the image's colours reach RGB through colour management, where
// poppler and we may round or convert differently.
bool ColourManaged(SDF::Obj* stream) {
    int kind = Image(stream).GetImageColorSpace().GetType();
    if (kind == ColorSpace::e_indexed) kind = Image(stream).GetImageColorSpace().GetBaseColorSpace().GetType();
    return kind != ColorSpace::e_device_gray && kind != ColorSpace::e_device_rgb;
}

struct Tally {
    int images = 0, equal = 0, tolerated = 0, undecodable = 0, no_png = 0;
    std::vector<std::string> mismatches;
};

TEST(ImageCorpus, ImagesDecodeAsPdfimagesDecodesThem) {
    const fs::path dir = test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    if (!support::HaveTool("pdfimages")) KZR_SKIP_MISSING("pdfimages (poppler-utils)");
    std::map<std::string, Tally> by_filter;
    int inline_images = 0;
    std::vector<std::string> failures;
    for (const test::ManifestRow& row : test::ReadManifest(dir)) {
        const std::string path = (dir / row.file).string();
        const std::vector<test::PdfimagesRow> listed = test::PdfimagesList(path, row.password);
        if (listed.empty()) continue;  // no images, or pdfimages ran out of time
        Common::CountedRef<SDF::SDFLinarDoc> doc;
        try {
            doc = SDF::SDFLinarDoc::OpenFile(UString::FromStdStringUtf8(path));
            if (!doc->IsAuthorized() && !row.password.empty())
                doc->InitStdSecurityHandler(UString::FromStdStringUtf8(row.password));
        } catch (const Common::Exception&) {
            continue;
        }
        if (!doc->IsAuthorized()) continue;
        support::ScratchDir scratch("kzr-images");
        test::PdfimagesPng(path, row.password, scratch.File("img"));

        std::set<unsigned> seen;
        for (const test::PdfimagesRow& l : listed) {
            if (l.object == 0) {
                ++inline_images;
                continue;
            }
            if (!seen.insert(l.object).second) continue;
            Tally& t = by_filter[l.enc];
            ++t.images;
            const std::string where = row.file + " object " + std::to_string(l.object) + " (" + l.type + ", " +
                                      l.color + ")";
            int w = 0, h = 0;
            Bytes theirs = test::ReadPngRGB(scratch.File(test::PdfimagesPngName("img", l.num)), w, h);
            // pdfimages writes a stencil mask's raw samples inverted, without
            // its Decode array: equal to ours inverted unless Decode is [1 0].
            SDF::Obj* decode = nullptr;
            try {
                decode = Image(doc->GetObj(l.object)).GetDecodeArray();
            } catch (const Common::Exception&) {
            }
            const bool swapped = decode && decode->IsArray() && decode->Size() > 0 && decode->GetAt(0)->IsNumber() &&
                                 decode->GetAt(0)->GetNumber() != 0;
            if (l.type == "stencil" && !swapped) {
                for (unsigned char& b : theirs) b = static_cast<unsigned char>(255 - b);
            }
            Bytes ours;
            SDF::Obj* stream = nullptr;
            try {
                stream = doc->GetObj(l.object);
                ours = DecodeRGB(stream);
            } catch (const Common::Exception& e) {
                const std::string message = e.GetMessage();
                if (message.rfind("Unsupported filter", 0) == 0) {
                    ++t.undecodable;
                } else if (const char* reason = KnownReason(row.file, l.object)) {
                    t.mismatches.push_back(where + ": known: " + reason + " (our error: " + message + ")");
                } else {
                    t.mismatches.push_back(where + ": our error: " + message);
                    failures.push_back(where + ": our error: " + message);
                }
                continue;
            }
            if (const char* reason = KnownReason(row.file, l.object)) {
                t.mismatches.push_back(where + ": known: " + reason);
                continue;
            }
            if (theirs.empty()) {
                ++t.no_png;
                continue;
            }
            if (ours.size() != theirs.size()) {
                const std::string detail = ": sizes differ, ours " + std::to_string(ours.size()) + " bytes, theirs " +
                                           std::to_string(w) + " x " + std::to_string(h);
                t.mismatches.push_back(where + detail);
                failures.push_back(where + detail);
                continue;
            }
            const test::PixelDifference diff = test::ComparePixels(ours, theirs);
            const int worst = diff.worst;
            const double psnr = diff.psnr;
            if (worst == 0) {
                ++t.equal;
                continue;
            }
            const bool managed = ColourManaged(stream);
            const bool lossy = l.enc == "jpeg" || l.enc == "jpx";
            // Colour-managed conversions (lcms2 in both, different transforms
            // and rounding) stay within 16 levels.
            if ((lossy && psnr >= 45) || (managed && worst <= 16)) {
                ++t.tolerated;
                continue;
            }
            char detail[160];
            std::snprintf(detail, sizeof detail, ": %zu of %zu bytes differ, largest %d, PSNR %.1f dB", diff.differing,
                          ours.size(), worst, psnr);
            t.mismatches.push_back(where + detail);
            failures.push_back(where + detail);
        }
    }
    std::printf("%-8s %7s %7s %9s %10s %12s %7s\n", "filter", "images", "equal", "tolerated", "mismatches",
                "undecodable", "no PNG");
    for (const auto& [filter, t] : by_filter) {
        std::printf("%-8s %7d %7d %9d %10zu %12d %7d\n", filter.c_str(), t.images, t.equal, t.tolerated,
                    t.mismatches.size(), t.undecodable, t.no_png);
        for (const std::string& m : t.mismatches) std::printf("    %s\n", m.c_str());
    }
    std::printf("inline images (compared by InlineImageCorpus): %d\n", inline_images);
    for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
}  // namespace kzr::PDF
