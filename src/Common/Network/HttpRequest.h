#pragma once
// HTTP and HTTPS requests in one place: Request sends a RequestData on the
// calling thread and answers the ResponseData. An HTTP error status is no
// failure: the response carries it and the caller decides.
//
// Every request is bounded by HttpLimits: a connect time-out, a total
// time-out (so a server that accepts and never answers cannot hang a
// conversion), a cap on the body, a redirect limit. Only http and https are
// spoken, for the request and for every redirect; HTTPS peers and host names
// are verified against the system's certificate store (or only against
// HttpLimits::ca_file when that is given). No proxy is used.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Common/Exception.h"

namespace kzr {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

enum HttpMethod : std::int32_t {
    e_http_post = 0,
    e_http_get = 1,
    e_http_put = 2,
    e_http_delete = 3,
    e_http_head = 4,
};

struct RequestData {
    // Stores the fields, then: a URL without "://" gets "https://" in front;
    // a non-empty body with a non-empty content type adds a "Content-Type"
    // header; a non-empty user with a non-empty password adds a Basic
    // "Authorization" header.
    RequestData(std::int32_t method, std::string url, std::string user = {}, std::string password = {},
                std::string body = {}, HttpHeaders headers = {}, std::string content_type = {});

    std::int32_t method;
    std::string url;
    std::string content_type;
    HttpHeaders headers;  // in sending order
    std::string body;
    std::string password;
    std::string user;
};

struct ResponseData {
    std::int32_t status = 0;
    HttpHeaders headers;  // of the final response, ordered by name
    std::string body;
    std::string status_message;
};

// The defaults are named in the README (Network requests).
inline constexpr long kHttpDefaultConnectTimeoutMs = 10'000;
inline constexpr long kHttpDefaultTotalTimeoutMs = 60'000;
inline constexpr std::uint64_t kHttpDefaultMaxBodyBytes = std::uint64_t(64) << 20;
inline constexpr long kHttpDefaultMaxRedirects = 10;

// libcurl reads a time-out of 0 as none and a negative redirect limit as no
// limit: keep them positive.
struct HttpLimits {
    long connect_timeout_ms = kHttpDefaultConnectTimeoutMs;
    long total_timeout_ms = kHttpDefaultTotalTimeoutMs;  // the whole exchange, redirects included
    std::uint64_t max_body_bytes = kHttpDefaultMaxBodyBytes;
    long max_redirects = kHttpDefaultMaxRedirects;
    // A PEM file of the only certificates to trust; empty: the system store.
    std::string ca_file;
};

// A body past HttpLimits::max_body_bytes. Its own type, so that a caller
// can tell the cap from a failed exchange without reading the message.
KZR_DECLARE_EXCEPTION(HttpBodyTooLargeException, "HttpBodyTooLargeException");

// Throws kzr::Common::Exception when the exchange fails: a URL that is not
// http or https, a resolver, connection or TLS error, a time-out, too many
// redirects, a redirect to another scheme or without a "Location" header.
// A body over the cap throws HttpBodyTooLargeException ("The response body
// is larger than the limit of N bytes.").
ResponseData Request(const RequestData& request, const HttpLimits& limits = HttpLimits());

}  // namespace kzr
