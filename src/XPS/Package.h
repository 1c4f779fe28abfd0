#pragma once
// kzr::xps::Package: the reader's view of one XPS package: parts (also parts
// stored as pieces), content types, relationships and the remote resource
// dictionaries read from it, which it owns.
//
// Everything in the package is untrusted. Part names come through URI's
// rules (nothing outside the package is named); a relationship target that
// leaves the package is refused; a dictionary part that refers back to
// itself while it is read is refused rather than read again.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Filters/Filter.h"
#include "XPS/URI.h"

namespace kzr::opc {
class iPackage;
}  // namespace kzr::opc

namespace kzr::xps {

class XPSParser;
class ResourceDictionary;

struct PackageRelationship {
    std::string Id;
    std::string Type;
    bool external = false;
    // Resolved against the source part; for an external target its text as written.
    URI Target;
};

class Package {
public:
    // Over ZIP archive bytes (checked when made; throws on a damaged archive).
    explicit Package(std::vector<unsigned char> zip_bytes);
    // Over a part source of the caller's, which it owns.
    explicit Package(std::unique_ptr<opc::iPackage> source);
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;
    ~Package();

    // The part's bytes, or null when the package has no such part.
    Filters::FilterPtr OpenPart(const URI& part) const;
    bool HasPart(const URI& part) const;
    // The content type of the part: its Override, else its extension's Default, else "".
    std::string GetContentType(const std::string& part_name) const;
    // The relationships of a part, in order (none without a relationships part).
    std::vector<PackageRelationship> GetRelationships(const URI& part) const;
    // The dictionary of a remote resource-dictionary part, read once and kept;
    // `ns` is the page namespace of the reading part.
    ResourceDictionary* GetResourceDictionary(const URI& part, const std::string& ns);

private:
    void ReadContentTypes();

    std::vector<unsigned char> m_bytes;
    std::unique_ptr<opc::iPackage> m_source;
    std::map<std::string, std::string> m_content_types;
    std::map<std::string, std::unique_ptr<ResourceDictionary>> m_dictionaries;
    std::set<std::string> m_reading;  // dictionary parts being read, for loops
};

// One Relationship element at which the parser stands (a child of
// Relationships), with its target resolved against `source`.
PackageRelationship ReadPackageRelationship(XPSParser& parser, const URI& source);

}  // namespace kzr::xps
