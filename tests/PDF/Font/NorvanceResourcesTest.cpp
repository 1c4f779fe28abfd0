// The built-in resource PDF and its document: the file the build linked in
// (its form, the installed data it carries, a reference checker's verdict),
// opening it in place without decoding anything, the unpacked programs, the
// look-ups of CMaps and standard fonts, replacing the document, and
// concurrent first use.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include FT_TYPE1_TABLES_H

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/GlobalMutex.h"
#include "Filters/FilterReader.h"
#include "Filters/MemoryFilter.h"
#include "FontTestFont.h"
#include "PDF/Font/CMapStm.h"
#include "PDF/Font/NorvanceResources.h"
#include "PDF/Font/Type1Font.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SaveTestUtil.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

using SDF::Name;
using SDF::Obj;

// The two directories are read while the tests run. Where they are absent, the comparisons with
// installed data fail instead of being skipped: a CMap turns into the text "(not installed)" and a
// font program into an empty string.
const char kCMapDir[] = "/usr/share/poppler/cMap";
const char kType1Dir[] = "/usr/share/fonts/type1/urw-base35";

// Each standard font and the URW program that stands in for it.
const struct {
    // Serves as the key in the trailer's F dictionary and is also the BaseFont and FontName
    // expected inside that entry; program is the file name under kType1Dir without its ".t1".
    const char* name;
    const char* program;
} kFonts[] = {
    {"Courier", "NimbusMonoPS-Regular"},        {"Courier-Bold", "NimbusMonoPS-Bold"},
    {"Courier-BoldOblique", "NimbusMonoPS-BoldItalic"}, {"Courier-Oblique", "NimbusMonoPS-Italic"},
    {"Helvetica", "NimbusSans-Regular"},        {"Helvetica-Bold", "NimbusSans-Bold"},
    {"Helvetica-BoldOblique", "NimbusSans-BoldItalic"}, {"Helvetica-Oblique", "NimbusSans-Italic"},
    {"Symbol", "StandardSymbolsPS"},            {"Times-Bold", "NimbusRoman-Bold"},
    {"Times-BoldItalic", "NimbusRoman-BoldItalic"}, {"Times-Italic", "NimbusRoman-Italic"},
    {"Times-Roman", "NimbusRoman-Regular"},     {"ZapfDingbats", "D050000L"},
};

// Takes the filter by value, so it stays alive for as long as the reader works on the raw pointer.
std::string ReadAll(Filters::FilterPtr filter) {
    Filters::FilterReader reader(filter.get());
    std::string out;
    unsigned char buf[65536];
    // Only a read of 0 bytes ends the loop; a short read appends its n bytes and goes on.
    for (UInt64 n; (n = reader.Read(buf, sizeof buf)) != 0;) out.append(reinterpret_cast<char*>(buf), n);
    return out;
}

// Binary mode keeps the bytes as stored. A file that can't be opened gives an empty string, not an
// error, so callers notice it only through the comparison that follows.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Looks at the top of the CMap directory first, then in the four collection directories in turn;
// the first file that opens wins.
std::string InstalledCMap(const std::string& name) {
    std::ifstream top(std::string(kCMapDir) + "/" + name);
    if (top) return ReadFile(std::string(kCMapDir) + "/" + name);
    for (const char* collection : {"Adobe-CNS1", "Adobe-GB1", "Adobe-Japan1", "Adobe-Korea1"}) {
        const std::string path = std::string(kCMapDir) + "/" + collection + "/" + name;
        if (std::ifstream(path)) return ReadFile(path);
    }
    // Not empty on purpose of the comparison: an empty result could equal a stream that decoded to
    // nothing, while this text makes the test fail and names the cause.
    return "(not installed)";
}

// Copied by length, not as a C string, since the file holds binary bytes, zeros among them. The
// copy also lets callers search and cut it freely.
std::string Embedded() {
    const auto bytes = GetBuiltInResourceBytes();
    return std::string(reinterpret_cast<const char*>(bytes.first), bytes.second);
}

// The trailer has two dictionaries of its own: C maps CMap names to streams, F maps standard font
// names to font dictionaries. Gives null when no document is open and never opens one, so a test
// has to load it first. The result belongs to the document.
Obj* TrailerDict(const char* key) {
    SDF::SDFDoc* doc = GetBuiltInResourceDoc();
    return doc ? doc->GetTrailer()->FindObj(Name(key)) : nullptr;
}

// Null counts as no match, so a missing key ends in a failed expectation instead of a crash.
bool IsName(Obj* value, const char* text) { return value && value->IsName() && std::strcmp(value->GetName(), text) == 0; }

// A null dictionary, a missing key and a value that is no number all give -1e9, a value no entry
// here is expected to have. Callers can compare directly, or test against -1e9 to ask whether the
// number is there.
double NumberAt(Obj* dict, const char* key) {
    Obj* value = dict ? dict->FindObj(Name(key)) : nullptr;
    return value && value->IsNumber() ? value->GetNumber() : -1e9;
}

// The resource document sits in one slot shared by the whole process, so what one test opens or
// replaces would be seen by the next.
class NorvanceResources : public ::testing::Test {
protected:
    // Emptied before as well as after: several tests begin by expecting a null document or an open
    // on demand, whatever ran earlier in the process.
    void SetUp() override { FreeResourceDoc(); }
    void TearDown() override { FreeResourceDoc(); }
};

