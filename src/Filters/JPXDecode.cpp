#include "Filters/JPXDecode.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <openjpeg.h>

#include "Common/Exception.h"
#include "Filters/FilterLimits.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"

// OpenJPEG reports through callbacks that return normally, so its failures
// need no jump: each call's result is checked and the first error text kept.
// The properties come from the JP2 boxes and the codestream's SIZ marker,
// read here: OpenJPEG tells the colour space only after decoding.

namespace kzr::Filters {

namespace {

constexpr const char* kReadError = "JPXDecode: An error occurred reading the image";

// ---- reading the header ourselves -----------------------------------------

struct Bytes {
    const unsigned char* p;
    UInt64 n;
    UInt32 U16(UInt64 at) const { return (UInt32{p[at]} << 8) | p[at + 1]; }
    UInt32 U32(UInt64 at) const { return (U16(at) << 16) | U16(at + 2); }
};

struct Box {
    UInt32 type = 0;
    UInt64 data = 0;  // offset of the contents
    UInt64 size = 0;  // of the contents
};

constexpr UInt32 Tag(const char (&t)[5]) {
    return (UInt32(static_cast<unsigned char>(t[0])) << 24) | (UInt32(static_cast<unsigned char>(t[1])) << 16) |
           (UInt32(static_cast<unsigned char>(t[2])) << 8) | UInt32(static_cast<unsigned char>(t[3]));
}

// The boxes inside [from, to), in order; stops at a malformed box. A box of
// length 0 runs to the end.
std::vector<Box> Boxes(const Bytes& b, UInt64 from, UInt64 to) {
    std::vector<Box> boxes;
    UInt64 at = from;
    while (to - at >= 8 && boxes.size() < 4096) {
        UInt64 length = b.U32(at);
        Box box;
        box.type = b.U32(at + 4);
        UInt64 header = 8;
        if (length == 1) {
            if (to - at < 16) break;
            length = (UInt64{b.U32(at + 8)} << 32) | b.U32(at + 12);
            header = 16;
        } else if (length == 0) {
            length = to - at;
        }
        if (length < header || length > to - at) {
            // A cut-off last box (usually the codestream) keeps what is there.
            length = to - at;
            if (length < header) break;
        }
        box.data = at + header;
        box.size = length - header;
        boxes.push_back(box);
        at += length;
    }
    return boxes;
}

const Box* Find(const std::vector<Box>& boxes, UInt32 type) {
    for (const Box& box : boxes) {
        if (box.type == type) return &box;
    }
    return nullptr;
}

bool HasJP2Signature(const Bytes& b) { return b.n > 7 && std::memcmp(b.p + 4, "jP  ", 4) == 0; }

// Reads SIZ at the codestream's start.
bool ReadSIZ(const Bytes& b, UInt64 at, UInt64 end, JPXImageProperties& props) {
    if (end - at < 4 + 38 + 3 || b.U16(at) != 0xFF4F || b.U16(at + 2) != 0xFF51) return false;
    const UInt64 siz = at + 4;
    const UInt64 x1 = b.U32(siz + 4), y1 = b.U32(siz + 8), x0 = b.U32(siz + 12), y0 = b.U32(siz + 16);
    const UInt32 comps = b.U16(siz + 36);
    if (comps == 0 || end - (siz + 38) < 3 * UInt64{comps}) return false;
    const UInt32 ssiz = b.p[siz + 38];
    const UInt32 dx = b.p[siz + 39], dy = b.p[siz + 40];
    // An empty width is read as it stands: the decoder refuses it by its row size.
    if (dx == 0 || dy == 0 || x1 < x0 || y1 <= y0) return false;
    const UInt64 width = (x1 + dx - 1) / dx - (x0 + dx - 1) / dx;
    const UInt64 height = (y1 + dy - 1) / dy - (y0 + dy - 1) / dy;
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF) return false;
    props.width = static_cast<Int32>(width);
    props.height = static_cast<Int32>(height);
    props.num_components = static_cast<Int32>(comps);
    props.bits_per_component = static_cast<Int32>((ssiz & 0x7F) + 1);
    return true;
}

// Colour channels and the colour space (enumerated, or 100/101/102 for
// grey/RGB/other ICC profiles, 0 when none) of a colr box.
void ReadColr(const Bytes& b, const Box& colr, Int32& channels, Int32& space, Int32& enum_cs) {
    if (colr.size < 3) return;
    const unsigned method = b.p[colr.data];
    if (method == 1 && colr.size >= 7) {
        enum_cs = static_cast<Int32>(b.U32(colr.data + 3));
        space = enum_cs;
        switch (enum_cs) {
            case 16: case 18: case 20: case 21: case 22: case 23: case 24: channels = 3; break;
            case 17: channels = 1; break;
            case 12: case 13: channels = 4; break;
            default: break;
        }
    } else if ((method == 2 || method == 3) && colr.size >= 3 + 20) {
        const UInt32 sig = b.U32(colr.data + 3 + 16);
        if (sig == Tag("GRAY")) {
            channels = 1;
            space = 100;
        } else if (sig == Tag("RGB ")) {
            channels = 3;
            space = 101;
        } else {
            channels = sig == Tag("CMYK") ? 4 : 0;
            space = 102;
        }
    }
}

// One entry of a channel definition box: the channel, its type (0 colour,
// 1 opacity, 2 premultiplied opacity, 65535 unspecified) and its association
// (0 the whole image, 1.. the colour of that number, 65535 none).
struct ChannelDef {
    UInt32 channel;
    UInt32 type;
    UInt32 assoc;
};

// A palette (pclr) with its component mapping (cmap): each channel is a
// component as it is, or a column of the palette looked up by a component.
struct Palette {
    struct Channel {
        UInt32 component;
        bool lookup;  // through the palette (else the component itself)
        UInt32 column;
    };
    UInt32 entries = 0;
    std::vector<int> bits;       // per column
    std::vector<UInt32> values;  // entries x columns
    std::vector<Channel> channels;
    bool Usable() const { return entries > 0 && !channels.empty(); }
};

// What the JP2 header says of the channels, beyond the properties.
struct ChannelInfo {
    std::vector<ChannelDef> defs;  // of the cdef box, in order
    bool palette = false;          // a pclr box: channels are palette outputs, not components
    Palette lookup;                // that palette, when it and its mapping are sound
};

// The palette of a pclr box and the mapping of a cmap box, checked against
// the bytes present, the codestream's components and each other; an
// unusable one stays empty.
Palette ReadPalette(const Bytes& b, const Box& pclr, const Box* cmap, UInt32 components) {
    Palette pal;
    if (!cmap || pclr.size < 3) return pal;
    const UInt32 entries = b.U16(pclr.data);
    const UInt32 columns = b.p[pclr.data + 2];
    if (entries == 0 || entries > 1024 || columns == 0 || pclr.size < 3 + UInt64{columns}) return pal;
    UInt64 row = 0;
    for (UInt32 i = 0; i < columns; ++i) {
        const int bits = (b.p[pclr.data + 3 + i] & 0x7F) + 1;
        if (bits > 16) return pal;
        pal.bits.push_back(bits);
        row += bits > 8 ? 2 : 1;
    }
    UInt64 at = pclr.data + 3 + columns;
    if (pclr.size - (3 + columns) < row * entries) return pal;
    pal.values.reserve(std::size_t{entries} * columns);
    for (UInt32 e = 0; e < entries; ++e) {
        for (UInt32 i = 0; i < columns; ++i) {
            const bool wide = pal.bits[i] > 8;
            pal.values.push_back(wide ? b.U16(at) : b.p[at]);
            at += wide ? 2 : 1;
        }
    }
    std::vector<Palette::Channel> channels;
    for (UInt64 c = 0; c + 4 <= cmap->size && channels.size() < 16; c += 4) {
        const UInt64 e = cmap->data + c;
        const Palette::Channel ch{b.U16(e), b.p[e + 2] == 1, b.p[e + 3]};
        if (ch.component >= components || (ch.lookup && ch.column >= columns)) return pal;
        channels.push_back(ch);
    }
    pal.entries = entries;
    pal.channels = std::move(channels);
    return pal;
}

Int32 ColorCode(const JPXImageProperties& p, Int32 space, bool raw) {
    const Int32 c = p.color_channels, n = p.num_components;
    const Int32 m = std::min(c, n);
    if (m == 4 && space == 12) return e_jpx_cmyk;
    if (m == 3 && (space == 101 || space == 16)) return e_jpx_srgb;
    if (m == 1 && space == 17) return e_jpx_gray;
    if (c == n || raw) return raw ? e_jpx_raw : space == 200 ? e_jpx_other : e_jpx_unknown;
    if (m == 1) return e_jpx_one;
    if (space == 12 || space == 16 || space == 200) return e_jpx_other;
    return e_jpx_unknown;
}

// The component of an opacity channel the definitions declare: the first
// for the whole image, else the first of any association; -1 for none or
// for a channel that is no component of the codestream.
Int32 OpacityComponent(const ChannelInfo& info, Int32 components) {
    const ChannelDef* found = nullptr;
    for (const ChannelDef& d : info.defs) {
        if (d.type != 1 && d.type != 2) continue;
        if (d.assoc == 0) {
            found = &d;
            break;
        }
        if (!found) found = &d;
    }
    if (!found || info.palette || found->channel >= static_cast<UInt32>(components)) return -1;
    return static_cast<Int32>(found->channel);
}

// The box reached from `box` through boxes of the given types, one level
// each (the first of its type); false when one is missing.
bool Descend(const Bytes& b, Box box, std::initializer_list<UInt32> types, Box& out) {
    for (UInt32 type : types) {
        const std::vector<Box> level = Boxes(b, box.data, box.data + box.size);
        const Box* next = Find(level, type);
        if (!next) return false;
        box = *next;
    }
    out = box;
    return true;
}

// A Motion JPEG 2000 file (a movie box, no codestream box) stands for the
// first frame of its first video track that can be read: `data` becomes a
// JP2 file of that track's header and that frame's codestream. Anything
// else is left alone.
void MJ2FirstFrame(std::vector<unsigned char>& data) {
    const Bytes b{data.data(), data.size()};
    if (!HasJP2Signature(b)) return;
    const std::vector<Box> top = Boxes(b, 0, b.n);
    const Box* moov = Find(top, Tag("moov"));
    if (!moov || Find(top, Tag("jp2c"))) return;
    const auto inside = [&](const Box& box) { return Boxes(b, box.data, box.data + box.size); };
    for (const Box& trak : inside(*moov)) {
        if (trak.type != Tag("trak")) continue;
        Box hdlr, stbl;
        if (!Descend(b, trak, {Tag("mdia"), Tag("hdlr")}, hdlr) || hdlr.size < 12 || b.U32(hdlr.data + 8) != Tag("vide") ||
            !Descend(b, trak, {Tag("mdia"), Tag("minf"), Tag("stbl")}, stbl)) {
            continue;
        }
        const std::vector<Box> tables = inside(stbl);
        const Box* stsd = Find(tables, Tag("stsd"));
        const Box* stsz = Find(tables, Tag("stsz"));
        const Box* stco = Find(tables, Tag("stco"));
        const Box* co64 = Find(tables, Tag("co64"));
        if (!stsd || !stsz || (!stco && !co64) || stsd->size < 8 || stsz->size < 12) continue;
        // The sample entry: 78 bytes of the visual entry, then its boxes.
        const std::vector<Box> entries = Boxes(b, stsd->data + 8, stsd->data + stsd->size);
        if (entries.empty() || entries[0].type != Tag("mjp2") || entries[0].size < 78) continue;
        const std::vector<Box> entry = Boxes(b, entries[0].data + 78, entries[0].data + entries[0].size);
        const Box* jp2h = Find(entry, Tag("jp2h"));
        UInt64 size = b.U32(stsz->data + 4);
        if (size == 0 && stsz->size >= 16 && b.U32(stsz->data + 8) > 0) size = b.U32(stsz->data + 12);
        UInt64 offset = 0;
        if (stco && stco->size >= 12 && b.U32(stco->data + 4) > 0) {
            offset = b.U32(stco->data + 8);
        } else if (co64 && co64->size >= 16 && b.U32(co64->data + 4) > 0) {
            offset = (UInt64{b.U32(co64->data + 8)} << 32) | b.U32(co64->data + 12);
        } else {
            continue;
        }
        if (!jp2h || size == 0 || offset > b.n || size > b.n - offset) continue;
        const std::vector<Box> sample = Boxes(b, offset, offset + size);
        const Box* jp2c = Find(sample, Tag("jp2c"));
        if (!jp2c) continue;
        std::vector<unsigned char> jp2(data.begin(), data.begin() + 12);
        const auto put_box = [&](const char (&type)[5], const unsigned char* p, UInt64 n) {
            const UInt64 length = n + 8;
            for (int shift = 24; shift >= 0; shift -= 8) jp2.push_back(static_cast<unsigned char>(length >> shift));
            jp2.insert(jp2.end(), type, type + 4);
            jp2.insert(jp2.end(), p, p + n);
        };
        const unsigned char ftyp[] = {'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '};
        put_box("ftyp", ftyp, sizeof ftyp);
        put_box("jp2h", b.p + jp2h->data, jp2h->size);
        put_box("jp2c", b.p + jp2c->data, jp2c->size);
        data = std::move(jp2);
        return;
    }
}

bool ReadProperties(const Bytes& b, JPXImageProperties& props, ChannelInfo* channels = nullptr) {
    props = JPXImageProperties{};
    ChannelInfo info;
    if (!HasJP2Signature(b)) {
        if (!ReadSIZ(b, 0, b.n, props)) return false;
        props.color_channels = 0;
        props.color_code = ColorCode(props, 200, true);
        return true;
    }
    const std::vector<Box> top = Boxes(b, 0, b.n);
    const Box* jp2c = Find(top, Tag("jp2c"));
    if (!jp2c || !ReadSIZ(b, jp2c->data, jp2c->data + jp2c->size, props)) return false;
    Int32 space = 0;
    if (const Box* jp2h = Find(top, Tag("jp2h"))) {
        const std::vector<Box> header = Boxes(b, jp2h->data, jp2h->data + jp2h->size);
        if (const Box* colr = Find(header, Tag("colr"))) ReadColr(b, *colr, props.color_channels, space, props.enum_cs);
        if (const Box* cdef = Find(header, Tag("cdef")); cdef && cdef->size >= 2) {
            // Entries past the box's end are not there, whatever the count says.
            const UInt32 count = b.U16(cdef->data);
            for (UInt32 i = 0; i < count && 2 + 6 * UInt64{i} + 6 <= cdef->size; ++i) {
                const UInt64 at = cdef->data + 2 + 6 * UInt64{i};
                info.defs.push_back(ChannelDef{b.U16(at), b.U16(at + 2), b.U16(at + 4)});
            }
        }
        if (const Box* pclr = Find(header, Tag("pclr"))) {
            info.palette = true;
            info.lookup = ReadPalette(b, *pclr, Find(header, Tag("cmap")), static_cast<UInt32>(props.num_components));
        }
    }
    props.alpha_component = OpacityComponent(info, props.num_components);
    props.color_code = ColorCode(props, space, false);
    if (channels) *channels = std::move(info);
    return true;
}

// The codestream component of each output channel: the colours in the
// order the channel definitions associate them (colour 1 first), then the
// other components in codestream order. Definitions that do not name
// colours 1 to k once each, by distinct components, change nothing (and
// name no colours); so do palette images, whose channels are not the
// codestream's components.
struct ChannelOrder {
    std::vector<int> component;
    int colours = 0;  // the colours the definitions name, 0 when unknown
};

ChannelOrder OrderChannels(const ChannelInfo& info, int components) {
    ChannelOrder order;
    order.component.resize(static_cast<std::size_t>(components));
    for (int c = 0; c < components; ++c) order.component[static_cast<std::size_t>(c)] = c;
    if (info.palette) return order;
    std::vector<int> colour_of(static_cast<std::size_t>(components), -1);  // component -> colour index
    std::vector<int> component_of;                                         // colour index -> component
    for (const ChannelDef& d : info.defs) {
        if (d.type != 0 || d.assoc == 0 || d.assoc == 65535) continue;
        if (d.channel >= static_cast<UInt32>(components) || d.assoc > static_cast<UInt32>(components)) return order;
        if (colour_of[d.channel] >= 0) return order;
        const std::size_t index = d.assoc - 1;
        if (component_of.size() <= index) component_of.resize(index + 1, -1);
        if (component_of[index] >= 0) return order;
        component_of[index] = static_cast<int>(d.channel);
        colour_of[d.channel] = static_cast<int>(index);
    }
    for (int c : component_of) {
        if (c < 0) return order;  // a colour without a channel
    }
    std::size_t at = 0;
    for (int c : component_of) order.component[at++] = c;
    for (int c = 0; c < components; ++c) {
        if (colour_of[static_cast<std::size_t>(c)] < 0) order.component[at++] = c;
    }
    order.colours = static_cast<int>(component_of.size());
    return order;
}

[[noreturn]] void RefuseRowSize() {
    Common::ReportText(KZR_SITE("m_buf_size > 0 && m_buf_size < 2147483647", "JPXDecode"),
                       "Invalid JPXDecode buffer size requested");
}

// ---- OpenJPEG over memory -------------------------------------------------

struct MemoryStream {
    const unsigned char* data;
    UInt64 size;
    UInt64 pos = 0;
};

OPJ_SIZE_T ReadMem(void* buffer, OPJ_SIZE_T n, void* user) {
    auto& m = *static_cast<MemoryStream*>(user);
    if (m.pos >= m.size) return static_cast<OPJ_SIZE_T>(-1);
    const UInt64 take = std::min<UInt64>(n, m.size - m.pos);
    std::memcpy(buffer, m.data + m.pos, static_cast<std::size_t>(take));
    m.pos += take;
    return static_cast<OPJ_SIZE_T>(take);
}

OPJ_OFF_T SkipMem(OPJ_OFF_T n, void* user) {
    auto& m = *static_cast<MemoryStream*>(user);
    if (n < 0) {
        const UInt64 back = std::min<UInt64>(static_cast<UInt64>(-n), m.pos);
        m.pos -= back;
        return -static_cast<OPJ_OFF_T>(back);
    }
    const UInt64 ahead = std::min<UInt64>(static_cast<UInt64>(n), m.size - std::min(m.pos, m.size));
    m.pos += ahead;
    return static_cast<OPJ_OFF_T>(ahead);
}

OPJ_BOOL SeekMem(OPJ_OFF_T to, void* user) {
    auto& m = *static_cast<MemoryStream*>(user);
    if (to < 0 || static_cast<UInt64>(to) > m.size) return OPJ_FALSE;
    m.pos = static_cast<UInt64>(to);
    return OPJ_TRUE;
}

struct Messages {
    std::string error;
};

void OnError(const char* msg, void* user) {
    auto& m = *static_cast<Messages*>(user);
    if (m.error.empty() && msg) {
        m.error = msg;
        while (!m.error.empty() && (m.error.back() == '\n' || m.error.back() == ' ')) m.error.pop_back();
    }
}
void OnNothing(const char*, void*) {}

struct Codec {
    opj_codec_t* codec = nullptr;
    opj_stream_t* stream = nullptr;
    opj_image_t* image = nullptr;
    ~Codec() {
        if (image) opj_image_destroy(image);
        if (stream) opj_stream_destroy(stream);
        if (codec) opj_destroy_codec(codec);
    }
};

}  // namespace

