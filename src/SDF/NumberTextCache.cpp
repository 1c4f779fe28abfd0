#include "SDF/NumberTextCache.h"

#include <algorithm>
#include <mutex>
#include <typeinfo>
#include <vector>

#include "Common/Exception.h"
#include "Filters/NumberText.h"
#include "SDF/Indirect.h"
#include "SDF/Number.h"
#include "SDF/ObjParser.h"
#include "SDF/OriginalStringNumber.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SDFLimits.h"
#include "SDF/SaveContext.h"

namespace kzr::SDF {
namespace {

// A number as PDF writes it: an optional sign, digits with at most one
// point and at least one digit. Texts that the tokenizer only tolerates
// ("--4", "1.-5", "12a") are formatted afresh instead of copied into a new
// file.
bool IsPlainNumberText(StringRef text) {
    const char* p = text.data();
    const char* end = p + text.size();
    if (p != end && (*p == '+' || *p == '-')) ++p;
    bool digits = false;
    bool point = false;
    for (; p != end; ++p) {
        if (*p >= '0' && *p <= '9') {
            digits = true;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

// Pairs each number of value with the number at the same place in copy (by
// the same dictionary keys and array indexes), without entering references.
// One pass over both, so an object of many numbers costs no more per number
// than a small one.
void PairNumbers(const Obj* value, Obj* copy, NumberTextCache& cache) {
    struct Place {
        const Obj* value;
        Obj* copy;
        UInt32 depth;
    };
    std::vector<Place> pending{{value, copy, 0}};
    while (!pending.empty()) {
        const Place place = pending.back();
        pending.pop_back();
        const Obj* v = place.value;
        Obj* c = place.copy;
        if (!v || !c || v->IsIndirect() || c->IsIndirect()) continue;
        if (v->IsNumber()) {
            const auto* number = dynamic_cast<const Number*>(v);
            const auto* original = dynamic_cast<const OriginalStringNumber*>(c);
            if (number && original) cache.m_texts.emplace(number, original);
            continue;
        }
        // Deeper than any file holds: nothing there was read.
        if (place.depth >= kMaxNestingDepth) continue;
        if (v->IsArray()) {
            if (!c->IsArray()) continue;
            const UInt32 n = std::min(v->Size(), c->Size());
            for (UInt32 i = 0; i < n; ++i) pending.push_back({v->GetAt(i), c->GetAt(i), place.depth + 1});
        } else if ((v->IsDict() || v->IsStream()) && (c->IsDict() || c->IsStream())) {
            for (auto it = v->DictBegin(); it != v->DictEnd(); ++it) {
                const DictIterator found = c->Find(*it->first);
                if (found != c->DictEnd()) pending.push_back({it->second, found->second, place.depth + 1});
            }
        }
    }
}

// A place of the file, or false for an entry that has none: made after
// the places were recorded, or free, or never read from the file.
bool FindPlace(const NumberTextCache& cache, const Indirect& owner, UInt32& num, NumberTextCache::Place& place) {
    if (!cache.m_numbers.empty()) {
        const auto found = std::lower_bound(cache.m_numbers.begin(), cache.m_numbers.end(),
                                            std::make_pair(&owner, UInt32{0}));
        if (found == cache.m_numbers.end() || found->first != &owner) return false;
        num = found->second;
        place = cache.m_places[num];
    } else {
        num = owner.GetObjNum();
        place = {const_cast<Indirect*>(&owner), owner.GetOffset(), owner.GetGenWord(), owner.GetEntryType()};
    }
    return place.offset != 0 && place.offset != Indirect::kUnknownOffset && place.type != Indirect::e_free;
}

// The object stream that held object stream_num of the file: its entry
// while that still holds the stream, else a copy read again from the place
// recorded before the save dropped it. Null when the stream was dropped
// without a record: the texts of its objects are gone with it.
Indirect* ObjectStream(NumberTextCache& cache, SDFDocImpl& doc, UInt32 stream_num) {
    const NumberTextCache::Place* recorded =
        stream_num < cache.m_places.size() && cache.m_places[stream_num].entry ? &cache.m_places[stream_num] : nullptr;
    Indirect* entry = recorded ? recorded->entry : doc.m_xref.Get(stream_num);
    if (!recorded) {
        if (entry && entry->IsLoaded() && !entry->IsStream()) return nullptr;
        KZR_VERIFY(entry && entry->GetEntryType() == Indirect::e_used && entry->IsStream(), "Bad obj stream");
        return entry;
    }
    if (entry->GetEntryType() == Indirect::e_used && entry->IsStream()) return entry;
    KZR_VERIFY(recorded->type == Indirect::e_used && recorded->offset != 0, "Bad obj stream");
    if (cache.m_stream_copy && cache.m_stream_copy_num == stream_num) return cache.m_stream_copy.get();
    if (cache.m_stream_copy) cache.m_stream_copy->ReleaseRefObj();
    cache.m_stream_copy.reset();
    auto copy = std::make_unique<Indirect>(&doc, nullptr, recorded->offset, stream_num, recorded->gen_word,
                                           Indirect::e_used);
    try {
        cache.m_parser->GetObj(*copy);
        KZR_VERIFY(copy->IsStream(), "Bad obj stream");
    } catch (...) {
        copy->ReleaseRefObj();
        throw;
    }
    cache.m_stream_copy = std::move(copy);
    cache.m_stream_copy_num = stream_num;
    return cache.m_stream_copy.get();
}

// Re-reads the owner's object into the cache's copy and pairs its numbers,
// unless the cache holds that owner already. A failed re-read is remembered
// too, so the owner's other numbers neither retry nor report again.
void Refresh(NumberTextCache& cache, const Indirect& owner, UInt32 num, const NumberTextCache::Place& place) {
    SDFDocImpl* doc = owner.GetDocImpl();
    Filters::Filter* input = doc ? doc->m_source.m_input.get() : nullptr;
    if (cache.m_owner == &owner && cache.m_doc == doc && cache.m_input == input) return;
    cache.m_owner = nullptr;
    cache.m_texts.clear();
    if (cache.m_copy) cache.m_copy->ReleaseRefObj();
    cache.m_copy.reset();
    if (!doc || !input) {
        cache.m_owner = &owner;
        cache.m_doc = doc;
        cache.m_input = input;
        KZR_FAIL("Document is not attached to a file");
    }
    std::lock_guard<std::recursive_mutex> lock(doc->GetLoadMutex());
    if (!cache.m_parser || cache.m_doc != doc || cache.m_input != input) {
        if (cache.m_stream_copy) cache.m_stream_copy->ReleaseRefObj();
        cache.m_stream_copy.reset();
        cache.m_parser.reset();
        cache.m_reader_input = input->CreateInputIterator();
        cache.m_parser = std::make_unique<KeepOriginalStringObjParser>(doc, cache.m_reader_input.get());
        cache.m_doc = doc;
        cache.m_input = input;
    }
    cache.m_owner = &owner;
    Indirect* stream = nullptr;
    if (place.type == Indirect::e_compressed) {
        stream = ObjectStream(cache, *doc, static_cast<UInt32>(place.offset));
        if (!stream) return;
    }
    auto copy = std::make_unique<Indirect>(doc, nullptr, place.offset, num, place.gen_word, place.type);
    try {
        if (stream) {
            cache.m_parser->LoadCompressedObject(*copy, *stream);
        } else {
            cache.m_parser->GetObj(*copy);
        }
    } catch (...) {
        copy->ReleaseRefObj();
        throw;
    }
    cache.m_copy = std::move(copy);
    PairNumbers(owner.Resolve(false), cache.m_copy->Resolve(false), cache);
}

// Keeps the texts of the object just read that formatting would not give
// back: the others are written the same either way.
void KeepTexts(NumberTextCache& cache) {
    char buffer[Filters::kRealTextCapacity];
    for (const auto& [number, original] : cache.m_texts) {
        const StringRef source = original->GetSourceText();
        if (!IsPlainNumberText(source)) continue;
        const char* fresh = Filters::FormatReal(buffer, sizeof buffer, original->GetNumber());
        if (fresh && source == StringRef(fresh)) continue;
        cache.m_kept[number] = {original->GetNumber(), std::string(source.data(), source.size())};
    }
}

}  // namespace

NumberTextCache::NumberTextCache() = default;

NumberTextCache::~NumberTextCache() {
    if (m_copy) m_copy->ReleaseRefObj();
    if (m_stream_copy) m_stream_copy->ReleaseRefObj();
}

void NumberTextCache::AttachTo(SaveContext& context) {
    context.mp_number_text_state = this;
    context.m_number_text_lookup = &GetOriginalNumberString;
}

void NumberTextCache::RememberPlaces(SDFDocImpl& doc) {
    const UInt32 count = doc.m_xref.size();
    m_places.assign(count, Place{});
    m_numbers.clear();
    m_numbers.reserve(count);
    for (UInt32 num = 0; num < count; ++num) {
        Indirect* entry = doc.m_xref.Get(num);
        if (!entry) continue;
        m_places[num] = {entry, entry->GetOffset(), entry->GetGenWord(), entry->GetEntryType()};
        m_numbers.emplace_back(entry, num);
    }
    std::sort(m_numbers.begin(), m_numbers.end());
    m_keep_all = true;
}

void NumberTextCache::RememberObjectStream(Indirect& stream) {
    const UInt32 num = stream.GetObjNum();
    // Recorded once: a second call may come after the save moved it.
    if (num < m_places.size() && m_places[num].entry) return;
    if (num >= m_places.size()) m_places.resize(UInt64{num} + 1);
    m_places[num] = {&stream, stream.GetOffset(), stream.GetGenWord(), stream.GetEntryType()};
}

bool GetOriginalNumberString(void* state, const Number& number, StringRef& text) {
    auto* cache = static_cast<NumberTextCache*>(state);
    // Its value, if unchanged, is written as the file had it.
    if (!cache || typeid(number) == typeid(PlainNumber)) return false;
    const Indirect* owner = number.GetIndirect();
    UInt32 num = 0;
    NumberTextCache::Place place;
    // Only an object with a place in the file can be read again.
    if (!owner || !FindPlace(*cache, *owner, num, place)) return false;
    const bool read = !cache->m_keep_all || cache->m_read.insert(owner).second;
    try {
        if (read) Refresh(*cache, *owner, num, place);
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn({"false", __LINE__, "SDF/KeepOriginalStringObjParser", "GetOriginalNumberString"}, "%s",
                              e.GetMessage());
        return false;
    }
    if (cache->m_keep_all) {
        if (read) KeepTexts(*cache);
        const auto kept = cache->m_kept.find(&number);
        if (kept == cache->m_kept.end() || kept->second.value != number.GetNumber()) return false;
        text = StringRef(kept->second.text.data(), static_cast<UInt32>(kept->second.text.size()));
        return true;
    }
    const auto found = cache->m_texts.find(&number);
    // Only the value read keeps its text: any change, however small, is
    // written as the new value.
    if (found == cache->m_texts.end() || found->second->GetNumber() != number.GetNumber()) return false;
    const StringRef source = found->second->GetSourceText();
    if (!IsPlainNumberText(source)) return false;
    text = source;
    return true;
}

NumberTextCache* AttachedNumberTexts(const SaveContext* context) noexcept {
    if (!context || context->m_number_text_lookup != &GetOriginalNumberString) return nullptr;
    return static_cast<NumberTextCache*>(context->mp_number_text_state);
}

}  // namespace kzr::SDF
