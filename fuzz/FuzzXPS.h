#pragma once
// Shared helpers of the XPS fuzz targets: a package of two parts over the
// same bytes (the page /p.fpage and a dictionary /r.dict it may name), and a
// page read back and written again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "XPS/Package.h"
#include "XPS/PageReader.h"
#include "XPS/XPSContext.h"
#include "ZIP/PartsMergerFilter.h"

namespace kzr::fuzz {

class MarkupSource : public opc::iPackage {
public:
    // The dictionary part holds the page's bytes unless given its own.
    MarkupSource(const std::uint8_t* data, std::size_t size, const std::string* dict = nullptr)
        : m_page(data, size), m_dict(dict ? Bytes(reinterpret_cast<const std::uint8_t*>(dict->data()), dict->size())
                                          : m_page) {}
    const opc::iPackagePart* FindPart(StringRef name) const override {
        const std::string n(name.data(), name.size());
        if (n == "/p.fpage" || n == "p.fpage") return &m_page;
        return n == "/r.dict" || n == "r.dict" ? &m_dict : nullptr;
    }
    Filters::FilterPtr OpenPart(const opc::iPackagePart& part) const override {
        const auto& b = static_cast<const Bytes&>(part);
        return std::make_unique<Filters::ExtBufInputFilter>(b.data, b.size);
    }

private:
    struct Bytes : opc::iPackagePart {
        Bytes(const std::uint8_t* d, std::size_t n) : data(d), size(n) {}
        const std::uint8_t* data;
        std::size_t size;
    };
    Bytes m_page;
    Bytes m_dict;
};

// The page as markup (frame and elements, no declaration).
inline std::string WritePage(const xps::FixedPageContent& page, bool openxps) {
    xps::XPSContext context;
    context.SetKeepSourceNames(true);
    context.SetOpenXPS(openxps);
    Filters::MemoryFilter memory(0, false);
    Filters::FilterWriter out(&memory);
    xps::WriteFixedPage(page, context, out);
    out.Flush();
    memory.SetAsInputFilter();
    std::string s;
    Filters::FilterReader reader(&memory);
    unsigned char buf[4096];
    for (UInt64 n; (n = reader.Read(buf, sizeof buf)) > 0;) s.append(reinterpret_cast<char*>(buf), n);
    return s;
}

// The markup read as page /p.fpage (with `dict` as /r.dict) and written
// again; throws what the reader throws.
inline std::string ReadAndWrite(const std::string& markup, const std::string& dict) {
    xps::Package package(
        std::make_unique<MarkupSource>(reinterpret_cast<const std::uint8_t*>(markup.data()), markup.size(), &dict));
    auto page = xps::ReadFixedPage(package, xps::URI("/p.fpage"));
    return WritePage(*page, page->openxps);
}

// What our writer wrote reads back into the same markup: `written` is the
// writer's output of a page read with `dict` as its remote dictionary part.
inline void CheckReadBack(const std::string& written, const std::string& dict) {
    std::string again;
    try {
        again = ReadAndWrite(written, dict);
    } catch (const Common::Exception&) {
        std::abort();  // our own markup must read
    }
    // XML reads a tab or line feed written raw in an attribute value as a
    // space: the two are compared with every such byte taken as a space.
    auto blank = [](std::string t) {
        for (char& c : t)
            if (c == '\t' || c == '\n' || c == '\r') c = ' ';
        return t;
    };
    if (blank(again) != blank(written)) {
        if (std::getenv("KZR_FUZZ_DEBUG")) std::fprintf(stderr, "WRITTEN\n%s\nAGAIN\n%s\n", written.c_str(), again.c_str());
        std::abort();
    }
}

}  // namespace kzr::fuzz