struct JPXDecode::Image {
    std::vector<unsigned char> data;  // the memory copy of the input
    Codec opj;
    ChannelOrder order;
    Palette palette;
};

bool JPXDecode::GetImagePropertiesWithOffset(FilterPtr input, Int64 offset, JPXImageProperties& props) {
    try {
        if (!input) return false;
        std::vector<unsigned char> data;
        FilterReader reader(input.get());
        if (offset > 0) {
            unsigned char skip[4096];
            Int64 left = offset;
            while (left > 0) {
                const UInt64 n = reader.Read(skip, static_cast<UInt64>(std::min<Int64>(left, sizeof skip)));
                if (n == 0) return false;
                left -= static_cast<Int64>(n);
            }
        }
        // The header boxes and SIZ lie near the start; a JP2 file may put
        // other boxes first, so everything is read.
        unsigned char chunk[16384];
        for (UInt64 n; (n = reader.Read(chunk, sizeof chunk)) > 0;) data.insert(data.end(), chunk, chunk + n);
        MJ2FirstFrame(data);
        return ReadProperties(Bytes{data.data(), data.size()}, props);
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        return false;
    }
}

JPXDecode::JPXDecode(FilterPtr source, int expected_components, bool four_channels, int bits_per_component,
                     bool expand_low_precision, JPXOutput output)
    : BufFilter(true), m_image(std::make_unique<Image>()), m_output(output), m_four_channels(four_channels),
      m_bits(bits_per_component < 1 ? 8 : std::min(bits_per_component, 16)), m_expand(expand_low_precision) {
    if (!source) Common::ReportText(KZR_SITE("attached_filter", "JPXDecode"), "null source filter");
    m_attached_filter = std::move(source);
    std::vector<unsigned char>& data = m_image->data;
    {
        FilterReader reader(m_attached_filter.get());
        unsigned char chunk[32768];
        for (UInt64 n; (n = reader.Read(chunk, sizeof chunk)) > 0;) data.insert(data.end(), chunk, chunk + n);
    }
    MJ2FirstFrame(data);
    const Bytes bytes{data.data(), data.size()};
    ChannelInfo channel_info;
    if (!ReadProperties(bytes, m_props, &channel_info)) {
        Common::ReportText(KZR_SITE("JPXDecode::GetImagePropertiesWithOffset( jpx_bundle->m_mem_filter->CreateInputIterator(), 0, props)",
                                    "JPXDecode"),
                           "unable to read JPX codestream");
    }
    const UInt64 samples = UInt64(m_props.width) * UInt64(m_props.height) * UInt64(m_props.num_components);
    if (UInt64(m_props.width) > kMaxImageDimension || UInt64(m_props.height) > kMaxImageDimension ||
        m_props.num_components > kMaxJPXComponents || samples > kMaxJPXSamples) {
        Common::Report(KZR_SITE("samples <= kMaxJPXSamples", "JPXDecode"),
                       "JPEG 2000 image of %d x %d x %d samples is too large", m_props.width, m_props.height,
                       m_props.num_components);
    }

    if (m_props.width == 0) {
        RefuseRowSize();
    }

    Codec& opj = m_image->opj;
    Messages messages;
    opj.codec = opj_create_decompress(HasJP2Signature(bytes) ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    if (!opj.codec) Common::ReportText<Common::BadAllocException>(KZR_SITE("codec", "JPXDecode"), "Bad Allocation");
    opj_set_error_handler(opj.codec, OnError, &messages);
    opj_set_warning_handler(opj.codec, OnNothing, nullptr);
    opj_set_info_handler(opj.codec, OnNothing, nullptr);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    // The codestream's components as they are: the image's colour space
    // says what they mean.
    params.flags |= OPJ_DPARAMETERS_IGNORE_PCLR_CMAP_CDEF_FLAG;
    MemoryStream mem{data.data(), data.size()};
    opj.stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    if (!opj.stream) Common::ReportText<Common::BadAllocException>(KZR_SITE("stream", "JPXDecode"), "Bad Allocation");
    opj_stream_set_user_data(opj.stream, &mem, nullptr);
    opj_stream_set_user_data_length(opj.stream, data.size());
    opj_stream_set_read_function(opj.stream, ReadMem);
    opj_stream_set_skip_function(opj.stream, SkipMem);
    opj_stream_set_seek_function(opj.stream, SeekMem);
    if (!opj_setup_decoder(opj.codec, &params) || !opj_read_header(opj.stream, opj.codec, &opj.image) || !opj.image) {
        Common::Report(KZR_SITE("false", "JPXDecode"), "unable to read JPX codestream: %s",
                       messages.error.empty() ? kReadError : messages.error.c_str());
    }
    if (static_cast<Int32>(opj.image->numcomps) != m_props.num_components) {
        Common::ReportText(KZR_SITE("false", "JPXDecode"), "unable to read JPX codestream");
    }
    if (m_output == JPXOutput::e_opacity && m_props.alpha_component < 0) {
        Common::ReportText(KZR_SITE("alpha_component >= 0", "JPXDecode"), "JPX image has no opacity channel");
    }
    m_image->order = OrderChannels(channel_info, m_props.num_components);
    m_image->palette = std::move(channel_info.lookup);
    // Data cut short or damaged inside: what was decoded stays, the rest is 0.
    const bool decoded = opj_decode(opj.codec, opj.stream, opj.image) && opj_end_decompress(opj.codec, opj.stream);
    if (!decoded) KZR_WARN("false", "Bad JPX stream: %s", messages.error.c_str());

    const opj_image_t& img = *opj.image;
    bool same_grid = true;
    for (OPJ_UINT32 c = 0; c < img.numcomps; ++c) {
        same_grid = same_grid && img.comps[c].w == img.comps[0].w && img.comps[c].h == img.comps[0].h &&
                    img.comps[c].dx == img.comps[0].dx && img.comps[c].dy == img.comps[0].dy;
    }
    m_rgb = m_output == JPXOutput::e_samples &&
            !(m_props.num_components == expected_components && m_props.color_code != e_jpx_unknown && same_grid);
    // Converted rows are in the colour space an image without a fitting
    // one of its own takes from the header: grey, CMYK, else RGB.
    if (m_rgb && !m_four_channels) {
        if (m_props.color_code == e_jpx_gray) m_converted_colours = 1;
        if (m_props.color_code == e_jpx_cmyk) m_converted_colours = 4;
    }
    const UInt64 channels = m_output == JPXOutput::e_opacity ? 1
                            : m_rgb                          ? (m_four_channels ? 4 : UInt64(m_converted_colours))
                                                             : UInt64(m_props.num_components);
    const UInt64 row = UInt64(m_props.width) * channels;
    if (!(row > 0 && row < 2147483647)) {
        RefuseRowSize();
    }
    m_row_buf = std::make_unique<unsigned char[]>(row);
    SetExternalBuffer(m_row_buf.get(), row, 0);
    ResetBuffer();
}

JPXDecode::~JPXDecode() = default;

namespace {

// Sample of component c at output pixel (x, y), 0 where nothing was decoded.
inline Int32 Sample(const opj_image_comp_t& comp, UInt64 x, UInt64 y, UInt64 width, UInt64 height) {
    if (!comp.data || comp.w == 0 || comp.h == 0) return 0;
    const UInt64 cx = comp.w == width ? x : x * comp.w / width;
    const UInt64 cy = comp.h == height ? y : y * comp.h / height;
    Int32 v = comp.data[cy * comp.w + cx];
    if (comp.sgnd) v += 1 << (comp.prec - 1);
    return v;
}

// To `bits` of precision by shifting, as the components were coded.
inline unsigned char Shift(Int32 v, int prec, int bits) {
    if (v < 0) v = 0;
    if (prec > bits) v >>= prec - bits;
    if (prec < bits) v <<= bits - prec;
    const Int32 top = (1 << bits) - 1;
    return static_cast<unsigned char>(std::min(v, top) & 0xFF);
}

// To 8 bits by scaling, for colour conversion.
inline int Scale8(Int32 v, int prec) {
    if (v < 0) return 0;
    const Int64 top = (Int64{1} << prec) - 1;
    if (v > top) v = static_cast<Int32>(top);
    return prec == 8 ? v : static_cast<int>((Int64{v} * 255 + top / 2) / top);
}

inline unsigned char Clamp(int v) { return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v); }

// One pixel of 1 (grey), 3 (RGB or sYCC) or 4 (CMYK) 8-bit colours as
// `out_colours` bytes: grey or CMYK as they are, anything else as red,
// green, blue (and 255 with four channels); gives the end.
unsigned char* PutConverted(const int (&v)[4], int colours, bool ycc, int out_colours, bool four, unsigned char* out) {
    if (out_colours == colours && (colours == 1 || colours == 4)) {
        for (int c = 0; c < colours; ++c) *out++ = Clamp(v[c]);
        return out;
    }
    int r, g, b;
    if (colours == 1) {
        r = g = b = v[0];
    } else if (colours == 4) {
        r = 255 - std::min(255, v[0] + v[3]);
        g = 255 - std::min(255, v[1] + v[3]);
        b = 255 - std::min(255, v[2] + v[3]);
    } else if (ycc) {
        const double cb = v[1] - 128.0, cr = v[2] - 128.0;
        r = static_cast<int>(v[0] + 1.402 * cr + 0.5);
        g = static_cast<int>(v[0] - 0.344136 * cb - 0.714136 * cr + 0.5);
        b = static_cast<int>(v[0] + 1.772 * cb + 0.5);
    } else {
        r = v[0];
        g = v[1];
        b = v[2];
    }
    if (out_colours == 1) {
        *out++ = Clamp((299 * r + 587 * g + 114 * b + 500) / 1000);
    } else if (out_colours == 4) {
        for (int c : {r, g, b}) *out++ = static_cast<unsigned char>(255 - Clamp(c));
        *out++ = 0;
    } else {
        *out++ = Clamp(r);
        *out++ = Clamp(g);
        *out++ = Clamp(b);
        if (four) *out++ = 255;
    }
    return out;
}

// Row y of a palette image as PutConverted writes it: the palette's
// channels are the colours (the first three, or four of a CMYK file), an
// index past the palette's end takes its last entry.
void PaletteRow(const Palette& pal, const opj_image_t& img, const JPXImageProperties& props, int out_colours,
                bool four, UInt64 y, unsigned char* out) {
    const UInt64 width = UInt64(props.width), height = UInt64(props.height);
    const std::size_t n = pal.channels.size();
    const int colours = n >= 3 ? (n >= 4 && props.enum_cs == 12 ? 4 : 3) : 1;
    const bool ycc = colours == 3 && props.enum_cs == 18;
    const std::size_t columns = pal.bits.size();
    for (UInt64 x = 0; x < width; ++x) {
        int v[4] = {0, 0, 0, 0};
        for (int c = 0; c < colours; ++c) {
            const Palette::Channel& ch = pal.channels[static_cast<std::size_t>(c)];
            const opj_image_comp_t& comp = img.comps[ch.component];
            const Int32 sample = Sample(comp, x, y, width, height);
            if (!ch.lookup) {
                v[c] = Scale8(sample, static_cast<int>(comp.prec));
                continue;
            }
            const UInt64 index = std::min<UInt64>(sample < 0 ? 0 : UInt64(sample), pal.entries - 1);
            v[c] = Scale8(static_cast<Int32>(pal.values[index * columns + ch.column]), pal.bits[ch.column]);
        }
        out = PutConverted(v, colours, ycc, out_colours, four, out);
    }
}

}  // namespace

