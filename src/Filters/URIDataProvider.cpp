#include "Filters/URIDataProvider.h"

#include <cstring>
#include <exception>
#include <utility>

#include "Common/Exception.h"
#include "Common/Network/HttpRequest.h"
#include "Common/RefCounted.h"
#include "Common/URIUtil.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/StdFile.h"

namespace kzr {
namespace {

constexpr const char* kURIProviderReportFile = "Common/URIUtil";

}  // namespace

std::string HttpURLFetcher::FetchUrlData(StringRef url) {
    const RequestData request(e_http_get, url.ToString(), {}, {}, {}, {{"Cache-Control", "max-age=0"}});
    ResponseData response = Request(request);
    if (response.status != 200)
        Common::Report({"response.status == 200", __LINE__, kURIProviderReportFile, "FetchUrlData"},
                       "HTTP status %d for the URL.", static_cast<int>(response.status));
    return std::move(response.body);
}

Filters::FilterPtr MakeSharedBufferFilter(StringRef bytes) {
    const Common::CountedRef<RefCountedLargeBuffer> shared =
        Common::CountedRef<RefCountedLargeBuffer>::Adopt(RefCountedLargeBuffer::Create(bytes.size()));
    if (!shared)
        Common::ReportText<Common::BadAllocException>(
            {"shared", __LINE__, kURIProviderReportFile, "MakeSharedBufferFilter"}, "Bad Allocation");
    if (!bytes.empty()) std::memcpy(shared->GetData(), bytes.data(), bytes.size());
    return std::make_unique<Filters::ExtSharedBufInputFilter>(shared.Get());
}

Filters::FilterPtr URIDataProvider::GetDataForPath(const char* path) {
    const StringRef text(path ? path : "");
    const URIParts uri(text, URIParts::e_drop_drive_slash);
    if (uri.Scheme().empty())
        Common::ReportText({"!uri.Scheme().empty()", __LINE__, kURIProviderReportFile, "GetDataForPath"},
                           "URI is missing a scheme.");

    switch (uri.SchemeType()) {
    case URISchemeType::e_file: {
        const StringRef host = uri.Authority();
        if (!host.empty() && host != StringRef("localhost")) {
            const std::string name = host.ToString();
            Common::Report({"uri.Authority().empty() || uri.Authority() == \"localhost\"", __LINE__,
                            kURIProviderReportFile, "GetDataForPath"},
                           "File URI must use localhost or empty hostname: '%s'.", name.c_str());
        }
        // "%00" decodes to a NUL, which would open a shorter path than named.
        const std::string file = uri.Path().ToString();
        if (file.find('\0') != std::string::npos)
            Common::ReportText({"no NUL in path", __LINE__, kURIProviderReportFile, "GetDataForPath"},
                               "File URI path holds a NUL byte.");
        return std::make_unique<Filters::StdFile>(file.c_str(), Filters::StdFile::e_read_mode, 65536);
    }
    case URISchemeType::e_data:
        return MakeSharedBufferFilter(DecodeDataURI(text));
    case URISchemeType::e_http:
    case URISchemeType::e_https:
    case URISchemeType::e_blob: {
        std::string body;
        if (m_fetcher) {
            try {
                body = m_fetcher->FetchUrlData(text);
            } catch (const std::exception&) {
                body.clear();
            }
        }
        return MakeSharedBufferFilter(body);
    }
    case URISchemeType::e_unrecognized:
        break;
    }
    const std::string scheme = uri.Scheme().ToString();
    Common::Report({"false", __LINE__, kURIProviderReportFile, "GetDataForPath"}, "Unrecognized URI scheme: '%s'.",
                   scheme.c_str());
}

URIDataProvider& GetURIDataProvider() {
    static URIDataProvider provider(std::make_shared<HttpURLFetcher>());
    return provider;
}

}  // namespace kzr
