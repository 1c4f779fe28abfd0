#pragma once
// kzr::Layout::ResourcePolicy: what the flow layout may read on behalf of a
// document. Image names, style sheets, fonts and template includes come from
// untrusted input, so nothing is read from files or the network unless the
// caller allows it: files only under one named base folder (after every
// symbolic link and ".." is resolved), URLs only when the network is allowed,
// data URIs always (they hold their bytes). Every read stops at a byte cap.
#include <optional>
#include <string>

#include "Common/Types.h"
#include "Layout/LayoutLimits.h"

namespace kzr::Filters {
class iDataProvider;
}  // namespace kzr::Filters

namespace kzr::Layout {

// Whether `name` starts with a URI scheme: a letter, then letters, digits,
// "+", "-" or ".", up to the first ":". One letter there is a drive, not a
// scheme. The scheme, in lower case, goes to `scheme` when given.
bool HasUriScheme(const std::string& name, std::string* scheme = nullptr);

class ResourcePolicy {
public:
    // Refuses every file and URL.
    ResourcePolicy() = default;

    // Files under `folder` (its canonical form) are allowed; an empty text
    // refuses files again. False when the folder does not exist.
    bool AllowFilesUnder(const std::string& folder);
    void AllowNetwork(bool allowed) noexcept { m_network = allowed; }
    void SetMaxBytes(UInt64 max_bytes) noexcept { m_max_bytes = max_bytes; }

    const std::string& FileBase() const noexcept { return m_file_base; }
    bool NetworkAllowed() const noexcept { return m_network; }
    UInt64 MaxBytes() const noexcept { return m_max_bytes; }

    // The canonical path of a file the policy allows: `name` (relative names
    // are taken against the base folder) must resolve inside the base folder.
    std::optional<std::string> ResolveFile(const std::string& name) const;
    // Whether a URI (a text with a scheme) may be opened: "data:" always,
    // "http:" and "https:" with the network allowed, "file:" as ResolveFile.
    bool AllowsURI(const std::string& uri) const;

    // The whole of the resource `name`, read to its end. Files ("file:" URIs
    // and, without a provider, plain names) are opened at the path the policy
    // resolved, http and https downloaded by FetchUrlData, whatever the
    // provider; other names go through `provider` when given (its own rules
    // for what they mean apply), else data URIs decode. None when the policy
    // refuses it or it cannot be opened; a resource past the byte cap raises
    // LayoutException (nothing of it is kept).
    std::optional<std::string> Read(const std::string& name, Filters::iDataProvider* provider = nullptr) const;

private:
    // An http(s) resource through FetchUrlData: GET without cache, status 200,
    // a body, at most the cap.
    std::optional<std::string> Download(const std::string& url) const;

    std::string m_file_base;
    bool m_network = false;
    UInt64 m_max_bytes = Limits::kMaxResourceSize;
};

}  // namespace kzr::Layout
