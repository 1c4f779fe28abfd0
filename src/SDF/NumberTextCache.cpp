#include "SDF/NumberTextCache.h"

#include <cmath>
#include <mutex>

#include "Common/Exception.h"
#include "SDF/DirectPath.h"
#include "SDF/Indirect.h"
#include "SDF/Number.h"
#include "SDF/ObjParser.h"
#include "SDF/OriginalStringNumber.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SaveContext.h"

namespace kzr::SDF {
namespace {

// Numbers closer than this are the one the file held (the writer's rounding
// stays below it).
constexpr double kSameNumber = 0.006;


// Re-reads the owner's object into the cache's copy unless the copy is of
// that owner already.
void Refresh(NumberTextCache& cache, const Indirect& owner) {
    SDFDocImpl* doc = owner.GetDocImpl();
    Filters::Filter* input = doc ? doc->m_input.get() : nullptr;
    if (cache.m_copy && cache.m_owner == &owner && cache.m_doc == doc && cache.m_input == input) return;
    if (!doc || !input) {
        KZR_FAIL("Document is not attached to a file");
    }
    std::lock_guard<std::recursive_mutex> lock(doc->GetLoadMutex());
    cache.m_owner = nullptr;
    if (cache.m_copy) cache.m_copy->ReleaseRefObj();
    cache.m_copy.reset();
    if (!cache.m_parser || cache.m_doc != doc || cache.m_input != input) {
        cache.m_parser.reset();
        cache.m_reader_input = input->CreateInputIterator();
        cache.m_parser = std::make_unique<KeepOriginalStringObjParser>(doc, cache.m_reader_input.get());
        cache.m_doc = doc;
        cache.m_input = input;
    }
    cache.m_copy = std::make_unique<Indirect>(doc, nullptr, owner.GetOffset(), owner.GetObjNum(), owner.GetGenWord(),
                                              owner.GetEntryType());
    cache.m_parser->GetObj(*cache.m_copy);
    cache.m_owner = &owner;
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
        DirectPath path;
        FindDirectPath(const_cast<Indirect*>(owner), &number, path);
        const Obj* found = FollowDirectPath(cache->m_copy.get(), path);
        const auto* original = dynamic_cast<const OriginalStringNumber*>(found);
        if (!original || !(std::fabs(original->GetNumber() - number.GetNumber()) < kSameNumber)) return false;
        text = original->GetSourceText();
        return true;
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        Common::ReportWarning("false", __LINE__, "SDF/KeepOriginalStringObjParser", "GetOriginalNumberString", "%s",
                              e.GetMessage());
        return false;
    }
}

}  // namespace kzr::SDF
