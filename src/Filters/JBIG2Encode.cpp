/*
 * Turns bi-level pages into embedded JBIG2 segments along two paths that share CheckPage, the
 * one-byte-per-pixel ByteBitmap and GenericRegionData. The generic path is one call that keeps no
 * state. The symbol path runs in phases over the state in Impl: AddPage feeds the classifier and
 * keeps a Leptonica copy of the page, PagesComplete turns the classes into sorted symbols and
 * hands the pages their instances, and ProducePage codes one page from both. The complete flag
 * enforces that order. PagesComplete writes the dictionary as segment 0 and the text regions refer
 * to it by that number, so a page's numbering starts at 1.
 */
#include "Filters/JBIG2Encode.h"

#include <algorithm>
#include <cstring>

#include <leptonica/allheaders.h>

#include "Common/Exception.h"
#include "Filters/FilterLimits.h"
#include "Filters/JBIG2Coder.h"

namespace kzr::Filters {

using jbig2::ByteBitmap;
using jbig2::MQEncoder;

namespace {

// Runs before any buffer is sized from the page. The product is taken in 64 bits because 65536 x
// 65536 would wrap to 0 in 32 bits and pass the limit.
void CheckPage(const BiLevelBitmap& page) {
    const UInt64 pixels = UInt64{page.width} * page.height;
    KZR_VERIFY(pixels <= kMaxJBIG2EncodePixels, "JBIG2 page of %u x %u pixels is over the limit of %llu pixels",
               static_cast<unsigned>(page.width), static_cast<unsigned>(page.height),
               static_cast<unsigned long long>(kMaxJBIG2EncodePixels));
    // A page with a zero side passes even with null data, since no row of it is read. Otherwise a
    // row must hold its last, partly used byte too: 10 pixels need (10 + 7) / 8 = 2 bytes.
    KZR_VERIFY(page.width == 0 || page.height == 0 || (page.data && page.stride >= (UInt64{page.width} + 7) / 8),
               "JBIG2 page rows of %llu bytes are shorter than %u pixels",
               static_cast<unsigned long long>(page.stride), static_cast<unsigned>(page.width));
}

// Unpacks to one byte of 0 or 1 per pixel, without padding between rows. The leftmost pixel is the
// top bit of its byte: x = 10 reads byte 10 >> 3 = 1 shifted right by 7 - (10 & 7) = 5.
ByteBitmap ToBytes(const BiLevelBitmap& page) {
    ByteBitmap b;
    b.width = page.width;
    b.height = page.height;
    b.px.resize(static_cast<std::size_t>(UInt64{page.width} * page.height));
    for (UInt32 y = 0; y < page.height; ++y) {
        const unsigned char* row = page.data + UInt64{y} * page.stride;
        for (UInt32 x = 0; x < page.width; ++x)
            b.px[UInt64{y} * page.width + x] = static_cast<unsigned char>((row[x >> 3] >> (7 - (x & 7))) & 1);
    }
    return b;
}

// Same result from a Leptonica image. GET_DATA_BIT picks bits out of whole 32-bit words, so the
// host's byte order needs no handling here; wpl counts words, not bytes.
ByteBitmap ToBytes(PIX* pix) {
    ByteBitmap b;
    b.width = pixGetWidth(pix);
    b.height = pixGetHeight(pix);
    b.px.resize(static_cast<std::size_t>(UInt64{b.width} * b.height));
    const l_uint32* data = pixGetData(pix);
    const l_int32 wpl = pixGetWpl(pix);
    for (UInt32 y = 0; y < b.height; ++y) {
        const l_uint32* line = data + static_cast<std::size_t>(y) * wpl;
        for (UInt32 x = 0; x < b.width; ++x) b.px[UInt64{y} * b.width + x] = GET_DATA_BIT(line, x) ? 1 : 0;
    }
    return b;
}

// Builds the data part of a generic region segment that covers the whole bitmap from (0, 0):
// region info, flags, the adaptive template pixels, then the arithmetic-coded rows. Template 0
// forms its context from 16 pixels, hence 65536 context states, which start at 0 as a decoder's
// do.
std::vector<unsigned char> GenericRegionData(const ByteBitmap& bitmap) {
    std::vector<unsigned char> d;
    jbig2::PutRegionInfo(d, bitmap.width, bitmap.height, 0, 0);
    d.push_back(0);  // arithmetic coding, template 0, no typical prediction
    d.insert(d.end(), jbig2::kGenericAT, jbig2::kGenericAT + 8);
    MQEncoder mq;
    std::vector<unsigned char> contexts(65536, 0);
    jbig2::EncodeGenericBitmap(mq, contexts, bitmap);
    const std::vector<unsigned char> coded = mq.Finish();
    d.insert(d.end(), coded.begin(), coded.end());
    return d;
}

// pixDestroy drops one reference and nulls the pointer it is given, here the local parameter. A
// PixPtr that holds a clone therefore releases only its own reference.
struct PixDeleter {
    void operator()(PIX* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

// A 1-bit Leptonica image of the page: rows padded to 32-bit words, the
// bytes of each word in Leptonica's order, the bits past the width clear.
PixPtr ToPix(const BiLevelBitmap& page) {
    PixPtr pix(pixCreate(static_cast<l_int32>(page.width), static_cast<l_int32>(page.height), 1));
    KZR_VERIFY(pix != nullptr, "Could not allocate a %u x %u bi-level image", static_cast<unsigned>(page.width),
               static_cast<unsigned>(page.height));
    const l_int32 wpl = pixGetWpl(pix.get());
    const UInt64 row_bytes = (UInt64{page.width} + 7) / 8;
    for (UInt32 y = 0; y < page.height; ++y) {
        auto* line = reinterpret_cast<unsigned char*>(pixGetData(pix.get()) + static_cast<std::size_t>(y) * wpl);
        std::memcpy(line, page.data + UInt64{y} * page.stride, static_cast<std::size_t>(row_bytes));
    }
    // memcpy left the bytes in memory order, but Leptonica takes the leftmost pixel from the top
    // bit of a word. On a little-endian host the copied bytes 01 02 03 04 must become the word
    // 0x01020304; on a big-endian one this call changes nothing.
    pixEndianByteSwap(pix.get());
    // The caller's last byte may carry set bits past the width. This follows the swap because the
    // pad bits are located within words in Leptonica's order.
    pixSetPadBits(pix.get(), 0);
    return pix;
}

// The classifier's corner for a component can be a pixel off (seen on the
// first member of a class): take the position within two pixels of it where
// the template differs least from the page.
void AlignInstance(const ByteBitmap& page, const ByteBitmap& symbol, Int64& x, Int64& y) {
    constexpr int kReach = 2;
    UInt64 best = ~UInt64{0};
    Int64 best_x = x, best_y = y;
    for (int dy = -kReach; dy <= kReach; ++dy) {
        for (int dx = -kReach; dx <= kReach; ++dx) {
            UInt64 diff = 0;
            // A candidate is dropped between rows once it is worse than the best. The test is <=
            // so that a candidate equal to the best is still counted to its end: with best = 5,
            // stopping at a partial 5 would let the centre pass for a tie while later rows still
            // differ.
            for (UInt32 sy = 0; sy < symbol.height && diff <= best; ++sy)
                for (UInt32 sx = 0; sx < symbol.width; ++sx)
                    diff += symbol.px[UInt64{sy} * symbol.width + sx] != page.At(x + dx + sx, y + dy + sy);
            // On a tie the classifier's own position wins over a shifted one; among shifted
            // positions the first one scanned stays.
            if (diff < best || (diff == best && dx == 0 && dy == 0)) {
                best = diff;
                best_x = x + dx;
                best_y = y + dy;
            }
        }
    }
    x = best_x;
    y = best_y;
}

}  // namespace

// Needs no dictionary, so the page information can take segment number 0 and the region number 1,
// both belonging to page 1.
std::vector<unsigned char> JBIG2EncodeGenericPage(const BiLevelBitmap& page, int xres, int yres) {
    CheckPage(page);
    const ByteBitmap bitmap = ToBytes(page);
    std::vector<unsigned char> out;
    jbig2::AppendSegment(out, 0, jbig2::e_page_information, {}, 1,
                         jbig2::PageInformation(page.width, page.height, xres, yres, true));
    jbig2::AppendSegment(out, 1, jbig2::e_immediate_lossless_generic_region, {}, 1, GenericRegionData(bitmap));
    return out;
}

// State of the symbol path. The classifier numbers pages and classes in its own order; pages
// follows the same page order, while symbols is re-sorted, so class numbers must be mapped before
// they index it.
struct JBIG2Encoder::Impl {
    struct Instance {
        UInt32 symbol;  // index in dictionary order
        Int64 x, y;
    };
    // The image is kept after classification because ProducePage aligns instances against it and
    // looks for the pixels they miss. The instances stay empty until PagesComplete fills them.
    struct Page {
        PixPtr pix;
        std::vector<Instance> instances;
    };

