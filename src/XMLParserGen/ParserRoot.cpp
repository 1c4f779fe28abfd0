#include "XMLParserGen/ParserRoot.h"

#include "Common/Exception.h"
#include "Filters/Filter.h"

namespace kzr::XML {

namespace {
[[noreturn]] void NotBuiltParserRoot(const char* function) {
    Common::ReportText(Common::ReportSite{"false", __LINE__, "XMLParserGen/ParserRoot", function}, "not built yet");
}
}  // namespace

ParserStorage::ParserStorage(UInt32 slabSize) : m_element_slab(slabSize) {}
ParserStorage::~ParserStorage() = default;
void* ParserStorage::AllocateElement(std::size_t size) { return m_element_slab.DoAllocate(size); }
UInt32 ParserStorage::LevelSize(UInt32) const noexcept { return 0; }
ChildSpan ParserStorage::GetLevel(UInt32) const noexcept { return {}; }
ParserBranchBase* const* ParserStorage::ChildrenAt(Int64, Int64) const { NotBuiltParserRoot("ChildrenAt"); }
void ParserStorage::EnsureLevels(UInt32) {}

ParserRootBase::ParserRootBase(std::unique_ptr<Filters::Filter> input, StringRef, const SchemaDescriptor* schema,
                               std::shared_ptr<SlabAllocator> strings, UInt32 slabSize, const ParseLimits& limits)
    : XMLCallbackParser(std::move(input), limits), ParserStorage(slabSize), m_schema(schema), m_strings(std::move(strings)) {}
ParserRootBase::~ParserRootBase() = default;
void ParserRootBase::StartElement(StringRef, StringRef, AttributeList) { NotBuiltParserRoot("StartElement"); }
void ParserRootBase::EndElement(StringRef) { NotBuiltParserRoot("EndElement"); }
void ParserRootBase::CharacterData(StringRef) { NotBuiltParserRoot("CharacterData"); }
void ParserRootBase::DeclareNamespace(StringRef, StringRef) { NotBuiltParserRoot("DeclareNamespace"); }
NamespaceId ParserRootBase::NamespaceAlias(const ParserBranchBase&, NameId, NamespaceId) { return 0; }
StringRef ParserRootBase::InternString(StringRef) { NotBuiltParserRoot("InternString"); }
NamespaceId ParserRootBase::NamespaceIdOf(StringRef) const { NotBuiltParserRoot("NamespaceIdOf"); }
UInt32 ParserRootBase::FindNamespace(StringRef) const { NotBuiltParserRoot("FindNamespace"); }
UInt32 ParserRootBase::FindNamespaceByPrefix(StringRef) const { NotBuiltParserRoot("FindNamespaceByPrefix"); }
const NamespaceEntry& ParserRootBase::GetNamespace(UInt32) const noexcept {
    static const NamespaceEntry kEmpty{nullptr, 0, nullptr, 0, 0};
    return kEmpty;
}
NameId ParserRootBase::LookupElementName(StringRef) const { NotBuiltParserRoot("LookupElementName"); }
StringRef ParserRootBase::ElementName(NameId) const noexcept { return {}; }
const ContentModel* ParserRootBase::GetContentModel(TypeId) const noexcept { return nullptr; }
void ParserRootBase::PushElement(ParserBranchBase*) { NotBuiltParserRoot("PushElement"); }
void ParserRootBase::PopElement() noexcept {}
ParserBranchBase* ParserRootBase::TopElement() const noexcept { return nullptr; }
bool ParserRootBase::IsTop(const ParserBranchBase*) const noexcept { return false; }
ParserBranchBase* ParserRootBase::CreateElement(TypeId, StringRef, StringRef) { NotBuiltParserRoot("CreateElement"); }
ParserBranchBase* ParserRootBase::InsertChild(ParserBranchBase&, TypeId, UInt32, StringRef, StringRef) { NotBuiltParserRoot("InsertChild"); }
void ParserRootBase::FlushText(StringRef, bool) { NotBuiltParserRoot("FlushText"); }
void ParserRootBase::DestroyTree() noexcept {}

}  // namespace kzr::XML
