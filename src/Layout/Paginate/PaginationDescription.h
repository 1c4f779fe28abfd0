#pragma once
// The page geometry of a flow document: a default section description and
// the descriptions of sections that have their own, plus the number of pages
// the caller expects.
#include <memory>
#include <unordered_map>

#include "Common/Types.h"
#include "Layout/Paginate/PaginationOptions.h"
#include "Layout/Paginate/SectionDescription.h"

namespace kzr {
class KeyValueSerializerBase;
}

namespace kzr::Layout {

class iContentNode;
class iFlowDocument;
class SimpleFlowDocument;

class iPaginationDescription {
public:
    virtual ~iPaginationDescription() = default;

    // DescriptionOf, else the default.
    virtual const iSectionDescription& DescriptionFor(const iContentNode* node) const = 0;
    // The node's own description, else that of the section it is linked to;
    // none otherwise.
    virtual const iSectionDescription* DescriptionOf(const iContentNode* node) const = 0;
    // The node's own description, made from the class defaults when absent.
    virtual iSectionDescription& DescriptionForEdit(const iContentNode* node) = 0;
    virtual const iSectionDescription& DefaultDescription() const = 0;
    // The default description and the expected pages; not the entries.
    virtual void CopyFrom(const iPaginationDescription& other) = 0;
    virtual void WriteProperties(KeyValueSerializerBase& out) const = 0;
    virtual iSectionDescription& DefaultDescription() = 0;
    virtual void SetDefaultDescription(const iSectionDescription& source) = 0;
    virtual Int32 GetExpectedNumPages() const = 0;
    virtual void SetExpectedNumPages(Int32 pages) = 0;
    // Never below 0.
    virtual void AddExpectedNumPages(Int32 delta) = 0;
};

class PaginationDescription final : public iPaginationDescription {
public:
    PaginationDescription();

    const iSectionDescription& DescriptionFor(const iContentNode* node) const override;
    const iSectionDescription* DescriptionOf(const iContentNode* node) const override;
    iSectionDescription& DescriptionForEdit(const iContentNode* node) override;
    const iSectionDescription& DefaultDescription() const override { return m_default; }
    void CopyFrom(const iPaginationDescription& other) override;
    void WriteProperties(KeyValueSerializerBase& out) const override;
    iSectionDescription& DefaultDescription() override { return m_default; }
    void SetDefaultDescription(const iSectionDescription& source) override;
    Int32 GetExpectedNumPages() const override { return m_expected_pages; }
    void SetExpectedNumPages(Int32 pages) override { m_expected_pages = pages; }
    void AddExpectedNumPages(Int32 delta) override;

    std::size_t EntryCount() const noexcept { return m_by_node.size(); }

private:
    SimpleSectionDescription m_default;
    std::unordered_map<const iContentNode*, SimpleSectionDescription> m_by_node;
    Int32 m_expected_pages = 0;
};

// The document's default: 612 x 792 pt with 72 pt margins, no expected
// pages.
std::unique_ptr<iPaginationDescription> MakeDefaultPaginationDescription();

}  // namespace kzr::Layout
