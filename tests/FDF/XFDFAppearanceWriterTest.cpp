// The "appearance" element of exported annotations: when the options and
// the annotation ask for it, and whether the appearance comes back whole
// through our XFDF reader (in memory, and as qpdf reads both files) and
// parses in Python's xml.etree.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ApTextForm.h"
#include "Common/Exception.h"
#include "Common/Options/JSONOptionsBase.h"
#include "Common/RefCounted.h"
#include "Common/UString.h"
#include "Common/WarningCapture.h"
#include "CorpusManifest.h"
#include "FDF/CustomApParser.h"
#include "FDF/XFDFExport.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Filters/XmlWriter.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/AppearanceReferences.h"
#include "PDF/Content/WriterTestUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjCompare.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/ExceptionText.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"
#include "XFDFImportDriver.h"

namespace kzr::FDF {
namespace {

using SDF::Name;
using SDF::Obj;

// Object 3 carries appearance references and an appearance of three
// streams: text with markup characters, binary data, and an empty one;
// its font is an indirect object.
const char* const kApWriterAnnot =
    "<< /Type /Annot /Subtype /Square /Rect [0 0 20 10] /NM (sq) "
    "/Aprefs [<< /ObjNum 3 /GenNum 0 /X 0 /Y 0 >>] /AP << /N 4 0 R /D << /On 5 0 R /Off 6 0 R >> >> >>";

// Objects 3, 8 and 9 are the annotations the tests fetch by number: a square with /Aprefs, a
// square without, and a stamp whose /Aprefs is an empty array. m_bytes is declared ahead of m_doc,
// so members are destroyed in the order that keeps the buffer alive until the document is gone.
class ApWriterDoc {
public:
    ApWriterDoc() {
        SDF::testing::PdfFixture pdf;
        // The page tree has no pages, so /KzrTest is what ties object 3 to the catalog. Objects 8
        // and 9 have no such link and are reached by number through Get.
        pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R /KzrTest [3 0 R] >>");
        pdf.Obj(2, "<< /Type /Pages /Count 0 /Kids [] >>");
        pdf.Obj(3, kApWriterAnnot);
        pdf.Obj(4, "<< /Length LEN /Type /XObject /Subtype /Form /BBox [0 0 20 10] "
                   "/Resources << /Font << /F1 7 0 R >> >> >>\nstream\nBT /F1 9 Tf (a<b&c) Tj ET\nendstream");
        // The hexadecimal digits decode to the three bytes 00, FF and 10, with ">" ending the
        // data. Two of them are control bytes and one is not ASCII, so this data cannot pass as
        // plain text in the XML.
        pdf.Obj(5, "<< /Length LEN /Filter /ASCIIHexDecode /BBox [0 0 20 10] >>\nstream\n00FF10>\nendstream");
        pdf.Obj(6, "<< /Length 0 /BBox [0 0 20 10] >>\nstream\n\nendstream");
        pdf.Obj(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        pdf.Obj(8, "<< /Type /Annot /Subtype /Square /Rect [0 0 20 10] /AP << /N 4 0 R >> >>");
        // An empty /Aprefs still counts as present: the case table expects this stamp's appearance
        // to be written once image data is off.
        pdf.Obj(9, "<< /Type /Annot /Subtype /Stamp /Rect [0 0 20 10] /Aprefs [] /AP << /N 4 0 R >> >>");
        m_bytes = pdf.Build("/Root 1 0 R");
        m_doc = std::make_unique<SDF::SDFDoc>(reinterpret_cast<const UInt8*>(m_bytes.data()), m_bytes.size(), false, 0);
    }
    Obj* Get(UInt32 n) { return m_doc->GetObj(n); }
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
    std::unique_ptr<SDF::SDFDoc> m_doc;
};

// A whole XFDF document holding the annotations as exported with the two
// options.
std::string ApWriterXfdf(const std::vector<Obj*>& annots, bool appearance, bool image_data) {
    JSONOptionsBase set;
    set.PutBool("WriteAnnotationAppearance", appearance).PutBool("WriteImagedata", image_data);
    const PDF::XFDFExportOptions options(&set);
    XFDFExportTables tables(&options);
    Filters::MemoryFilter memory(4096, false);
    Filters::FilterWriter out(&memory);
    XmlWriter writer(out, false, false);
    // Attributes are added before the element that carries them: the two here go to the "xfdf"
    // start tag that follows. Adding them after StartElement would put them on "annots".
    writer.AddAttribute("xml:space", "preserve");
    writer.AddAttribute("xmlns", "http://ns.adobe.com/xfdf/");
    writer.StartElement("xfdf");
    writer.StartElement("annots");
    for (Obj* annot : annots) tables.WriteAnnotElement(writer, annot, 0);
    writer.EndAllElements();
    // The buffer is read directly from the memory filter, so whatever the FilterWriter still holds
    // must be pushed down first; otherwise the end of the document could be missing from the
    // returned text.
    out.Flush();
    return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<std::size_t>(memory.Count()));
}

// Returns the raw characters between the first start tag and the end tag after it, with no
// unescaping, or an empty text when there is no such element. The search is for a start tag
// without attributes.
std::string ApWriterElementText(const std::string& xfdf) {
    const std::size_t open = xfdf.find("<appearance>");
    if (open == std::string::npos) return std::string();
    const std::size_t start = open + std::string("<appearance>").size();
    return xfdf.substr(start, xfdf.find("</appearance>", start) - start);
}

// One export: the object number in ApWriterDoc, the two option values, and whether an appearance
// element is expected. The name appears in failure messages.
struct ApWriterCase {
    const char* name;
    UInt32 annot;
    bool appearance;  // "WriteAnnotationAppearance"
    bool image_data;  // "WriteImagedata"
    bool written;
};

// Read together, the rows ask for three things: the appearance option on, an /Aprefs entry, and
// not a stamp whose image data is written. With both options on, the square 3 still gets its
// appearance while the stamp 9 does not.
const ApWriterCase kApWriterCases[] = {
    {"references and the option", 3, true, false, true},
    {"the option off", 3, false, false, false},
    {"no references", 8, true, false, false},
    {"image data only turns stamps away", 3, true, true, true},
    {"a stamp whose image data is written", 9, true, true, false},
    {"a stamp without image data", 9, true, false, true},
};

TEST(XFDFAppearanceWriterTest, WrittenWhenReferencesAndOptionsAsk) {
    ApWriterDoc doc;
    for (const ApWriterCase& c : kApWriterCases) {
        const std::string xfdf = ApWriterXfdf({doc.Get(c.annot)}, c.appearance, c.image_data);
        // The export is searched for the start tag rather than for any text, so a case that
        // wrongly writes an empty element fails too.
        EXPECT_EQ(xfdf.find("<appearance>") != std::string::npos, c.written) << c.name << "\n" << xfdf;
        // Exactly the text the encoder gives for the /AP.
        if (c.written) {
            // The raw element text can be compared with the encoder's result without unescaping,
            // because the encoder gives base64, which has no markup characters.
            EXPECT_EQ(ApWriterElementText(xfdf), PDF::EncodeAppearanceForXFDF(doc.Get(c.annot)->FindObj(Name("AP"))))
                << c.name;
        }
    }
    // A missing /AP is no error for the encoder: null gives an empty text.
    EXPECT_EQ(PDF::EncodeAppearanceForXFDF(nullptr), "");
}

TEST(XFDFAppearanceWriterTest, AppearanceComesBackThroughOurReader) {
    ApWriterDoc doc;
    xfdftest::XfdfImport import(ApWriterXfdf({doc.Get(3)}, true, false));
    // RunForMessage gives the text of a failure, so an empty message means the import went
    // through. The assertion stops the test before it looks at annotations that were not made.
    ASSERT_EQ(import.RunForMessage(), "");
    ASSERT_EQ(import.annots.size(), 1u);
    Obj* ap = import.annots[0]->FindObj(Name("AP"));
    ASSERT_NE(ap, nullptr);
    Obj* original = doc.Get(3)->FindObj(Name("AP"));
    // A stream of the imported appearance beside the one it was made from. Both pointers belong to
    // their documents, import and doc, which outlive the loop below.
    struct Stream {
        Obj* copy;
        Obj* original;
    };
    const Stream streams[] = {
        {ap->FindObj(Name("N")), original->FindObj(Name("N"))},
        {ap->FindObj(Name("D"))->FindObj(Name("On")), original->FindObj(Name("D"))->FindObj(Name("On"))},
        {ap->FindObj(Name("D"))->FindObj(Name("Off")), original->FindObj(Name("D"))->FindObj(Name("Off"))},
    };
    for (const Stream& s : streams) {
        ASSERT_NE(s.copy, nullptr);
        ASSERT_TRUE(s.copy->IsStream());
        // The decoded data is compared, not the stored bytes. The original of /On is stored as
        // hexadecimal digits, and its copy may be stored in another way as long as the same three
        // bytes come out.
        EXPECT_EQ(PDF::testing::StreamText(s.copy), PDF::testing::StreamText(s.original));
        EXPECT_TRUE(s.copy->FindObj(Name("BBox"))->IsEqualValue(s.original->FindObj(Name("BBox")), true, {}));
    }
    // In the original, /F1 refers to object 7. Finding /BaseFont through the copy shows that the
    // object behind the reference travelled with the appearance and that no object number of the
    // source document was needed.
    Obj* font = ap->FindObj(Name("N"))->FindObj(Name("Resources"))->FindObj(Name("Font"))->FindObj(Name("F1"));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(std::string(font->FindObj(Name("BaseFont"))->GetName()), "Helvetica");
}

// An appearance that reaches one object through 4^16 paths: the XML form
// has no references, so its text would never end. The annotation is
// exported without it, with a warning.
TEST(XFDFAppearanceWriterTest, AppearanceTooLargeIsLeftOutOfTheAnnotation) {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 0 /Kids [] >>");
    pdf.Obj(3, "<< /Type /Annot /Subtype /Square /Rect [0 0 20 10] /NM (big) /Aprefs [] /AP << /N 4 0 R >> >>");
    pdf.Obj(4, "<< /Length 0 /Resources 10 0 R >>\nstream\n\nendstream");
    // Objects 10 to 25 are sixteen arrays, each with four references to the next object, so a file
    // of a few lines reaches object 26 by 4^16 = 4294967296 paths. No reference leads back, so a
    // check for loops alone would not stop the encoder.
    for (unsigned n = 10; n < 26; ++n) {
        const std::string next = std::to_string(n + 1) + " 0 R ";
        pdf.Obj(n, "[" + next + next + next + next + "]");
    }
    pdf.Obj(26, "1");
    const std::string bytes = pdf.Build("/Root 1 0 R");
    SDF::SDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(), false, 0);
    // The capture has to exist before the export runs, or the warning checked at the end would not
    // be collected.
    Common::WarningCapture warnings;
    const std::string xfdf = ApWriterXfdf({doc.GetObj(3)}, true, false);
    // The failure message is cut to 500 characters, since a failing export could be very long
    // here.
    EXPECT_NE(xfdf.find("<square"), std::string::npos) << xfdf.substr(0, 500);
    EXPECT_NE(xfdf.find("name=\"big\""), std::string::npos);
    // The tag is searched without its closing bracket, so a start tag with attributes or an empty
    // element would be noticed as well. The two checks before it show that the rest of the
    // annotation survived.
    EXPECT_EQ(xfdf.find("<appearance"), std::string::npos);
    EXPECT_TRUE(warnings.Contains("Appearance too large for XFDF"));
}

// The two files as qpdf reads them: every entry of the appearance the same,
// the stream data decoded; only how the copy's data is stored may differ.
TEST(XFDFAppearanceWriterTest, QpdfReadsTheSameAppearanceInBothFiles) {
    KZR_REQUIRE_TOOL("qpdf");
    if (support::RunCommand({support::Python(), "-c", "import json"}).status != 0) KZR_SKIP_MISSING("python3");
    ApWriterDoc doc;
    support::ScratchDir dir("kzr-xfdf-ap");
    const xfdftest::Lines before = xfdftest::QpdfLines(dir.Write("original.pdf", doc.Bytes()), dir);
    xfdftest::XfdfImport import(ApWriterXfdf({doc.Get(3)}, true, false));
    ASSERT_EQ(import.RunForMessage(), "");
    const xfdftest::Lines after = import.Dump();
    // Tells whether a path ends in one of the keys that describe storage. The length test comes
    // first because the subtraction is unsigned: "[0]/AP" has 6 characters and "/Filter" 7, so 6 -
    // 7 wraps to the value rfind returns for "not found", and the two would compare equal.
    const auto stored = [](const std::string& path) {
        for (const char* key : {"/Filter", "/Length", "/DecodeParms"}) {
            if (path.size() >= std::string(key).size() && path.rfind(key) == path.size() - std::string(key).size())
                return true;
        }
        return false;
    };
    // What the copy has to show: the lines of the original under the first annotation's /AP, less
    // the storage keys. The other entries of the annotation are not part of this comparison.
    xfdftest::Lines expected;
    for (const auto& [path, value] : before) {
        if (path.rfind("[0]/AP", 0) == 0 && !stored(path)) expected[path] = value;
    }
    // Guards against a comparison of nothing: if the path prefix matched no lines, the checks
    // below would pass without having looked at an appearance.
    ASSERT_GE(expected.size(), 10u);
    xfdftest::ExpectLines(after, expected);
    // The comparison in the other direction: a path under /AP that the copy has and the original
    // lacks fails here.
    for (const auto& [path, value] : after) {
        if (path.rfind("[0]/AP", 0) == 0 && !stored(path)) {
            EXPECT_EQ(expected.count(path), 1u) << path << "=" << value;
        }
    }
}

TEST(XFDFAppearanceWriterTest, PythonParsesTheXfdfAndTheDecodedAppearance) {
    if (support::RunCommand({support::Python(), "-c", "import xml.etree.ElementTree"}).status != 0)
        KZR_SKIP_MISSING("python3 with xml.etree");
    ApWriterDoc doc;
    support::ScratchDir dir("kzr-xfdf-ap");
    const std::string path = dir.Write("out.xfdf", ApWriterXfdf({doc.Get(3)}, true, false));
    // The root of the appearance, the kinds of the N stream's children and
    // its data.
    const char script[] = R"PY(
import base64, sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
text = root.find('{http://ns.adobe.com/xfdf/}annots')[0].find('{http://ns.adobe.com/xfdf/}appearance').text
ap = ET.fromstring(base64.b64decode(text, validate=True))
n = [e for e in ap if e.get('KEY') == 'N'][0]
print(ap.tag, ap.get('KEY'), n.tag, ' '.join(sorted(e.tag for e in n)))
data = [e for e in n if e.tag == 'DATA'][0]
print(data.get('ENCODING'), bytes.fromhex(data.text).decode() if data.get('ENCODING') == 'HEX' else data.text)
)PY";
    // The script gets the XFDF file as its argument. It decodes the element's text with
    // validate=True, which rejects characters outside base64, and parses the result as an XML
    // document of its own.
    const support::CommandResult read = support::RunCommand({support::Python(), dir.Write("read.py", script), path});
    ASSERT_EQ(read.status, 0) << read.output;
    const std::vector<std::string> lines = support::OutputLines(read.output);
    ASSERT_EQ(lines.size(), 2u) << read.output;
    // The root is a DICT with the key AP. The sorted children of the /N stream are /BBox (ARRAY),
    // the data, /Resources (DICT), /Length (INT), and /Type and /Subtype (two NAMEs).
    EXPECT_EQ(lines[0], "DICT AP STREAM ARRAY DATA DICT INT NAME NAME");
    // Markup characters send the text through hexadecimal digits.
    EXPECT_EQ(lines[1], "HEX BT /F1 9 Tf (a<b&c) Tj ET");
}