UInt64 JPXDecode::Process() {
    if (m_finished) return 0;
    const opj_image_t& img = *m_image->opj.image;
    const UInt64 width = UInt64(m_props.width);
    const UInt64 height = UInt64(m_props.height);
    if (m_next_row >= height) {
        m_finished = true;
        return 0;
    }
    const UInt64 y = m_next_row++;
    unsigned char* out = mp_buf_begin;
    const int n = static_cast<int>(img.numcomps);
    const std::vector<int>& order = m_image->order.component;
    if (m_output == JPXOutput::e_opacity) {
        const opj_image_comp_t& comp = img.comps[m_props.alpha_component];
        for (UInt64 x = 0; x < width; ++x) {
            *out++ = static_cast<unsigned char>(Scale8(Sample(comp, x, y, width, height), static_cast<int>(comp.prec)));
        }
        return m_buf_size;
    }
    if (!m_rgb) {
        const int bits = std::min(m_bits, 8);
        for (UInt64 x = 0; x < width; ++x) {
            for (int c = 0; c < n; ++c) {
                const opj_image_comp_t& comp = img.comps[order[static_cast<std::size_t>(c)]];
                *out++ = Shift(Sample(comp, x, y, width, height), static_cast<int>(comp.prec), bits);
            }
        }
        if (m_expand && bits <= 7) {
            for (unsigned char* p = mp_buf_begin; p != out; ++p) *p = static_cast<unsigned char>(((*p + 1) << (8 - bits)) - 1);
        }
        return m_buf_size;
    }
    if (m_image->palette.Usable()) {
        PaletteRow(m_image->palette, img, m_props, m_converted_colours, m_four_channels, y, out);
        return m_buf_size;
    }
    // Converted to RGB: the colours the channel definitions name, else the
    // colour space from the file, else by the count.
    const int space = m_props.enum_cs;
    const int named = m_image->order.colours;
    const int colours = m_converted_colours != 3 ? m_converted_colours
                        : named == 1 || named == 3 || named == 4 ? named
                        : n >= 3 ? (n >= 4 && (space == 12 || (space == 0 && m_props.alpha_component != 3)) ? 4 : 3)
                                 : 1;
    const bool ycc = colours == 3 && (space == 18 || img.color_space == OPJ_CLRSPC_SYCC);
    for (UInt64 x = 0; x < width; ++x) {
        int v[4] = {0, 0, 0, 0};
        for (int c = 0; c < colours; ++c) {
            const opj_image_comp_t& comp = img.comps[order[static_cast<std::size_t>(c)]];
            v[c] = Scale8(Sample(comp, x, y, width, height), static_cast<int>(comp.prec));
        }
        out = PutConverted(v, colours, ycc, m_converted_colours, m_four_channels, out);
    }
    return m_buf_size;
}

