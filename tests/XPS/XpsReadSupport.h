#pragma once
// Helpers of the reader tests: a package held as a map of part names to
// bytes, markup written into a string, and a page read from markup.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "XPS/Package.h"
#include "XPS/PageReader.h"
#include "ZIP/PartsMergerFilter.h"

namespace kzr::xps::testing {

class MapPackage : public opc::iPackage {
public:
    struct Part : opc::iPackagePart {
        std::string data;
    };
    explicit MapPackage(const std::map<std::string, std::string>& parts) {
        for (const auto& [name, data] : parts) {
            auto part = std::make_unique<Part>();
            part->data = data;
            m_parts[name[0] == '/' ? name : "/" + name] = std::move(part);
        }
    }
    const opc::iPackagePart* FindPart(StringRef full_name) const override {
        std::string name(full_name.data(), full_name.size());
        if (name.empty() || name[0] != '/') name = "/" + name;
        auto it = m_parts.find(name);
        return it == m_parts.end() ? nullptr : it->second.get();
    }
    Filters::FilterPtr OpenPart(const opc::iPackagePart& part) const override {
        const auto& p = static_cast<const Part&>(part);
        return std::make_unique<Filters::ExtBufInputFilter>(reinterpret_cast<const unsigned char*>(p.data.data()),
                                                            p.data.size());
    }

private:
    std::map<std::string, std::unique_ptr<Part>> m_parts;
};

inline std::unique_ptr<Package> MakePackage(const std::map<std::string, std::string>& parts) {
    return std::make_unique<Package>(std::make_unique<MapPackage>(parts));
}

// Everything `write` writes, as a string.
inline std::string Written(const std::function<void(Filters::FilterWriter&)>& write) {
    Filters::MemoryFilter memory(0, false);
    Filters::FilterWriter out(&memory);
    write(out);
    out.Flush();
    memory.SetAsInputFilter();
    std::string s;
    Filters::FilterReader reader(&memory);
    unsigned char buf[4096];
    for (UInt64 n; (n = reader.Read(buf, sizeof buf)) > 0;) s.append(reinterpret_cast<char*>(buf), n);
    return s;
}

constexpr const char* kPageStart =
    "<FixedPage xmlns=\"http://schemas.microsoft.com/xps/2005/06\" "
    "xmlns:x=\"http://schemas.microsoft.com/xps/2005/06/resourcedictionary-key\" Width=\"100\" Height=\"100\">";

// A page part holding `body` (elements) inside a FixedPage of the XPS flavour.
inline std::string PageMarkup(const std::string& body) { return std::string(kPageStart) + body + "</FixedPage>"; }

// A page read from markup, with the package it was read from.
struct ReadPage {
    std::unique_ptr<Package> package;
    std::unique_ptr<FixedPageContent> page;
};

inline ReadPage ReadPageMarkup(const std::string& markup, std::map<std::string, std::string> more = {}) {
    more["/p.fpage"] = markup;
    ReadPage r;
    r.package = MakePackage(more);
    r.page = ReadFixedPage(*r.package, URI("/p.fpage"));
    return r;
}

}  // namespace kzr::xps::testing
