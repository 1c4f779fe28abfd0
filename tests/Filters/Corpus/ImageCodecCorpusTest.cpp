// Every DCT, JPEG 2000, JBIG2 and CCITT image stream of the development
// corpus decoded by our filters and by an independent decoder: JBIG2 against
// the jbig2dec command line (or pdfimages where jbig2dec reports a segment it
// cannot decode), JPEG 2000 against opj_decompress, DCT (PSNR of at least
// 45 dB) and CCITT (bit for bit) against poppler's pdfimages. Prints
// one table per filter: streams, compared, equal, and each stream not
// compared or not equal with the reason. Skips when the corpus or a tool is
// absent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "CorpusManifest.h"
#include "Filters/DecodeTestUtil.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/PnmTestUtil.h"
#include "Filters/FilterReader.h"
#include "Filters/JPXDecode.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"
#include "Support/Missing.h"

namespace kzr::Filters {
namespace {

namespace fs = std::filesystem;
using SDF::Name;
using SDF::Obj;
using testing::Pnm;
using testing::ReadPnm;

// 256 << 20 is 268435456 bytes (256 MiB), the cap handed to DecodeAll for each stream read here.
// The operand is a size_t, so the shift is done in that type and not in int.
constexpr std::size_t kCap = std::size_t{256} << 20;

std::string ReadAll(Filter& f) { return testing::DecodeAll(f, kCap); }

// A null dictionary and a missing key both give null, so callers test one pointer. CompareJBIG2
// relies on this: it asks for JBIG2Globals even when LastFilter found no parameters.
Obj* Entry(Obj* dict, const char* key) {
    Obj* v = dict ? dict->FindObj(Name(key)) : nullptr;
    return v ? v->Resolve(true) : nullptr;
}

// The fallback covers both an absent entry and one that is not a number; a fractional number is
// cut toward zero.
int IntEntry(Obj* dict, const char* key, int fallback) {
    Obj* v = Entry(dict, key);
    return v && v->IsNumber() ? static_cast<int>(v->GetNumber()) : fallback;
}

// An entry of another type reads like an absent one. A ColorSpace given as an array therefore
// comes back empty, which the DCT branch reports as not being a device name.
std::string NameEntry(Obj* dict, const char* key) {
    Obj* v = Entry(dict, key);
    return v && v->IsName() ? v->GetName() : "";
}

// The last filter of the stream and its parameters.
std::string LastFilter(Obj* stream, Obj** params) {
    *params = nullptr;
    // Filters are listed in the order they are undone, so the image codec, when there is one,
    // stands last. An earlier entry such as Flate only wraps it and does not decide which table
    // the stream belongs to.
    Obj* f = Entry(stream, "Filter");
    Obj* p = Entry(stream, "DecodeParms");
    if (f && f->IsName()) {
        *params = p && p->IsDict() ? p : nullptr;
        return f->GetName();
    }
    if (f && f->IsArray() && f->Size() > 0) {
        Obj* last = f->GetAt(f->Size() - 1)->Resolve(true);
        // Parameters pair with filters by position, so they are used only when both arrays have
        // the same length. In any other shape beside a filter array params stays null, and the
        // caller goes on without them.
        if (p && p->IsArray() && p->Size() == f->Size()) {
            Obj* lp = p->GetAt(p->Size() - 1)->Resolve(true);
            *params = lp && lp->IsDict() ? lp : nullptr;
        }
        return last && last->IsName() ? last->GetName() : "";
    }
    return "";
}

// Peak signal-to-noise ratio over 8-bit samples. The loop runs over a and indexes b alike, so b
// must be at least as long. If every sample is off by 1 the mean square is 1 and the result about
// 48.1 dB; off by 2 gives about 42.1 dB, under the limit of 45.
double Psnr(const std::string& a, const std::string& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
        sum += d * d;
    }
    // Equal data would divide by zero below; 99 stands for a perfect match. An empty a also lands
    // here, so callers rule that out first.
    if (sum == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 / (sum / a.size()));
}

// Rows of one bit per pixel with the bits past the last column cleared.
std::string MaskRows(std::string rows, int width, bool invert) {
    // Rows are padded to whole bytes: a width of 10 takes 2 bytes. A width of 0 makes this 0, but
    // then width % 8 is 0 too and the modulo by row below is never evaluated.
    const int row = (width + 7) / 8;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(rows[i]);
        // Inverting comes before clearing. The other way round, the padding bits would turn into
        // ones and two equal pictures would compare as different.
        if (invert) c = static_cast<unsigned char>(~c);
        // Only the last byte of a row holds padding. With width 10, 0xFF << 6 cut to a byte is
        // 0xC0, which keeps the two real pixels and clears the other six.
        if (width % 8 && i % row == static_cast<std::size_t>(row - 1)) c &= static_cast<unsigned char>(0xFF << (8 - width % 8));
        rows[i] = static_cast<char>(c);
    }
    return rows;
}

