#pragma once
// kzr::xps::ResourceDictionary: the resources of a canvas or page, in
// insertion order and by key, or a reference to a remote dictionary part.
// It owns its resources. Markup never holds two resources with one key: of
// resources added under the same key only the first is found and written.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "XPS/ResourceElement.h"

namespace kzr::xps {

class ResourceDictionary {
public:
    ResourceDictionary() = default;
    // Deep copy of the resources; the remote reference is shared.
    ResourceDictionary(const ResourceDictionary& other);
    ResourceDictionary& operator=(const ResourceDictionary& other);
    ~ResourceDictionary();

    // Stores it; the first resource with a key wins the key.
    void Add(std::unique_ptr<ResourceElement> resource);
    // In the end of the remote chain when there is one, else here; null when absent.
    ResourceElement* Find(const std::string& key) const;
    bool HasResources() const { return !m_by_key.empty() || m_remote != nullptr; }
    // Not owned.
    void SetRemote(ResourceDictionary* remote) { m_remote = remote; }
    ResourceDictionary* GetRemote() const { return m_remote; }
    void SetURI(const std::string& uri) { m_uri = uri; }
    const std::string& GetURI() const { return m_uri; }
    // Drops every resource and the remote reference; the URI becomes empty.
    void Clear();
    const std::vector<std::unique_ptr<ResourceElement>>& GetResources() const { return m_resources; }

    void Write(XPSContext& context, Filters::FilterWriter& out) const;

private:
    std::vector<std::unique_ptr<ResourceElement>> m_resources;
    std::map<std::string, ResourceElement*> m_by_key;
    ResourceDictionary* m_remote = nullptr;
    std::string m_uri = "/";
};

}  // namespace kzr::xps
