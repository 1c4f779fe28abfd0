#pragma once
// A flow document as a property stream: the root group of the document
// with its sections and their content, written by a TreeSerializer (named
// objects once, under "Resources") and read back through the settable
// properties of each object. What `flow-render` and its tests read and
// write.
#include <map>
#include <string>
#include <utility>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Layout/Model/PropertyReader.h"

namespace kzr::Layout {

class SimpleFlowDocument;

// Children of the document's root are sections; the first one read takes
// the place of the empty section a new document starts with. Everything
// else is made by the node kinds.
class DocumentChildFactory : public iChildFactory {
public:
    explicit DocumentChildFactory(SimpleFlowDocument& document) noexcept : m_document(document) {}
    Made CreateChild(iContentNode& parent, UInt32 type) override;
    bool NeedsProperties(UInt32 type) const override { return m_kinds.NeedsProperties(type); }
    Made CreateChildFrom(iContentNode& parent, UInt32 type, const BinaryKeyValueSerializer& properties) override {
        return m_kinds.CreateChildFrom(parent, type, properties);
    }
    // A section's headers and footers are sections with content. Their
    // content streams take numbers in reading order, so they must come as
    // they are written: each once, in the written order, before the
    // section's own content. Otherwise a second one would replace the first
    // (whose streams took numbers the next reading does not skip), or the
    // next reading would number the streams differently.
    iContentNode* NestedNode(iContentNode& node, UInt16 id) override;

private:
    SimpleFlowDocument& m_document;
    NodeKindFactory m_kinds;
    bool m_first_section = true;
    // Per section: the written-order rank of the last header or footer read.
    std::map<const iContentNode*, int> m_last_header_footer;
};

// Reads the JSON text into a new document: its root's properties and
// children. A "Type" on the root must be the root group's. Fails with
// kzr::Common::Exception (malformed JSON, an unknown type, limits).
void ReadFlowDocument(StringRef json, SimpleFlowDocument& document);

// The document's root as JSON: its "Type", then its properties with the
// flags (WriteFlags) through a TreeSerializer. Pretty, as people read it.
std::string WriteFlowDocument(SimpleFlowDocument& document, UInt32 flags);

// The structure dump of the document's root (DumpStructure's form).
std::string DumpFlowDocument(SimpleFlowDocument& document);

}  // namespace kzr::Layout
