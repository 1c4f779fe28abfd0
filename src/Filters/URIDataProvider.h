#pragma once
// kzr::URIDataProvider: the bytes named by a URI text: "file:" (empty host or
// localhost), "data:" (decoded in memory, kMaxDataURIBytes at most) and
// "http:", "https:" and "blob:" through a URL fetcher. Holds no state of its
// own; any thread may call it.
//
// Web URIs go to the fetcher the provider was given (iURLFetcher); the
// process-wide provider has an HttpURLFetcher. Without a fetcher, and
// whenever a fetch fails (an error status, a refused scheme such as the blob
// of a page that is not there), the stream is empty.
#include <memory>
#include <string>

#include "Common/StringRef.h"
#include "Filters/iDataProvider.h"

namespace kzr {

class iURLFetcher {
public:
    virtual ~iURLFetcher() = default;
    // The body of a GET of url (sent with "Cache-Control: max-age=0"); throws
    // a std::exception when the request fails or the status is not 200.
    virtual std::string FetchUrlData(StringRef url) = 0;
};

// GET through the HTTP request class (Common/Network/HttpRequest.h, with its
// time-outs, body cap and http/https-only rule); a status other than 200
// throws.
class HttpURLFetcher : public iURLFetcher {
public:
    std::string FetchUrlData(StringRef url) override;
};

// An input filter over a copy of the bytes, in a shared buffer of its own
// (a Filters::ExtSharedBufInputFilter).
Filters::FilterPtr MakeSharedBufferFilter(StringRef bytes);

class URIDataProvider : public Filters::iDataProvider {
public:
    explicit URIDataProvider(std::shared_ptr<iURLFetcher> fetcher = nullptr) : m_fetcher(std::move(fetcher)) {}

    // Throws kzr::Common::Exception for a text without a scheme, an
    // unrecognised scheme, a file URI naming another host or holding a NUL
    // byte, a malformed or oversized data URI and a file that does not open.
    Filters::FilterPtr GetDataForPath(const char* path) override;

private:
    std::shared_ptr<iURLFetcher> m_fetcher;
};

// The process-wide provider, with an HttpURLFetcher: made on first use, kept
// until exit.
URIDataProvider& GetURIDataProvider();

}  // namespace kzr