TEST_F(NorvanceResources, TheLinkedFileIsAPdf16WithAClassicTableThatQpdfAccepts) {
    const std::string pdf = Embedded();
    // Fatal, because the offsets below, such as size minus 6, would wrap around on a very short
    // string.
    ASSERT_GT(pdf.size(), 1000u);
    EXPECT_EQ(pdf.compare(0, 8, "%PDF-1.6"), 0);
    // The length given with the bytes ends where the file ends.
    EXPECT_EQ(pdf.compare(pdf.size() - 6, 6, "%%EOF\n"), 0);
    // The next line is a comment of four bytes above 127.
    const std::size_t line = pdf.find('%', 8);
    // The header takes bytes 0 to 7 and its line end one or two more, so the second '%' should be
    // at 9 or 10. The bound also catches npos, which would make the indexing below run off the
    // string.
    ASSERT_LT(line, 12u);
    for (int i = 1; i <= 4; ++i) EXPECT_GT(static_cast<unsigned char>(pdf[line + i]), 127) << i;
    EXPECT_TRUE(pdf[line + 5] == '\r' || pdf[line + 5] == '\n');
    // A table, not a cross-reference stream.
    const std::size_t startxref = pdf.rfind("startxref");
    ASSERT_NE(startxref, std::string::npos);
    // The keyword has 9 letters, so the number starts in what follows it; stoul skips the line end
    // in front of the digits and stops at the first character after them.
    const std::size_t xref = std::stoul(pdf.substr(startxref + 9, 30));
    EXPECT_EQ(pdf.compare(xref, 4, "xref"), 0);
    // A plain byte search is enough: the dictionaries of cross-reference and object streams are
    // written uncompressed, so their type names would show up here.
    EXPECT_EQ(pdf.find("/XRef"), std::string::npos);
    EXPECT_EQ(pdf.find("/ObjStm"), std::string::npos);

    SDF::test::ScratchDir dir;
    // The verdict is empty when the checker has nothing to report. It comes last so that the
    // checks above still run on a machine without qpdf.
    const std::string verdict = SDF::test::QpdfCheckBytes(dir, pdf);
    if (verdict == "skip") KZR_SKIP_MISSING("qpdf");
    EXPECT_EQ(verdict, "");
}

TEST_F(NorvanceResources, OpensInPlaceAndDecodesNothingBeforeUse) {
    // Asking for the document does not open it; only the load on the next line does.
    EXPECT_EQ(GetBuiltInResourceDoc(), nullptr);
    LoadBuiltInResourceDoc();
    SDF::SDFDoc* doc = GetBuiltInResourceDoc();
    ASSERT_NE(doc, nullptr);
    LoadBuiltInResourceDoc();  // a second load keeps the open document
    EXPECT_EQ(GetBuiltInResourceDoc(), doc);

    Obj* cmaps = TrailerDict("C");
    Obj* fonts = TrailerDict("F");
    ASSERT_TRUE(cmaps && cmaps->IsDict());
    ASSERT_TRUE(fonts && fonts->IsDict());
    // The 14 fonts are the 14 rows of kFonts. Both counts change only when the built-in file gains
    // or loses entries.
    EXPECT_EQ(cmaps->Size(), 121u);
    EXPECT_EQ(fonts->Size(), 14u);
    // The count stated in the trailer has to agree with the table as read. A missing Size would
    // come back as -1e9 and fail here too.
    EXPECT_EQ(NumberAt(doc->GetTrailer(), "Size"), static_cast<double>(doc->XRefSize()));
    // Keys only: a look-up by value would load the entry.
    std::set<std::string> keys;
    for (auto it = cmaps->DictBegin(); it != cmaps->DictEnd(); ++it) keys.insert(it->first->GetName());
    for (const char* name : {"Identity-H", "Identity-V", "H", "V", "83pv-RKSJ-H", "UniJIS-UCS2-H", "UniKS-UTF16-V"})
        EXPECT_EQ(keys.count(name), 1u) << name;

    // Opening read the table and the trailer only: no stream has been read.
    auto loaded_streams = [&] {
        // Built anew on each call, so the same lambda can be asked before and after a look-up.
        std::set<std::string> names;
        for (auto it = cmaps->DictBegin(); it != cmaps->DictEnd(); ++it)
            if (it->second->IsLoaded()) names.insert(it->first->GetName());
        return names;
    };
    EXPECT_EQ(loaded_streams(), std::set<std::string>{});
    // Finding one CMap loads its own stream and no neighbour: the set goes from empty to just
    // Identity-H. The entry stays loaded although the returned CMap is destroyed at once.
    ASSERT_NE(FindBuiltInResource("Identity-H"), nullptr);
    EXPECT_EQ(loaded_streams(), std::set<std::string>{"Identity-H"});
}

