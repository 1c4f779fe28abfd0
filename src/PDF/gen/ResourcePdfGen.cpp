// ResourcePdfGen: writes the built-in resource PDF from the installed Debian
// data, with our own document model and save, at build time.
//
//   ResourcePdfGen <type1-dir> <afm-dir> <cmap-dir> <cmap-list> <script-library.js>
//                  <out.pdf> <out-programs.bin> <out.h>
//
// type1-dir  the URW Type 1 programs (fonts-urw-base35: *.t1)
// afm-dir    the metrics of the 14 standard fonts (python-matplotlib-data:
//            the core-font AFM files)
// cmap-dir   the predefined CMaps (poppler-data: <collection>/<name>, and
//            Identity-H/V at the top)
// cmap-list  the CMap names to embed, one a line
// script-library.js  the form-script library (src/JS/compiled.js)
//
// The PDF: header "%PDF-1.6", a classic cross-reference table, and the
// trailer keys /F (standard font name -> Type1 font dictionary with widths
// and a descriptor whose /FontFile holds the whole program, with Length1/2/3)
// and /C (CMap name -> stream of the CMap file), /JS ("compiled.js" -> stream
// of the form-script library), /Info and a fixed /ID (the
// MD5 of everything read), so the same inputs give the same bytes; /Root
// names a catalog with no pages. Every
// stream is packed with LZMAEncode (/Filter /_kzrLZMA). The header written
// beside it names the file and its size and digest for the source that links
// the bytes into the program (a new digest makes that source compile again).
//
// out-programs.bin holds the 14 font programs again, unpacked and one after
// the other, with their offsets and sizes in the header: the LZMA decode of a
// program costs more than the rest of a small conversion, and its result is
// known here. There each program is rewritten for a faster open: segmented
// (a binary-file form), with the Private dictionary, subroutines and
// charstrings in the clear part and in the clear (/lenIV -1), and only a
// few bytes left to decrypt; the FontFile streams keep the installed
// programs as they are, for whatever copies them into a document. The
// program prefers these bytes while the built-in document is the open one;
// a test checks that they give the faces of the decoded streams.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Crypto/MD5.h"
#include "Common/Exception.h"
#include "Filters/LZMAEncode.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace {

namespace fs = std::filesystem;
using namespace kzr;

// The strongest preset: the file is built once and read many times.
constexpr int kLevel = 9;

struct StandardFont {
    const char* name;  // the standard name: BaseFont and FontName
    const char* program;  // the URW program of the same design and metrics
    bool serif;
};

// In the order of the trailer's /F dictionary.
const StandardFont kFonts[] = {
    {"Courier", "NimbusMonoPS-Regular", true},
    {"Courier-Bold", "NimbusMonoPS-Bold", true},
    {"Courier-BoldOblique", "NimbusMonoPS-BoldItalic", true},
    {"Courier-Oblique", "NimbusMonoPS-Italic", true},
    {"Helvetica", "NimbusSans-Regular", false},
    {"Helvetica-Bold", "NimbusSans-Bold", false},
    {"Helvetica-BoldOblique", "NimbusSans-BoldItalic", false},
    {"Helvetica-Oblique", "NimbusSans-Italic", false},
    {"Symbol", "StandardSymbolsPS", false},
    {"Times-Bold", "NimbusRoman-Bold", true},
    {"Times-BoldItalic", "NimbusRoman-BoldItalic", true},
    {"Times-Italic", "NimbusRoman-Italic", true},
    {"Times-Roman", "NimbusRoman-Regular", true},
    {"ZapfDingbats", "D050000L", false},
};

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot read " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The part of an AFM file the PDF needs.
struct Metrics {
    std::string font_name;
    double ascender = 0, descender = 0, cap_height = 0, italic_angle = 0, std_vw = 0;
    bool has_ascender = false, has_descender = false, has_cap_height = false, has_std_vw = false;
    bool fixed_pitch = false;
    bool font_specific = false;
    double bbox[4] = {0, 0, 0, 0};
    bool has_bbox = false;
    // Code -> advance; codes without a glyph stay 0.
    double widths[256] = {};
    double max_width = 0;
};

// "C 32 ; WX 278 ; N space ; B 0 0 0 0 ;": the code and the advance.
bool ParseCharMetrics(const std::string& line, int& code, double& wx) {
    std::istringstream in(line);
    std::string item;
    bool have_code = false, have_wx = false;
    while (std::getline(in, item, ';')) {
        std::istringstream fields(item);
        std::string key;
        fields >> key;
        if (key == "C") have_code = static_cast<bool>(fields >> code);
        if (key == "WX") have_wx = static_cast<bool>(fields >> wx);
    }
    return have_code && have_wx;
}

