/*
 * Sends one HTTP or HTTPS request through a libcurl that is loaded at run time, and returns the
 * last response of the redirect chain. RequestData completes the URL and headers; Request checks
 * them, sets up a fresh easy handle and blocks until the transfer ends. During the transfer,
 * libcurl hands the received bytes to OnHeader and OnBody, which collect them in a Transfer on
 * Request's stack and stop at the size caps. Failures leave as exceptions, but an HTTP error
 * status such as 404 is an ordinary result.
 */
#include "Common/Network/HttpRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "Common/Base64.h"
#include "Common/Exception.h"
#include "Common/LazyLibrary.h"

namespace kzr {

namespace {

// Header lines of all responses together; curl's own limit is per line.
constexpr std::size_t kMaxHeaderBytes = std::size_t(1) << 20;

// E selects the exception type to throw. The format must take exactly one string argument, which
// is why fixed texts are passed as the detail of "%s".
template <class E = Common::Exception>
[[noreturn]] void Fail(const char* format, const char* detail) {
    Common::Report<E>(Common::ReportSite{"false", __LINE__, __FILE__, "Request"}, format, detail);
}

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The scheme in lower case, or empty when the URL does not start with one.
std::string SchemeOf(const std::string& url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || !IsAsciiAlpha(url[0])) return {};
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        char c = url[i];
        if (!IsAsciiAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return {};
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        scheme += c;
    }
    return scheme;
}

// Folds only ASCII letters, so the result does not depend on the process locale.
bool SameNameIgnoringCase(const std::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool HasHeader(const HttpHeaders& headers, const char* name) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return SameNameIgnoringCase(h.first, name); });
}

// libcurl and the TLS, name-service and authentication libraries under it
// are loaded on the first request only: linked, they would cost every
// conversion, which almost never asks for a URL, their loading before main.
struct CurlLibrary {
    CURLcode (*global_init)(long);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_perform)(CURL*);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    void (*easy_cleanup)(CURL*);
    const char* (*easy_strerror)(CURLcode);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
};

// The chain of && stops at the first missing symbol. The global initialisation has to succeed
// before any easy handle is made, so it is part of the binding.
bool BindCurl(const Common::LibrarySymbols& symbol, CurlLibrary& lib, std::string& failure) {
    const bool all = symbol("curl_global_init", lib.global_init) && symbol("curl_easy_init", lib.easy_init) &&
                     symbol("curl_easy_setopt", lib.easy_setopt) && symbol("curl_easy_perform", lib.easy_perform) &&
                     symbol("curl_easy_getinfo", lib.easy_getinfo) && symbol("curl_easy_cleanup", lib.easy_cleanup) &&
                     symbol("curl_easy_strerror", lib.easy_strerror) &&
                     symbol("curl_slist_append", lib.slist_append) && symbol("curl_slist_free_all", lib.slist_free_all);
    if (!all) {
        failure = "libcurl.so.4 lacks a function of the easy interface";
        return false;
    }
    if (lib.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        failure = "curl_global_init failed";
        return false;
    }
    return true;
}

// The loaded library, or an error naming why it could not be loaded.
const CurlLibrary& Curl() {
    static Common::LazyLibrary<CurlLibrary> library("libcurl.so.4", BindCurl);
    const CurlLibrary* lib = library.Get();
    if (!lib) Fail("The HTTP client could not start: %s.", library.Failure().c_str());
    return *lib;
}

// What the two callbacks share with Request. It must outlive the transfer, since libcurl holds
// only a pointer to it.
struct Transfer {
    std::uint64_t max_body = 0;
    bool body_over_cap = false;
    bool headers_over_cap = false;
    std::size_t header_bytes = 0;
    std::string body;
    std::string status_line;
    HttpHeaders headers;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // The body never exceeds max_body, so the subtraction cannot wrap, whereas adding n to the
    // size could. With a cap of 10 and 8 bytes stored, a chunk of 3 is refused because 3 > 2.
    if (n > t->max_body - t->body.size()) {
        t->body_over_cap = true;
        return 0;  // curl ends the transfer with a write error
    }
    t->body.append(data, n);
    return n;
}

std::string Trimmed(const char* begin, const char* end) {
    while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n')) --end;
    return std::string(begin, end);
}