TEST_F(NorvanceResources, EveryStreamCarriesTheInstalledDataPackedWithOurLZMA) {
    LoadBuiltInResourceDoc();
    Obj* cmaps = TrailerDict("C");
    ASSERT_NE(cmaps, nullptr);
    for (auto it = cmaps->DictBegin(); it != cmaps->DictEnd(); ++it) {
        const std::string name = it->first->GetName();
        Obj* stream = it->second;
        // Asking for the type loads the entry, so unlike the test before, this loop pulls in each
        // CMap stream.
        ASSERT_TRUE(stream->IsStream()) << name;
        EXPECT_TRUE(IsName(stream->FindObj(Name("Filter")), "_kzrLZMA")) << name;
        EXPECT_TRUE(IsName(stream->FindObj(Name("Type")), "CMap")) << name;
        EXPECT_TRUE(IsName(stream->FindObj(Name("CMapName")), name.c_str())) << name;
        // Raw length is the packed size; being below the installed size shows that the stream
        // really is compressed and not merely labelled so.
        EXPECT_LT(stream->GetRawStreamLength(), InstalledCMap(name).size()) << name;
        EXPECT_EQ(ReadAll(stream->GetDecodedStream()), InstalledCMap(name)) << name;
    }

    Obj* fonts = TrailerDict("F");
    ASSERT_NE(fonts, nullptr);
    for (const auto& f : kFonts) {
        Obj* font = fonts->FindObj(Name(f.name));
        ASSERT_TRUE(font && font->IsDict()) << f.name;
        EXPECT_TRUE(IsName(font->FindObj(Name("Subtype")), "Type1")) << f.name;
        EXPECT_TRUE(IsName(font->FindObj(Name("BaseFont")), f.name)) << f.name;
        EXPECT_EQ(NumberAt(font, "FirstChar"), 0) << f.name;
        EXPECT_EQ(NumberAt(font, "LastChar"), 255) << f.name;
        Obj* widths = font->FindObj(Name("Widths"));
        ASSERT_TRUE(widths && widths->IsArray()) << f.name;
        // With FirstChar 0 and LastChar 255 the array has one width per code, so a code can be
        // used directly as the index, as later tests do.
        EXPECT_EQ(widths->Size(), 256u) << f.name;

        Obj* descriptor = font->FindObj(Name("FontDescriptor"));
        ASSERT_TRUE(descriptor && descriptor->IsDict()) << f.name;
        EXPECT_TRUE(IsName(descriptor->FindObj(Name("FontName")), f.name)) << f.name;
        // Only presence is checked for these keys, through the -1e9 that NumberAt gives for a
        // missing one; selected values are compared in the next test.
        for (const char* key : {"Ascent", "AvgWidth", "CapHeight", "Descent", "Flags", "ItalicAngle", "MaxWidth",
                                "StemV"})
            EXPECT_NE(NumberAt(descriptor, key), -1e9) << f.name << " " << key;
        Obj* bbox = descriptor->FindObj(Name("FontBBox"));
        EXPECT_TRUE(bbox && bbox->IsArray() && bbox->Size() == 4) << f.name;

        Obj* file = descriptor->FindObj(Name("FontFile"));
        ASSERT_TRUE(file && file->IsStream()) << f.name;
        EXPECT_TRUE(IsName(file->FindObj(Name("Filter")), "_kzrLZMA")) << f.name;
        const std::string program = ReadAll(file->GetDecodedStream());
        EXPECT_EQ(program, ReadFile(std::string(kType1Dir) + "/" + f.program + ".t1")) << f.name;
        // The three lengths split a Type 1 program into cleartext, encrypted part and trailer, in
        // that order.
        const double l1 = NumberAt(file, "Length1"), l2 = NumberAt(file, "Length2"), l3 = NumberAt(file, "Length3");
        // At least 7, because the check below steps back 7 bytes from the end of the cleartext: 5
        // for "eexec" and up to 2 for the line end.
        ASSERT_GT(l1, 6);
        ASSERT_GT(l2, 0);
        // A Type 1 trailer has 512 zeros and the 11 letters of "cleartomark", so 523 bytes is the
        // least it can take, before any line ends.
        ASSERT_GE(l3, 512 + 11);
        // The parts must cover the program without a gap or a remainder, so there is no room for
        // segment headers between them.
        EXPECT_EQ(l1 + l2 + l3, static_cast<double>(program.size())) << f.name;
        const std::size_t p1 = static_cast<std::size_t>(l1), p2 = static_cast<std::size_t>(l2);
        // The cleartext ends with "eexec" and its line end; the trailer
        // starts with the first of its zeros and ends with cleartomark.
        EXPECT_NE(program.substr(p1 - 7, 7).find("eexec"), std::string::npos) << f.name;
        EXPECT_TRUE(program[p1 - 1] == '\r' || program[p1 - 1] == '\n') << f.name;
        // One byte too many or too few in Length1 or Length2 would shift this position off the
        // first zero.
        EXPECT_EQ(program[p1 + p2], '0') << f.name;
        EXPECT_NE(program.find("cleartomark", p1 + p2), std::string::npos) << f.name;
    }
}

TEST_F(NorvanceResources, WidthsFollowEachFontsEncodingAndDescriptorsTheMetrics) {
    LoadBuiltInResourceDoc();
    Obj* fonts = TrailerDict("F");
    ASSERT_NE(fonts, nullptr);
    // Each row names a code whose width tells one encoding or family from another, with the reason
    // printed on failure. For Helvetica, code 0x27 is entry 39 of Widths and must be 222.
    const struct {
        const char* font;
        int code;
        double width;
        const char* why;
    } widths[] = {
        {"Helvetica", 'A', 667, "a plain letter"},
        {"Helvetica", 0x27, 222, "StandardEncoding: quoteright, not quotesingle"},
        {"Helvetica", 0x60, 222, "StandardEncoding: quoteleft, not grave"},
        {"Helvetica", 0x7F, 0, "no glyph at the code"},
        {"Helvetica", 0, 0, "no glyph at code 0"},
        {"Times-Roman", 'A', 722, "another family"},
        {"Times-Italic", 0xE1, 889, "AE in the upper half"},
        {"Courier-Bold", 'x', 600, "fixed pitch"},
        {"Symbol", 0x61, 631, "the font's own code: alpha"},
        {"ZapfDingbats", 0x21, 974, "the font's own code: a1"},
    };
    for (const auto& w : widths) {
        Obj* array = fonts->FindObj(Name(w.font))->FindObj(Name("Widths"));
        EXPECT_EQ(array->GetAt(w.code)->GetNumber(), w.width) << w.font << ": " << w.why;
    }

    // The flags are written as sums of the PDF descriptor bits: 1 fixed pitch, 2 serif, 4
    // symbolic, 32 nonsymbolic, 64 italic. Courier-Oblique is thus 99 and Times-Italic 98, while
    // Symbol and ZapfDingbats have 4 in place of 32.
    const struct {
        const char* font;
        double flags, ascent, descent;
    } descriptors[] = {
        {"Courier", 1 + 2 + 32, 629, -157},          {"Courier-Oblique", 1 + 2 + 32 + 64, 629, -157},
        {"Helvetica", 32, 718, -207},                {"Times-Italic", 2 + 32 + 64, 683, -217},
        // No ascender or descender in these metrics: the box gives them.
        {"Symbol", 4, 1010, -293},                   {"ZapfDingbats", 4, 820, -143},
    };
    for (const auto& d : descriptors) {
        Obj* descriptor = fonts->FindObj(Name(d.font))->FindObj(Name("FontDescriptor"));
        EXPECT_EQ(NumberAt(descriptor, "Flags"), d.flags) << d.font;
        EXPECT_EQ(NumberAt(descriptor, "Ascent"), d.ascent) << d.font;
        EXPECT_EQ(NumberAt(descriptor, "Descent"), d.descent) << d.font;
    }
}

