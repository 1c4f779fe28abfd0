#pragma once
// kzr::Layout::iTemplateNode / SimpleTemplateNode: a place in the flow
// content that is filled from data (a WorkerVar from untrusted JSON): text,
// joined text lines, markup, an image or a QR code, or the table around it.
// The node's first child is its placeholder: the prototype whose formatting
// inserted content takes, hidden or replaced when data arrives. Every node
// the fill makes carries kTemplateInserted. Failures raise TemplateException
// ("Template error: ..."); what was made before a failure stays.
#include <memory>
#include <string>
#include <vector>

#include "Common/FlexVector.h"
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Common/WorkerVar.h"
#include "Layout/Markup/MarkupWriter.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/iContentNode.h"

namespace kzr::Layout {

class iTextStyle;
class SimpleTable;
class SimpleTableCell;

// Node flags of the template code: kTemplateInserted is set on every node
// it creates; a hidden node produces nothing during layout.
namespace TemplateFlags {
constexpr UInt16 kHidden = ElementFlags::kHiddenToo;
constexpr UInt16 kTemplateInserted = Template::TemplateFlags::kTemplateInserted;
}  // namespace TemplateFlags

// Names a template node gives the content it makes, by the kind of that
// content (the creator of the node decides what they mean).
class iTemplateNameListProvider {
public:
    virtual ~iTemplateNameListProvider() = default;
    virtual std::vector<std::string> NamesFor(ElementTypeId kind) const = 0;
};

// The key of a template node.
struct TemplateTag {
    Int32 m_kind = 0;
    std::string m_name;
    std::shared_ptr<const iTemplateNameListProvider> m_names;
};

// The chain of elements from the document root down to the one being
// filled; the walker that drives a fill uses it as its cursor.
using TemplatePath = Template::TemplateElementPath;

struct TemplateFillContext {
    // What the markup writer needs of the document ("rem" of image sizes
    // too). Without a units context a fill reads "rem" against the
    // document's default text size.
    Template::MarkupDocumentContext m_document;
    // Receives the non-fatal HTML parse reports; may be null.
    Template::iTemplateDiagnostics* mp_diagnostics = nullptr;
    TemplatePath m_path;
};

// One document-order step of the path: into the first child of a node, else
// to the next sibling of the deepest element that has one. Fails (false,
// path unchanged) when the step would reach `stop`, leave `bounding` (the
// element below the one examined is `bounding`) or leave the root. Either
// may be null.
bool AdvanceTemplatePath(TemplatePath& path, const iContentElement* stop, const iContentElement* bounding);
// Names joined with "," between them.
std::string JoinTemplateNames(const std::vector<std::string>& names);
// The path from the element's root down to the element itself.
TemplatePath TemplatePathTo(iContentElement& element);

class iTemplateNode : public iContentNode {
public:
    using iContentNode::iContentNode;

    // The node's style handle (a counted copy).
    virtual StyleHandle GetTemplateTextStyle() const = 0;
    // The node this one was cloned from; null for one that was not cloned.
    virtual const iTemplateNode* GetTemplateSource() const = 0;
    virtual void Fill(const WorkerVar& value, TemplateFillContext& context) = 0;
    // Values that are no table or markup directive.
    virtual void FillFromDirective(const WorkerVar& value, TemplateFillContext& context) = 0;
    virtual const TemplateTag& GetTag() const = 0;
    virtual UInt32 GetCounter() const = 0;
    virtual void SetCounter(UInt32 counter) = 0;
};

class SimpleTemplateNode : public iTemplateNode {
public:
    static constexpr ElementTypeId kTypeId = TypeId::kTemplateNode;

    // A node under `parent` with the parent's text style.
    explicit SimpleTemplateNode(iContentNodeBase& parent);
    SimpleTemplateNode(iContentNodeBase& parent, TemplateTag tag);
    ~SimpleTemplateNode() override;

    ElementTypeId GetNodeTypeId() const override { return kTypeId; }
    std::string GetTypeName() const override { return "TemplateNode"; }
    // "Tag" first (when not empty), then the node's properties.
    void WriteNodeProperties(iTreeSerializer& out, UInt32 flags) const override;
    iContentNode* CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) override;
    // Hidden or empty: a null element. Else the working copies of the
    // children in order (the placeholder first), the last linked to the
    // node's next sibling.
    iMutableElement* AsMutable(iMutableElement* previous, PaginationContext& context) override;

    StyleHandle GetTemplateTextStyle() const override { return m_text_style; }
    const iTemplateNode* GetTemplateSource() const override { return mp_source; }
    void Fill(const WorkerVar& value, TemplateFillContext& context) override;
    void FillFromDirective(const WorkerVar& value, TemplateFillContext& context) override;
    const TemplateTag& GetTag() const override { return m_tag; }
    UInt32 GetCounter() const override { return m_counter; }
    void SetCounter(UInt32 counter) override { m_counter = counter; }

    // The text style named by the handle; null for an empty handle.
    const iTextStyle* ResolvedTextStyle() const;
    void SetTag(TemplateTag tag) { m_tag = std::move(tag); }
    // Text, undefined or null: the node's text (empty hides the node).
    void ProcessText(const WorkerVar& value);

private:
    // 0 without a markup key, 1 HTML, 2 Markdown ("markdown" wins).
    Int32 GetMarkupInput(const WorkerVar& dict, std::string& text) const;
    void FillMarkup(Int32 kind, const std::string& text, TemplateFillContext& context);
    void FillTableCells(const WorkerVar& rows, TemplateFillContext& context);
    void FillInsertRows(const WorkerVar& rows, TemplateFillContext& context);

    TemplateTag m_tag;
    // Bookkeeping of row fills; never followed by this node.
    const iTemplateNode* mp_source = nullptr;
    UInt32 m_counter = 0;
};

// The report of a template error: TemplateException with the message, the
// condition text, the function and the template node's source file.
#define KZR_TEMPLATE_FAIL(condition, function, ...)                                                        \
    ::kzr::Common::Report<::kzr::Layout::TemplateException>(                                               \
        ::kzr::Common::ReportSite{condition, __LINE__, "SimpleTemplateNode.cpp", function}, __VA_ARGS__)

}  // namespace kzr::Layout