    JBCLASSER* classer = nullptr;
    int xres = 0, yres = 0;
    std::vector<Page> pages;
    std::vector<ByteBitmap> symbols;  // dictionary order
    bool complete = false;

    ~Impl() {
        if (classer) jbClasserDestroy(&classer);
    }
};

JBIG2Encoder::JBIG2Encoder(float threshold, float weight, int xres, int yres, bool, int) : m_impl(new Impl) {
    // The classifier's default size cap: larger components become no symbol
    // and reach the page through the generic region of missed pixels.
    m_impl->classer = jbCorrelationInit(JB_CONN_COMPS, 0, 0, threshold, weight);
    KZR_VERIFY(m_impl->classer != nullptr, "Could not create the JBIG2 classifier");
    // The first member of each class is its template, without the border
    // the classifier adds to its own copies.
    m_impl->classer->keep_pixaa = 1;
    m_impl->xres = xres;
    m_impl->yres = yres;
}

// Defaulted here, where Impl is a complete type, because unique_ptr needs that to delete it.
JBIG2Encoder::~JBIG2Encoder() = default;

void JBIG2Encoder::AddPage(const BiLevelBitmap& page) {
    KZR_VERIFY(!m_impl->complete, "Pages cannot be added to a completed JBIG2 context");
    CheckPage(page);
    PixPtr pix = ToPix(page);
    KZR_VERIFY(jbAddPage(m_impl->classer, pix.get()) == 0, "The JBIG2 classifier failed on page %zu",
               m_impl->pages.size());
    // Stored only once the classifier has accepted the page, so that the page numbers it records
    // in napage index this vector.
    m_impl->pages.push_back({std::move(pix), {}});
}

std::vector<unsigned char> JBIG2Encoder::PagesComplete() {
    Impl& m = *m_impl;
    KZR_VERIFY(!m.complete, "The JBIG2 pages are already complete");
    // Closes the context to AddPage and to a second call, which would append the symbols again and
    // shift nothing to match.
    m.complete = true;
    JBCLASSER* c = m.classer;
    const l_int32 nclass = c->nclass;

    // Templates in dictionary order: by height, then width.
    std::vector<ByteBitmap> templates(static_cast<std::size_t>(nclass));
    for (l_int32 i = 0; i < nclass; ++i) {
        // Member 0 of the class is its template. The clone shares pixels with the classifier's
        // image, and ToBytes copies them out.
        PixPtr pix(pixaaGetPix(c->pixaa, i, 0, L_CLONE));
        KZR_VERIFY(pix != nullptr, "JBIG2 class %d has no member", static_cast<int>(i));
        templates[static_cast<std::size_t>(i)] = ToBytes(pix.get());
    }
    std::vector<UInt32> order(static_cast<std::size_t>(nclass));
    for (UInt32 i = 0; i < order.size(); ++i) order[i] = i;
    // The dictionary loop below relies on this order: equal heights must be adjacent to form one
    // height class, and heights must not fall from one class to the next.
    std::stable_sort(order.begin(), order.end(), [&](UInt32 a, UInt32 b) {
        if (templates[a].height != templates[b].height) return templates[a].height < templates[b].height;
        return templates[a].width < templates[b].width;
    });
    // The inverse of order, from class to dictionary index. Classes of heights 12, 8 and 10 give
    // order {1, 2, 0} and symbol_of {2, 0, 1}. The templates are moved out only now because the
    // sort compares them.
    std::vector<UInt32> symbol_of(order.size());
    for (UInt32 i = 0; i < order.size(); ++i) {
        symbol_of[order[i]] = i;
        m.symbols.push_back(std::move(templates[order[i]]));
    }

    // Instances per page, from the classifier's placement of each component.
    const l_int32 ncomp = numaGetCount(c->naclass);
    for (l_int32 i = 0; i < ncomp; ++i) {
        l_int32 cls = 0, page = 0, x = 0, y = 0;
        numaGetIValue(c->naclass, i, &cls);
        numaGetIValue(c->napage, i, &page);
        ptaGetIPt(c->ptaul, i, &x, &y);
        KZR_VERIFY(cls >= 0 && cls < nclass && page >= 0 && static_cast<std::size_t>(page) < m.pages.size(),
                   "The JBIG2 classifier gave an invalid component");
        m.pages[static_cast<std::size_t>(page)].instances.push_back({symbol_of[static_cast<std::size_t>(cls)], x, y});
    }

    // The symbol dictionary: height classes of ascending height, each ended
    // by an out-of-band width; every symbol exported.
    std::vector<unsigned char> d;
    d.push_back(0);  // arithmetic coding, no refinement, template 0
    d.push_back(0);
    d.insert(d.end(), jbig2::kGenericAT, jbig2::kGenericAT + 8);
    // The number of exported symbols, then the number of new ones; they are equal because no other
    // dictionary is imported and none is held back.
    jbig2::PutUInt32(d, static_cast<UInt32>(m.symbols.size()));
    jbig2::PutUInt32(d, static_cast<UInt32>(m.symbols.size()));
    MQEncoder mq;
    jbig2::IntContexts iadh, iadw, iaex;
    // One set of contexts serves all the symbols. It adapts from bitmap to bitmap, and the
    // decoder's set does the same, so it must not be reset between symbols.
    std::vector<unsigned char> generic(65536, 0);
    std::size_t i = 0;
    Int64 height = 0;
    // Heights are coded as differences between classes, widths as differences that restart from 0
    // in each class. Symbols of 7x8, 9x8 and 5x12 (width x height) give height 8, widths 7 and 2,
    // out-of-band, then height 4, width 5, out-of-band. Without any symbol the loop is skipped and
    // an empty dictionary is still written.
    while (i < m.symbols.size()) {
        const Int64 h = m.symbols[i].height;
        jbig2::EncodeInteger(mq, iadh, h - height);
        height = h;
        Int64 width = 0;
        for (; i < m.symbols.size() && m.symbols[i].height == h; ++i) {
            jbig2::EncodeInteger(mq, iadw, static_cast<Int64>(m.symbols[i].width) - width);
            width = m.symbols[i].width;
            jbig2::EncodeGenericBitmap(mq, generic, m.symbols[i]);
        }
        jbig2::EncodeOOB(mq, iadw);
    }
    // Export flags as runs: none skipped, then all exported.
    jbig2::EncodeInteger(mq, iaex, 0);
    jbig2::EncodeInteger(mq, iaex, static_cast<Int64>(m.symbols.size()));
    const std::vector<unsigned char> coded = mq.Finish();
    d.insert(d.end(), coded.begin(), coded.end());

    std::vector<unsigned char> out;
    jbig2::AppendSegment(out, 0, jbig2::e_symbol_dictionary, {}, 0, d);
    return out;
}

// Works on a copy of the page's instances and leaves Impl unchanged, so pages can be produced in
// any order and more than once.
std::vector<unsigned char> JBIG2Encoder::ProducePage(int index, int xres, int yres) {
    Impl& m = *m_impl;
    KZR_VERIFY(m.complete, "The JBIG2 pages must be completed before a page is produced");
    KZR_VERIFY(index >= 0 && static_cast<std::size_t>(index) < m.pages.size(), "No JBIG2 page %d", index);
    Impl::Page& page = m.pages[static_cast<std::size_t>(index)];
    const UInt32 w = static_cast<UInt32>(pixGetWidth(page.pix.get()));
    const UInt32 h = static_cast<UInt32>(pixGetHeight(page.pix.get()));
    std::vector<unsigned char> out;
    UInt32 number = 1;
    jbig2::AppendSegment(out, number++, jbig2::e_page_information, {}, 1,
                         jbig2::PageInformation(w, h, xres > 0 ? xres : m.xres, yres > 0 ? yres : m.yres, false));

    // Instances go in strips of one row each (top-left reference corner),
    // sorted by row then column.
    std::vector<Impl::Instance> inst = page.instances;
    const ByteBitmap page_px = ToBytes(page.pix.get());
    // Must precede the sort, since alignment can change the row and column the sort goes by.
    for (Impl::Instance& in : inst) AlignInstance(page_px, m.symbols[in.symbol], in.x, in.y);
    std::stable_sort(inst.begin(), inst.end(), [](const Impl::Instance& a, const Impl::Instance& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    // Starts blank. If the page has no instances it stays so, and all its black pixels go to the
    // generic region.
    PixPtr drawn(pixCreate(static_cast<l_int32>(w), static_cast<l_int32>(h), 1));
    KZR_VERIFY(drawn != nullptr, "Could not allocate a %u x %u bi-level image", static_cast<unsigned>(w),
               static_cast<unsigned>(h));
    if (!inst.empty()) {
        // The smallest number of bits that can tell all the symbols apart: 5 symbols need 3, a
        // single symbol needs 0. The decoder derives the same length from the dictionary's size.
        int code_bits = 0;
        while ((UInt64{1} << code_bits) < m.symbols.size()) ++code_bits;
        std::vector<unsigned char> d;
        jbig2::PutRegionInfo(d, w, h, 0, 0);
        // Flags: arithmetic, no refinement, one-row strips, top-left corner,
        // not transposed, operator OR, default pixel 0, no S offset.
        d.push_back(0x00);
        d.push_back(0x10);
        jbig2::PutUInt32(d, static_cast<UInt32>(inst.size()));
        MQEncoder mq;
        jbig2::IntContexts iadt, iafs, iads;
        std::vector<unsigned char> iaid(std::size_t{2} << code_bits, 0);
        jbig2::EncodeInteger(mq, iadt, 0);  // STRIPT starts at 0
        Int64 strip_t = 0, first_s = 0;
        // Each pass codes one row of instances. For instances at (10, 20) of width 6, (18, 20) and
        // (7, 25), it codes row step 20, first column 10, then a gap of 18 - 15 = 3 and
        // out-of-band; the next strip has row step 5 and first column 7 - 10 = -3, relative to the
        // previous strip's first column. As a strip is one row high, no row offset is coded per
        // instance.
        for (std::size_t k = 0; k < inst.size();) {
            const Int64 t = inst[k].y;
            jbig2::EncodeInteger(mq, iadt, t - strip_t);
            strip_t = t;
            jbig2::EncodeInteger(mq, iafs, inst[k].x - first_s);
            first_s = inst[k].x;
            Int64 cur_s = inst[k].x;
            for (bool first = true; k < inst.size() && inst[k].y == t; ++k, first = false) {
                const ByteBitmap& sym = m.symbols[inst[k].symbol];
                if (!first) jbig2::EncodeInteger(mq, iads, inst[k].x - cur_s);
                jbig2::EncodeSymbolID(mq, iaid, inst[k].symbol, code_bits);
                // The decoder moves on by the symbol's width less one, so the next gap counts from
                // the symbol's last column: 10 + 6 - 1 = 15. Gaps may be negative when symbols
                // overlap.
                cur_s = inst[k].x + static_cast<Int64>(sym.width) - 1;
            }
            jbig2::EncodeOOB(mq, iads);
        }
        const std::vector<unsigned char> coded = mq.Finish();
        d.insert(d.end(), coded.begin(), coded.end());
        jbig2::AppendSegment(out, number++, jbig2::e_immediate_text_region, {0}, 1, d);

        // What the text region draws, to find the black pixels it misses.
        for (const Impl::Instance& in : inst) {
            const ByteBitmap& sym = m.symbols[in.symbol];
            for (UInt32 sy = 0; sy < sym.height; ++sy)
                for (UInt32 sx = 0; sx < sym.width; ++sx)
                    if (sym.px[UInt64{sy} * sym.width + sx]) {
                        const Int64 px = in.x + sx, py = in.y + sy;
                        // An instance may hang over the page's edge, for example after alignment
                        // moved it from column 0 to -2; only the part on the page is drawn.
                        if (px >= 0 && py >= 0 && px < w && py < h)
                            pixSetPixel(drawn.get(), static_cast<l_int32>(px), static_cast<l_int32>(py), 1);
                    }
        }
    }
    // Keeps pixels that are black on the page and not in drawn. Black pixels that a template adds
    // beyond the page's own are not recorded here and stay in the output.
    PixPtr missed(pixSubtract(nullptr, page.pix.get(), drawn.get()));
    KZR_VERIFY(missed != nullptr, "Could not compare the JBIG2 page with its symbols");
    l_int32 empty = 1;
    pixZero(missed.get(), &empty);
    // The second region is written only when something was missed, so a page that its symbols
    // cover fully ends with the text region, and a blank page with its page information.
    if (!empty) {
        jbig2::AppendSegment(out, number++, jbig2::e_immediate_generic_region, {}, 1,
                             GenericRegionData(ToBytes(missed.get())));
    }
    return out;
}

}  // namespace kzr::Filters