TEST_F(NorvanceResources, FindBuiltInResource) {
    // No document: nothing, and no document is opened for it.
    EXPECT_EQ(FindBuiltInResource("Identity-H"), nullptr);
    // Makes sure that the failed look-up did not open the document as a side effect, as
    // GetBase14Font does.
    EXPECT_EQ(GetBuiltInResourceDoc(), nullptr);

    LoadBuiltInResourceDoc();
    std::unique_ptr<Fnt::CMapStm> identity = FindBuiltInResource("Identity-H");
    ASSERT_NE(identity, nullptr);
    EXPECT_EQ(identity->GetName(), "Identity-H");
    // An identity CMap gives the two-byte code back as the CID, which shows that the stream was
    // parsed and not just found.
    EXPECT_EQ(identity->CodeToCID(0x1234), 0x1234);

    // With a document open, an unknown name throws, while without one the same call returned null.
    // The message ends with the name that was asked for.
    const struct {
        const char* name;
        const char* message;
    } failures[] = {
        {"No-Such-CMap", "The dictionary does not contain required key: No-Such-CMap"},
        {"", "The dictionary does not contain required key: "},
    };
    for (const auto& f : failures) {
        try {
            FindBuiltInResource(f.name);
            // Reached only when the call returned without throwing.
            ADD_FAILURE() << f.name;
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetMessage(), f.message);
        }
    }
    EXPECT_THROW(FindBuiltInResource(nullptr), Common::Exception);
}

TEST_F(NorvanceResources, GetBase14FontLoadsOnDemandAndGivesTheWidthsOfTheEntry) {
    // SetUp left the slot empty, so this call has to open the built-in document itself; the line
    // after next confirms that it did.
    std::unique_ptr<Fnt::Type1Font> courier = GetBase14Font("Courier");
    ASSERT_NE(courier, nullptr);
    EXPECT_NE(GetBuiltInResourceDoc(), nullptr);
    EXPECT_EQ(courier->GetWidth('A'), 600);

    // Fetched only now, since TrailerDict gives null until the font above has opened the document.
    Obj* fonts = TrailerDict("F");
    for (const auto& f : kFonts) {
        std::unique_ptr<Fnt::Type1Font> font = GetBase14Font(f.name);
        ASSERT_NE(font, nullptr) << f.name;
        // Compares pointers: the font works on the entry of the open document itself, not on a
        // copy.
        EXPECT_EQ(font->GetSDFObj(), fonts->FindObj(Name(f.name))) << f.name;
        EXPECT_STREQ(font->GetName(), f.name);
        Obj* widths = fonts->FindObj(Name(f.name))->FindObj(Name("Widths"));
        // Covers the full byte range, unencoded codes included. The fatal form stops at the first
        // mismatch and so avoids up to 256 failures per font.
        for (UInt32 code = 0; code < 256; ++code)
            ASSERT_EQ(font->GetWidth(code), widths->GetAt(code)->GetNumber()) << f.name << " " << code;
    }
    // A name the dictionary lacks: a font without a dictionary.
    for (const char* name : {"Arial", "", static_cast<const char*>(nullptr)}) {
        // Unlike FindBuiltInResource, an unknown or null name does not throw here; the caller gets
        // a font object and learns of the miss from its null dictionary.
        std::unique_ptr<Fnt::Type1Font> none = GetBase14Font(name);
        ASSERT_NE(none, nullptr);
        EXPECT_EQ(none->GetSDFObj(), nullptr);
    }
}

// The bytes of a value FreeType keeps of a Type 1 program, in hex.
std::string PsValue(FT_Face face, PS_Dict_Keys key, FT_UInt index) {
    // Called twice: with no buffer it only returns the size needed, then it fills a buffer of that
    // size. Zero or less means that there is no such value, which is listed as "none" so that its
    // absence is compared as well.
    const FT_Long size = FT_Get_PS_Font_Value(face, key, index, nullptr, 0);
    if (size <= 0) return "none";
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    FT_Get_PS_Font_Value(face, key, index, bytes.data(), size);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    // High half first, two digits a byte: 0x2f gives "2f".
    for (const unsigned char b : bytes) hex.append({kHex[b >> 4], kHex[b & 15]});
    return hex;
}

