/*
 * Reads a ZIP directory from memory and opens entries as filters over the same bytes. The
 * constructor does all the parsing: it finds the end record, follows it to the central directory,
 * checks each entry's local header and fills m_entries, then builds m_lookup as a sorted index
 * into it. FindPart searches that index and OpenPart turns the entry found into a filter chain.
 * OpenPart does no bounds checks of its own on the data range, so it depends on those made while
 * reading the directory.
 */
#include "ZIP/ZipPackage.h"

#include <algorithm>
#include <memory>

#include "Common/AsciiCase.h"
#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/Flate.h"

namespace kzr::opc {

namespace {

constexpr UInt32 kLocalHeaderSignature = 0x04034B50;
constexpr UInt32 kCentralHeaderSignature = 0x02014B50;
constexpr UInt32 kEndSignature = 0x06054B50;
constexpr UInt32 kZip64EndSignature = 0x06064B50;
constexpr UInt32 kZip64LocatorSignature = 0x07064B50;
// These are the fixed parts of the records; names, extra fields and comments come on top and are
// checked separately.
constexpr UInt64 kEndSize = 22;
constexpr UInt64 kZip64LocatorSize = 20;
constexpr UInt64 kZip64EndSize = 56;
constexpr UInt64 kCentralHeaderSize = 46;
constexpr UInt64 kLocalHeaderSize = 30;
constexpr UInt64 kMaxCommentSize = 0xFFFF;

UInt16 Get16(const unsigned char* p) { return static_cast<UInt16>(p[0] | p[1] << 8); }
// Bytes 50 4B 03 04 read as 0x04034B50. The upper half is widened before the shift, since a
// promoted int could overflow there. The readers check no bounds, so callers must do that first.
UInt32 Get32(const unsigned char* p) { return Get16(p) | UInt32{Get16(p + 2)} << 16; }
UInt64 Get64(const unsigned char* p) { return Get32(p) | UInt64{Get32(p + 4)} << 32; }

// Part names compare without the leading "/" and without ASCII case.
std::string FoldName(StringRef name) {
    std::string folded(name.data(), name.size());
    // Just one slash is dropped: "/Word/A.xml" becomes "word/a.xml".
    if (!folded.empty() && folded[0] == '/') folded.erase(0, 1);
    AsciiToLowerInPlace(folded.data(), folded.size());
    return folded;
}

// [offset, offset + length) lies inside [0, limit); no sum can wrap.
bool Inside(UInt64 offset, UInt64 length, UInt64 limit) { return offset <= limit && length <= limit - offset; }

}  // namespace

ZipPackage::ZipPackage(const unsigned char* data, UInt64 size) : m_data(data), m_size(size) {
    // Null with size 0 passes here and is then refused by ReadDirectory as too short.
    KZR_VERIFY(data != nullptr || size == 0, "no archive data");
    ReadDirectory();
}

ZipPackage::~ZipPackage() = default;

void ZipPackage::ReadDirectory() {
    // The end record: the last signature from which a whole record (and its
    // comment) fits.
    KZR_VERIFY(m_size >= kEndSize, "not a ZIP archive: too short for an end record");
    UInt64 end = m_size - kEndSize;
    // The search covers the longest comment a 16-bit length allows. For 70000 bytes it runs from
    // 69978 down to 4443; for 100 bytes, from 78 down to 0.
    const UInt64 lowest = m_size - kEndSize > kMaxCommentSize ? m_size - kEndSize - kMaxCommentSize : 0;
    for (;; --end) {
        if (Get32(m_data + end) == kEndSignature && Inside(end, kEndSize + Get16(m_data + end + 20), m_size)) break;
        // Checked before the decrement, so end never wraps below 0.
        KZR_VERIFY(end > lowest, "not a ZIP archive: no end record");
    }
    UInt64 count = Get16(m_data + end + 10);
    UInt64 cd_size = Get32(m_data + end + 12);
    UInt64 cd_offset = Get32(m_data + end + 16);
    UInt64 cd_limit = end;  // the directory ends before the records behind it

    // The locator sits directly before the end record. When it is there, the 64-bit values replace
    // all three read above.
    if (end >= kZip64LocatorSize && Get32(m_data + end - kZip64LocatorSize) == kZip64LocatorSignature) {
        const UInt64 locator = end - kZip64LocatorSize;
        const UInt64 record = Get64(m_data + locator + 8);
        KZR_VERIFY(Inside(record, kZip64EndSize, locator), "ZIP64 end record outside the archive");
        KZR_VERIFY(Get32(m_data + record) == kZip64EndSignature, "no ZIP64 end record where the locator points");
        count = Get64(m_data + record + 32);
        cd_size = Get64(m_data + record + 40);
        cd_offset = Get64(m_data + record + 48);
        cd_limit = record;
    }
    KZR_VERIFY(Inside(cd_offset, cd_size, cd_limit), "central directory outside the archive");
    // Each header takes at least 46 bytes, so a 100-byte directory can hold two entries. This also
    // keeps a false count from making the reserve below huge.
    KZR_VERIFY(count <= cd_size / kCentralHeaderSize, "more entries than the central directory can hold");

    m_entries.reserve(static_cast<std::size_t>(count));
    const unsigned char* cd = m_data + cd_offset;
    UInt64 at = 0;
    for (UInt64 i = 0; i < count; ++i) {
        KZR_VERIFY(Inside(at, kCentralHeaderSize, cd_size), "central header outside the directory");
        const unsigned char* h = cd + at;
        KZR_VERIFY(Get32(h) == kCentralHeaderSignature, "bad central header signature");
        const UInt64 name_len = Get16(h + 28), extra_len = Get16(h + 30), comment_len = Get16(h + 32);
        KZR_VERIFY(Inside(at + kCentralHeaderSize, name_len + extra_len + comment_len, cd_size),
                   "central header runs past the directory");
        Entry e;
        e.flags = Get16(h + 8);
        e.method = Get16(h + 10);
        e.crc = Get32(h + 16);
        e.compressed_size = Get32(h + 20);
        e.uncompressed_size = Get32(h + 24);
        UInt64 local = Get32(h + 42);
        e.name.assign(reinterpret_cast<const char*>(h + kCentralHeaderSize), name_len);

        // ZIP64 extra field: the values that did not fit, in the order
        // uncompressed size, compressed size, local header offset.
        const unsigned char* extra = h + kCentralHeaderSize + name_len;
        // One to three bytes left at the end are too few for a tag and a length, and are ignored.
        for (UInt64 x = 0; x + 4 <= extra_len;) {
            const UInt16 tag = Get16(extra + x);
            const UInt64 data_len = Get16(extra + x + 2);
            KZR_VERIFY(Inside(x + 4, data_len, extra_len), "extra field runs past its header");
            if (tag == 0x0001) {
                const unsigned char* v = extra + x + 4;
                UInt64 left = data_len;
                for (UInt64* field : {&e.uncompressed_size, &e.compressed_size, &local}) {
                    // Only fields at the marker take 8 bytes from the data. If just the compressed
                    // size is marked, the first 8 bytes belong to it. A marker with no ZIP64 field
                    // stays as a plain number and meets the checks below.
                    if (*field != 0xFFFFFFFFu) continue;
                    KZR_VERIFY(left >= 8, "ZIP64 extra field too short");
                    *field = Get64(v);
                    v += 8;
                    left -= 8;
                }
            }
            x += 4 + data_len;
        }

        KZR_VERIFY(Inside(local, kLocalHeaderSize, m_size), "local header outside the archive");
        KZR_VERIFY(Get32(m_data + local) == kLocalHeaderSignature, "bad local header signature");
        // The local header has its own name and extra lengths, which may differ from the central
        // ones, so the data offset must be worked out from these.
        const UInt64 local_names = UInt64{Get16(m_data + local + 26)} + Get16(m_data + local + 28);
        KZR_VERIFY(Inside(local + kLocalHeaderSize, local_names, m_size), "local header runs past the archive");
        e.data_offset = local + kLocalHeaderSize + local_names;
        KZR_VERIFY(Inside(e.data_offset, e.compressed_size, m_size), "entry data runs past the archive");

        m_entries.push_back(std::move(e));
        // Uses the saved lengths, as e has been moved from by now.
        at += kCentralHeaderSize + name_len + extra_len + comment_len;
    }

    m_lookup.reserve(m_entries.size());
    // Holds indices into m_entries, in directory order until the sort.
    for (UInt32 i = 0; i < m_entries.size(); ++i) m_lookup.emplace_back(FoldName(m_entries[i].name), i);
    // Stable: the first of two matching names stays first.
    std::stable_sort(m_lookup.begin(), m_lookup.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

// The result points into m_entries and so lives as long as the package. With equal names
// lower_bound lands on the first, which the stable sort kept in directory order.
const iPackagePart* ZipPackage::FindPart(StringRef full_name) const {
    const std::string key = FoldName(full_name);
    const auto at = std::lower_bound(m_lookup.begin(), m_lookup.end(), key,
                                     [](const auto& item, const std::string& k) { return item.first < k; });
    if (at == m_lookup.end() || at->first != key) return nullptr;
    return &m_entries[at->second];
}

Filters::FilterPtr ZipPackage::OpenPart(const iPackagePart& part) const {
    const Entry* e = dynamic_cast<const Entry*>(&part);
    // The part must be the very object that FindPart or GetEntry gave; a copy of an Entry lies
    // outside the array and is refused.
    KZR_VERIFY(e && !m_entries.empty() && e >= m_entries.data() && e < m_entries.data() + m_entries.size(),
               "the part is not one of this package");
    KZR_VERIFY((e->flags & 1) == 0, "encrypted entry %s", e->name.c_str());
    // Bounded to the compressed size, so reading ends with this entry's data and does not run on
    // into the next header.
    auto stored = std::make_unique<Filters::ExtBufInputFilter>(m_data + e->data_offset, e->compressed_size);
    if (e->method == 0) return stored;
    KZR_VERIFY(e->method == 8, "unsupported compression method %u of %s", unsigned{e->method}, e->name.c_str());
    // The decoder takes ownership of the stored filter, so the caller has one object to keep.
    return std::make_unique<Filters::FlateDecode>(std::move(stored), 4096, true);
}

}  // namespace kzr::opc
