#pragma once
// URI texts split into scheme, authority and path (URIParts), and data URIs
// split into media type and data (DataURI, DecodeDataURI). Query and fragment
// are dropped. The parts are kept as offsets into buffers the object owns, so
// copies stay valid on their own.
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Common/StringStream.h"
#include "Common/Types.h"

namespace kzr {

enum class URISchemeType : UInt8 {
    e_unrecognized = 0,
    e_file = 1,
    e_http = 2,
    e_https = 3,
    e_data = 4,
    e_blob = 5,
};

// The type of a scheme name, compared without regard to case.
URISchemeType LookupURIScheme(StringRef scheme);

class URIParts {
public:
    enum ParseFlags : UInt32 {
        // A file path "/C:..." loses its leading slash.
        e_drop_drive_slash = 1,
        // A file URI never has an authority: after "//" all is path.
        e_file_without_authority = 2,
        // A scheme of one ASCII letter is a drive letter, not a scheme.
        e_drive_letter_is_path = 4,
    };

    URIParts() = default;
    URIParts(StringRef text, UInt32 flags) { Parse(text, flags); }

    void Parse(StringRef text, UInt32 flags);

    StringRef Text() const { return m_text.GetStringRef(); }
    StringRef Scheme() const { return Text().SubStr(m_scheme.offset, m_scheme.size); }
    URISchemeType SchemeType() const { return m_scheme_type; }
    StringRef Authority() const { return Text().SubStr(m_authority.offset, m_authority.size); }
    // Percent-decoded; empty when an escape was malformed.
    StringRef Path() const;

private:
    struct Span {
        UInt32 offset = 0;
        UInt32 size = 0;
    };

    FlexStringStream<128> m_text;
    Span m_scheme, m_authority, m_path;
    URISchemeType m_scheme_type = URISchemeType::e_unrecognized;
    // -1: the path lies in m_text; else the index of its decoded buffer.
    int m_path_buffer = -1;
    std::vector<FlexStringStream<128>> m_decoded;
};

// A data URI: "data:" [media type] ["," data], the media type ending with
// ";base64" when the data is Base64 text.
class DataURIParts {
public:
    const URIParts& URI() const { return m_uri; }
    StringRef MediaType() const { return m_uri.Path().SubStr(0, m_media_size); }
    bool IsBase64() const { return m_base64; }
    // The data as written, after percent-decoding (Base64 text when IsBase64).
    StringRef Data() const { return m_uri.Path().SubStr(m_media_size + 1); }

private:
    friend DataURIParts DataURI(StringRef text);
    URIParts m_uri;
    UInt32 m_media_size = 0;
    bool m_base64 = false;
};

// Throws kzr::Common::Exception ("Invalid data URI") for a data URI with an
// authority or without a "," after the media type.
DataURIParts DataURI(StringRef text);

// The most bytes a data URI is decoded to. Data URIs come from documents and
// templates; a larger one is refused before anything is allocated for it.
inline constexpr UInt64 kMaxDataURIBytes = UInt64(64) << 20;

// The bytes of a data URI: its data, Base64-decoded when the media type says
// so (invalid Base64 throws). A text whose data could decode to more than
// max_bytes throws ("Data URI too large") before the data is copied.
std::string DecodeDataURI(StringRef text, UInt64 max_bytes = kMaxDataURIBytes);

// Text (a file name, a relative path) put into a URL's path: every byte that
// cannot stand there literally is percent-encoded, "/" stays a separator and
// "%XX" escapes already written are kept, so a name that is a valid path
// comes out unchanged.
std::string EscapeURIPath(StringRef text);

}  // namespace kzr
