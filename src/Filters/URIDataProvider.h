#pragma once
// kzr::URIDataProvider: the bytes named by a URI text: "file:" (empty host or
// localhost), "data:" (decoded in memory, kMaxDataURIBytes at most) and
// "http:", "https:" and "blob:" through a URL fetcher. Holds no state of its
// own; any thread may call it.
//
// The network fetch lives above this module: the provider asks the fetcher it
// was given (iURLFetcher). Without one, and whenever a fetch fails, the
// stream is empty, as for any network failure.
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

// The process-wide provider, without a fetcher (web URIs give empty streams):
// made on first use, kept until exit.
URIDataProvider& GetURIDataProvider();

}  // namespace kzr