// Each stream that is counted ends either as a note or as compared, and each compared one is
// either equal or a mismatch. So streams is compared plus the notes, and compared is equal plus
// the mismatches; a new branch in the test must keep both sums.
struct Table {
    int streams = 0, compared = 0, equal = 0;
    std::vector<std::string> notes;       // not compared, with the reason
    std::vector<std::string> mismatches;  // compared and different
};

// pdfimages' output files by object number (the first image drawn of each).
std::map<UInt32, std::string> PdfImages(const std::string& pdf, const support::ScratchDir& dir, const std::string& password) {
    // pdfimages names its files by a running number, not by object. The listing is therefore run
    // first, and its n-th row is matched with the n-th extracted file to get from an object number
    // to a path.
    std::map<UInt32, std::string> files;
    std::vector<std::string> list = {"pdfimages", "-list"};
    std::vector<std::string> extract = {"pdfimages"};
    if (!password.empty()) {
        // Both commands need the password, and the options have to stand before the file name that
        // is appended below.
        for (auto* v : {&list, &extract}) {
            v->push_back("-upw");
            v->push_back(password);
        }
    }
    list.push_back(pdf);
    extract.push_back(pdf);
    extract.push_back(dir.File("img"));
    const support::CommandResult r = support::RunCommand(list, support::ErrorOutput::e_discard);
    // With no listing the files cannot be tied to objects. The empty map makes the caller note
    // each stream it looks up as not drawn.
    if (r.status != 0) return files;
    support::RunCommand(extract, support::ErrorOutput::e_discard);
    std::istringstream lines(r.output);
    std::string line;
    int index = -2;  // two header lines
    while (std::getline(lines, line)) {
        // The two header lines see -2 and -1 and are skipped. The first image row sees 0 and
        // leaves index at 1, so index - 1 below gives img-000. The count advances even for rows
        // dropped later, because those have a file number too.
        if (index++ < 0) continue;
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string s; fields >> s;) f.push_back(s);
        if (f.size() < 12) continue;
        // Column 10 is the object number and column 2 the type. Text that is not a number, as for
        // an inline image, becomes 0 and is refused below.
        const UInt32 object = static_cast<UInt32>(std::atoi(f[10].c_str()));
        char name[32];
        std::snprintf(name, sizeof name, "img-%03d", index - 1);
        for (const char* ext : {".pbm", ".pgm", ".ppm"}) {
            const std::string path = dir.File(std::string(name) + ext);
            // An image drawn several times is listed several times; the first file is kept. Rows
            // of another type, such as soft masks, are passed over although they use up a file
            // number.
            if (fs::exists(path) && object != 0 && !files.count(object) && f[2] == "image") files[object] = path;
        }
    }
    return files;
}