// Everything FreeType tells of a face that a reader of the program could
// use, a line each: format, names, metrics, the Private values but lenIV,
// every value of the font's dictionaries FreeType keeps (each subroutine and
// charstring as loaded, so decrypted), every charmap's pairs, and each
// glyph's name, advance and outline, unscaled and hinted at two sizes. Empty
// when the program does not open.
std::vector<std::string> DescribeFace(const std::string& program) {
    std::vector<std::string> lines;
    FT_Face face = nullptr;
    // FreeType reads from these bytes without copying them, so the program must live until
    // FT_Done_Face; the reference parameter covers that, as the face is released before returning.
    if (FT_New_Memory_Face(testing::TestFreeType(), reinterpret_cast<const FT_Byte*>(program.data()),
                           static_cast<FT_Long>(program.size()), 0, &face) != 0) {
        return lines;
    }
    std::ostringstream out;
    const auto line = [&] {
        // Stores the text gathered so far and clears the stream; without the clearing each line
        // would repeat the ones before it.
        lines.push_back(out.str());
        out.str(std::string());
    };
    out << face->family_name << "|" << face->style_name << "|" << face->num_glyphs << "|" << face->face_flags << "|"
        << face->style_flags << "|" << face->units_per_EM << "|" << face->bbox.xMin << " " << face->bbox.yMin << " "
        << face->bbox.xMax << " " << face->bbox.yMax << "|" << face->ascender << " " << face->descender << " "
        << face->height << " " << face->max_advance_width << " " << face->underline_position << " "
        << face->underline_thickness << "|" << FT_Get_Postscript_Name(face) << "|" << FT_Get_Font_Format(face);
    line();
    // Keys whose index runs over a list, with its length; the others have
    // one value. lenIV is what differs on purpose.
    const auto count_of = [&](PS_Dict_Keys key) -> FT_UInt {
        // A count that is too small would leave entries uncompared without any failure, while one
        // that is too large only adds "none" lines to both faces.
        switch (key) {
            case PS_DICT_FONT_MATRIX: return 6;
            case PS_DICT_FONT_BBOX: return 4;
            case PS_DICT_CHAR_STRING_KEY:
            case PS_DICT_CHAR_STRING: return static_cast<FT_UInt>(face->num_glyphs);
            case PS_DICT_ENCODING_ENTRY: return 256;
            case PS_DICT_SUBR: {
                FT_Int subrs = 0;
                FT_Get_PS_Font_Value(face, PS_DICT_NUM_SUBRS, 0, &subrs, sizeof subrs);
                // Clamped before the cast, since a negative count would become a huge unsigned one
                // and the loop below would hardly end. If FreeType writes nothing, subrs stays 0.
                return static_cast<FT_UInt>(std::max(subrs, 0));
            }
            // The sizes 14, 10, 13 and 2 here and below are the capacities of the arrays in
            // FreeType's PS_PrivateRec, not the number of entries a font fills.
            case PS_DICT_BLUE_VALUE:
            case PS_DICT_FAMILY_BLUE: return 14;
            case PS_DICT_OTHER_BLUE:
            case PS_DICT_FAMILY_OTHER_BLUE: return 10;
            case PS_DICT_STEM_SNAP_H:
            case PS_DICT_STEM_SNAP_V: return 13;
            case PS_DICT_MIN_FEATURE: return 2;
            default: return 1;
        }
    };
    for (int key = PS_DICT_FONT_TYPE; key <= PS_DICT_MAX; ++key) {
        if (key == PS_DICT_LEN_IV) continue;
        const FT_UInt count = count_of(static_cast<PS_Dict_Keys>(key));
        for (FT_UInt i = 0; i < count; ++i) {
            // Key and index go into the line, so a reported difference points to the very entry.
            out << "ps " << key << " " << i << " " << PsValue(face, static_cast<PS_Dict_Keys>(key), i);
            line();
        }
    }
    PS_FontInfoRec info;
    if (FT_Get_PS_Font_Info(face, &info) == 0) {
        // FreeType may leave these strings null, and a null char pointer must not be streamed, so
        // an empty text takes its place. The int cast prints the flag as a digit, as its type is a
        // character type.
        out << "info " << (info.version ? info.version : "") << "|" << (info.notice ? info.notice : "") << "|"
            << (info.weight ? info.weight : "") << "|" << info.italic_angle << "|" << int(info.is_fixed_pitch) << "|"
            << info.underline_position << " " << info.underline_thickness;
        line();
    }
    PS_PrivateRec priv;
    // If the call fails, no line is written. Should that happen for just one of two faces, the
    // listings get out of step and the comparison reports it.
    if (FT_Get_PS_Font_Private(face, &priv) == 0) {
        out << "private";
        for (int i = 0; i < priv.num_blue_values; ++i) out << " " << priv.blue_values[i];
        for (int i = 0; i < priv.num_other_blues; ++i) out << " " << priv.other_blues[i];
        out << "|" << priv.blue_scale << " " << priv.blue_shift << " " << priv.blue_fuzz << "|" << priv.standard_width[0]
            << " " << priv.standard_height[0];
        for (int i = 0; i < priv.num_snap_widths; ++i) out << " " << priv.snap_widths[i];
        for (int i = 0; i < priv.num_snap_heights; ++i) out << " " << priv.snap_heights[i];
        out << "|" << int(priv.force_bold) << " " << priv.language_group << " " << priv.password;
        line();
    }
    for (FT_Int m = 0; m < face->num_charmaps; ++m) {
        FT_CharMap map = face->charmaps[m];
        // The walk below follows the charmap that is currently selected, so each has to be
        // selected first.
        FT_Set_Charmap(face, map);
        out << "charmap " << map->encoding << " " << map->platform_id << " " << map->encoding_id << ":";
        FT_UInt glyph = 0;
        // The end shows in glyph becoming 0, not in the code, because 0 can be a character code as
        // well.
        for (FT_ULong code = FT_Get_First_Char(face, &glyph); glyph != 0; code = FT_Get_Next_Char(face, code, &glyph))
            out << " " << code << "=" << glyph;
        line();
    }
    char name[256];
    for (FT_Long g = 0; g < face->num_glyphs; ++g) {
        out << g << " " << (FT_Get_Glyph_Name(face, static_cast<FT_UInt>(g), name, sizeof name) == 0 ? name : "?");
        // 0 stands for the unscaled outline in font units, which needs no size set; 13 and 50 are
        // pixel sizes, where the hinting takes part in the result.
        for (const int pixels : {0, 13, 50}) {
            FT_Int32 flags = FT_LOAD_NO_SCALE;
            if (pixels) {
                // A width of 0 means the same as the height.
                FT_Set_Pixel_Sizes(face, 0, pixels);
                flags = FT_LOAD_DEFAULT;
            }
            if (FT_Load_Glyph(face, static_cast<FT_UInt>(g), flags) != 0) {
                // Written down instead of passed over, so a glyph that loads from one program only
                // makes the lines differ.
                out << " | no glyph";
                continue;
            }
            // Refers to the face's single glyph slot, which the next FT_Load_Glyph overwrites, so
            // it is printed out before the loop goes on.
            const FT_Outline& o = face->glyph->outline;
            out << " | " << face->glyph->advance.x << " " << face->glyph->metrics.horiBearingX << " " << o.n_contours
                << ":";
            for (int c = 0; c < o.n_contours; ++c) out << " " << o.contours[c];
            // Only the low two tag bits are kept: on or off the curve, and the kind of control
            // point. The higher bits do not describe the shape.
            for (int p = 0; p < o.n_points; ++p)
                out << " " << o.points[p].x << "," << o.points[p].y << "," << int(o.tags[p] & 3);
        }
        line();
    }
    FT_Done_Face(face);
    return lines;
}