// Called by libcurl once per header line, whose bytes are not null-terminated. Any return value
// other than n aborts the transfer.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // The count is not reset when a new response starts, so a long redirect chain shares one
    // allowance.
    t->header_bytes += n;
    if (t->header_bytes > kMaxHeaderBytes) {
        t->headers_over_cap = true;
        return 0;
    }
    const char* end = data + n;
    if (n >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {
        // A new response (after a redirect or a 100 Continue): only the last counts.
        t->status_line = Trimmed(data, end);
        t->headers.clear();
        t->body.clear();
        return n;
    }
    const char* colon = static_cast<const char*>(std::memchr(data, ':', n));
    if (colon != nullptr) t->headers.emplace_back(Trimmed(data, colon), Trimmed(colon + 1, end));
    return n;
}

// The reason phrase: what follows the version and the status code.
std::string StatusMessage(const std::string& status_line) {
    // "HTTP/1.1 404 Not Found" gives "Not Found". "HTTP/2 200" has no second space after trimming
    // and gives an empty string.
    std::size_t at = status_line.find(' ');
    if (at == std::string::npos) return {};
    at = status_line.find(' ', at + 1);
    return at == std::string::npos ? std::string() : status_line.substr(at + 1);
}

bool HasLineBreak(const std::string& text) {
    // The explicit length 3 keeps the 0 byte in the search set; without it the literal would end
    // before that byte. A 0 byte matters because libcurl receives these texts as C strings, which
    // it would cut short.
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// unique_ptr calls a deleter only for a non-null pointer, so the library is already loaded by then
// and Curl() does not fail here.
struct EasyDeleter {
    void operator()(CURL* h) const { Curl().easy_cleanup(h); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { Curl().slist_free_all(l); }
};

}  // namespace

RequestData::RequestData(std::int32_t method_, std::string url_, std::string user_, std::string password_,
                         std::string body_, HttpHeaders headers_, std::string content_type_)
    : method(method_),
      url(std::move(url_)),
      content_type(std::move(content_type_)),
      headers(std::move(headers_)),
      body(std::move(body_)),
      password(std::move(password_)),
      user(std::move(user_)) {
    if (url.find("://") == std::string::npos) url.insert(0, "https://");
    if (!body.empty() && !content_type.empty()) headers.emplace_back("Content-Type", content_type);
    // Basic credentials are added only when both the user and the password are present.
    if (!user.empty() && !password.empty()) {
        const std::string credentials = user + ":" + password;
        headers.emplace_back("Authorization", "Basic " + EncodeBase64(credentials.data(), credentials.size()));
    }
}

// All checks of the URL and headers come before the library is loaded, so a malformed request
// fails without that cost.
ResponseData Request(const RequestData& request, const HttpLimits& limits) {
    const std::string scheme = SchemeOf(request.url);
    if (scheme != "http" && scheme != "https") Fail("Only http and https URLs are requested, not \"%s\".", request.url.c_str());
    // A line break would end the request line or a header early and let the
    // rest be read as headers of its own.
    if (HasLineBreak(request.url)) Fail("%s", "The URL holds a line break or a 0 byte.");
    for (const auto& [name, value] : request.headers) {
        if (name.empty() || HasLineBreak(name) || name.find(':') != std::string::npos || HasLineBreak(value))
            Fail("The HTTP header \"%s\" is not a single line of a name and a value.",
                 HasLineBreak(name) ? "(unprintable)" : name.c_str());
    }
    const CurlLibrary& curl = Curl();

    std::unique_ptr<CURL, EasyDeleter> easy(curl.easy_init());
    if (!easy) Fail("%s", "The HTTP client could not start.");
    CURL* h = easy.get();

    Transfer t;
    t.max_body = limits.max_body_bytes;
    char error_text[CURL_ERROR_SIZE] = {};

    HttpHeaders headers = request.headers;
    const bool sends_body = request.method == e_http_post || request.method == e_http_put;
    // A Content-Type among the headers wins, whatever its case, including the one that the
    // RequestData constructor adds. This prevents a second one from being sent.
    if (sends_body && !HasHeader(headers, "Content-Type")) {
        headers.emplace_back("Content-Type",
                             request.content_type.empty() ? "x-application/octet-stream" : request.content_type);
    }
    std::unique_ptr<curl_slist, ListDeleter> list;
    auto append = [&](const std::string& line) {
        // On failure the old list still belongs to the unique_ptr and is freed as the exception
        // unwinds. On success the returned head is usually the same pointer, so it must be
        // released first; reset alone would free the list just extended.
        curl_slist* next = curl.slist_append(list.get(), line.c_str());
        if (next == nullptr) Fail("%s", "Out of memory for the request headers.");
        list.release();
        list.reset(next);
    };
    // To libcurl, "Name;" means a header with an empty value, while "Name:" would suppress the
    // header.
    for (const auto& [name, value] : headers) append(value.empty() ? name + ";" : name + ": " + value);
    append("Expect:");  // no 100-continue round trip before a body

    curl.easy_setopt(h, CURLOPT_URL, request.url.c_str());
    // The second option holds redirect targets to the same two schemes, which the check of the
    // first URL cannot cover.
    curl.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // easy_setopt is variadic and converts nothing, so each number must already have the type that
    // the option reads: long here, curl_off_t for the _LARGE options.
    curl.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl.easy_setopt(h, CURLOPT_MAXREDIRS, limits.max_redirects);
    curl.easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, limits.connect_timeout_ms);
    curl.easy_setopt(h, CURLOPT_TIMEOUT_MS, limits.total_timeout_ms);
    // Keeps libcurl's timeouts from using signals, which would affect the other threads of the
    // process.
    curl.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(h, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
    curl.easy_setopt(h, CURLOPT_PROXY, "");
    // The peer's certificate must verify, and 2 asks that it also match the host name.
    curl.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!limits.ca_file.empty()) {
        curl.easy_setopt(h, CURLOPT_CAINFO, limits.ca_file.c_str());
        // Clears the default certificate directory, so that the given file replaces it rather than
        // adding to it.
        curl.easy_setopt(h, CURLOPT_CAPATH, nullptr);
    }
    // Lets libcurl refuse early when the server announces a larger size. OnBody still enforces the
    // cap when no size is announced, when the limit does not fit curl_off_t, or when it is 0,
    // which libcurl takes as no limit.
    if (limits.max_body_bytes <= std::uint64_t(INT64_MAX))
        curl.easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.max_body_bytes));
    curl.easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
    curl.easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl.easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl.easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    curl.easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl.easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);

    switch (request.method) {
        case e_http_post:
        case e_http_put:
            curl.easy_setopt(h, CURLOPT_POST, 1L);
            // The explicit size allows 0 bytes in the body. libcurl does not copy POSTFIELDS, so
            // request.body must stay unchanged until the transfer ends.
            curl.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
            curl.easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
            // A PUT is set up as a POST whose verb is replaced, so both send the body from memory.
            if (request.method == e_http_put) curl.easy_setopt(h, CURLOPT_CUSTOMREQUEST, "PUT");
            // A 301, 302 or 303 keeps the method and body, as a plain client would.
            curl.easy_setopt(h, CURLOPT_POSTREDIR, long(CURL_REDIR_POST_ALL));
            break;
        case e_http_get: break;
        case e_http_delete: curl.easy_setopt(h, CURLOPT_CUSTOMREQUEST, "DELETE"); break;
        // Also tells libcurl not to wait for a body, which a mere change of the verb would not do.
        case e_http_head: curl.easy_setopt(h, CURLOPT_NOBODY, 1L); break;
        default: {
            const std::string number = std::to_string(request.method);
            Fail("Unknown HTTP method %s.", number.c_str());
        }
    }

    const CURLcode code = curl.easy_perform(h);
    // The cap flags are tested before the general code: a callback that stops the transfer shows
    // up as a plain write error, which would hide the reason and the specific exception type.
    if (t.body_over_cap || code == CURLE_FILESIZE_EXCEEDED) {
        const std::string cap = std::to_string(limits.max_body_bytes);
        Fail<HttpBodyTooLargeException>("The response body is larger than the limit of %s bytes.", cap.c_str());
    }
    if (t.headers_over_cap) Fail("%s", "The response headers are too long.");
    if (code != CURLE_OK) {
        // error_text starts out empty and libcurl may leave it so; then only the general text for
        // the code is used.
        const std::string detail = std::string(curl.easy_strerror(code)) + (error_text[0] ? std::string(": ") + error_text : "");
        Fail("HTTP request failed: %s", detail.c_str());
    }

    long status = 0;
    curl.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // libcurl follows a redirect only when it has a Location, so without one the 3xx response
    // arrives here as a success. 304 is not in the list and is returned normally.
    const bool is_redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    if (is_redirect && !HasHeader(t.headers, "Location")) Fail("%s", "HTTP redirect without a Location header.");

    ResponseData response;
    response.status = std::int32_t(status);
    response.headers = std::move(t.headers);
    // Sorts by the exact bytes of the name, so capitals come before small letters. Being stable,
    // it keeps repeated headers such as Set-Cookie in the order they arrived.
    std::stable_sort(response.headers.begin(), response.headers.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    response.body = std::move(t.body);
    response.status_message = StatusMessage(t.status_line);
    return response;
}

}  // namespace kzr