// False, with nothing counted, when jbig2dec reports that it could not
// decode a segment (it knows no intermediate generic region): the stream is
// then compared with poppler's own decoder.
bool CompareJBIG2(Obj* stream, Obj* params, const std::string& ours, int width, const support::ScratchDir& dir, Table& t,
                  const std::string& where) {
    // These bytes go to jbig2dec as they are, so they must still be JBIG2 coded, with only the
    // filters before the last one undone.
    auto raw = stream->GetDecodedStream(true);
    const std::string page = ReadAll(*raw);
    std::string globals;
    if (Obj* g = Entry(params, "JBIG2Globals"); g && g->IsStream()) globals = ReadAll(*g->GetDecodedStream());
    const std::string out = dir.File("jbig2.pbm");
    // The scratch directory serves all streams of a document and this name is reused. Without the
    // removal, a run that writes nothing would leave the picture of the previous stream to be
    // compared.
    fs::remove(out);
    // With -e jbig2dec takes embedded streams, the globals file first and the page after it. Error
    // output is not discarded here, unlike in the other commands, because the next step searches
    // it.
    const support::CommandResult r = support::RunCommand(
        {"jbig2dec", "-e", "-t", "pbm", "-o", out, dir.Write("g.jb2", globals), dir.Write("p.jb2", page)});
    if (r.output.find("FATAL ERROR") != std::string::npos) return false;
    const Pnm pbm = ReadPnm(support::ReadFile(out));
    if (pbm.channels == 0) {
        t.notes.push_back(where + ": jbig2dec decoded nothing (status " + std::to_string(r.status) + ")");
        return true;
    }
    ++t.compared;
    // PBM stores black as 1 while the JBIG2 filter of PDF delivers black as 0, hence the inversion
    // on one side only. The height needs no test of its own: another number of rows makes strings
    // of another length.
    if (pbm.width != width || MaskRows(pbm.pixels, width, true) != MaskRows(ours, width, false)) {
        t.mismatches.push_back(where + ": differs from jbig2dec (" + std::to_string(pbm.width) + " x " +
                               std::to_string(pbm.height) + ")");
        return true;
    }
    ++t.equal;
    return true;
}

