#pragma once
// The one download step of the layout: web fonts, font lists and images
// named by HTTP(S) addresses all come through FetchUrlData. Addresses come
// from documents, so nothing is fetched unless the resource policy allows
// the network, only http and https are spoken (an address without a scheme
// is HTTPS, as the request class takes it), and the body stops at the
// policy's byte cap (and the request's own time-outs and redirect limit).
#include <string>

#include "Common/AlignedBuffer.h"
#include "Common/Types.h"

namespace kzr::Layout {

class ResourcePolicy;

// The largest body one fetch keeps, whatever the policy allows: the output
// is one aligned block.
inline constexpr UInt64 kMaxFetchedBytes = kMaxAlignedBufferBytes;

// GET with "Cache-Control: max-age=0". On success `out` holds exactly the
// body: its capacity is the body's length (it is reallocated when it differs).
// Throws Common::Exception and leaves `out` as it was when the policy refuses
// the address ("Network access is not allowed", "Only http and https ..."),
// on a network failure (the request's own message), a status other than 200
// ("HTTP error " and the status) or an empty body ("Resource is empty"); a
// body over the cap throws LayoutException, as a file past the cap does.
void FetchUrlData(const std::string& address, AlignedBuffer<16>& out, const ResourcePolicy& policy);

}  // namespace kzr::Layout
