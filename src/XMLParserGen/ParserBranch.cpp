#include "XMLParserGen/ParserBranch.h"

#include "Common/Exception.h"
#include "XMLParserGen/ParserRoot.h"

namespace kzr::XML {

namespace {
[[noreturn]] void NotBuiltParserBranch(const char* function) {
    Common::ReportText(Common::ReportSite{"false", __LINE__, "XMLParserGen/ParserBranch", function}, "not built yet");
}
}  // namespace

ParserBranchBase::ParserBranchBase(ParserRootBase* root) : m_root(root), m_children_level(0), m_children_start(0) {}
ParserBranchBase::~ParserBranchBase() = default;
AttributeTable ParserBranchBase::GetAttributeTable() const { return {}; }
TypeId ParserBranchBase::GetTypeId() const { return ParserID::kTypeAny; }
const SimpleContentDescriptor* ParserBranchBase::GetSimpleContent() const { return nullptr; }
bool ParserBranchBase::KeepsSchemaOrder() const { return false; }
void ParserBranchBase::ReceiveText(StringRef) { NotBuiltParserBranch("ReceiveText"); }
void ParserBranchBase::SetAttribute(StringRef, StringRef, StringRef) { NotBuiltParserBranch("SetAttribute"); }
void ParserBranchBase::WriteAttributes(Filters::FilterWriter&) const { NotBuiltParserBranch("WriteAttributes"); }
void ParserBranchBase::CopyAttributesFrom(const ParserBranchBase&) { NotBuiltParserBranch("CopyAttributesFrom"); }
StringRef ParserBranchBase::GetName() const { NotBuiltParserBranch("GetName"); }
ChildSpan ParserBranchBase::GetChildren() const { NotBuiltParserBranch("GetChildren"); }
ParticleMatch ParserBranchBase::FindParticle(NameId, NamespaceId, TypeId) const { NotBuiltParserBranch("FindParticle"); }
ParserBranchBase* ParserBranchBase::CreateChildForTag(NameId, NamespaceId, StringRef, StringRef) { NotBuiltParserBranch("CreateChildForTag"); }
void ParserBranchBase::StartChild(StringRef, StringRef, AttributeList) { NotBuiltParserBranch("StartChild"); }
void ParserBranchBase::ApplyAttributes(AttributeList) { NotBuiltParserBranch("ApplyAttributes"); }
ParserBranchBase* ParserBranchBase::AppendChild(NameId, TypeId) { NotBuiltParserBranch("AppendChild"); }
void ParserBranchBase::SetText(StringRef) { NotBuiltParserBranch("SetText"); }
UInt8 ParserBranchBase::ChildOrder(const ParserBranchBase&) const { NotBuiltParserBranch("ChildOrder"); }
bool ParserBranchBase::HasSimpleContentValue() const { NotBuiltParserBranch("HasSimpleContentValue"); }
void ParserBranchBase::WriteSimpleContent(Filters::FilterWriter&) const { NotBuiltParserBranch("WriteSimpleContent"); }
void ParserBranchBase::MakeTop() { NotBuiltParserBranch("MakeTop"); }
void* ParserBranchBase::SimpleContentMember() const { NotBuiltParserBranch("SimpleContentMember"); }
void ParserBranchBase::SetTypedAttribute(StringRef, StringRef, StringRef) { NotBuiltParserBranch("SetTypedAttribute"); }
const AttributeDescriptor* ParserBranchBase::FindAttributeDescriptor(StringRef, NamespaceId) const { NotBuiltParserBranch("FindAttributeDescriptor"); }

void MixedParserBranch::ReceiveText(StringRef) { NotBuiltParserBranch("ReceiveText"); }

UnknownXML::UnknownXML(ParserRootBase* root, StringRef localName, StringRef) : MixedParserBranch(root), m_local_name(localName) {}
UnknownXML::~UnknownXML() = default;
void UnknownXML::SetAttribute(StringRef, StringRef, StringRef) { NotBuiltParserBranch("SetAttribute"); }
void UnknownXML::WriteAttributes(Filters::FilterWriter&) const { NotBuiltParserBranch("WriteAttributes"); }
void UnknownXML::CopyAttributesFrom(const ParserBranchBase&) { NotBuiltParserBranch("CopyAttributesFrom"); }

}  // namespace kzr::XML
