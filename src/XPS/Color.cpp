/*
 * Reads colour strings into components, alpha and a profile name, writes them back as attribute
 * values, and converts colours to sRGB. parse picks one of three notations by the prefix, and the
 * kind it stores decides which notation Write uses. ConvertToRGB goes by the profile text instead:
 * "/srgb" is returned unchanged, "/scrgb" is computed here, and another name is opened as an ICC
 * profile part and run through Little CMS. Alpha is kept beside the components and passes through
 * a conversion unchanged.
 */
#include "XPS/Color.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "CMS/ColorProfile.h"
#include "CMS/ColorTransform.h"
#include "CMS/LittleCMS.h"
#include "Common/Exception.h"
#include "Common/FloatCompare.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "XPS/Package.h"
#include "XPS/ValueFormats.h"
#include "XPS/XPSContext.h"

namespace kzr::xps {

namespace {

constexpr const char* kFile = "XPS/Color";
// Counts the terminating zero, so at most 95 characters of an item are read.
constexpr std::size_t kItemBytes = 96;
// Channels of one ContextColor: more than any ICC colour space has.
constexpr int kMaxContextChannels = 32;

double Clamp01(double v) {
    // The negated test matters: v < 0.0 is false for NaN and would let it through.
    if (!(v >= 0.0)) return 0.0;  // NaN too
    return v > 1.0 ? 1.0 : v;
}

// strtod of one item, cut to the item buffer's size; a non-number reads 0.
double ReadItem(const std::string& item) {
    const std::string cut = item.substr(0, kItemBytes - 1);
    const double v = std::strtod(cut.c_str(), nullptr);
    // strtod accepts "nan" and "inf", and 1e999 overflows to infinity; all of these become 0.
    return std::isfinite(v) ? v : 0.0;
}

// Rounds to four decimals, halves upwards: 0.123456 becomes 1235.06, then 1235, and prints as
// 0.1235.
std::string Number4(double v) { return PrintG8(std::floor(10000.0 * v + 0.5) / 10000.0); }

// Maps 0..1 to 0..255. The factor 255.5 with truncation returns each byte b that was read as b /
// 255: 1.0 gives 255.5 and so 255, 1/255 gives 1.002 and so 1. Outside 0..1 the low byte wraps
// instead of saturating.
int Byte(double v) {
    const double t = v * 255.5;
    if (!std::isfinite(t)) return 0;
    // fmod brings a huge value into the range of Int64 before the cast, which would otherwise be
    // undefined. The low byte survives because 256 divides the modulus.
    return static_cast<int>(static_cast<Int64>(std::trunc(std::fmod(t, 4294967296.0))) & 0xFF);
}

}  // namespace

Color::Color() : m_components(1, 1, 1, 0), m_profile("/srgb") {}

// Stores the numbers as given, without the clamping that parse does.
Color::Color(Kind kind, double alpha, double c0, double c1, double c2)
    : m_components(c0, c1, c2, 0),
      m_alpha(alpha),
      m_profile(kind == e_srgb ? "/srgb" : kind == e_scrgb ? "/scrgb" : "/"),
      m_kind(kind) {}

Color::Color(const std::string& text, const URI& base) : m_components(0, 0, 0, 0), m_profile("/") {
    parse(text, base);
}

void Color::parse(const std::string& text, const URI& base) {
    // Defaults for whatever the text leaves out: "sc#0.2,0.4" keeps 1 as its third channel.
    m_alpha = 1.0;
    if (m_components.GetCount() < 3) m_components.SetCount(3);
    for (int i = 0; i < 3; ++i) m_components.Set(i, 1.0);
    if (text.compare(0, 3, "sc#") == 0) {
        m_kind = e_scrgb;
        m_channels = 3;
        if (m_components.GetCount() != 3) m_components.SetCount(3);
        int count = 0;
        std::string previous;
        std::size_t pos = 3;
        for (;;) {
            const std::size_t comma = text.find(',', pos);
            std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
            // At the start there is no predecessor, so an empty first item reads as 0.
            if (item.empty()) item = previous;  // an empty item reads its predecessor again
            ++count;
            if (count == 5)
                Common::ReportText(Common::ReportSite{"false", __LINE__, kFile, "parse"}, "Color string: wrong pattern");
            const double v = ReadItem(item);
            // Only a fourth number shows that the first one was alpha, so the values move down by
            // one. For "sc#0.5,1,0,0" the slots hold 0.5, 1, 0 when the last 0 arrives; alpha
            // becomes 0.5 and the channels 1, 0, 0.
            if (count == 4) {
                m_alpha = m_components.Get(0);
                m_components.Set(0, m_components.Get(1));
                m_components.Set(1, m_components.Get(2));
            }
            m_components.Set(count == 4 ? 2 : count - 1, v);
            previous = item;
            if (comma == std::string::npos) break;
            pos = comma + 1;
        }
        m_profile = URI::Resolve(base, "/scrgb");
    } else if (!text.empty() && text[0] == '#') {
        m_kind = e_srgb;
        m_channels = 3;
        if (m_components.GetCount() != 3) m_components.SetCount(3);
        const std::string h = text.substr(1);
        // Alpha, red, green, blue. Six digits leave alpha at FF, and a length other than six or
        // eight leaves all four pairs at FF, which is opaque white.
        std::string pairs[4] = {"FF", "FF", "FF", "FF"};
        if (h.size() == 6) {
            pairs[1] = h.substr(0, 2), pairs[2] = h.substr(2, 2), pairs[3] = h.substr(4, 2);
        } else if (h.size() == 8) {
            for (int i = 0; i < 4; ++i) pairs[i] = h.substr(2 * i, 2);
        }
        unsigned value = 0;
        double out[4];
        for (int i = 0; i < 4; ++i) {
            std::sscanf(pairs[i].c_str(), "%x", &value);  // a pair without a digit keeps the value before
            // The mask keeps the result within 0..1 even for a pair such as "-1", which %x accepts
            // and wraps to a large unsigned value.
            out[i] = (value & 0xFF) / 255.0;
        }
        m_alpha = out[0];
        for (int i = 0; i < 3; ++i) m_components.Set(i, out[i + 1]);
        m_profile = URI::Resolve(base, "/srgb");
    } else if (text.compare(0, 13, "ContextColor ") == 0) {
        m_kind = e_context;
        const std::size_t space = text.find(' ', 13);
        const std::string profile = text.substr(13, space == std::string::npos ? std::string::npos : space - 13);
        m_profile = URI::Resolve(base, profile);
        int commas = 0;
        for (char c : text)
            if (c == ',') ++commas;
        if (commas > kMaxContextChannels)
            Common::ReportText(Common::ReportSite{"false", __LINE__, kFile, "parse"}, "Color string: wrong pattern");
        // The first number is alpha, so the commas between the numbers equal the channels:
        // "1,0.2,0.3,0.4" has three of each.
        m_channels = commas;
        // Five channels or more move to a new array that holds no values:
        // every slot is set, the first three to 1 as for fewer channels.
        m_components.SetCount(commas < 3 ? 3 : commas);
        for (int i = 0; i < m_components.GetCount(); ++i) m_components.Set(i, i < 3 ? 1.0 : 0.0);
        if (space != std::string::npos) {
            std::size_t pos = space + 1;
            int index = 0;
            for (;;) {
                const std::size_t comma = text.find(',', pos);
                const std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
                // Empty items are skipped here, not repeated as in the scRGB form: after "1,,0.5"
                // alpha is 1 and the first channel 0.5.
                if (!item.empty()) {
                    const double v = ReadItem(item);
                    if (index == 0) m_alpha = v;
                    else if (index - 1 < m_components.GetCount()) m_components.Set(index - 1, v);
                    ++index;
                }
                if (comma == std::string::npos) break;
                pos = comma + 1;
            }
        }
    } else {
        // Text in none of the three notations is no error: alpha and the first three components
        // stay at 1.
        return;
    }
    m_alpha = Clamp01(m_alpha);
    // Both bounds are needed, since a ContextColor with fewer than three channels still has three
    // component slots. "sc#2,-1,0.5" ends as 1, 0, 0.5.
    for (int i = 0; i < m_channels && i < m_components.GetCount(); ++i) m_components.Set(i, Clamp01(m_components.Get(i)));
}

void Color::Write(XPSContext& context, Filters::FilterWriter& out, double opacity_factor) const {
    const double a = m_alpha * opacity_factor;
    std::string s = "\"";
    // Reached by a ContextColor text without commas, whose channel count is 0.
    if (m_channels <= 0) {
        // A ContextColor without channels still writes a well-formed value: its alpha as gray.
        s += "sc#" + Number4(Clamp01(a)) + ",0,0,0\"";
        out.WriteString(s.c_str());
        return;
    }
    char buf[32];
    if (m_kind == e_srgb) {
        // Opacity is folded into the alpha byte: alpha 1 with factor 0.5 gives 127.75, so 7F. When
        // the byte is 255 the short six-digit form is enough.
        const int ab = Byte(a), r = Byte(m_components.Get(0)), g = Byte(m_components.Get(1)), b = Byte(m_components.Get(2));
        if (ab == 255) std::snprintf(buf, sizeof buf, "#%02X%02X%02X", r, g, b);
        else std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", ab, r, g, b);
        s += buf;
    } else if (m_kind == e_scrgb) {
        s += "sc#";
        // Without an alpha the text has three numbers, which parse reads back as opaque.
        if (DefinitelyLessThan(a, 1.0)) s += Number4(a) + ",";
        s += Number4(m_components.Get(0)) + "," + Number4(m_components.Get(1)) + "," + Number4(m_components.Get(2));
    } else {
        s += "ContextColor " + context.GetPartName(m_profile.GetText(), 6) + " " + Number4(a);
        for (int i = 0; i < m_channels && i < m_components.GetCount(); ++i) s += "," + Number4(m_components.Get(i));
    }
    s += "\"";
    out.WriteString(s.c_str());
}

namespace {

// The sRGB transfer curve: linear near black, a power above it, so 0.5 becomes about 0.735.
// Clamping first keeps a negative base, which would give NaN, away from pow.
double LinearToSRGB(double v) {
    v = Clamp01(v);
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

}  // namespace

Color ConvertToRGB(const Color& color, Package& profiles) {
    if (color.GetProfile().GetText() == "/srgb") return color;
    if (color.GetProfile().GetText() == "/scrgb") {
        return Color(Color::e_srgb, color.GetAlpha(), LinearToSRGB(color.GetComponent(0)),
                     LinearToSRGB(color.GetComponent(1)), LinearToSRGB(color.GetComponent(2)));
    }
    Filters::FilterPtr part = profiles.OpenPart(color.GetProfile());
    if (!part)
        Common::Report(Common::ReportSite{"icc_stream.get()", __LINE__, kFile, "ConvertToRGB"},
                       "ICC profile: %s was not found.", color.GetProfile().GetText().c_str());
    std::vector<unsigned char> bytes;
    Filters::FilterReader reader(part.get());
    unsigned char block[2048];
    for (;;) {
        const UInt64 got = reader.Read(block, sizeof block);
        bytes.insert(bytes.end(), block, block + got);
        // A short read counts as the end of the part. The second test stops the loop once more
        // than 64 MiB has been collected.
        if (got < sizeof block || bytes.size() > (UInt64(64) << 20)) break;
    }
    auto* engine = dynamic_cast<CMS::LittleCMS*>(CMS::LittleCMS::GetInstance());
    if (!engine)
        Common::ReportText(Common::ReportSite{"hInProfile!=0", __LINE__, kFile, "ConvertToRGB"}, "Failed to open input icc profile");
    auto in = engine->CreateProfileFromMemory(bytes.data(), bytes.size());
    // The channel counts must match, because the components are handed to the transform exactly as
    // the colour holds them.
    if (!in || in->GetNumComps() != color.GetChannelCount())
        Common::ReportText(Common::ReportSite{"hInProfile!=0", __LINE__, kFile, "ConvertToRGB"}, "Failed to open input icc profile");
    CMS::ColorProfile* srgb = engine->GetRGBProfile();
    if (!srgb)
        Common::ReportText(Common::ReportSite{"hOutProfile!=0", __LINE__, kFile, "ConvertToRGB"}, "Failed to open default icc profile");
    auto transform = engine->CreateTransform(*in, *srgb);
    if (!transform)
        Common::ReportText(Common::ReportSite{"hTransform!=0", __LINE__, kFile, "ConvertToRGB"}, "Color transformation failed");
    // SetCount can leave slots without values, so each channel is set before the transform reads
    // it.
    Common::ColorComponents src;
    src.SetCount(color.GetChannelCount());
    for (int i = 0; i < color.GetChannelCount(); ++i) src.Set(i, color.GetComponent(i));
    Common::ColorComponents dst(0, 0, 0, 0);
    dst.SetCount(3);
    transform->TransformColor(src, dst);
    return Color(Color::e_srgb, color.GetAlpha(), dst.Get(0), dst.Get(1), dst.Get(2));
}

}  // namespace kzr::xps
