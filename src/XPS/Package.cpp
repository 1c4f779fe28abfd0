/*
 * Opens the parts of an XPS package by name and turns its XML side parts into lookups. Both
 * constructors finish by reading the content types, so that map is filled before a caller can
 * query it. Relationships are parsed anew on each request, while resource dictionaries are kept
 * under their part name. Reading a dictionary builds a FixedPageReader on this same object, so a
 * dictionary that names another one re-enters GetResourceDictionary, and the set of names being
 * read stops such a chain when it loops.
 */
#include "XPS/Package.h"

#include "XPS/FixedPage.h"

#include <cctype>

#include "Common/Exception.h"
#include "ZIP/PartsMergerFilter.h"
#include "ZIP/ZipPackage.h"
#include "XPS/PageReader.h"
#include "XPS/ResourceDictionary.h"
#include "XPS/XPSReadLimits.h"
#include "XPS/XPSParser.h"

namespace kzr::xps {

namespace {

constexpr const char* kFile = "XPS/Package";

std::string Lower(std::string s) {
    // The cast is required: tolower is undefined for the negative values a plain char can give for
    // bytes above 127.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

Package::Package(std::vector<unsigned char> zip_bytes) : m_bytes(std::move(zip_bytes)) {
    // The source gets a pointer into m_bytes, not into the argument, which has been moved from.
    // m_bytes is declared before m_source and so is destroyed after it.
    m_source = std::make_unique<opc::ZipPackage>(m_bytes.data(), m_bytes.size());
    ReadContentTypes();
}

Package::Package(std::unique_ptr<opc::iPackage> source) : m_source(std::move(source)) { ReadContentTypes(); }

// Defined here because the header only declares iPackage and ResourceDictionary, and unique_ptr
// needs the full types to delete them.
Package::~Package() = default;

Filters::FilterPtr Package::OpenPart(const URI& part) const { return opc::OpenPartOrPieces(*m_source, part.GetText()); }

bool Package::HasPart(const URI& part) const {
    return m_source->FindPart(part.GetText()) != nullptr ||
           m_source->FindPart(part.GetText() + "/[0].piece") != nullptr;
}

void Package::ReadContentTypes() {
    const URI name("/[Content_Types].xml");
    Filters::FilterPtr part = OpenPart(name);
    if (!part) return;
    XPSParser parser(std::move(part), name);
    if (!parser.Next() || !parser.Is(kContentTypesNamespace, "Types")) return;
    parser.Enter();
    while (parser.Next()) {
        const std::string* type = parser.Attr("ContentType");
        if (!type) continue;
        if (parser.Is(kContentTypesNamespace, "Default")) {
            // Defaults and Overrides share one map, and emplace keeps the first entry, so a later
            // duplicate changes nothing.
            if (const std::string* ext = parser.Attr("Extension")) m_content_types.emplace(Lower(*ext), *type);
        } else if (parser.Is(kContentTypesNamespace, "Override")) {
            if (const std::string* pn = parser.Attr("PartName")) m_content_types.emplace(Lower(*pn), *type);
        }
    }
    parser.Leave();
}

std::string Package::GetContentType(const std::string& part_name) const {
    const std::string lower = Lower(part_name);
    auto it = m_content_types.find(lower);
    if (it == m_content_types.end()) {
        // Without an Override, /docs/1.fpage is looked up again as fpage.
        const auto dot = lower.rfind('.');
        if (dot != std::string::npos) it = m_content_types.find(lower.substr(dot + 1));
    }
    return it == m_content_types.end() ? std::string() : it->second;
}

PackageRelationship ReadPackageRelationship(XPSParser& parser, const URI& source) {
    PackageRelationship rel;
    if (!parser.Is(kRelationshipsNamespace, "Relationship")) return rel;
    const Common::ReportSite site{"false", __LINE__, kFile, "PackageRelationship"};
    const std::string* target = parser.Attr("Target");
    if (!target) Common::ReportText(site, "PackageRelationships: target attribute is not defined");
    const std::string* id = parser.Attr("Id");
    if (!id) Common::ReportText(site, "PackageRelationships: ID attribute is not defined");
    const std::string* type = parser.Attr("Type");
    if (!type) Common::ReportText(site, "PackageRelationships: Type attribute is not defined");
    // These dereferences rely on ReportText not returning.
    rel.Id = *id;
    rel.Type = *type;
    const std::string* mode = parser.Attr("TargetMode");
    // A missing mode means internal; a mode other than internal, in whatever letter case, makes
    // the target external.
    rel.external = mode && Lower(*mode) != "internal";
    // An external target names something outside the package and is kept as
    // written; an internal one must resolve inside it (Resolve refuses the rest).
    rel.Target = rel.external ? URI(*target) : URI::Resolve(source, *target);
    return rel;
}

std::vector<PackageRelationship> Package::GetRelationships(const URI& part) const {
    std::vector<PackageRelationship> out;
    const URI rels(RelsPartName(part.GetText()));
    Filters::FilterPtr filter = OpenPart(rels);
    if (!filter) return out;
    XPSParser parser(std::move(filter), rels);
    if (!parser.Next() || !parser.Is(kRelationshipsNamespace, "Relationships")) return out;
    parser.Enter();
    while (parser.Next()) {
        if (out.size() >= kMaxPackageRelationships)
            Common::ReportText(Common::ReportSite{"false", __LINE__, kFile, "PackageRelationship"},
                               "PackageRelationships: too many relationships");
        out.push_back(ReadPackageRelationship(parser, part));
    }
    parser.Leave();
    return out;
}

ResourceDictionary* Package::GetResourceDictionary(const URI& part, const std::string& ns) {
    auto found = m_dictionaries.find(part.GetText());
    if (found != m_dictionaries.end()) return found->second.get();
    // A dictionary enters m_dictionaries only when finished, so a canvas in it whose resources
    // name the same part again arrives here.
    if (m_reading.count(part.GetText()))
        Common::Report(Common::ReportSite{"false", __LINE__, kFile, "GetResourceDictionary"},
                       "Remote Resource %s refers to itself.", part.GetText().c_str());
    Filters::FilterPtr filter = OpenPart(part);
    if (!filter)
        Common::Report(Common::ReportSite{"filter.get()", __LINE__, kFile, "GetResourceDictionary"},
                       "Remote Resource %s does not exist.", part.GetText().c_str());
    m_reading.insert(part.GetText());
    // Takes the name out of the set on a throw as well, so a failed read is not mistaken for a
    // loop on the next request.
    struct Done {
        std::set<std::string>& set;
        std::string name;
        ~Done() { set.erase(name); }
    } done{m_reading, part.GetText()};
    XPSParser parser(std::move(filter), part);
    auto dict = std::make_unique<ResourceDictionary>();
    dict->SetURI(part.GetText());
    // A root element of another name leaves the dictionary empty, and it is kept like the others.
    if (parser.Next() && parser.Is(ns, "ResourceDictionary")) {
        FixedPageReader reader(*this, ns, *dict);
        ParseInlineResources(*dict, parser, reader);
    }
    // Taken before the move; the object itself stays where it is, owned by the map.
    ResourceDictionary* result = dict.get();
    m_dictionaries[part.GetText()] = std::move(dict);
    return result;
}

}  // namespace kzr::xps
