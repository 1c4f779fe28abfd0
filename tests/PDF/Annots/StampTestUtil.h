#pragma once
// What the stamp tests share: a one-page document with the stamp as object
// 10, the decoded content of a stream with one operator a line, the
// opacities of its "gs" operators, and a page rendered by pdftoppm or
// mutool read back as RGB pixels.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Filters/FilterReader.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SaveTestUtil.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::Annots::stamp_test {

// A page of 300 x 200 with object 10, a stamp with the entries, and the
// further objects.
inline PDFDoc StampPageDoc(const std::string& entries, const std::map<unsigned, std::string>& extra = {}) {
    std::map<unsigned, std::string> objects = {
        {2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [10 0 R] >>"},
        {10, "<< /Type /Annot /Subtype /Stamp /F 4 " + entries + " >>"}};
    for (const auto& [n, body] : extra) objects[n] = body;
    return PDF::testing::OpenObjects(objects);
}

// The decoded data, each carriage return made a line feed.
inline std::string ContentLines(SDF::Obj* stream) {
    Filters::FilterPtr data = stream->GetDecodedStream();
    Filters::FilterReader reader(data.get());
    std::string out;
    for (int c; (c = reader.Get()) >= 0;) out.push_back(c == '\r' ? '\n' : static_cast<char>(c));
    return out;
}

inline bool HasLine(const std::string& content, const std::string& line) {
    return ("\n" + content + "\n").find("\n" + line + "\n") != std::string::npos;
}

// "CA ca", the opacities in force after each "gs" operator of the content,
// in order.
inline std::vector<std::string> GsOpacities(SDF::Obj* stream) {
    std::vector<std::string> out;
    std::istringstream lines(ContentLines(stream));
    SDF::Obj* states = stream->FindObj(SDF::Name("Resources"));
    states = states ? states->FindObj(SDF::Name("ExtGState")) : nullptr;
    double stroke = 1, fill = 1;
    for (std::string line; std::getline(lines, line);) {
        if (line.size() < 5 || line.compare(line.size() - 3, 3, " gs") != 0 || !states) continue;
        SDF::Obj* gs = states->FindObj(SDF::Name(line.substr(1, line.size() - 4).c_str()));
        if (!gs) {
            out.push_back("missing");
            continue;
        }
        if (SDF::Obj* n = gs->FindObj(SDF::Name("CA"))) stroke = n->GetNumber();
        if (SDF::Obj* n = gs->FindObj(SDF::Name("ca"))) fill = n->GetNumber();
        char text[64];
        std::snprintf(text, sizeof text, "%g %g", stroke, fill);
        out.push_back(text);
    }
    return out;
}

// An RGB picture of a binary PPM file; empty when it cannot be read.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    // The pixel at PDF point (x, y) of a page of the given height drawn at
    // 72 dpi.
    const unsigned char* At(double x, double y, double page_height) const {
        const int col = static_cast<int>(x);
        const int row = static_cast<int>(page_height - y);
        if (col < 0 || row < 0 || col >= width || row >= height) return nullptr;
        return &rgb[(static_cast<std::size_t>(row) * width + col) * 3];
    }
};

inline Pixels ReadPpm(const std::string& path) {
    Pixels p;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int max = 0;
    if (!(in >> magic >> p.width >> p.height >> max) || magic != "P6" || max != 255) return Pixels();
    in.get();
    p.rgb.resize(static_cast<std::size_t>(p.width) * p.height * 3);
    if (!in.read(reinterpret_cast<char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()))) return Pixels();
    return p;
}

// Page 1 at 72 dpi by "pdftoppm" or "mutool"; empty pixels on failure,
// with the tool's output in log.
inline Pixels RenderPage(const std::string& tool, const std::string& pdf, const std::string& base,
                         std::string& log) {
    std::vector<std::string> argv;
    std::string out;
    if (tool == "pdftoppm") {
        argv = {"pdftoppm", "-f", "1", "-l", "1", "-singlefile", "-r", "72", pdf, base};
        out = base + ".ppm";
    } else {
        out = base + ".ppm";
        argv = {"mutool", "draw", "-q", "-r", "72", "-o", out, pdf, "1"};
    }
    const support::CommandResult r = support::RunCommand(argv);
    log = r.output;
    if (!r.ran || r.status != 0) return Pixels();
    return ReadPpm(out);
}

// The document saved as name in the folder, for qpdf and the renderers.
inline std::string SaveStampDoc(PDFDoc& doc, const support::ScratchDir& dir, const std::string& name) {
    const std::string path = dir.File(name);
    SDF::test::WriteFile(path, SDF::test::SaveToString(*doc.GetSDFDoc(), 0));
    return path;
}

struct Rendering {
    std::string tool;
    Pixels pixels;
    std::string log;
};

// Page 1 of the file drawn by pdftoppm and by mutool.
inline std::vector<Rendering> RenderWithBoth(const std::string& pdf, const support::ScratchDir& dir) {
    std::vector<Rendering> out;
    for (const char* tool : {"pdftoppm", "mutool"}) {
        Rendering r;
        r.tool = tool;
        r.pixels = RenderPage(tool, pdf, dir.File(std::string("page-") + tool), r.log);
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace kzr::PDF::Annots::stamp_test