Metrics ReadMetrics(const fs::path& path) {
    std::istringstream text(ReadFile(path));
    Metrics m;
    std::string line;
    bool in_metrics = false;
    int glyphs = 0;
    while (std::getline(text, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream in(line);
        std::string key;
        in >> key;
        if (key == "StartCharMetrics") in_metrics = true;
        else if (key == "EndCharMetrics") in_metrics = false;
        else if (in_metrics && key == "C") {
            int code = -1;
            double wx = 0;
            if (!ParseCharMetrics(line, code, wx)) Fail(path.string() + ": bad metrics line: " + line);
            ++glyphs;
            m.max_width = std::max(m.max_width, wx);
            if (code >= 0 && code <= 255) m.widths[code] = wx;
        } else if (key == "FontName") in >> m.font_name;
        else if (key == "Ascender") m.has_ascender = static_cast<bool>(in >> m.ascender);
        else if (key == "Descender") m.has_descender = static_cast<bool>(in >> m.descender);
        else if (key == "CapHeight") m.has_cap_height = static_cast<bool>(in >> m.cap_height);
        else if (key == "StdVW") m.has_std_vw = static_cast<bool>(in >> m.std_vw);
        else if (key == "ItalicAngle") in >> m.italic_angle;
        else if (key == "IsFixedPitch") {
            std::string value;
            in >> value;
            m.fixed_pitch = value == "true";
        } else if (key == "EncodingScheme") {
            std::string value;
            in >> value;
            m.font_specific = value == "FontSpecific";
        } else if (key == "FontBBox") {
            m.has_bbox = static_cast<bool>(in >> m.bbox[0] >> m.bbox[1] >> m.bbox[2] >> m.bbox[3]);
        }
    }
    if (m.font_name.empty() || !m.has_bbox || glyphs == 0) Fail(path.string() + ": not a complete AFM file");
    return m;
}

// The three parts of a Type 1 program: the cleartext up to and including
// "eexec" and its line end, the encrypted binary part, and the trailer of
// 512 zeros with "cleartomark" and what follows it.
struct Type1Parts {
    std::size_t length1 = 0, length2 = 0, length3 = 0;
};

Type1Parts SplitType1(const std::string& program, const std::string& path) {
    Type1Parts parts;
    const std::size_t eexec = program.find("eexec");
    if (eexec == std::string::npos) Fail(path + ": no eexec");
    std::size_t clear_end = eexec + 5;
    if (clear_end < program.size() && program[clear_end] == '\r') ++clear_end;
    if (clear_end < program.size() && program[clear_end] == '\n') ++clear_end;
    if (clear_end == eexec + 5) Fail(path + ": no line end after eexec");

    const std::size_t mark = program.rfind("cleartomark");
    if (mark == std::string::npos || mark < clear_end) Fail(path + ": no cleartomark");
    // Back over exactly 512 zeros (line ends between them do not count).
    std::size_t at = mark;
    int zeros = 0;
    while (zeros < 512 && at > clear_end) {
        const char c = program[--at];
        if (c == '0') ++zeros;
        else if (c != '\r' && c != '\n' && c != ' ' && c != '\t') Fail(path + ": fewer than 512 zeros");
    }
    if (zeros != 512) Fail(path + ": fewer than 512 zeros");
    parts.length1 = clear_end;
    parts.length2 = at - clear_end;
    parts.length3 = program.size() - at;
    if (parts.length2 == 0) Fail(path + ": empty encrypted part");
    return parts;
}

// The Type 1 cipher: eexec with key 55665, charstrings with 4330.
std::string Decrypt(const std::string& in, UInt16 r) {
    std::string out(in.size(), '\0');
    for (std::size_t i = 0; i < in.size(); ++i) {
        const auto c = static_cast<UInt8>(in[i]);
        out[i] = static_cast<char>(c ^ (r >> 8));
        r = static_cast<UInt16>((c + r) * 52845u + 22719u);
    }
    return out;
}

std::string Encrypt(const std::string& in, UInt16 r) {
    std::string out(in.size(), '\0');
    for (std::size_t i = 0; i < in.size(); ++i) {
        const auto c = static_cast<UInt8>(static_cast<UInt8>(in[i]) ^ (r >> 8));
        out[i] = static_cast<char>(c);
        r = static_cast<UInt16>((c + r) * 52845u + 22719u);
    }
    return out;
}

std::size_t CountAfter(const std::string& text, const std::string& key, const std::string& path) {
    const std::size_t at = text.find(key);
    if (at == std::string::npos) Fail(path + ": no " + key);
    return std::stoul(text.substr(at + key.size(), 12));
}

// One segment of the segmented (binary-file) form: 0x80, the type, the
// length in four bytes, least significant first, and the bytes.
void AppendSegment(std::string& out, int type, const std::string& bytes) {
    out += static_cast<char>(0x80);
    out += static_cast<char>(type);
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((bytes.size() >> shift) & 0xFF);
    out += bytes;
}

// The same program in the form FreeType opens fastest, with the same glyphs,
// order, names, encoding and Private values. FreeType decrypts the whole
// eexec part on every open, and then each subroutine and charstring again;
// here the charstrings are stored in the clear (/lenIV -1 in Private) and the
// decrypted part moves into the clear part, in the segmented form, whose
// first segment FreeType parses where it lies (in a plain file it would
// tokenize the binary charstrings while looking for eexec). Its loader reads
// the Private keys once /Private has been seen, in either part, in the same
// order as before; the encrypted segment keeps only the seed and the closing
// "mark currentfile closefile".
std::string FastOpeningProgram(const std::string& program, const Type1Parts& parts, const std::string& path) {
    const std::string plain = Decrypt(program.substr(parts.length1, parts.length2), 55665);
    if (plain.find("/lenIV") != std::string::npos) Fail(path + ": has its own lenIV");
    constexpr std::size_t kSeed = 4;  // the default lenIV
    const std::string begin_private = "/Private ";
    const std::size_t private_at = plain.find(begin_private);
    if (private_at == std::string::npos) Fail(path + ": no Private dictionary");
    const std::size_t count_at = private_at + begin_private.size();
    const std::size_t count_end = plain.find(" dict dup begin\n", count_at);
    if (count_end == std::string::npos || count_end == count_at || count_end - count_at > 3 ||
        plain.find_first_not_of("0123456789", count_at) != count_end) {
        Fail(path + ": unexpected Private dictionary");
    }
    const std::size_t entries = std::stoul(plain.substr(count_at, count_end - count_at));
    const std::size_t body = count_end + std::string(" dict dup begin\n").size();
    const std::size_t subrs_at = plain.find("/Subrs ", body);
    if (subrs_at == std::string::npos) Fail(path + ": no Subrs");
    const std::size_t expected = CountAfter(plain, "/Subrs ", path) + CountAfter(plain, "/CharStrings ", path);

    std::string out = plain.substr(0, count_at) + std::to_string(entries + 1) + " dict dup begin\n/lenIV -1 def\n";
    out.append(plain, body, subrs_at - body);
    // "<length> RD <length bytes>", one after the other: each binary is
    // skipped whole, so its bytes are never read as text.
    const std::string rd = " RD ";
    std::size_t at = subrs_at, converted = 0;
    // The text around the binaries: no "eexec" or "closefile" may end the
    // loader's parse of the clear part early.
    std::string text = plain.substr(kSeed, subrs_at - kSeed);
    for (std::size_t mark; (mark = plain.find(rd, at)) != std::string::npos;) {
        std::size_t digits = mark;
        while (digits > at && plain[digits - 1] >= '0' && plain[digits - 1] <= '9') --digits;
        if (digits == mark || digits == at || plain[digits - 1] != ' ') Fail(path + ": RD without a length");
        const std::size_t length = std::stoul(plain.substr(digits, mark - digits));
        const std::size_t data = mark + rd.size();
        if (length < kSeed || data + length > plain.size()) Fail(path + ": a charstring runs past its part");
        out.append(plain, at, digits - at);
        text.append(plain, at, digits - at).append(" ");
        out += std::to_string(length - kSeed) + rd;
        out += Decrypt(plain.substr(data, length), 4330).substr(kSeed);
        at = data + length;
        ++converted;
    }
    out.append(plain, at, std::string::npos);
    text.append(plain, at, std::string::npos);
    if (converted != expected) {
        Fail(path + ": " + std::to_string(converted) + " charstrings, " + std::to_string(expected) + " declared");
    }

    const std::string closing = "mark currentfile closefile";
    const std::size_t closing_at = out.rfind(closing);
    if (closing_at == std::string::npos ||
        out.find_first_not_of("\r\n \t", closing_at + closing.size()) != std::string::npos) {
        Fail(path + ": the encrypted part does not end with " + closing);
    }
    const std::size_t closing_in_text = text.rfind(closing);
    if (text.find("eexec") != std::string::npos || closing_in_text == std::string::npos ||
        text.find("closefile") != closing_in_text + closing.size() - std::strlen("closefile")) {
        Fail(path + ": eexec or closefile inside the encrypted part");
    }
    const std::string clear = program.substr(0, parts.length1);
    const std::string eexec_line = "currentfile eexec";
    const std::size_t eexec_at = clear.rfind(eexec_line);
    if (eexec_at == std::string::npos ||
        clear.find_first_not_of("\r\n", eexec_at + eexec_line.size()) != std::string::npos) {
        Fail(path + ": the clear part does not end with " + eexec_line);
    }

    std::string segmented;
    AppendSegment(segmented, 1, clear.substr(0, eexec_at) + out.substr(kSeed, closing_at - kSeed) +
                                    clear.substr(eexec_at));
    AppendSegment(segmented, 2, Encrypt(out.substr(0, kSeed) + out.substr(closing_at), 55665));
    AppendSegment(segmented, 1, program.substr(parts.length1 + parts.length2));
    segmented += static_cast<char>(0x80);
    segmented += static_cast<char>(3);
    return segmented;
}

SDF::Indirect* PackedStream(SDF::SDFDoc& doc, const std::string& data) {
    return SDF::CreateIndirectStream(doc, reinterpret_cast<const UInt8*>(data.data()), data.size(),
                                     std::make_unique<Filters::LZMAEncode>(nullptr, kLevel));
}

SDF::Indirect* AddFont(SDF::SDFDoc& doc, const StandardFont& font, const fs::path& type1_dir,
                       const fs::path& afm_dir, std::string& digest_input, std::string& programs,
                       std::string& program_table) {
    const fs::path afm_path = afm_dir / (std::string(font.name) + ".afm");
    const fs::path program_path = type1_dir / (std::string(font.program) + ".t1");
    const Metrics m = ReadMetrics(afm_path);
    if (m.font_name != font.name) Fail(afm_path.string() + " describes " + m.font_name);
    const std::string program = ReadFile(program_path);
    if (program.compare(0, 2, "%!") != 0 || program.find("/FontName /" + std::string(font.program)) == std::string::npos)
        Fail(program_path.string() + " is not the Type 1 program of " + font.program);
    const Type1Parts parts = SplitType1(program, program_path.string());
    digest_input += ReadFile(afm_path);
    digest_input += program;

    const std::string unpacked = FastOpeningProgram(program, parts, program_path.string());
    program_table += "    {\"" + std::string(font.name) + "\", " + std::to_string(programs.size()) + "ull, " +
                     std::to_string(unpacked.size()) + "ull}, \\\n";
    programs += unpacked;

    SDF::Indirect* file = PackedStream(doc, program);
    SDF::PutNumberByName(*file, "Length1", static_cast<double>(parts.length1));
    SDF::PutNumberByName(*file, "Length2", static_cast<double>(parts.length2));
    SDF::PutNumberByName(*file, "Length3", static_cast<double>(parts.length3));

    double width_sum = 0;
    int width_count = 0;
    for (double w : m.widths) {
        if (w > 0) {
            width_sum += w;
            ++width_count;
        }
    }
    int flags = 0;
    if (m.fixed_pitch) flags |= 1;
    if (font.serif) flags |= 2;
    flags |= m.font_specific ? 4 : 32;
    if (m.italic_angle != 0) flags |= 64;

    SDF::Indirect* descriptor = SDF::SDFDoc::CreateIndirectDict(doc);
    SDF::PutName(*descriptor, "Type", "FontDescriptor");
    SDF::PutName(*descriptor, "FontName", font.name);
    SDF::PutNumberByName(*descriptor, "Flags", flags);
    SDF::PutRect(*descriptor, "FontBBox", m.bbox[0], m.bbox[1], m.bbox[2], m.bbox[3]);
    SDF::PutNumberByName(*descriptor, "ItalicAngle", m.italic_angle);
    // The symbol fonts give no ascender, descender or cap height: their box does.
    SDF::PutNumberByName(*descriptor, "Ascent", m.has_ascender ? m.ascender : m.bbox[3]);
    SDF::PutNumberByName(*descriptor, "Descent", m.has_descender ? m.descender : m.bbox[1]);
    SDF::PutNumberByName(*descriptor, "CapHeight", m.has_cap_height ? m.cap_height : m.bbox[3]);
    SDF::PutNumberByName(*descriptor, "StemV", m.has_std_vw ? m.std_vw : 0);
    SDF::PutNumberByName(*descriptor, "AvgWidth", width_count ? static_cast<double>(static_cast<long>(
                                                                     width_sum / width_count + 0.5))
                                                              : 0);
    SDF::PutNumberByName(*descriptor, "MaxWidth", m.max_width);
    descriptor->Put(SDF::Name("FontFile"), file);

    SDF::Indirect* dict = SDF::SDFDoc::CreateIndirectDict(doc);
    SDF::PutName(*dict, "Type", "Font");
    SDF::PutName(*dict, "Subtype", "Type1");
    SDF::PutName(*dict, "BaseFont", font.name);
    SDF::PutNumberByName(*dict, "FirstChar", 0);
    SDF::PutNumberByName(*dict, "LastChar", 255);
    SDF::Array* widths = SDF::PutArray(*dict, "Widths");
    for (double w : m.widths) SDF::PushBackNumber(*widths, w);
    dict->Put(SDF::Name("FontDescriptor"), descriptor);
    return dict;
}

// A CMap file: at the top of the folder (Identity-H, Identity-V) or in the
// one collection folder that holds it.
fs::path FindCMap(const fs::path& dir, const std::string& name) {
    if (fs::is_regular_file(dir / name)) return dir / name;
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.is_directory() && fs::is_regular_file(entry.path() / name)) found.push_back(entry.path() / name);
    }
    if (found.size() != 1) Fail("CMap " + name + ": " + std::to_string(found.size()) + " files under " + dir.string());
    return found.front();
}