// ---- encoding ---------------------------------------------------------------

namespace {

// The coded file in memory; OpenJPEG seeks back to fill in box lengths.
struct OutStream {
    std::vector<unsigned char> bytes;
    UInt64 pos = 0;
};

OPJ_SIZE_T WriteOut(void* buffer, OPJ_SIZE_T n, void* user) {
    auto& out = *static_cast<OutStream*>(user);
    if (out.pos + n > out.bytes.size()) out.bytes.resize(static_cast<std::size_t>(out.pos + n), 0);
    std::memcpy(out.bytes.data() + out.pos, buffer, n);
    out.pos += n;
    return n;
}

OPJ_OFF_T SkipOut(OPJ_OFF_T n, void* user) {
    auto& out = *static_cast<OutStream*>(user);
    if (n < 0 && static_cast<UInt64>(-n) > out.pos) return -1;
    out.pos = static_cast<UInt64>(static_cast<OPJ_OFF_T>(out.pos) + n);
    return n;
}

OPJ_BOOL SeekOut(OPJ_OFF_T to, void* user) {
    if (to < 0) return OPJ_FALSE;
    static_cast<OutStream*>(user)->pos = static_cast<UInt64>(to);
    return OPJ_TRUE;
}

constexpr int kJPXQualityLayers = 12;
constexpr float kJPXLayerRatios[kJPXQualityLayers - 1] = {320, 200, 128, 80, 50, 32, 20, 13, 8, 5, 3};

// A JP2 file made a JPX file: the file type names the JPX brand (with JP2
// among the compatible ones, so JP2 readers still take it) and the reader
// requirements box that JPX asks for follows it. The codestream and the
// header stay as they are, so the colour description stays JP2's.
void MakeJPX(std::vector<unsigned char>& coded) {
    const Bytes b{coded.data(), coded.size()};
    const std::vector<Box> top = Boxes(b, 0, b.n);
    if (top.size() < 2 || top[1].type != Tag("ftyp")) return;
    const auto u32 = [](UInt32 v) {
        return std::vector<unsigned char>{static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                          static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    };
    std::vector<unsigned char> boxes;
    const auto put = [&](const std::vector<unsigned char>& v) { boxes.insert(boxes.end(), v.begin(), v.end()); };
    put(u32(8 + 4 + 4 + 3 * 4));
    put(u32(Tag("ftyp")));
    put(u32(Tag("jpx ")));
    put(u32(0));
    put(u32(Tag("jpx ")));
    put(u32(Tag("jp2 ")));
    put(u32(Tag("jpxb")));
    // Mask length 1; one standard feature (5: an unrestricted codestream of
    // the baseline coding), needed both to understand and to display; no
    // vendor features.
    const unsigned char rreq[] = {1, 0x80, 0x80, 0, 1, 0, 5, 0x80, 0, 0};
    put(u32(8 + sizeof rreq));
    put(u32(Tag("rreq")));
    boxes.insert(boxes.end(), rreq, rreq + sizeof rreq);
    const auto from = coded.begin() + static_cast<std::ptrdiff_t>(top[1].data - 8);
    const auto to = coded.begin() + static_cast<std::ptrdiff_t>(top[1].data + top[1].size);
    coded.insert(coded.erase(from, to), boxes.begin(), boxes.end());
}

}  // namespace

std::unique_ptr<MemoryFilter> JPXEncode(FilterReader& samples, int width, int height, int bytes_per_row,
                                        int color_code, int components, bool jp2) {
    const Common::ReportSite site = KZR_SITE("false", "flush");
    if (width <= 0 || height <= 0 || components < 1 || components > 6 ||
        bytes_per_row < static_cast<Int64>(width) * components ||
        UInt64(width) * UInt64(height) * UInt64(components) > kMaxJPXSamples) {
        Common::ReportText(site, "JPXDecode: An error occurred reading the image");
    }
    std::vector<opj_image_cmptparm_t> parms(components);
    for (opj_image_cmptparm_t& p : parms) {
        std::memset(&p, 0, sizeof p);
        p.dx = p.dy = 1;
        p.w = static_cast<OPJ_UINT32>(width);
        p.h = static_cast<OPJ_UINT32>(height);
        p.prec = 8;
        p.sgnd = 0;
    }
    const OPJ_COLOR_SPACE space = color_code <= 1 ? OPJ_CLRSPC_GRAY
                                  : color_code <= 3 ? OPJ_CLRSPC_SRGB
                                  : color_code == 4 ? OPJ_CLRSPC_CMYK
                                                    : OPJ_CLRSPC_UNSPECIFIED;
    Codec opj;
    opj.image = opj_image_create(static_cast<OPJ_UINT32>(components), parms.data(), space);
    if (!opj.image) Common::ReportText<Common::BadAllocException>(KZR_SITE("image", "JPXEncode"), "Bad Allocation");
    opj.image->x1 = static_cast<OPJ_UINT32>(width);
    opj.image->y1 = static_cast<OPJ_UINT32>(height);
    std::vector<unsigned char> row(static_cast<std::size_t>(bytes_per_row));
    for (int y = 0; y < height; ++y) {
        const UInt64 got = samples.Read(row.data(), row.size());
        if (got < row.size()) std::fill(row.begin() + static_cast<std::ptrdiff_t>(got), row.end(), 0);
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c) {
                opj.image->comps[c].data[static_cast<std::size_t>(y) * width + x] = row[static_cast<std::size_t>(x) * components + c];
            }
        }
    }
    Messages messages;
    opj.codec = opj_create_compress(OPJ_CODEC_JP2);
    opj_set_error_handler(opj.codec, OnError, &messages);
    opj_set_warning_handler(opj.codec, OnNothing, nullptr);
    opj_set_info_handler(opj.codec, OnNothing, nullptr);
    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    // Reversible coding in twelve quality layers: all of them give the
    // samples back unchanged, a reader that stops after fewer layers gets a
    // coarser picture sooner. The ratios fall by about 1.5 per layer.
    params.tcp_numlayers = kJPXQualityLayers;
    for (int i = 0; i < kJPXQualityLayers - 1; ++i) params.tcp_rates[i] = kJPXLayerRatios[i];
    params.tcp_rates[kJPXQualityLayers - 1] = 0;
    params.cp_disto_alloc = 1;
    params.numresolution = 1;
    for (int side = std::min(width, height); side > 32 && params.numresolution < 6; side /= 2) ++params.numresolution;
    params.tcp_mct = components == 3 ? 1 : 0;
    OutStream out;
    opj.stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
    opj_stream_set_user_data(opj.stream, &out, nullptr);
    opj_stream_set_write_function(opj.stream, WriteOut);
    opj_stream_set_skip_function(opj.stream, SkipOut);
    opj_stream_set_seek_function(opj.stream, SeekOut);
    if (!opj_setup_encoder(opj.codec, &params, opj.image) || !opj_start_compress(opj.codec, opj.image, opj.stream) ||
        !opj_encode(opj.codec, opj.stream) || !opj_end_compress(opj.codec, opj.stream)) {
        Common::Report(Common::ReportSite{"false", __LINE__, "Filters/JPXEncode", "flush"},
                       "JPXDecode: An error occurred reading the image (%s)", messages.error.c_str());
    }
    std::vector<unsigned char>& coded = out.bytes;
    // OpenJPEG writes no enumerated space for CMYK: the colour box says so here.
    if (color_code == 4) {
        const Bytes b{coded.data(), coded.size()};
        const std::vector<Box> top = Boxes(b, 0, b.n);
        if (const Box* jp2h = Find(top, Tag("jp2h"))) {
            const std::vector<Box> header = Boxes(b, jp2h->data, jp2h->data + jp2h->size);
            const Box* colr = Find(header, Tag("colr"));
            if (colr && colr->size >= 7 && coded[colr->data] == 1) {
                coded[colr->data + 3] = coded[colr->data + 4] = coded[colr->data + 5] = 0;
                coded[colr->data + 6] = 12;
            }
        }
    }
    if (!jp2) MakeJPX(coded);
    auto result = std::make_unique<MemoryFilter>(coded.size() > 8000 ? coded.size() : 8000, false);
    FilterWriter writer(result.get());
    writer.WriteBuffer(coded.data(), coded.size());
    writer.Flush();
    result->SetAsInputFilter();
    return result;
}

}  // namespace kzr::Filters
