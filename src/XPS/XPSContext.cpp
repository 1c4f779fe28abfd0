#include "XPS/XPSContext.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Common/Exception.h"
#include "XPS/XPSLimits.h"

namespace kzr::xps {

namespace {

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// pchar without "%": unreserved, sub-delims, ":" and "@".
bool IsPartNameChar(unsigned char c) {
    return IsUnreserved(c) || std::strchr("!$&'()*+,;=:@", c) != nullptr;
}

int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void AppendEscaped(std::string& out, unsigned char c) {
    static const char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

std::string EscapeSegment(const char* p, const char* end) {
    std::string seg;
    while (p < end) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '%' && end - p >= 3 && HexValue(p[1]) >= 0 && HexValue(p[2]) >= 0) {
            // An escape is kept when it stands for a byte that must be escaped.
            const unsigned char decoded = static_cast<unsigned char>(HexValue(p[1]) * 16 + HexValue(p[2]));
            if (!IsUnreserved(decoded) && decoded != '/') {
                AppendEscaped(seg, decoded);
                p += 3;
                continue;
            }
        }
        if (IsPartNameChar(c))
            seg += static_cast<char>(c);
        else
            AppendEscaped(seg, c);
        ++p;
    }
    // A segment may not end in a dot ("." and ".." included).
    for (size_t i = seg.size(); i > 0 && seg[i - 1] == '.'; --i) seg[i - 1] = '_';
    return seg;
}

}  // namespace

std::string FontPartName(const UInt8 (&id)[12], UInt32 index) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%08x.odttf", id[11],
                  id[10], id[9], id[8], id[7], id[6], id[5], id[4], id[3], id[2], id[1], id[0], index);
    return buffer;
}

std::string EscapePartName(StringRef name) {
    std::string result;
    const char* p = name.data();
    const char* end = p + name.size();
    while (p < end) {
        const char* slash = static_cast<const char*>(std::memchr(p, '/', static_cast<size_t>(end - p)));
        const char* seg_end = slash ? slash : end;
        if (seg_end > p) {
            result += '/';
            result += EscapeSegment(p, seg_end);
        }
        p = slash ? slash + 1 : end;
    }
    return result;
}

XPSContext::XPSContext() { Reset(); }

void XPSContext::Reset() {
    m_fonts_folder = "/Documents/1/Resources/Fonts/";
    m_dictionaries_folder = "/Documents/1/Resources/Patterns/";
    m_profiles_folder = "/Documents/1/Resources/Profiles/";
    m_images_folder = "/Documents/1/Resources/Images/";
    m_pages_folder = "/Documents/1/Pages/";
    for (int k = 0; k < 6; ++k) {
        const unsigned word = static_cast<unsigned>(std::rand()) & 0xFFFFu;
        m_identity[2 * k] = static_cast<UInt8>(word & 0xFF);
        m_identity[2 * k + 1] = static_cast<UInt8>(word >> 8);
    }
    m_image_count = 0;
    m_dictionary_count = 0;
    m_page_count = 0;
    m_font_count = 0;
    m_profile_count = 0;
}

void XPSContext::SetIdentityBytes(const UInt8 (&identity)[12]) { std::memcpy(m_identity, identity, sizeof m_identity); }

UInt32 XPSContext::NextPage() {
    m_page_state = 1;
    return ++m_page_count;
}

std::string XPSContext::FreshName(int kind) {
    char buffer[32];
    UInt32* count = nullptr;
    const std::string* folder = nullptr;
    const char* format = nullptr;
    switch (kind) {
    case e_Font: count = &m_font_count; folder = &m_fonts_folder; break;
    case e_JPEG: count = &m_image_count; folder = &m_images_folder; format = "%u.jpg"; break;
    case e_PNG: count = &m_image_count; folder = &m_images_folder; format = "%u.png"; break;
    case e_TIFF: count = &m_image_count; folder = &m_images_folder; format = "%u.tif"; break;
    case e_Dictionary: count = &m_dictionary_count; folder = &m_dictionaries_folder; format = "%u.dict"; break;
    case e_Profile: count = &m_profile_count; folder = &m_profiles_folder; format = "%u.icc"; break;
    default: return {};
    }
    // The counts restart at every reset while the names given before are
    // remembered: a number already taken is skipped, so two resources never
    // share a part.
    for (UInt32 probe = 0; probe < kMaxPartNameProbes; ++probe) {
        ++*count;
        std::string name = *folder;
        if (kind == e_Font) {
            name += FontPartName(m_identity, *count);
        } else {
            std::snprintf(buffer, sizeof buffer, format, *count);
            name += buffer;
        }
        if (m_given.insert(name).second) return name;
    }
    Common::Report(KZR_SITE("false", "GetPartName"), "No free part name is left.");
}

std::string XPSContext::GetPartName(const std::string& source, int kind) {
    if (m_keep_source_names) return EscapePartName(source);
    const auto found = m_part_names.find(source);
    if (found != m_part_names.end()) return found->second;
    std::string name = FreshName(kind);
    m_part_names.emplace(source, name);
    return name;
}

int XPSContext::GetImageKind(const std::string& source) {
    // A name too short for an extension names no JPEG or PNG file.
    if (source.size() < 3) return e_TIFF;
    const std::string tail = source.substr(source.size() - 3);
    if (tail == "peg" || tail == "jpg") return e_JPEG;
    if (tail == "png") return e_PNG;
    return e_TIFF;
}

UInt32 XPSContext::GetRasterSize(double width, double height, UInt32& pixel_width, UInt32& pixel_height) const {
    UInt32 r = m_resolution;
    const double f = r / 72.0;
    // Truncation of a value outside the 32-bit range is undefined: clamp first.
    auto pixels = [](double v) -> UInt32 {
        const double c = std::ceil(v);
        if (!(c > 0.0)) return 0;
        return c >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<UInt32>(c);
    };
    UInt32 w = pixels(width * f);
    UInt32 h = pixels(height * f);
    const UInt32 larger = w > h ? w : h;
    if (larger > 32768) {
        const double s = 32768.0 / larger;
        w = static_cast<UInt32>(w * s);
        h = static_cast<UInt32>(h * s);
        r = static_cast<UInt32>(r * s);
    }
    pixel_width = w ? w : 1;
    pixel_height = h ? h : 1;
    return r;
}

}  // namespace kzr::xps
