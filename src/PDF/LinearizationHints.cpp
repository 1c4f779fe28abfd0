#include "PDF/LinearizationHints.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "Common/Exception.h"
#include "Filters/BitStreamWriter.h"
#include "Filters/Flate.h"
#include "Filters/MemoryFilter.h"
#include "PDF/Linearization.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {

using SDF::Indirect;

namespace {

// The placeholder the ordering pass prints for values not known yet; the
// starting minimum of lengths.
constexpr UInt64 kLengthPlaceholder = 1845000000000000000ull;

UInt64 OffsetOf(SDF::SDFDoc& doc, UInt32 obj_num) { return doc.GetObj(obj_num)->GetOffset(); }

// Every field is written as its low 32 bits (or fewer).
void Put(Filters::BitStreamFltWriter& bits, UInt64 value, int width) {
    bits.Write(static_cast<UInt32>(value), width);
}

// A group of per-entry values: nothing when the width is 0, then align.
template <class Values>
void PutGroup(Filters::BitStreamFltWriter& bits, const Values& values, UInt64 least, int width) {
    if (width <= 0) return;
    for (UInt64 v : values) Put(bits, v - least, width);
    bits.Align();
}

struct MinMax {
    UInt64 least;
    UInt64 greatest = 0;
    explicit MinMax(UInt64 initial_least) : least(initial_least) {}
    void Add(UInt64 v) {
        least = std::min(least, v);
        greatest = std::max(greatest, v);
    }
    // No value added: the difference is 0.
    UInt64 Spread() const { return greatest > least ? greatest - least : 0; }
};

// The identifiers of a page's shared objects: its own set, then its group.
// An object without an identifier (a shared object placed before the
// shared section) is left out, so that the reference count, the
// identifiers and the numerators agree.
std::vector<UInt32> PageIdentifiers(const LinInfo& info, const PageShared& shared) {
    std::vector<UInt32> ids;
    auto add = [&](const ObjSet& set) {
        for (Indirect* obj : set) {
            auto it = info.shared_index.find(obj);
            if (it != info.shared_index.end()) ids.push_back(it->second);
        }
    };
    add(shared.own);
    if (shared.group) add(*shared.group);
    return ids;
}

}  // namespace

int HintBitWidth(UInt64 v) {
    int n = 0;
    for (; v != 0; v >>= 1) ++n;
    return n;
}

UInt64 GetObjRunLength(SDF::SDFDoc& doc, UInt32 first, UInt32 count, UInt32 section_end,
                       SDF::SaveContext* context) {
    if (count == 0) return 0;
    const UInt64 start = OffsetOf(doc, first);
    const UInt64 next = UInt64{first} + count;
    const UInt32 size = doc.XRefSize();
    UInt64 end;
    Indirect* after = next < size && next < section_end ? doc.FindEntry(static_cast<UInt32>(next)) : nullptr;
    if (after && after->GetEntryType() != Indirect::e_compressed) {
        end = after->GetOffset();
    } else {
        Indirect* last = doc.GetObj(static_cast<UInt32>(next - 1));
        end = last->GetOffset() + GetObjLength(*last, context);
    }
    return end > start ? end - start : 0;
}

