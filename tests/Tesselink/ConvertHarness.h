#pragma once
// Converts a small PDF given as objects (or a PDF file) with TesselinkImpl
// into a package file and reads its parts back by name, collecting what the
// converter reported through its error callback.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "Filters/FilterReader.h"
#include "PDF/PDFDoc.h"
#include "SDF/PdfFixture.h"
#include "Support/ScratchDir.h"
#include "Tesselink/TesselinkImpl.h"
#include "ZIP/ZipPackage.h"

namespace kzr::tesselink::testing {

struct Converted {
    std::map<std::string, std::string> parts;  // name without leading "/" -> bytes
    std::vector<std::string> errors;
    std::string package_path;

    const std::string& Part(const std::string& name) const {
        static const std::string none;
        const auto it = parts.find(name);
        return it == parts.end() ? none : it->second;
    }
    const std::string& Page(int n) const { return Part("Documents/1/Pages/" + std::to_string(n) + ".fpage"); }
    // Names of the parts in the images folder.
    std::vector<std::string> ImageParts() const {
        std::vector<std::string> names;
        for (const auto& [name, data] : parts)
            if (name.rfind("Documents/1/Resources/Images/", 0) == 0) names.push_back(name);
        return names;
    }
};

// Whether conversions here write masks and pattern cells inline (the
// converter's default) or under their keys; a suite that checks the keyed
// structure switches it off for its tests (KeyedVisuals below).
inline bool& InlineVisuals() {
    static bool inline_visuals = true;
    return inline_visuals;
}

class KeyedVisuals : public ::testing::Test {
protected:
    void SetUp() override { InlineVisuals() = false; }
    void TearDown() override { InlineVisuals() = true; }
};

inline void CollectError(const char* message, void* data) {
    static_cast<std::vector<std::string>*>(data)->push_back(message ? message : "");
}

inline std::map<std::string, std::string> ReadPackage(const std::string& bytes) {
    std::map<std::string, std::string> parts;
    opc::ZipPackage zip(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    for (UInt32 i = 0; i < zip.GetEntryCount(); ++i) {
        const auto& entry = zip.GetEntry(i);
        Filters::FilterPtr filter = zip.OpenPart(entry);
        Filters::FilterReader reader(filter.get());
        std::string data;
        unsigned char buf[8192];
        for (UInt64 n; (n = reader.Read(buf, sizeof buf)) > 0;) data.append(reinterpret_cast<char*>(buf), n);
        parts[entry.name] = std::move(data);
    }
    return parts;
}

// The converter's modes a conversion runs in.
struct ConvertModes {
    bool rendering_allowed = false;
    bool print_mode = false;
};

// Converts every page of the document into dir/out.xps.
inline Converted ConvertDocument(PDF::PDFDoc& doc, const support::ScratchDir& dir, ConvertModes modes = {}) {
    Converted result;
    result.package_path = dir.File("out.xps");
    {
        TesselinkImpl converter;
        converter.SetErrorCallback(&CollectError, &result.errors);
        converter.SetRenderingAllowed(modes.rendering_allowed);
        converter.SetPrintMode(modes.print_mode);
        converter.SetInlineVisuals(InlineVisuals());
        converter.BeginPackage(*doc.GetSDFDoc(), UString(result.package_path.c_str()), nullptr);
        for (PDF::PageIterator it = doc.GetPageIterator(); it != doc.GetPageEnd(); it.Next())
            converter.ConvertPage(it.Current());
        converter.Finish();
    }
    result.parts = ReadPackage(support::ReadFile(result.package_path));
    return result;
}

// Pages of 200 x 200 points, one per content stream; the page resources are
// `resources`, the further objects numbered from 20 on.
inline std::string PagesFile(const std::vector<std::string>& contents, const std::string& resources,
                             const std::map<unsigned, std::string>& objects) {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (size_t i = 0; i < contents.size(); ++i) {
        const unsigned page = 3 + 2 * static_cast<unsigned>(i);
        kids += std::to_string(page) + " 0 R ";
        pdf.Obj(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources " + resources +
                          " /Contents " + std::to_string(page + 1) + " 0 R >>");
        pdf.Obj(page + 1, "<< /Length LEN >>\nstream\n" + contents[i] + "\nendstream");
    }
    pdf.Obj(2, "<< /Type /Pages /Count " + std::to_string(contents.size()) + " /Kids [" + kids + "] >>");
    for (const auto& [n, body] : objects) pdf.Obj(n, body);
    return pdf.Build("/Root 1 0 R");
}

inline Converted ConvertPages(const std::vector<std::string>& contents, const std::string& resources,
                              const std::map<unsigned, std::string>& objects, const support::ScratchDir& dir) {
    const std::string bytes = PagesFile(contents, resources, objects);
    PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    return ConvertDocument(doc, dir);
}

// Occurrences of text in s.
inline int CountOf(const std::string& s, const std::string& text) {
    int n = 0;
    for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + text.size())) ++n;
    return n;
}

}  // namespace kzr::tesselink::testing
