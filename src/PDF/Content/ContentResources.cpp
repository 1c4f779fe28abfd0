/*
 * Resolves the names that content operators use by searching a stack of resource dictionaries from
 * the back, so the level pushed last wins. Find is the shared walk: the named getters add a
 * conformance record and an exception when it comes back empty, FindColorSpace answers null
 * instead, and GetFont substitutes a font. A second stack of content objects gives those records
 * their subject, so it has to be kept in step with the stream being read. Beside the class, free
 * functions look up structure parents and convert matrices, rendering intents and numbers.
 */
#include "PDF/Content/ContentResources.h"

#include <cmath>

#include "Common/Exception.h"
#include "PDF/Content/ExtGState.h"
#include "PDF/Content/GStateImpl.h"
#include "SDF/ConformanceLog.h"
#include "SDF/Indirect.h"
#include "SDF/NNTreeIterator.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocInternal.h"

namespace kzr::PDF {

namespace {

// Producers nest forms a few levels deep; three levels cover most pages
// without a reallocation.
constexpr std::size_t kResourceStackReserve = 3;

// A dictionary's entry when the dictionary is one; null values count as
// absent (Find's rule).
SDF::Obj* DictEntry(SDF::Obj* dict, const char* key) {
    if (!dict || !dict->IsDict()) return nullptr;
    return dict->FindObj(SDF::Name(key));
}

// A null level, a missing category and a category that is no dictionary need no checks of their
// own: the inner call gives null for the first two, and the outer one turns whatever is no
// dictionary into null.
SDF::Obj* CategoryEntry(SDF::Obj* resources, const char* category, const char* name) {
    return DictEntry(DictEntry(resources, category), name);
}

[[noreturn]] void MissingResource(const char* condition, const char* function) {
    Common::ReportText(KZR_SITE(condition, function), "Missing resource");
}

}  // namespace

ContentResources::ContentResources(SDF::SDFDoc* doc) : mp_doc(doc) { m_resources.reserve(kResourceStackReserve); }

void ContentResources::PopResources() noexcept {
    if (!m_resources.empty()) m_resources.pop_back();
}

SDF::Obj* ContentResources::GetResourcesAt(Int32 index) const noexcept {
    if (index < 0 || static_cast<std::size_t>(index) >= m_resources.size()) return nullptr;
    return m_resources[static_cast<std::size_t>(index)];
}

SDF::Obj* ContentResources::GetTopResources() const noexcept {
    return m_resources.empty() ? nullptr : m_resources.back();
}

void ContentResources::PopContentObject() noexcept {
    if (!m_content.empty()) m_content.pop_back();
}

void ContentResources::Clear() noexcept {
    m_resources.clear();
    m_content.clear();
}

SDF::Obj* ContentResources::Find(const char* category, const char* name, Int32* out_index) const {
    if (out_index) *out_index = -1;
    if (!category || !name) return nullptr;
    // The test comes before the decrement, which lets an unsigned index count down to 0 and stop.
    // With three levels i runs 2, 1, 0; a name in levels 0 and 2 is answered from 2, and that
    // index fits GetResourcesAt. With no level the body never runs.
    for (std::size_t i = m_resources.size(); i-- > 0;) {
        if (SDF::Obj* value = CategoryEntry(m_resources[i], category, name)) {
            if (out_index) *out_index = static_cast<Int32>(i);
            return value;
        }
    }
    return nullptr;
}

SDF::Obj* ContentResources::FindInTop(const char* category, const char* name) const {
    if (!category || !name) return nullptr;
    return CategoryEntry(GetTopResources(), category, name);
}

SDF::Obj* ContentResources::GetResource(const char* category, const char* name, Int32* out_index) {
    if (SDF::Obj* value = Find(category, name, out_index)) return value;
    RecordMissing();
    MissingResource("res", "GetResource");
}

SDF::Obj* ContentResources::GetPattern(const char* name, Int32* out_index) {
    return GetResource("Pattern", name, out_index);
}

SDF::Obj* ContentResources::GetShading(const char* name) { return GetResource("Shading", name, nullptr); }

SDF::Obj* ContentResources::GetXObject(const char* name) { return GetResource("XObject", name, nullptr); }

SDF::Obj* ContentResources::GetProperties(const char* name) { return GetResource("Properties", name, nullptr); }

SDF::Obj* ContentResources::GetColorSpace(const char* name) { return GetResource("ColorSpace", name, nullptr); }

// A caller gets null here, yet the miss is recorded just as for GetColorSpace.
SDF::Obj* ContentResources::FindColorSpace(const char* name) {
    if (SDF::Obj* value = Find("ColorSpace", name)) return value;
    RecordMissing();
    return nullptr;
}

SDF::Obj* ContentResources::GetFont(const char* name, bool replace_missing) {
    if (SDF::Obj* font = Find("Font", name)) return font;
    RecordMissing();
    Common::Warn(KZR_SITE("font", "GetFont"), "Font reference not found");
    if (replace_missing) {
        SDF::Obj* resources = GetTopResources();
        // Without a document, a name or a dictionary to add to, this mode answers null where the
        // other one would fail, so its callers have to test the result.
        if (!mp_doc || !name || !resources || !resources->IsDict()) return nullptr;
        return mp_doc->CreateAndAddReplacementFontDictToResourceDict(resources, name);
    }
    SDF::SDFDocImpl* impl = mp_doc ? mp_doc->GetImpl() : nullptr;
    SDF::Obj* fallback = impl ? SDF::GetFallbackFont(*impl) : nullptr;
    if (!fallback) MissingResource("font", "GetFont");
    return fallback;
}

UInt32 ContentResources::GetConformanceMode() const {
    SDF::SDFDocImpl* impl = mp_doc ? mp_doc->GetImpl() : nullptr;
    return impl ? SDF::GetConformanceMode(*impl) : 0;
}

SDF::ConformanceLog* ContentResources::GetConformanceLog() const {
    SDF::SDFDocImpl* impl = mp_doc ? mp_doc->GetImpl() : nullptr;
    return impl ? &SDF::GetConformanceLog(*impl) : nullptr;
}

void ContentResources::RecordIssue(UInt32 code) const { RecordIssue(code, GetContentObject()); }

void ContentResources::RecordIssue(UInt32 code, const SDF::Obj* object) const {
    if (SDF::ConformanceLog* log = GetConformanceLog()) log->AddIssue(code, object);
}

void ContentResources::RecordMissing() const {
    // Lookups made while no content object is pushed leave no record; past this test back() has an
    // element to return.
    if (m_content.empty()) return;
    if (SDF::GetConformancePart(GetConformanceMode()) != 4) return;
    RecordIssue(SDF::kIssueMissingResource, m_content.back());
}

// Structure parents -------------------------------------------------------------------

namespace {

// The key of the object in the parent tree: /StructParents (content with
// marked content), else /StructParent (an XObject or annotation as a whole).
bool StructParentKey(SDF::Obj* object, Int32& key) {
    // The order decides when both keys exist: the plural key wins. An entry that is no number is
    // passed over, so the singular one can still answer.
    for (const char* name : {"StructParents", "StructParent"}) {
        SDF::Obj* value = DictEntry(object, name);
        if (value && value->IsNumber()) {
            key = TruncateToInt(value->GetNumber());
            return true;
        }
    }
    return false;
}

SDF::Obj* LookUpStructParents(SDF::Obj* object) {
    SDF::SDFDoc* doc = object->GetDoc();
    if (!doc) return nullptr;
    SDF::Obj* struct_root = DictEntry(doc->GetRoot(), "StructTreeRoot");
    SDF::Obj* parent_tree = DictEntry(struct_root, "ParentTree");
    if (!parent_tree) return nullptr;
    Int32 key = 0;
    if (!StructParentKey(object, key)) return nullptr;
    SDF::NNTreeIterator found = SDF::NNTreeIterator::FindImpl(parent_tree, key);
    if (found.IsEnd()) return nullptr;
    SDF::Obj* value = found.Value();
    if (!value || !(value->IsArray() || value->IsDict() || value->IsStream())) return nullptr;
    return value;
}

}  // namespace

SDF::Obj* FindStructParentTree(SDF::Obj* object) {
    if (!object) return nullptr;
    try {
        return LookUpStructParents(object);
    } catch (const Common::Exception& e) {
        // Out of memory is no damage of the structure tree.
        if (Common::IsResourceFailure(e)) throw;
        // The message goes in as an argument, so a percent sign in it is not read as a format.
        Common::Warn(KZR_SITE("false", "FindStructParentTree"), "%s", e.GetMessage());
        return nullptr;
    }
}

// Helpers ---------------------------------------------------------------------------------

ArrayMatrix MatrixFromArray(SDF::Obj* array) {
    ArrayMatrix out;
    if (!array) return out;
    double v[6];
    // All six are read before the result is filled; a failing element leaves by exception with no
    // half-set matrix. Elements past the sixth are ignored.
    for (UInt32 i = 0; i < 6; ++i) v[i] = array->GetAt(i)->GetNumber();
    out.matrix.Set(v[0], v[1], v[2], v[3], v[4], v[5]);
    out.array = array;
    return out;
}

int GetRenderingIntentFromName(const char* name) noexcept { return GStateImpl::RenderingIntentFromName(name); }

int ContentNumberToInt(double value) noexcept {
    // NaN has to go first: it fails both comparisons below and would reach the cast, which is
    // undefined for it. In range the cast cuts toward zero, so 2.9 gives 2 and -2.9 gives -2,
    // while 1e12 stops at 2147483647.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(value);
}

}  // namespace kzr::PDF