void WriteHintStreams(SDF::SDFDoc& doc, LinInfo& info, UInt64 hint_offset, SDF::SaveContext* context) {
    KZR_VERIFY(info.hint_stream && !info.page_ranges.empty(), "No hint stream or no pages to describe");
    KZR_VERIFY(info.page_object_counts.size() == info.page_ranges.size() &&
                   info.page_shared.size() == info.page_ranges.size() &&
                   (info.page_thumb_counts.empty() || info.page_thumb_counts.size() == info.page_ranges.size()),
               "Page records of the linearization do not agree");

    auto memory = std::make_unique<Filters::MemoryFilter>(4096, false);
    Filters::BitStreamFltWriter bits(memory.get());

    const size_t pages = info.page_ranges.size();
    // Offsets from the linearization dictionary on are those of the
    // first-page part of the file: ranges of the main part stop before it.
    const UInt32 main_end = info.lin_dict ? info.lin_dict->GetObjNum() : ~UInt32{0};
    auto run_length = [&](UInt32 first, UInt32 count) {
        return GetObjRunLength(doc, first, count, main_end, context);
    };
    const UInt64 first_count = info.first_page_count();
    const UInt32 first_page_num = info.first_page_range().page->GetObjNum();
    const UInt64 first_section = OffsetOf(doc, info.hint_stream->GetObjNum()) - OffsetOf(doc, first_page_num);

    // 1. Page offset hint table.
    MinMax counts(kLengthPlaceholder);
    for (UInt32 c : info.page_object_counts) counts.Add(c);
    std::vector<UInt64> lengths(pages);
    MinMax page_lengths(kLengthPlaceholder);
    for (size_t i = 0; i < pages; ++i) {
        const UInt32 page = info.page_ranges[i].page->GetObjNum();
        const UInt32 last = info.page_ranges[i].last->GetObjNum();
        lengths[i] = run_length(page, last >= page ? last - page + 1 : 0);
        page_lengths.Add(lengths[i]);
    }
    std::vector<std::vector<UInt32>> ids(pages);
    std::vector<UInt64> references(pages);
    UInt64 most_references = first_count;
    // The first page lists no shared objects: everything it uses lies in
    // its own section, which readers fetch whole.
    for (size_t i = 1; i < pages; ++i) {
        ids[i] = PageIdentifiers(info, info.page_shared[i]);
        references[i] = ids[i].size();
        most_references = std::max(most_references, references[i]);
    }
    const int b1 = HintBitWidth(counts.Spread());
    const int b2 = HintBitWidth(page_lengths.Spread());
    const int b3 = HintBitWidth(most_references);
    const int b4 = HintBitWidth(first_count + info.shared_objects.size());

    Put(bits, counts.least, 32);
    Put(bits, hint_offset, 32);
    Put(bits, b1, 16);
    Put(bits, page_lengths.least, 32);
    Put(bits, b2, 16);
    Put(bits, 0, 32);
    Put(bits, 0, 16);
    Put(bits, 0, 32);
    Put(bits, b2, 16);
    Put(bits, b3, 16);
    Put(bits, b4, 16);
    Put(bits, 4, 16);
    Put(bits, 8, 16);

    std::vector<UInt64> page_counts(info.page_object_counts.begin(), info.page_object_counts.end());
    PutGroup(bits, page_counts, counts.least, b1);
    PutGroup(bits, lengths, page_lengths.least, b2);
    PutGroup(bits, references, 0, b3);
    if (b4 > 0) {
        for (const auto& page_ids : ids)
            for (UInt32 id : page_ids) Put(bits, id, b4);
        bits.Align();
    }
    for (const auto& page_ids : ids)
        for (size_t k = 0; k < page_ids.size(); ++k) Put(bits, 0, 4);
    bits.Align();
    // Content stream lengths: not given, but the field width is kept.
    if (b2 > 0) {
        for (size_t i = 0; i < pages; ++i) Put(bits, 0, b2);
        bits.Align();
    }
    bits.Flush();
    const UInt64 shared_table = bits.GetByteCount();

    // 2. Shared object hint table: the first page's objects, then the
    // shared objects, one object per group.
    MinMax entry_lengths(kLengthPlaceholder);
    std::vector<UInt64> entries;
    entries.reserve(first_count + info.shared_objects.size());
    for (UInt64 k = 0; k < first_count; ++k) {
        entries.push_back(GetObjLength(*doc.GetObj(static_cast<UInt32>(first_page_num + k)), context));
        entry_lengths.Add(entries.back());
    }
    for (Indirect* obj : info.shared_objects) {
        entries.push_back(GetObjLength(*obj, context));
        entry_lengths.Add(entries.back());
    }
    const int b5 = HintBitWidth(entry_lengths.Spread());
    UInt32 first_shared = 1;
    UInt64 shared_location = 0;
    if (!info.shared_objects.empty()) {
        first_shared = info.shared_objects.front()->GetObjNum();
        shared_location = first_section + hint_offset + OffsetOf(doc, first_shared) - OffsetOf(doc, 1);
    }

    Put(bits, first_shared, 32);
    Put(bits, shared_location, 32);
    Put(bits, first_count, 32);
    Put(bits, first_count + info.shared_objects.size(), 32);
    Put(bits, 0, 16);
    Put(bits, entry_lengths.least, 32);
    Put(bits, b5, 16);
    PutGroup(bits, entries, entry_lengths.least, b5);
    // No signatures.
    for (size_t k = 0; k < entries.size(); ++k) Put(bits, 0, 1);
    bits.Flush();

    // Where an object of the main part lies when the hint stream is left
    // out: object 1 follows the first-page section. (Counting from the end
    // of the shared objects instead gives the same when there are some, and
    // misses G + D when there are none.)
    auto location_after_shared = [&](UInt32 obj_num) {
        return hint_offset + first_section + (obj_num > 1 ? OffsetOf(doc, obj_num) - OffsetOf(doc, 1) : 0);
    };

    // 3. Thumbnail hint table.
    bool thumbs_written = false;
    UInt64 thumb_table = 0;
    if (info.has_thumbs) {
        thumbs_written = true;
        thumb_table = bits.GetByteCount();
        const UInt64 location = location_after_shared(info.thumb_first);
        std::vector<UInt64> skipped, thumb_counts, thumb_lengths;
        MinMax count_stats(0xFFFFFFFFu), length_stats(0xFFFFFFFFu);
        UInt64 run = 0, longest_run = 0;
        UInt32 running = info.thumb_first;
        for (UInt32 k : info.page_thumb_counts) {
            if (k == 0) {
                longest_run = std::max(longest_run, ++run);
                continue;
            }
            skipped.push_back(run);
            run = 0;
            thumb_counts.push_back(k);
            thumb_lengths.push_back(run_length(running, k));
            running += k;
            count_stats.Add(k);
            length_stats.Add(thumb_lengths.back());
        }
        UInt64 count_spread = count_stats.Spread(), length_spread = length_stats.Spread();
        if (thumb_counts.empty()) count_spread = length_spread = 1;
        const int t1 = HintBitWidth(longest_run);
        const int t2 = HintBitWidth(length_spread);
        const int t3 = HintBitWidth(count_spread);
        Put(bits, info.thumb_first, 32);
        Put(bits, location, 32);
        Put(bits, thumb_counts.size(), 32);
        Put(bits, t1, 16);
        Put(bits, length_stats.least, 32);
        Put(bits, t2, 16);
        Put(bits, count_stats.least, 32);
        Put(bits, t3, 16);
        for (int k = 0; k < 4; ++k) Put(bits, 0, 32);
        PutGroup(bits, skipped, 0, t1);
        PutGroup(bits, thumb_counts, count_stats.least, t3);
        PutGroup(bits, thumb_lengths, length_stats.least, t2);
        bits.Flush();
    }

    // 4. Outline hint table (generic).
    bool outlines_written = false;
    UInt64 outline_table = 0;
    if (info.outline_count != 0) {
        outlines_written = true;
        outline_table = bits.GetByteCount();
        const UInt64 length = run_length(info.outline_first, info.outline_count);
        // Outlines opened with the document end the first-page section.
        const UInt64 location = first_page_num < info.outline_first
                                    ? hint_offset + first_section - length
                                    : location_after_shared(info.outline_first);
        Put(bits, info.outline_first, 32);
        Put(bits, location, 32);
        Put(bits, info.outline_count, 32);
        Put(bits, length, 32);
        bits.Flush();
    }

    // 5. Named destination hint table (generic).
    bool dests_written = false;
    UInt64 dests_table = 0;
    if (info.dests_count != 0) {
        dests_written = true;
        dests_table = bits.GetByteCount();
        Put(bits, info.dests_first, 32);
        Put(bits, location_after_shared(info.dests_first), 32);
        Put(bits, info.dests_count, 32);
        Put(bits, run_length(info.dests_first, info.dests_count), 32);
        bits.Flush();
    }

    // 6. The tables become the hint stream's data.
    const UInt64 size = memory->Count();
    memory->SetAsInputFilter();
    info.hint_stream->SetStreamData(memory->GetBuffer(), size,
                                    std::make_unique<Filters::FlateEncode>(nullptr, -1, 4096));
    info.hint_stream->Put(SDF::Name("S"), new SDF::Number(static_cast<double>(shared_table)));
    if (thumbs_written) info.hint_stream->Put(SDF::Name("T"), new SDF::Number(static_cast<double>(thumb_table)));
    if (outlines_written) info.hint_stream->Put(SDF::Name("O"), new SDF::Number(static_cast<double>(outline_table)));
    if (dests_written) info.hint_stream->Put(SDF::Name("E"), new SDF::Number(static_cast<double>(dests_table)));

    // 7. Entry 0 is written as a free entry at offset 0.
    if (Indirect* head = doc.FindEntry(0)) head->SetOffset(0);
}

}  // namespace kzr::PDF
