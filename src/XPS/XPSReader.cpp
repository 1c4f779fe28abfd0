#include "XPS/XPSReader.h"

#include "XPS/FixedPage.h"

#include <set>

#include "Common/Exception.h"
#include "XPS/Package.h"
#include "XPS/XPSParser.h"
#include "XPS/XPSReadLimits.h"

namespace kzr::xps {

namespace {

constexpr const char* kFile = "XPS/XPSReader";

bool EndsWith(const std::string& s, const char* tail) {
    const std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// The Source of every `child` element of the root `root` of a part.
std::vector<URI> ReadSources(Package& package, const URI& part, const char* root, const char* child, bool& openxps) {
    Filters::FilterPtr filter = package.OpenPart(part);
    if (!filter) Common::Report(Common::ReportSite{"filter.get()", __LINE__, kFile, "XPSReader"}, "Part %s does not exist.", part.GetText().c_str());
    XPSParser parser(std::move(filter), part);
    if (!parser.Next() || !(parser.Is(kXPSNamespace, root) || parser.Is(kOpenXPSNamespace, root)))
        Common::Report(Common::ReportSite{"false", __LINE__, kFile, "XPSReader"}, "Part %s holds no %s.", part.GetText().c_str(), root);
    const std::string ns = parser.GetNamespace();
    openxps = ns == kOpenXPSNamespace;
    std::vector<URI> out;
    parser.Enter();
    while (parser.Next()) {
        if (!parser.Is(ns, child)) continue;
        const std::string* source = parser.Attr("Source");
        if (!source) continue;
        if (out.size() >= kMaxPackageParts)
            Common::ReportText(Common::ReportSite{"false", __LINE__, kFile, "XPSReader"}, "The package has too many parts.");
        out.push_back(URI::Resolve(part, *source));
    }
    parser.Leave();
    return out;
}

}  // namespace

XPSReader::XPSReader(Package& package) : m_package(package) {
    bool found = false;
    for (const PackageRelationship& rel : package.GetRelationships(URI("/"))) {
        if (!rel.external && EndsWith(rel.Type, "/fixedrepresentation")) {
            m_sequence = rel.Target;
            found = true;
            break;
        }
    }
    if (!found)
        Common::ReportText(Common::ReportSite{"false", __LINE__, kFile, "XPSReader"}, "The package has no fixed document sequence.");
    bool openxps = false;
    m_documents = ReadSources(package, m_sequence, "FixedDocumentSequence", "DocumentReference", m_openxps);
    std::set<std::string> seen{m_sequence.GetText()};
    for (const URI& doc : m_documents) {
        // A document named twice, or the sequence named as a document, would
        // have the reader go round the same parts again.
        if (!seen.insert(doc.GetText()).second)
            Common::Report(Common::ReportSite{"false", __LINE__, kFile, "XPSReader"},
                           "Part %s is referred to in a loop.", doc.GetText().c_str());
        for (URI& page : ReadSources(package, doc, "FixedDocument", "PageContent", openxps)) {
            if (seen.count(page.GetText()))
                Common::Report(Common::ReportSite{"false", __LINE__, kFile, "XPSReader"},
                               "Part %s is referred to in a loop.", page.GetText().c_str());
            if (m_pages.size() >= kMaxPackageParts)
                Common::ReportText(Common::ReportSite{"false", __LINE__, kFile, "XPSReader"}, "The package has too many parts.");
            m_pages.push_back(std::move(page));
        }
    }
}

std::unique_ptr<FixedPageContent> XPSReader::ReadPage(std::size_t index) const { return ReadFixedPage(m_package, m_pages.at(index)); }

}  // namespace kzr::xps