// "" when both list the same lines, else the first that differs.
std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::string x = i < a.size() ? a[i] : "(none)", y = i < b.size() ? b[i] : "(none)";
        // Cut to 400 characters a side, as a glyph line lists its points at three sizes and can be
        // very long.
        if (x != y) return "line " + std::to_string(i) + ":\n  " + x.substr(0, 400) + "\n  " + y.substr(0, 400);
    }
    return std::string();
}

// The segments of a program in the segmented form, type and bytes, up to
// and with the end mark (type 3, no bytes); empty when it is not that form.
std::vector<std::pair<int, std::string>> Segments(const std::string& program) {
    std::vector<std::pair<int, std::string>> segments;
    for (std::size_t at = 0; at + 2 <= program.size();) {
        // Plain char may be signed, and then 0x80 would read as -128 and never match the marker.
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(program[i]); };
        if (byte(at) != 0x80) return {};
        const int type = byte(at + 1);
        if (type == 3) {
            segments.emplace_back(3, std::string());
            // The end mark has to be the last two bytes; anything after it makes the whole program
            // count as another form.
            return at + 2 == program.size() ? segments : decltype(segments){};
        }
        // Types 1 (text) and 2 (binary) have a six-byte header: marker, type and a four-byte
        // length. The header must fit before the length is read.
        if ((type != 1 && type != 2) || at + 6 > program.size()) return {};
        // Lowest byte first: 10 02 00 00 is 0x0210, or 528 bytes. The top byte is widened before
        // its shift, since shifting an int by 24 could reach the sign bit.
        const std::size_t size = byte(at + 2) | byte(at + 3) << 8 | byte(at + 4) << 16 |
                                 static_cast<std::size_t>(byte(at + 5)) << 24;
        // Written as a subtraction so that a huge length cannot overflow a sum; the check above
        // ensures that the right side does not wrap.
        if (size > program.size() - at - 6) return {};
        segments.emplace_back(type, program.substr(at + 6, size));
        at += 6 + size;
    }
    // The bytes ran out without an end mark.
    return {};
}

// Gives -100 when the program does not open or has no Private values. That must differ from -1,
// which is a real answer: charstrings stored without encryption.
int LenIV(const std::string& program) {
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(testing::TestFreeType(), reinterpret_cast<const FT_Byte*>(program.data()),
                           static_cast<FT_Long>(program.size()), 0, &face) != 0) {
        return -100;
    }
    PS_PrivateRec priv;
    const int len_iv = FT_Get_PS_Font_Private(face, &priv) == 0 ? priv.lenIV : -100;
    FT_Done_Face(face);
    return len_iv;
}

