/*
 * Checks a resource name against the policy's base folder and network flag, then reads the bytes
 * behind it into a string. Read is the main path: it gets the scheme from HasUriScheme, asks
 * AllowsURI, and picks a source, which is a download, a file at the path ResolveFile returns, the
 * provider or the data URI decoder. Paths that are opened here first pass through Canonical, so
 * the comparison with the base folder is made on real paths. A refusal or a failed open gives no
 * value, while a resource over the byte cap raises LayoutException.
 */
#include "Layout/ResourcePolicy.h"

#include <climits>
#include <cstdlib>
#include <memory>

#include "Common/Exception.h"
#include "Common/FlexVector.h"
#include "Filters/FilterReader.h"
#include "Filters/StdFile.h"
#include "Filters/URIDataProvider.h"
#include "Filters/iDataProvider.h"
#include "Layout/Paginate/FetchUrlData.h"

namespace kzr::Layout {
namespace {

std::optional<std::string> Canonical(const std::string& path) {
    // A NUL would end the C string early, and realpath would then look at a shorter path than the
    // one named.
    if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
    // Given no buffer, realpath allocates its result with malloc, hence std::free. It fails for a
    // path that does not exist, so a value returned here named something present at the time of
    // the call.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) return std::nullopt;
    return std::string(real.get());
}

}  // namespace

bool HasUriScheme(const std::string& name, std::string* scheme) {
    const auto colon = name.find(':');
    if (colon == std::string::npos || colon < 2) return false;  // "C:" or a plain path
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = name[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok) return false;
    }
    if (scheme) {
        scheme->assign(name, 0, colon);
        for (char& c : *scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return true;
}

namespace {

// The path of a "file:" URI with an empty or local host; none otherwise.
std::optional<std::string> FileURIPath(const std::string& uri) {
    std::string rest = uri.substr(5);
    if (rest.rfind("//", 0) == 0) {
        const auto slash = rest.find('/', 2);
        if (slash == std::string::npos) return std::nullopt;
        const std::string host = rest.substr(2, slash - 2);
        if (!host.empty() && host != "localhost") return std::nullopt;
        rest = rest.substr(slash);
    }
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // Escapes are decoded once, before the path is resolved, so "%2e%2e" counts as ".." when
        // the path is compared with the base folder. A "%" with fewer than two characters after it
        // is copied as it stands.
        if (rest[i] == '%' && i + 2 < rest.size()) {
            auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                                         : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
            const int hi = hex(rest[i + 1]), lo = hex(rest[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            path.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            path.push_back(rest[i]);
        }
    }
    return path;
}

std::optional<std::string> ReadCapped(Filters::Filter& source, UInt64 max_bytes, const std::string& name) {
    FlexVector<UInt8> bytes;
    Filters::FilterReader reader(&source);
    reader.ReadAll(bytes, max_bytes);
    if (bytes.size() > max_bytes)
        KZR_THROW(LayoutException, "size <= max_bytes", "The resource %s is larger than %llu bytes", name.c_str(),
                  static_cast<unsigned long long>(max_bytes));
    return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

std::optional<std::string> ResourcePolicy::Download(const std::string& url) const {
    // Downloads stop at the cap while they read, not after.
    AlignedBuffer<16> body;
    try {
        FetchUrlData(url, body, *this);
    } catch (const LayoutException&) {
        throw;  // past the cap
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        return std::nullopt;  // unreachable, refused, an error status or nothing
    }
    return std::string(reinterpret_cast<const char*>(body.GetData()), body.GetCapacity());
}

bool ResourcePolicy::AllowFilesUnder(const std::string& folder) {
    if (folder.empty()) {
        m_file_base.clear();
        return true;
    }
    const auto base = Canonical(folder);
    // On failure the earlier base folder stays in force.
    if (!base) return false;
    m_file_base = *base;
    return true;
}

std::optional<std::string> ResourcePolicy::ResolveFile(const std::string& name) const {
    if (m_file_base.empty() || name.empty()) return std::nullopt;
    // An absolute name is not joined to the base, yet it must still resolve to a path inside it.
    const std::string joined = name[0] == '/' ? name : m_file_base + "/" + name;
    const auto resolved = Canonical(joined);
    if (!resolved) return std::nullopt;
    const std::string& base = m_file_base;
    // The character after the prefix must be a slash: with base "/srv/a", "/srv/a/x" passes but
    // "/srv/ab/x" does not, nor does the base itself. The root is a case apart because its only
    // character already is that slash.
    const bool inside = base == "/" ? true
                                    : resolved->size() > base.size() && resolved->compare(0, base.size(), base) == 0 &&
                                          (*resolved)[base.size()] == '/';
    if (!inside) return std::nullopt;
    return resolved;
}

bool ResourcePolicy::AllowsURI(const std::string& uri) const {
    std::string scheme;
    if (!HasUriScheme(uri, &scheme)) return false;
    if (scheme == "data") return true;
    if (scheme == "http" || scheme == "https") return m_network;
    if (scheme == "file") {
        const auto path = FileURIPath(uri);
        return path && ResolveFile(*path).has_value();
    }
    return false;
}

std::optional<std::string> ResourcePolicy::Read(const std::string& name, Filters::iDataProvider* provider) const {
    if (name.empty() || name.find('\0') != std::string::npos) return std::nullopt;
    std::string scheme;
    const bool is_uri = HasUriScheme(name, &scheme);
    if (is_uri && !AllowsURI(name)) return std::nullopt;
    // Files and downloads are the policy's own whatever the provider: a
    // provider would parse the name again (a relative "file:" path against
    // the working folder) and read a body whole before the cap.
    if (scheme == "http" || scheme == "https") return Download(name);
    Filters::FilterPtr source;
    try {
        if (is_uri && scheme == "file") {
            // AllowsURI has parsed the same text with success, so the value is there to
            // dereference. The path resolved now is the one that is opened.
            const auto path = ResolveFile(*FileURIPath(name));
            if (!path) return std::nullopt;
            source = std::make_unique<Filters::StdFile>(path->c_str(), Filters::StdFile::e_read_mode, 65536);
        } else if (provider) {
            source = provider->GetDataForPath(name.c_str());
        } else if (is_uri) {
            // Only "data:" URIs get this far: http, https and file are handled above, and
            // AllowsURI refuses other schemes.
            source = GetURIDataProvider().GetDataForPath(name.c_str());
        } else {
            const auto path = ResolveFile(name);
            if (!path) return std::nullopt;
            source = std::make_unique<Filters::StdFile>(path->c_str(), Filters::StdFile::e_read_mode, 65536);
        }
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        return std::nullopt;
    }
    if (!source) return std::nullopt;
    // Runs outside the try block, so the exception for a resource over the cap reaches the caller
    // instead of turning into an empty result.
    return ReadCapped(*source, m_max_bytes, name);
}

}  // namespace kzr::Layout
