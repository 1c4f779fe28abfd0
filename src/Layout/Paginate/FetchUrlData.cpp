#include "Layout/Paginate/FetchUrlData.h"

#include <algorithm>
#include <cstring>

#include "Common/Exception.h"
#include "Common/Network/HttpRequest.h"
#include "Layout/ResourcePolicy.h"

namespace kzr::Layout {

namespace {

// The address as the request class will send it: without "://" it is HTTPS.
std::string FetchEffectiveUrl(const std::string& address) {
    if (address.find("://") == std::string::npos) return "https://" + address;
    return address;
}

bool FetchIsHttpScheme(const std::string& url) {
    const std::size_t colon = url.find("://");
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return scheme == "http" || scheme == "https";
}

}  // namespace

void FetchUrlData(const std::string& address, AlignedBuffer<16>& out, const ResourcePolicy& policy) {
    const std::string url = FetchEffectiveUrl(address);
    if (!FetchIsHttpScheme(url)) KZR_FAIL("Only http and https addresses are fetched: %s", url.c_str());
    if (!policy.NetworkAllowed() || !policy.AllowsURI(url)) {
        KZR_FAIL("Network access is not allowed: %s", url.c_str());
    }

    HttpLimits limits;
    limits.max_body_bytes = std::min<UInt64>({policy.MaxBytes(), kMaxFetchedBytes, limits.max_body_bytes});
    const RequestData request(e_http_get, address, {}, {}, {}, HttpHeaders{{"Cache-Control", "max-age=0"}});
    const auto too_large = [&] {
        KZR_THROW(LayoutException, "size <= max_bytes", "The resource %s is larger than %llu bytes", url.c_str(),
                  static_cast<unsigned long long>(limits.max_body_bytes));
    };
    ResponseData response;
    try {
        response = Request(request, limits);
    } catch (const HttpBodyTooLargeException&) {
        // The request stops reading at the cap; that refusal is the same
        // fault as a file past the cap, which callers tell from the others.
        too_large();
    }
    if (response.status != 200) KZR_FAIL("HTTP error %d", response.status);
    if (response.body.empty()) KZR_FAIL("Resource is empty");
    // The request enforces the cap as it reads; this guards the 32-bit block.
    if (response.body.size() > limits.max_body_bytes) too_large();
    const UInt32 size = static_cast<UInt32>(response.body.size());
    if (out.GetCapacity() != size) out.Allocate(size);
    std::memcpy(out.GetData(), response.body.data(), size);
}

}  // namespace kzr::Layout
