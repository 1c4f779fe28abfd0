#include "SDF/NumberTextCache.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "Common/Exception.h"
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

// Re-reads the owner's object into the cache's copy and pairs its numbers,
// unless the cache holds that owner already. A failed re-read is remembered
// too, so the owner's other numbers neither retry nor report again.
void Refresh(NumberTextCache& cache, const Indirect& owner) {
    SDFDocImpl* doc = owner.GetDocImpl();
    Filters::Filter* input = doc ? doc->m_input.get() : nullptr;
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
        cache.m_parser.reset();
        cache.m_reader_input = input->CreateInputIterator();
        cache.m_parser = std::make_unique<KeepOriginalStringObjParser>(doc, cache.m_reader_input.get());
        cache.m_doc = doc;
        cache.m_input = input;
    }
    cache.m_owner = &owner;
    if (owner.GetEntryType() == Indirect::e_compressed) {
        // A full save without object streams replaces each object stream of
        // the file by null once its objects are loaded: the texts of the
        // objects it held are gone with it.
        const Indirect* container = doc->GetObj(static_cast<UInt32>(owner.GetOffset()));
        const Obj* held = container->IsLoaded() ? container->Resolve(false) : nullptr;
        if (held && !held->IsStream()) return;
    }
    auto copy = std::make_unique<Indirect>(doc, nullptr, owner.GetOffset(), owner.GetObjNum(), owner.GetGenWord(),
                                           owner.GetEntryType());
    try {
        cache.m_parser->GetObj(*copy);
    } catch (...) {
        copy->ReleaseRefObj();
        throw;
    }
    cache.m_copy = std::move(copy);
    PairNumbers(owner.Resolve(false), cache.m_copy->Resolve(false), cache);
}

}  // namespace

NumberTextCache::NumberTextCache() = default;

NumberTextCache::~NumberTextCache() {
    if (m_copy) m_copy->ReleaseRefObj();
}

void NumberTextCache::AttachTo(SaveContext& context) {
    context.mp_number_text_state = this;
    context.m_number_text_lookup = &GetOriginalNumberString;
}

bool GetOriginalNumberString(void* state, const Number& number, StringRef& text) {
    auto* cache = static_cast<NumberTextCache*>(state);
    if (!cache) return false;
    const Indirect* owner = number.GetIndirect();
    // Only an object with a place in the file can be read again.
    if (!owner || owner->GetOffset() == 0 || owner->GetOffset() == Indirect::kUnknownOffset ||
        owner->GetEntryType() == Indirect::e_free) {
        return false;
    }
    try {
        Refresh(*cache, *owner);
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        Common::ReportWarning("false", __LINE__, "SDF/KeepOriginalStringObjParser", "GetOriginalNumberString", "%s",
                              e.GetMessage());
        return false;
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

}  // namespace kzr::SDF