// The unpacked copy is rewritten for a faster open (segmented, its Private
// dictionary and charstrings in the clear) and must give the very face of
// the stream's installed program. It serves only the built-in document: a
// document set in its place gives its own programs.
TEST_F(NorvanceResources, UnpackedProgramsGiveTheFacesOfTheDecodedStreamsAndServeOnlyTheBuiltInDocument) {
    // Declared before the fonts, so it is destroyed after them.
    testing::ScopedFreeTypeLibrary freetype;
    LoadBuiltInResourceDoc();
    Obj* fonts = TrailerDict("F");
    ASSERT_NE(fonts, nullptr);
    // Keeps Courier's program as decoded from the stream, for the replaced document further down.
    std::string courier_program;
    for (const auto& f : kFonts) {
        Obj* file = fonts->FindObj(Name(f.name))->FindObj(Name("FontDescriptor"))->FindObj(Name("FontFile"));
        const std::string decoded = ReadAll(file->GetDecodedStream());
        const auto found = GetBuiltInFontProgram(f.name);
        ASSERT_NE(found.first, nullptr) << f.name;
        const std::string unpacked(reinterpret_cast<const char*>(found.first), found.second);
        // The installed programs use the usual 4 leading bytes in each encrypted charstring, the
        // unpacked ones have none. This is the one value that DescribeFace leaves out.
        EXPECT_EQ(LenIV(decoded), 4) << f.name;
        EXPECT_EQ(LenIV(unpacked), -1) << f.name;
        const std::vector<std::string> want = DescribeFace(decoded);
        // Two programs that both fail to open give equal, empty listings; this floor keeps that
        // from passing as a match.
        ASSERT_GT(want.size(), 190u) << f.name;
        EXPECT_EQ(FirstDifference(DescribeFace(unpacked), want), "") << f.name;
        // Segmented: the installed cleartext with the decrypted part inside
        // it, before its eexec line; a short encrypted part; the installed
        // trailer; the end mark.
        const std::size_t l1 = static_cast<std::size_t>(NumberAt(file, "Length1"));
        const std::size_t l3 = static_cast<std::size_t>(NumberAt(file, "Length3"));
        const std::vector<std::pair<int, std::string>> segments = Segments(unpacked);
        ASSERT_EQ(segments.size(), 4u) << f.name;
        EXPECT_EQ(segments[0].first, 1) << f.name;
        EXPECT_EQ(segments[1].first, 2) << f.name;
        EXPECT_EQ(segments[2].first, 1) << f.name;
        EXPECT_EQ(segments[3].first, 3) << f.name;
        // Searches backwards from the end of the cleartext, to find the last such line and not an
        // earlier mention.
        const std::size_t eexec_line = decoded.rfind("currentfile eexec", l1);
        ASSERT_NE(eexec_line, std::string::npos) << f.name;
        const std::string& clear = segments[0].second;
        EXPECT_EQ(clear.substr(0, eexec_line), decoded.substr(0, eexec_line)) << f.name;
        // The decrypted part is inserted, so the text must have grown. Fatal, since the next line
        // subtracts from this size.
        ASSERT_GT(clear.size(), l1) << f.name;
        // The tail from the eexec line on must be unchanged. Were l1 1000 and eexec_line 980, the
        // last 20 bytes of the segment would have to equal bytes 980 to 999 of the installed
        // program.
        EXPECT_EQ(clear.substr(clear.size() - (l1 - eexec_line)), decoded.substr(eexec_line, l1 - eexec_line))
            << f.name;
        EXPECT_NE(clear.find("/CharStrings"), std::string::npos) << f.name;
        // With the dictionaries moved into the cleartext, only a small remainder is left to
        // decrypt on opening.
        EXPECT_LE(segments[1].second.size(), 40u) << f.name;
        EXPECT_EQ(segments[2].second, decoded.substr(decoded.size() - l3)) << f.name;
        std::unique_ptr<Fnt::Type1Font> font = GetBase14Font(f.name);
        ASSERT_TRUE(font->LoadFont()) << f.name;
        // The font takes the unpacked copy, not the decoded stream. Comparing inside EXPECT_TRUE
        // keeps whole font programs out of the failure output.
        EXPECT_TRUE(std::string(font->GetProgramData().begin(), font->GetProgramData().end()) == unpacked) << f.name;
        if (std::strcmp(f.name, "Courier") == 0) courier_program = decoded;
    }
    // Names are matched exactly: "courier" in lower case finds nothing, and a null name is
    // answered with a null pointer instead of an exception.
    for (const char* name : {"Arial", "courier", "", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(GetBuiltInFontProgram(name).first, nullptr) << (name ? name : "(null)");
    }

    // A resource file whose Helvetica entry is Courier's font.
    std::string other;
    {
        const std::string pdf = Embedded();
        SDF::SDFDoc doc(reinterpret_cast<const UInt8*>(pdf.data()), pdf.size(), false, 0);
        Obj* entries = doc.GetTrailer()->FindObj(Name("F"));
        // Both keys now lead to Courier's dictionary, so the name Helvetica no longer tells which
        // program is right.
        entries->Put(Name("Helvetica"), entries->FindObj(Name("Courier")));
        const UInt8* bytes = nullptr;
        UInt64 size = 0;
        doc.Save(bytes, size, SDF::SDFDoc::e_no_object_streams, nullptr, "%PDF-1.6");
        // Copied out while the document that did the saving still exists; it ends with this block.
        other.assign(reinterpret_cast<const char*>(bytes), size);
    }
    auto input = std::make_unique<Filters::MemoryFilter>(other.size(), true);
    std::memcpy(input->GetBuffer(), other.data(), other.size());
    ASSERT_TRUE(SetResourceDoc(std::move(input)));
    std::unique_ptr<Fnt::Type1Font> helvetica = GetBase14Font("Helvetica");
    ASSERT_TRUE(helvetica->LoadFont());
    // Courier's installed bytes prove two things: the entry of the replacing document was
    // followed, and the unpacked copies, which are found by name, were left alone.
    EXPECT_TRUE(std::string(helvetica->GetProgramData().begin(), helvetica->GetProgramData().end()) ==
                courier_program);
    // Opening the built-in document again brings the unpacked programs back.
    FreeResourceDoc();
    // The slot is empty again, so this call opens the built-in document on demand.
    helvetica = GetBase14Font("Helvetica");
    ASSERT_TRUE(helvetica->LoadFont());
    const auto unpacked = GetBuiltInFontProgram("Helvetica");
    EXPECT_TRUE(std::string(helvetica->GetProgramData().begin(), helvetica->GetProgramData().end()) ==
                std::string(reinterpret_cast<const char*>(unpacked.first), unpacked.second));
}

// A standard font holds the document it was read from: replacing or
// closing the resource document leaves its dictionary, descriptor and
// program readable.
TEST_F(NorvanceResources, AStandardFontOutlivesItsDocument) {
    testing::ScopedFreeTypeLibrary freetype;
    std::unique_ptr<Fnt::Type1Font> helvetica = GetBase14Font("Helvetica");
    std::unique_ptr<Fnt::Type1Font> symbol = GetBase14Font("Symbol");
    ASSERT_NE(helvetica->GetEmbeddedFont(), nullptr);
    // A raw pointer that is used after the slot has let go of the document. It stays valid only
    // because the two fonts still hold references.
    SDF::SDFDoc* first = GetBuiltInResourceDoc();
    EXPECT_EQ(first->GetRefCount(), 3);  // the slot's and the two fonts'

    const std::string pdf = Embedded();
    auto copy = std::make_unique<Filters::MemoryFilter>(pdf.size(), true);
    std::memcpy(copy->GetBuffer(), pdf.data(), pdf.size());
    ASSERT_TRUE(SetResourceDoc(std::move(copy)));
    EXPECT_NE(GetBuiltInResourceDoc(), first);
    FreeResourceDoc();
    EXPECT_EQ(GetBuiltInResourceDoc(), nullptr);

    // The slot's reference is gone, 3 less 1, and the fonts' two remain.
    EXPECT_EQ(first->GetRefCount(), 2);
    EXPECT_TRUE(IsName(helvetica->GetSDFObj()->FindObj(Name("BaseFont")), "Helvetica"));
    // Its program still decodes and opens.
    EXPECT_TRUE(helvetica->LoadFont());
    // Starts at 0, the glyph for a missing character, so an index that was never set would fail
    // the check below.
    UInt32 glyph = 0;
    EXPECT_TRUE(helvetica->GetGlyphIndex('A', &glyph));
    EXPECT_NE(glyph, 0u);
    EXPECT_TRUE(IsName(symbol->GetDescriptor()->FindObj(Name("FontName")), "Symbol"));
    symbol.reset();
    // Destroying Symbol gave up its reference; the last one is Helvetica's, and first must not be
    // used once that font is gone.
    EXPECT_EQ(first->GetRefCount(), 1);
    // A font without a dictionary holds nothing.
    EXPECT_EQ(GetBase14Font("Arial")->GetSDFObj(), nullptr);
    // The call above opened a new built-in document, and its temporary font added no reference, so
    // the slot's is the only one.
    EXPECT_EQ(GetBuiltInResourceDoc()->GetRefCount(), 1);
}

TEST_F(NorvanceResources, SetResourceDocReplacesOrClosesTheDocument) {
    LoadBuiltInResourceDoc();
    ASSERT_NE(GetBuiltInResourceDoc(), nullptr);

    // An empty filter closes the document.
    EXPECT_FALSE(SetResourceDoc(nullptr));
    EXPECT_EQ(GetBuiltInResourceDoc(), nullptr);

    // Bytes that are no PDF: the failure reaches the caller, the slot stays empty.
    const std::string junk = "this is not a PDF file at all";
    auto bad = std::make_unique<Filters::MemoryFilter>(junk.size(), true);
    std::memcpy(bad->GetBuffer(), junk.data(), junk.size());
    // Opened again first, so that the failing call has a document to drop; otherwise the empty
    // slot below would prove nothing.
    LoadBuiltInResourceDoc();
    EXPECT_THROW(SetResourceDoc(std::move(bad)), Common::Exception);
    // The old document is not put back when the new one fails to open.
    EXPECT_EQ(GetBuiltInResourceDoc(), nullptr);
    // The next standard font opens the built-in one again.
    EXPECT_EQ(GetBase14Font("Courier")->GetWidth('A'), 600);
    EXPECT_NE(GetBuiltInResourceDoc(), nullptr);
}

TEST_F(NorvanceResources, SetResourceDocTakesAnotherFile) {
    // A copy of the built-in bytes in a filter that owns them.
    const std::string pdf = Embedded();
    // The buffer is sized for the whole file and filled before the filter is moved into
    // SetResourceDoc; after the move the test no longer has it.
    auto copy = std::make_unique<Filters::MemoryFilter>(pdf.size(), true);
    std::memcpy(copy->GetBuffer(), pdf.data(), pdf.size());
    EXPECT_TRUE(SetResourceDoc(std::move(copy)));
    ASSERT_NE(GetBuiltInResourceDoc(), nullptr);
    // Reads a width through the copy, so the replaced document is usable and not merely open.
    EXPECT_EQ(GetBase14Font("Symbol")->GetWidth(0x61), 631);
}

// A program may exit with the document open and no terminate: nothing
// releases it while the process's static objects are torn down, and the
// document is not reported as a leak.
TEST_F(NorvanceResources, ExitWithTheDocumentOpenIsClean) {
    // This style runs the test program afresh for the child process, so the child does not inherit
    // the threads or the state of tests that ran before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in the child only. std::exit destroys static objects, so a crash during
    // that teardown, or a leak checker that changes the exit code, makes the result differ from 0.
    EXPECT_EXIT(
        {
            const bool open = GetBase14Font("Courier") != nullptr && GetBuiltInResourceDoc() != nullptr;
            std::exit(open ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(NorvanceResources, ConcurrentFirstUseOpensOneDocument) {
    constexpr int kThreads = 8;
    // Holds the threads back until the last has been created, so that their first uses overlap
    // instead of following one another.
    std::atomic<bool> go{false};
    // The result vectors get their full size before any thread starts, and each thread writes only
    // at its own index, so these writes need no lock.
    std::vector<SDF::SDFDoc*> seen(kThreads, nullptr);
    std::vector<double> widths(kThreads, -1);
    std::vector<std::string> cmaps(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value, because the loop variable changes while the thread is
        // already running.
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            // Must come before the CMap look-up: this call opens the document if need be, while
            // FindBuiltInResource would return null without one. Odd threads ask for Times-Roman,
            // even ones for Helvetica.
            widths[t] = GetBase14Font(t % 2 ? "Times-Roman" : "Helvetica")->GetWidth('A');
            std::unique_ptr<Fnt::CMapStm> cmap = FindBuiltInResource("Identity-V");
            cmaps[t] = cmap ? cmap->GetName() : "(none)";
            // Held while the shared slot is read, until the lambda ends.
            std::lock_guard<std::recursive_mutex> lock(GetGlobalRecursiveMutex());
            seen[t] = GetBuiltInResourceDoc();
        });
    }
    go = true;
    // The results may be read only after the joins, which make each thread's writes visible here.
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        // Equal pointers mean that the threads shared one document and none opened a second in its
        // place.
        EXPECT_EQ(seen[t], seen[0]) << t;
        EXPECT_EQ(widths[t], t % 2 ? 722 : 667) << t;
        EXPECT_EQ(cmaps[t], "Identity-V") << t;
    }
    // Eight null pointers would be equal too, so the loop alone does not show that a document was
    // opened.
    EXPECT_NE(seen[0], nullptr);
}

}  // namespace
}  // namespace kzr::PDF
