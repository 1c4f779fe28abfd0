#pragma once
// kzr::xps::XPSReader: the pages of an XPS or OpenXPS package, found through
// the package relationships, the fixed document sequence and its fixed
// documents, and read into the element model one page at a time.
//
// The package is untrusted: a document named twice (parts that refer in a
// loop) is refused, and so are more than kMaxPackageParts pages.
#include <vector>

#include "XPS/PageReader.h"
#include "XPS/URI.h"

namespace kzr::xps {

class Package;

class XPSReader {
public:
    // Reads the structure (not the pages yet); throws when the package has no
    // fixed document sequence or refers in a loop.
    explicit XPSReader(Package& package);

    bool IsOpenXPS() const noexcept { return m_openxps; }
    const URI& GetSequence() const noexcept { return m_sequence; }
    const std::vector<URI>& GetDocuments() const noexcept { return m_documents; }
    const std::vector<URI>& GetPages() const noexcept { return m_pages; }
    std::unique_ptr<FixedPageContent> ReadPage(std::size_t index) const;

private:
    Package& m_package;
    bool m_openxps = false;
    URI m_sequence;
    std::vector<URI> m_documents;
    std::vector<URI> m_pages;
};

}  // namespace kzr::xps