// --- The corpus ------------------------------------------------------------------

struct ApCorpusCount {
    // Counts appearances that were encoded and imported again; a refused one is counted in refused
    // instead.
    int appearances = 0;
    int streams = 0;
    int undecodable = 0;  // the original's data cannot be decoded: compared as stored
    int refused = 0;      // the encoder refused the appearance
    int text_form = 0;    // plain text whose line ends and blank lines came back normalised
};

// Gives the decoded data of a stream or, when decoding throws, its bytes as stored; decoded tells
// the caller which of the two came back. An exception while reading the stored bytes is not caught
// here.
std::string ApCorpusData(Obj* stream, bool& decoded) {
    try {
        decoded = true;
        return PDF::testing::StreamText(stream);
    } catch (const Common::Exception&) {
        decoded = false;
        Filters::FilterPtr raw = stream->Resolve(true)->GetRawStream(true);
        // The reader works on the filter that raw owns, so raw is declared first and is destroyed
        // after it.
        Filters::FilterReader reader(raw.get());
        std::string out;
        // The byte is held in an int so that 0xFF, which is 255, stays apart from the negative
        // value that ends the data.
        for (int c; (c = reader.Get()) >= 0;) out.push_back(static_cast<char>(c));
        return out;
    }
}

// The streams of the original's /N, /R, /D (and their states) against the
// copy's at the same place.
void ApCorpusCompare(Obj* original, Obj* copy, const std::string& where, ApCorpusCount& count) {
    // Walks the original, so a stream missing from the copy is found, while an extra entry in the
    // copy is not. Entries that resolve to null are skipped.
    for (auto it = original->DictBegin(); it != original->DictEnd(); ++it) {
        const std::string key = it->first->GetName();
        Obj* value = it->second->Resolve(true);
        if (!value) continue;
        Obj* other = copy ? copy->FindObj(Name(key)) : nullptr;
        if (value->IsStream()) {
            ++count.streams;
            // This ends only the current call on failure; the test that called goes on with its
            // next appearance. The pointer must be checked before the copy's data is read below.
            ASSERT_TRUE(other && other->IsStream()) << where << " " << key;
            bool decoded = true;
            const std::string data = ApCorpusData(value, decoded);
            if (!decoded) ++count.undecodable;
            bool copy_decoded = true;
            const std::string copied = ApCorpusData(other, copy_decoded);
            // Data short and plain enough is written as text, whose line
            // ends and blank lines the reader normalises (the same content
            // to a content-stream parser).
            if (copied != data && kzr::testing::ApTextForm(copied) == kzr::testing::ApTextForm(data)) {
                ++count.text_form;
                continue;
            }
            EXPECT_EQ(copied, data) << where << " " << key;
        } else if (value->IsDict() && (key == "N" || key == "R" || key == "D")) {
            // These keys may hold a dictionary of states instead of a stream. The place grows with
            // each level, so a failure in the /On state of /N reads like "file.pdf 12 N On". With
            // no copy at this place, null is passed down and the first stream met below fails.
            ApCorpusCompare(value, other ? other->Resolve(true) : nullptr, where + " " + key, count);
        }
    }
}