std::vector<std::string> ReadNames(const fs::path& list) {
    std::istringstream text(ReadFile(list));
    std::vector<std::string> names;
    std::string line;
    while (std::getline(text, line)) {
        const std::size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream in(line);
        std::string name;
        if (in >> name) names.push_back(name);
    }
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) Fail(list.string() + ": a name twice");
    return names;
}

std::string Hex(const UInt8* bytes, std::size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += kDigits[bytes[i] >> 4];
        s += kDigits[bytes[i] & 15];
    }
    return s;
}

void WriteFile(const fs::path& path, const void* data, std::size_t size) {
    // Through a neighbour and a rename: a failed run leaves no half file.
    const fs::path part = path.string() + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out.flush()) Fail("cannot write " + part.string());
    }
    fs::rename(part, path);
}

int Run(int argc, char** argv) {
    if (argc != 9) {
        std::cerr << "usage: ResourcePdfGen <type1-dir> <afm-dir> <cmap-dir> <cmap-list> <script-library.js> <out.pdf> "
                     "<out-programs.bin> <out.h>\n";
        return 2;
    }
    const fs::path type1_dir = argv[1], afm_dir = argv[2], cmap_dir = argv[3], cmap_list = argv[4];
    const fs::path script_library = argv[5];
    const fs::path out_pdf = fs::absolute(argv[6]), out_programs = fs::absolute(argv[7]), out_header = argv[8];
    // The paths are quoted in the assembler's .incbin directives.
    for (const fs::path& out : {out_pdf, out_programs}) {
        if (out.string().find_first_of("\"\\\n") != std::string::npos) Fail("unusable output path " + out.string());
    }

    SDF::SDFDoc doc;
    SDF::Obj* trailer = doc.GetTrailer();
    std::string digest_input;

    SDF::Indirect* fonts = SDF::SDFDoc::CreateIndirectDict(doc);
    std::string programs, program_table;
    for (const StandardFont& font : kFonts) {
        fonts->Put(SDF::Name(font.name), AddFont(doc, font, type1_dir, afm_dir, digest_input, programs, program_table));
    }

    SDF::Indirect* cmaps = SDF::SDFDoc::CreateIndirectDict(doc);
    const std::vector<std::string> names = ReadNames(cmap_list);
    for (const std::string& name : names) {
        const std::string program = ReadFile(FindCMap(cmap_dir, name));
        digest_input += name;
        digest_input += program;
        SDF::Indirect* stream = PackedStream(doc, program);
        SDF::PutName(*stream, "Type", "CMap");
        SDF::PutName(*stream, "CMapName", name);
        cmaps->Put(SDF::Name(name), stream);
    }

    // The form-script library (src/JS/compiled.js), read by the script
    // glue from /JS under its file name.
    SDF::Indirect* scripts = SDF::SDFDoc::CreateIndirectDict(doc);
    {
        const std::string library = ReadFile(script_library);
        digest_input += library;
        scripts->Put(SDF::Name("compiled.js"), PackedStream(doc, library));
    }

    trailer->Put(SDF::Name("F"), fonts);
    trailer->Put(SDF::Name("C"), cmaps);
    trailer->Put(SDF::Name("JS"), scripts);
    // A catalog with an empty page tree: a PDF file without /Root is refused
    // by the usual checkers, and the toolkit does not read it.
    SDF::Indirect* pages = SDF::SDFDoc::CreateIndirectDict(doc);
    SDF::PutName(*pages, "Type", "Pages");
    SDF::PutArray(*pages, "Kids");
    SDF::PutNumberByName(*pages, "Count", 0);
    SDF::Indirect* catalog = SDF::SDFDoc::CreateIndirectDict(doc);
    SDF::PutName(*catalog, "Type", "Catalog");
    catalog->Put(SDF::Name("Pages"), pages);
    trailer->Put(SDF::Name("Root"), catalog);

    // Fixed texts only: no dates, so that a rebuild gives the same bytes.
    SDF::Obj* info = trailer->FindObj(SDF::Name("Info"));
    if (!info) Fail("the new document has no Info dictionary");
    info->Erase(SDF::Name("CreationDate"));
    info->Erase(SDF::Name("ModDate"));
    SDF::PutString(*info, "Title", "Norvance built-in resources");
    SDF::PutString(*info, "Subject",
                   "The standard 14 Type 1 fonts (URW base 35, metrics from the core-font AFM files) and the "
                   "predefined CMaps (poppler-data), and the form-script library");

    if (digest_input.size() > 0xFFFFFFFFu) Fail("inputs too large for the file identifier");
    UInt8 id[kMD5DigestSize];
    ComputeMD5(digest_input.data(), static_cast<UInt32>(digest_input.size()), id);
    SDF::Array* ids = SDF::PutArray(*trailer, "ID");
    SDF::PushBackString(*ids, reinterpret_cast<const char*>(id), kMD5DigestSize);
    SDF::PushBackString(*ids, reinterpret_cast<const char*>(id), kMD5DigestSize);

    const UInt8* bytes = nullptr;
    UInt64 size = 0;
    doc.Save(bytes, size, SDF::SDFDoc::e_no_object_streams, nullptr, "%PDF-1.6");
    WriteFile(out_pdf, bytes, static_cast<std::size_t>(size));

    UInt8 file_digest[kMD5DigestSize];
    if (size > 0xFFFFFFFFu) Fail("the resource file is too large");
    ComputeMD5(bytes, static_cast<UInt32>(size), file_digest);
    std::string header =
        "// Generated at build time by src/PDF/gen/ResourcePdfGen.cpp from the installed fonts-urw-base35,\n"
        "// python-matplotlib-data and poppler-data: do not edit.\n"
        "#pragma once\n";
    header += "#define KZR_RESOURCE_PDF_FILE \"" + out_pdf.string() + "\"\n";
    header += "#define KZR_RESOURCE_PDF_SIZE " + std::to_string(size) + "ull\n";
    header += "#define KZR_RESOURCE_PDF_MD5 \"" + Hex(file_digest, kMD5DigestSize) + "\"\n";

    WriteFile(out_programs, programs.data(), programs.size());
    if (programs.size() > 0xFFFFFFFFu) Fail("the font programs are too large");
    UInt8 programs_digest[kMD5DigestSize];
    ComputeMD5(programs.data(), static_cast<UInt32>(programs.size()), programs_digest);
    header += "#define KZR_FONT_PROGRAMS_FILE \"" + out_programs.string() + "\"\n";
    header += "#define KZR_FONT_PROGRAMS_SIZE " + std::to_string(programs.size()) + "ull\n";
    header += "#define KZR_FONT_PROGRAMS_MD5 \"" + Hex(programs_digest, kMD5DigestSize) + "\"\n";
    header += "// Standard name, offset in the file, size.\n";
    header += "#define KZR_FONT_PROGRAM_ENTRIES \\\n" + program_table + "\n";
    WriteFile(out_header, header.data(), header.size());

    std::cout << "ResourcePdfGen: " << out_pdf.string() << ": " << size << " bytes, " << names.size() << " CMaps, "
              << std::size(kFonts) << " fonts\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const kzr::Common::Exception& e) {
        std::cerr << "ResourcePdfGen: " << e.GetMessage() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "ResourcePdfGen: " << e.what() << "\n";
    }
    return 1;
}
