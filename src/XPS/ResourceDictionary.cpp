/*
 * Keeps resources in insertion order in an owning list, with a map of raw pointers beside it for
 * lookup by key. A dictionary can also stand for a remote one: once m_remote is set, Find searches
 * there and Write emits only a Source reference, both passing over the local entries. The remote
 * is not owned, so it must live longer than this dictionary.
 */
#include "XPS/ResourceDictionary.h"

#include "Common/XMLUtils.h"
#include "Filters/FilterWriter.h"
#include "XPS/FixedPage.h"
#include "XPS/ValueFormats.h"
#include "XPS/XPSContext.h"

namespace kzr::xps {

ResourceDictionary::ResourceDictionary(const ResourceDictionary& other) { *this = other; }

ResourceDictionary& ResourceDictionary::operator=(const ResourceDictionary& other) {
    // Without this test, self-assignment would clear the very resources it is about to clone.
    if (this == &other) return *this;
    Clear();
    for (const auto& resource : other.m_resources) Add(resource->Clone());
    m_remote = other.m_remote;
    m_uri = other.m_uri;
    return *this;
}

ResourceDictionary::~ResourceDictionary() = default;

void ResourceDictionary::Add(std::unique_ptr<ResourceElement> resource) {
    if (!resource) return;
    // The first resource with a key wins: emplace leaves an existing entry alone, so a later
    // duplicate is owned but not found. The key is read only here; changing it afterwards does not
    // update the map.
    m_by_key.emplace(resource->GetKey(), resource.get());
    m_resources.push_back(std::move(resource));
}

ResourceElement* ResourceDictionary::Find(const std::string& key) const {
    const ResourceDictionary* dictionary = this;
    // A chain of remote dictionaries ends where the last one refers to none;
    // a chain that returns to a dictionary is cut there.
    for (size_t steps = 0; dictionary->m_remote && steps < 64; ++steps) dictionary = dictionary->m_remote;
    const auto found = dictionary->m_by_key.find(key);
    return found == dictionary->m_by_key.end() ? nullptr : found->second;
}

void ResourceDictionary::Clear() {
    m_by_key.clear();
    m_resources.clear();
    m_remote = nullptr;
    m_uri.clear();
}

void ResourceDictionary::Write(XPSContext& context, Filters::FilterWriter& out) const {
    if (m_remote) {
        out.WriteStringRef("<ResourceDictionary Source=\"");
        out.WriteStringRef(XMLEscape(context.GetPartName(m_remote->GetURI(), XPSContext::e_Dictionary)));
        out.WriteStringRef("\"/>\n");
        return;
    }
    // A dictionary with the URI "/" is written without namespace declarations, so an enclosing
    // element has to bind the x prefix its keys use.
    if (m_uri != "/") {
        out.WriteStringRef("<ResourceDictionary xmlns=\"");
        out.WriteString(PageNamespace(context.IsOpenXPS()));
        out.WriteStringRef("\" xmlns:x=\"");
        out.WriteString(ResourceKeyNamespace(context.IsOpenXPS()));
        out.WriteStringRef("\">\n");
    } else {
        out.WriteStringRef("<ResourceDictionary>\n");
    }
    for (const auto& resource : m_resources) {
        // Only the resource that owns its key is written: two entries with one
        // key would make the markup invalid.
        const auto owner = m_by_key.find(resource->GetKey());
        if (owner == m_by_key.end() || owner->second != resource.get()) continue;
        resource->WriteResource(context, out);
    }
    out.WriteStringRef("</ResourceDictionary>\n");
}

}  // namespace kzr::xps