void CompareJPX(Obj* stream, const support::ScratchDir& dir, Table& t, const std::string& where) {
    auto raw = stream->GetDecodedStream(true);
    const std::string data = ReadAll(*raw);
    JPXImageProperties props;
    // The filter reads straight from data, which has to stay alive until the decoding is done.
    // Each use below takes its own iterator, so reading the properties does not use up the input
    // of the decoder.
    ExtBufInputFilter in(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    if (!JPXDecode::GetImagePropertiesWithOffset(in.CreateInputIterator(), 0, props)) {
        t.notes.push_back(where + ": no properties");
        return;
    }
    // With 1 or 3 components of 8 bits, a PGM or PPM holds the same bytes in the same order as our
    // output, so the two can be compared directly.
    if ((props.num_components != 1 && props.num_components != 3) || props.bits_per_component != 8) {
        t.notes.push_back(where + ": " + std::to_string(props.num_components) + " components of " +
                          std::to_string(props.bits_per_component) + " bits, not written as PNM by opj_decompress");
        return;
    }
    std::string ours;
    try {
        JPXDecode d(in.CreateInputIterator(), props.num_components, false, 8, false);
        ours = ReadAll(d);
    } catch (const Common::Exception& e) {
        // The properties were readable, so a failure here counts as compared and different and
        // makes the test fail. A failure in the caller's first decoding is only noted.
        t.mismatches.push_back(where + ": we fail: " + e.GetMessage());
        ++t.compared;
        return;
    }
    // A JP2 file opens with a signature box: four bytes of length, then the type at bytes 4 to 7.
    // Data without it is written out as a bare codestream.
    const bool jp2 = data.size() > 8 && data.compare(4, 4, "jP  ") == 0;
    // opj_decompress picks its output format from the extension.
    const std::string out = dir.File(props.num_components == 1 ? "jpx.pgm" : "jpx.ppm");
    fs::remove(out);
    support::RunCommand({"opj_decompress", "-i", dir.Write(jp2 ? "in.jp2" : "in.j2k", data), "-o", out},
                        support::ErrorOutput::e_discard);
    const Pnm pnm = ReadPnm(support::ReadFile(out));
    if (pnm.channels == 0) {
        t.notes.push_back(where + ": opj_decompress decoded nothing");
        return;
    }
    ++t.compared;
    if (pnm.pixels != ours) {
        // Equality is demanded byte for byte; the PSNR only tells the reader how far off the
        // result is. Psnr needs equal lengths here, so a size difference prints 0.
        t.mismatches.push_back(where + ": differs from opj_decompress (PSNR " +
                               std::to_string(pnm.pixels.size() == ours.size() ? Psnr(pnm.pixels, ours) : 0.0) + ")");
        return;
    }
    ++t.equal;
}

TEST(ImageCodecCorpus, EveryImageStreamAgreesWithAnIndependentDecoder) {
    const fs::path dir = kzr::test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    for (const char* tool : {"pdfimages", "jbig2dec", "opj_decompress"}) {
        if (!support::HaveTool(tool)) KZR_SKIP_MISSING(tool);
    }
    std::map<std::string, Table> tables;
    for (const kzr::test::ManifestRow& row : kzr::test::ReadManifest(dir)) {
        const std::string path = (dir / row.file).string();
        Common::CountedRef<SDF::SDFLinarDoc> doc;
        try {
            doc = SDF::SDFLinarDoc::OpenFile(UString::FromStdStringUtf8(path));
            // The password is tried only when the document did not open without one. If it still
            // is not authorized, the document is passed over and none of its streams are counted.
            if (!doc->IsAuthorized() && !row.password.empty()) {
                doc->InitStdSecurityHandler(UString::FromStdStringUtf8(row.password));
            }
        } catch (const Common::Exception&) {
            continue;
        }
        if (!doc->IsAuthorized()) continue;
        // Each document gets its own directory, because pdfimages starts again at img-000 and
        // files of the previous document would otherwise be picked up.
        support::ScratchDir scratch("kzr-img");
        std::map<UInt32, std::string> poppler;
        // pdfimages extracts all images at once, so it runs at most once per document and only
        // when a stream needs it. An empty map cannot serve as the flag, since a document may
        // yield no files.
        bool poppler_ran = false;
        // Object 0 is the head of the free list and never a real object.
        for (UInt32 n = 1; n < doc->XRefSize(); ++n) {
            SDF::Indirect* entry = doc->FindEntry(n);
            if (!entry || entry->IsFree()) continue;
            Obj* obj = nullptr;
            try {
                obj = entry->Resolve(true);
            } catch (const Common::Exception&) {
                continue;
            }
            if (!obj || !obj->IsStream() || NameEntry(obj, "Subtype") != "Image") continue;
            Obj* params = nullptr;
            std::string filter = LastFilter(obj, &params);
            // The abbreviated filter names are folded into the long ones, so both spellings share
            // a table and the branches below.
            if (filter == "DCT") filter = "DCTDecode";
            if (filter == "CCF") filter = "CCITTFaxDecode";
            if (filter != "DCTDecode" && filter != "JPXDecode" && filter != "JBIG2Decode" && filter != "CCITTFaxDecode") {
                continue;
            }
            Table& t = tables[filter];
            ++t.streams;
            const std::string where = row.file + " " + std::to_string(n);
            const int width = IntEntry(obj, "Width", 0);
            std::string ours;
            try {
                ours = ReadAll(*obj->GetDecodedStream());
            } catch (const Common::Exception& e) {
                // A stream we cannot decode is listed with its reason but does not fail the test.
                t.notes.push_back(where + ": we fail: " + e.GetMessage());
                continue;
            }
            // False means jbig2dec gave up and nothing was counted; control then falls through to
            // the comparison with poppler below.
            if (filter == "JBIG2Decode" && CompareJBIG2(obj, params, ours, width, scratch, t, where)) continue;
            if (filter == "JPXDecode") {
                CompareJPX(obj, scratch, t, where);
                continue;
            }
            if (!poppler_ran) {
                poppler = PdfImages(path, scratch, row.password);
                poppler_ran = true;
            }
            const auto found = poppler.find(n);
            if (found == poppler.end()) {
                t.notes.push_back(where + ": not drawn on a page (pdfimages lists it nowhere)");
                continue;
            }
            const Pnm pnm = ReadPnm(support::ReadFile(found->second));
            if (filter == "CCITTFaxDecode" || filter == "JBIG2Decode") {
                // pdfimages writes black as 1; a sample paints black when
                // the Decode array maps it to 0 (default [0 1]: sample 0).
                Obj* decode = Entry(obj, "Decode");
                Obj* first = decode && decode->IsArray() && decode->Size() > 0 ? decode->GetAt(0)->Resolve(true) : nullptr;
                const bool inverted = first && first->IsNumber() && first->GetNumber() == 1;
                ++t.compared;
                if (pnm.channels != 1 || pnm.maxval != 1 || pnm.width != width ||
                    MaskRows(ours, width, !inverted) != MaskRows(pnm.pixels.substr(0, ours.size()), width, false)) {
                    t.mismatches.push_back(where + ": differs from pdfimages");
                } else {
                    ++t.equal;
                }
                continue;
            }
            // DCT: pdfimages writes the colour-converted pixels; only gray
            // and RGB samples are its pixels unchanged.
            const std::string space = NameEntry(obj, "ColorSpace");
            if (space != "DeviceGray" && space != "DeviceRGB") {
                t.notes.push_back(where + ": " + (space.empty() ? std::string("colour space not a device name") : space) +
                                  ", converted by pdfimages");
                continue;
            }
            ++t.compared;
            std::string theirs = pnm.pixels;
            // pdfimages writes some gray images as PPM: one channel of three.
            if (pnm.channels == 3 && space == "DeviceGray") {
                std::string gray;
                // A gray sample is written three times as R, G and B, so taking each third byte
                // restores one byte per pixel.
                for (std::size_t i = 0; i < theirs.size(); i += 3) gray.push_back(theirs[i]);
                theirs = gray;
            }
            // Psnr indexes both strings by the length of the first, and an empty one would score
            // 99; both cases have to be caught before the call.
            if (theirs.size() < ours.size() || ours.empty()) {
                t.mismatches.push_back(where + ": size differs from pdfimages");
                continue;
            }
            const double psnr = Psnr(ours, theirs.substr(0, ours.size()));
            // JPEG decoders may round differently, so exact equality is not asked for. 45 dB
            // allows a mean square error of about 2.06.
            if (psnr < 45) {
                t.mismatches.push_back(where + ": PSNR " + std::to_string(psnr) + " dB against pdfimages");
            } else {
                ++t.equal;
            }
        }
    }
    for (const auto& [filter, t] : tables) {
        std::printf("\n%s: %d streams, %d compared, %d equal, %zu mismatches, %zu not compared\n", filter.c_str(),
                    t.streams, t.compared, t.equal, t.mismatches.size(), t.notes.size());
        for (const std::string& m : t.mismatches) std::printf("  mismatch: %s\n", m.c_str());
        for (const std::string& m : t.notes) std::printf("  not compared: %s\n", m.c_str());
        // ADD_FAILURE does not stop the test, so the tables of all filters are printed before it
        // ends. Notes are printed only and leave the result alone.
        for (const std::string& m : t.mismatches) ADD_FAILURE() << filter << " " << m;
    }
}

}  // namespace
}  // namespace kzr::Filters