// Every appearance of the corpus through the encoder and our reader: the
// same streams with the same data come back.
TEST(XFDFAppearanceWriterTest, CorpusAppearancesComeBackWhole) {
    const std::filesystem::path corpus = test::CorpusDir();
    if (corpus.empty()) KZR_SKIP_MISSING(test::kCorpusWhat);
    ApCorpusCount count;
    for (const test::ManifestRow& row : test::ReadManifest(corpus)) {
        // Rows without an "annot:" tag in the manifest are passed over before the file is opened.
        if (row.tags.find("annot:") == std::string::npos) continue;
        Common::CountedRef<SDF::SDFLinarDoc> doc;
        try {
            doc = SDF::SDFLinarDoc::OpenFile(UString::FromStdStringUtf8((corpus / row.file).string()));
            // A file whose password is not accepted is skipped like one that cannot be opened;
            // neither counts as a failure.
            if (!row.password.empty() && !doc->InitStdSecurityHandler(UString::FromStdStringUtf8(row.password)))
                continue;
        } catch (const Common::Exception&) {
            continue;
        }
        // Numbering starts at 1 because object 0 of a PDF heads the list of free objects. Objects
        // that cannot be loaded are passed over one by one, so the rest of a damaged file is still
        // tested.
        for (UInt32 n = 1; n < doc->XRefSize(); ++n) {
            Obj* obj = nullptr;
            try {
                obj = doc->GetObj(n)->Resolve(true);
            } catch (const Common::Exception&) {
                continue;
            }
            // There is no walk over pages: a dictionary with /Subtype and an /AP dictionary is
            // taken for an annotation wherever it stands. Streams are turned away separately
            // because they have a dictionary too.
            if (!obj || !obj->IsDict() || obj->IsStream() || !obj->FindObj(Name("Subtype"))) continue;
            Obj* ap = obj->FindObj(Name("AP"));
            if (!ap || !ap->Resolve(true) || !ap->Resolve(true)->IsDict()) continue;
            const std::string where = row.file + " " + std::to_string(n);
            std::string text;
            try {
                text = PDF::EncodeAppearanceForXFDF(ap);
            } catch (const Common::Exception&) {
                ++count.refused;
                continue;
            }
            // Each appearance is imported into a new document, so objects made for one cannot
            // affect the next.
            SDF::SDFDoc scratch;
            Obj* annot = SDF::SDFDoc::CreateIndirectDict(scratch);
            ASSERT_EQ(support::MessageOf([&] { ImportCustomAppearance(annot, text, scratch); }), "") << where;
            Obj* copy = annot->FindObj(Name("AP"));
            ASSERT_NE(copy, nullptr) << where;
            ++count.appearances;
            ApCorpusCompare(ap->Resolve(true), copy, where, count);
        }
    }
    // Keeps the test from passing when nearly everything was skipped or refused.
    EXPECT_GE(count.appearances, 20);
    std::printf("appearances %d, streams %d, undecodable %d, refused %d, text normalised %d\n", count.appearances,
                count.streams, count.undecodable, count.refused, count.text_form);
}

}  // namespace
}  // namespace kzr::FDF
