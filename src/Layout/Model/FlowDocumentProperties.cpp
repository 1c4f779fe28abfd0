/*
 * Reads a flow document from JSON and writes it back as JSON or as a dump of its tree. Reading
 * sends the root's properties through RootProperties, which checks the type, while
 * DocumentChildFactory supplies the nodes for children and for headers and footers. The factory
 * remembers whether a section has been made and which header or footer each section had last, so
 * one factory serves one read. Writing puts the root's type first, then its properties.
 */
#include "Layout/Model/FlowDocumentProperties.h"

#include "Common/Exception.h"
#include "Common/JsonSerializer.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/SimpleFlowDocument.h"

namespace kzr::Layout {

namespace {

// The root group, but "Type" must name a group.
class RootProperties : public iSettableProperties {
public:
    explicit RootProperties(iContentNode& root) noexcept : m_root(root) {}

    // "Type" is checked and not stored, since the root already exists. For a group, id 0x97, the
    // expected number is 8, as bit 7 is the highest one set.
    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override {
        if (id == Prop::Type) {
            const double type = value.AsNumber();
            if (value.GetKind() != PropertyValue::eNumber || type != TypeNumber(m_root.GetTypeId())) {
                KZR_FAIL("the document's root must be of type %u, not %g", TypeNumber(m_root.GetTypeId()), type);
            }
            return true;
        }
        return m_root.SetProperty(id, value, index);
    }
    iSettableProperties* GetPropertyTarget(UInt16 id) override { return m_root.GetPropertyTarget(id); }
    bool EndProperties() override { return m_root.EndProperties(); }

private:
    iContentNode& m_root;
};

}  // namespace

iChildFactory::Made DocumentChildFactory::CreateChild(iContentNode& parent, UInt32 type) {
    // Only sections directly under the root, type number 23, are made here; every other child goes
    // to the general factory.
    if (&parent != &m_document.RootNode() || type != TypeNumber(TypeId::kDocumentSection)) {
        return m_kinds.CreateChild(parent, type);
    }
    DocumentSection* section = nullptr;
    iContentElement* first = parent.FirstChild();
    // A document may already hold one empty section. The first section read takes it over, as
    // adding another would leave an empty one in front.
    if (m_first_section && first && !first->NextElement() && AsNode(first) &&
        AsNode(first)->GetTypeId() == TypeId::kDocumentSection && !AsNode(first)->FirstChild()) {
        section = DocumentSection::FromNode(AsNode(first));
    }
    // Cleared even when nothing was reused. Otherwise, with two empty sections in the JSON, the
    // second would be given the first one's node again.
    m_first_section = false;
    if (!section) section = &m_document.AddSection();
    iContentNode* node = section;
    return Made{static_cast<iContentElement*>(node), node};
}

iContentNode* DocumentChildFactory::NestedNode(iContentNode& node, UInt16 id) {
    DocumentSection* section = DocumentSection::FromNode(&node);
    // Null means that the id names no header or footer of a section. The search below has no bound
    // of its own, so this range must admit only ids listed in kWritten.
    if (!section || id < Prop::HeaderFirstPage || id > Prop::FooterEvenPage) return nullptr;
    // The order the section writes them in: first, even, odd headers, then
    // the footers the same way.
    static constexpr UInt16 kWritten[6] = {Prop::HeaderFirstPage, Prop::HeaderEvenPage, Prop::HeaderOddPage,
                                           Prop::FooterFirstPage, Prop::FooterEvenPage, Prop::FooterOddPage};
    int rank = 0;
    while (kWritten[rank] != id) ++rank;
    // Ranks are kept per section node. Going from rank 0 to 4 is accepted, since headers and
    // footers may be left out; a first-page footer, rank 3, followed by an odd-page header, rank
    // 2, is refused.
    const auto last = m_last_header_footer.find(&node);
    if (last != m_last_header_footer.end() && last->second == rank) {
        KZR_FAIL("a section with its %s given twice", PropertyName(id).ToString().c_str());
    }
    if (last != m_last_header_footer.end() && last->second > rank) {
        KZR_FAIL("a section with its %s after its %s: headers and footers come in their written order",
                 PropertyName(id).ToString().c_str(), PropertyName(kWritten[last->second]).ToString().c_str());
    }
    if (node.FirstChild()) {
        KZR_FAIL("a section with its %s after its content", PropertyName(id).ToString().c_str());
    }
    // Recorded only once the checks have passed.
    m_last_header_footer[&node] = rank;
    const ContentRootRef root = section->GetHeaderFooterRefById(id);
    return root ? root->mp_root : nullptr;
}

void ReadFlowDocument(StringRef json, SimpleFlowDocument& document) {
    iContentNode& root = document.RootNode();
    RootProperties properties(root);
    // Made anew for each read, so that its record of sections starts empty.
    DocumentChildFactory factory(document);
    ReadJsonProperties(json, properties, &root, &factory);
}

std::string WriteFlowDocument(SimpleFlowDocument& document, UInt32 flags) {
    const iContentNode& root = document.RootNode();
    JsonSerializer json(true, false, true);
    TreeSerializer tree(json);
    // Written here ahead of the root's own properties; RootProperties compares it when the text is
    // read back.
    tree.PutInt32AtIndex(Prop::Type, static_cast<Int32>(TypeNumber(root.GetTypeId())));
    root.WriteProperties(tree, flags);
    tree.Finish();
    // Taken after Finish, and copied into a string because the serializer ends with this function.
    std::string text = json.GetJsonText().ToString();
    text += '\n';
    return text;
}

std::string DumpFlowDocument(SimpleFlowDocument& document) {
    JsonSerializer json(true, false, true);
    // Uses WriteTree in place of WriteProperties, so the result is a labelled dump and takes no
    // write flags.
    document.RootNode().WriteTree("Document", json);
    std::string text = json.GetJsonText().ToString();
    text += '\n';
    return text;
}

}  // namespace kzr::Layout
