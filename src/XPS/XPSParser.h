#pragma once
// kzr::xps::XPSParser: the XML reader of XPS parts, with markup
// compatibility: AlternateContent yields the content of its first Choice
// whose Requires names only understood prefixes, else of its Fallback;
// elements of ignorable namespaces are passed over with their content;
// elements named by ProcessContent are replaced by their children.
//
// The caller walks levels as with XMLParser: Next moves to the next child,
// Enter goes into the current element, Leave back out once Next has
// answered false there. Parts are bounded by XPSReadLimits.h (nesting depth,
// bytes of one part).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "XMLParserGen/XMLParser.h"
#include "XPS/URI.h"

namespace kzr::xps {

class XPSParser : public XML::XMLParser {
public:
    // Reads the part from `input`, which it owns.
    XPSParser(Filters::FilterPtr input, const URI& part_name);

    bool Next();

    // Levels: Enter reads the current element's children, Leave goes back
    // out once Next has answered false there.
    void Enter() { SetLevel(GetLevel() + 1); }
    void Leave() {
        if (GetLevel() > 0) SetLevel(GetLevel() - 1);
    }
    // The number of levels entered (0: the part's root is read as a child).
    int GetReadDepth() const noexcept { return GetLevel(); }
    // The current element has no content (written as an empty-element tag).
    bool IsEmptyElement() const noexcept { return !IsElementOpen(); }

    const URI& GetPartName() const noexcept { return m_part_name; }
    // Whether the current element is `local` in namespace `ns`.
    bool Is(const char* ns, const char* local) const;
    bool Is(const std::string& ns, const char* local) const { return Is(ns.c_str(), local); }
    // The namespace of the current element ("" when it has none).
    std::string GetNamespace() const;
    std::string GetLocalName() const;
    // A bare attribute of the current element, or null; an empty value counts as absent.
    const std::string* Attr(const char* name) const;
    // A namespace-qualified attribute, or null.
    const std::string* Attr(const char* ns, const char* local) const;
    // x:Key in the XPS key namespace, else in the OpenXPS one; "" when absent.
    std::string GetKey() const;
    // Passes over the rest of the level being read.
    void SkipRest() {
        while (Next()) {
        }
    }

protected:
    void StartNamespace(const char* prefix, const char* uri) override;
    void EndNamespace(const char* prefix) override;

private:
    struct PartInput {
        explicit PartInput(Filters::FilterPtr part) : filter(std::move(part)), reader(filter.get()) {}
        Filters::FilterPtr filter;
        Filters::FilterReader reader;
    };
    XPSParser(std::unique_ptr<PartInput> input, const URI& part_name);

    struct Scoped {
        std::string name;
        int depth;
    };
    struct Transparent {
        int depth;
        bool alternate;
    };

    bool IsUnderstood(const std::string& ns) const;
    bool PrefixUnderstood(const std::string& prefix) const;
    std::string LookupPrefix(const std::string& prefix) const;
    bool ChoiceQualifies() const;
    void ReadCompatibilityAttributes();
    void DropDeeper();

    std::unique_ptr<PartInput> m_input;
    URI m_part_name;
    std::map<std::string, std::vector<std::string>> m_prefixes;
    std::vector<Scoped> m_process_content;
    std::vector<Scoped> m_ignorable;
    std::vector<Transparent> m_transparent;
};

}  // namespace kzr::xps
