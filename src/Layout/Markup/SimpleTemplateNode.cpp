/*
 * Fills one template node from a data value and later puts the result into the layout in the
 * node's place. A fill goes to the surrounding table, to the markup writer, to an image or to
 * plain text, depending on the value's type and keys. The table routes look for a cell on the
 * context's path, and markup needs that path to end at this node. Inserting rows moves the shared
 * path on, so a caller can't assume it still ends here afterwards. AsMutable then chains working
 * copies of the children between the node's neighbours, or yields a null element once a fill has
 * hidden the node.
 */
#include "Layout/Markup/SimpleTemplateNode.h"

#include <algorithm>
#include <string>
#include <utility>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Markup/TemplateCss.h"
#include "Layout/Markup/TemplateImages.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Model/MutableTextRun.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Model/WorkingElements.h"
#include "Layout/Style/FrugalStyleManager.h"
#include "Layout/Style/iTextStyle.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableCell.h"
#include "Layout/Tables/SimpleTableRow.h"

namespace kzr::Layout {

// ---- the path --------------------------------------------------------------------------

bool AdvanceTemplatePath(TemplatePath& path, const iContentElement* stop, const iContentElement* bounding) {
    // An empty path has no current element. The test also keeps path.size() - 1 below from
    // wrapping round, as the index is unsigned.
    if (path.empty()) return false;
    // Going down comes before going sideways, so a parent is visited before its children, and
    // everything below an element before its next sibling.
    if (const iContentNode* node = AsNode(path.back())) {
        if (iContentElement* first = const_cast<iContentNode*>(node)->FirstChild()) {
            if (first == stop) return false;
            path.PushBack(first);
            return true;
        }
    }
    // The deepest element with a next sibling; the root has none to give.
    for (UInt32 i = path.size() - 1; i > 0; --i) {
        // path[i - 1] is the parent of the element examined. Children of bounding therefore never
        // hand over to their siblings: with a table's parent as bounding, the walk stays inside
        // the table.
        if (path[i - 1] == bounding) return false;
        iContentElement* next = path[i]->Next();
        if (!next) continue;
        if (next == stop) return false;
        // Cutting to i + 1 drops the finished levels. Take [root, a, b], where b has neither child
        // nor sibling and a is followed by c: i = 2 finds nothing, i = 1 finds c, and the path
        // becomes [root, c].
        path.Resize(i + 1);
        path[i] = next;
        return true;
    }
    return false;
}

std::string JoinTemplateNames(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) {
        // The comma depends on what has been written so far, not on the position: {"a", "b"} gives
        // "a,b", while an empty name at the front leaves no comma behind.
        if (!joined.empty()) joined += ',';
        joined += name;
    }
    return joined;
}

TemplatePath TemplatePathTo(iContentElement& element) {
    TemplatePath path;
    for (iContentElement* e = &element; e;) {
        // The climb goes from parent to parent, so the limit also ends it with an error if the
        // parent links ever form a loop.
        if (path.size() >= Limits::kMaxElements) KZR_FAIL("an element deeper than %llu levels",
                                                          static_cast<unsigned long long>(Limits::kMaxElements));
        path.PushBack(e);
        iContentNodeBase* parent = e->GetParent();
        e = parent ? parent->AsContentNode() : nullptr;
    }
    // The elements were collected from the bottom up, while a path is read with the root at index
    // 0 and the deepest element at the back.
    std::reverse(path.begin(), path.end());
    return path;
}

// ---- the node ---------------------------------------------------------------------------

SimpleTemplateNode::SimpleTemplateNode(iContentNodeBase& parent) : iTemplateNode(parent) {}

SimpleTemplateNode::SimpleTemplateNode(iContentNodeBase& parent, TemplateTag tag)
    : iTemplateNode(parent), m_tag(std::move(tag)) {}

SimpleTemplateNode::~SimpleTemplateNode() = default;

const iTextStyle* SimpleTemplateNode::ResolvedTextStyle() const { return m_text_style.TextStyle(); }

void SimpleTemplateNode::WriteNodeProperties(iTreeSerializer& out, UInt32 flags) const {
    if (!m_tag.m_name.empty()) out.PutString(StringRef("Tag"), StringRef(m_tag.m_name));
    iTemplateNode::WriteNodeProperties(out, flags);
}

iContentNode* SimpleTemplateNode::CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) {
    // The clone gets a tag of its own, but the name provider in it stays shared through its
    // shared_ptr.
    SimpleTemplateNode* clone = target.AddChild<SimpleTemplateNode>(at, m_tag);
    if (!clone) return nullptr;
    clone->SetTextStyleHandle(m_text_style);
    FinishClone(*clone, flags);
    clone->m_flags = m_flags;  // the children may have marked the clone changed
    // A plain pointer that owns nothing: it doesn't keep the source node alive.
    clone->mp_source = this;
    clone->m_counter = m_counter;
    return clone;
}

iMutableElement* SimpleTemplateNode::AsMutable(iMutableElement* previous, PaginationContext& context) {
    if (iMutableElement* hidden = HiddenElementStandIn(*this, previous, context)) return hidden;
    iConstElement* after = Next();
    // Even with nothing to show, one element has to stand between previous and after, so that the
    // chain of working elements has no gap.
    if ((m_flags & TemplateFlags::kHidden) || !FirstChild()) return NullElement::Make(context, previous, after);
    // The children stand for the node, in order; the last of their copies
    // goes on with what follows the node.
    iMutableElement* first = nullptr;
    // tail is the element the next copy is chained to: previous for the first child, then the end
    // of the chain the last child produced.
    iMutableElement* tail = previous;
    for (iContentElement* child = FirstChild(); child; child = child->Next()) {
        iMutableElement* copy = child->AsMutable(tail, context);
        if (!copy) continue;
        if (!first) first = copy;
        // Only the first element a child returns is given the names, and only when it is a text
        // run; further links of its chain are left as they are.
        if (m_tag.m_names && copy->IsKind(TypeId::kMutableTextRun))
            static_cast<MutableTextRun*>(copy)->SetNameList(JoinTemplateNames(m_tag.m_names->NamesFor(copy->GetTypeId())));
        tail = copy;
        // A copy may be a chain of its own (a hidden child's stand-in, a
        // link run): go on from its end.
        for (iConstElement* next = tail->NextElement(); next && next != child->Next(); next = tail->NextElement()) {
            // Reaching the child's own next sibling, or an element with no working copy, ends this
            // child's chain. Going further would hang the next child's copy on the wrong tail.
            iMutableElement* working = next->TryMutable();
            if (!working) break;
            tail = working;
        }
    }
    if (!first) return NullElement::Make(context, previous, after);
    // The last child has no sibling inside the node. Without this link the flow would end here and
    // lose whatever follows the node.
    tail->SetSibling(after);
    return first;
}

// ---- filling ----------------------------------------------------------------------------

namespace {

// For one fill, "rem" is relative to the document's default text size when
// the caller named no units context (which would read it as 0).
class DocumentUnits {
public:
    DocumentUnits(TemplateFillContext& context, FrugalStyleManager& styles) : m_context(context) {
        // Units supplied by the caller are left alone, and m_set stays false so that the
        // destructor doesn't clear them. The same test lets fills nest: Fill creates one of these
        // and FillFromDirective another, but only the outer one sets and clears the pointer.
        if (m_context.m_document.mp_units) return;
        m_units.m_root_font_size = styles.GetDefaultTextStyle().GetFontSize();
        m_context.m_document.mp_units = &m_units;
        m_set = true;
    }
    ~DocumentUnits() {
        // The pointer leads into this object, so it has to be taken back before the object goes,
        // also when a fill ends in an exception.
        if (m_set) m_context.m_document.mp_units = nullptr;
    }
    DocumentUnits(const DocumentUnits&) = delete;
    DocumentUnits& operator=(const DocumentUnits&) = delete;

private:
    TemplateFillContext& m_context;
    Template::CSSUnitsContext m_units;
    bool m_set = false;
};

}  // namespace

void SimpleTemplateNode::Fill(const WorkerVar& value, TemplateFillContext& context) {
    const DocumentUnits units(context, GetStyleManager());
    // Keys are tried in a fixed order and the first one present wins: with both "table_cells" and
    // "html" in the dictionary, the cells are filled and "html" is never read.
    if (!value.IsDict()) {
        FillFromDirective(value, context);
        return;
    }
    if (value.HasKey(std::string("table_cells"))) {
        FillTableCells(value.GetByKey(StringRef("table_cells")), context);
        return;
    }
    if (value.HasKey(std::string("insert_rows"))) {
        FillInsertRows(value.GetByKey(StringRef("insert_rows")), context);
        return;
    }
    std::string markup;
    const Int32 kind = GetMarkupInput(value, markup);
    // The result tells whether a markup key was there, not whether it held text. {"html": ""}
    // still goes to FillMarkup, which hides the node.
    if (kind == Template::kMarkupNone) {
        FillFromDirective(value, context);
        return;
    }
    FillMarkup(kind, markup, context);
}

namespace {

// The nearest table cell on the path, from its top down.
SimpleTableCell* NearestCell(const TemplatePath& path) {
    // Counting from the deep end finds the innermost cell, so in nested tables a directive applies
    // to the table directly around the node.
    for (UInt32 i = path.size(); i > 0; --i)
        if (path[i - 1]->IsKind(TypeId::kTableCell)) return static_cast<SimpleTableCell*>(AsNode(path[i - 1]));
    return nullptr;
}

}  // namespace

void SimpleTemplateNode::FillTableCells(const WorkerVar& rows, TemplateFillContext& context) {
    if (!rows.IsArray())
        KZR_TEMPLATE_FAIL("rows_data.is_array()", "Fill",
                          "Template error: Table cell directive input must be two-dimensional array");
    SimpleTableCell* cell = NearestCell(context.m_path);
    if (!cell || !cell->Table())
        KZR_TEMPLATE_FAIL("parent_cell", "Fill", "Template error: Table cell directive outside of predefined table cell");
    // Only the outer array has been checked at this point. The position handed over is that of the
    // cell holding this node, not the table's first cell.
    cell->Table()->TemplateTableCells(*this, cell->Row(), cell->Column(), rows, context);
}

void SimpleTemplateNode::FillInsertRows(const WorkerVar& rows, TemplateFillContext& context) {
    if (!rows.IsArray())
        KZR_TEMPLATE_FAIL("rows_data.is_array()", "Fill",
                          "Template error: Insert rows directive input must be two-dimensional array");
    SimpleTableCell* cell = NearestCell(context.m_path);
    if (!cell || !cell->Table())
        KZR_TEMPLATE_FAIL("parent_cell", "Fill", "Template error: Insert rows directive outside of predefined table cell");
    if (cell->Column() != 0)
        KZR_TEMPLATE_FAIL("parent_cell->GetX() == 0", "Fill", "Template error: Use the first column to insert rows");
    SimpleTable& table = *cell->Table();
    SimpleTableRow* template_row = cell->RowNode();
    if (!template_row) KZR_TEMPLATE_FAIL("template_row", "Fill", "Template error: The table cell has no row");
    // A row that an earlier insert made carries this flag, so a directive met again inside it
    // fails instead of multiplying rows once more.
    if (template_row->GetFlags() & TemplateFlags::kTemplateInserted)
        KZR_TEMPLATE_FAIL("!template_row->CheckFlag(eTemplateInserted)", "Fill",
                          "Template error: Can have only a single insert row directive per cell");
    // Read before the insert, because afterwards Next() may be one of the new rows. It is null
    // when the template row is the last one.
    const iContentElement* after_rows = template_row->Next();
    table.TemplateInsertRows(*this, template_row->RowIndex(), rows, context);
    // The walk goes on after the new rows, inside the table.
    const iContentNodeBase* table_parent = table.GetParent();
    // When after_rows is null, this bound alone keeps the walk from running on into the elements
    // behind the table.
    const iContentElement* bound = table_parent ? table_parent->AsContentNode() : nullptr;
    // Each successful step moves context.m_path itself. The loop ends on the last element before
    // after_rows, or the last in the table, so the next step of whoever drives the fill lands just
    // behind the inserted rows. The count caps the walk.
    for (UInt64 steps = 0; steps < Limits::kMaxElements && AdvanceTemplatePath(context.m_path, after_rows, bound);)
        ++steps;
}

Int32 SimpleTemplateNode::GetMarkupInput(const WorkerVar& dict, std::string& text) const {
    static const struct {
        const char* key;
        Int32 kind;
        const char* message;
    } kKeys[] = {
        {"markdown", Template::kMarkupMarkdown,
         "Template error: Markdown replacement value must be a string in the input JSON. Tag: '%s'."},
        {"html", Template::kMarkupHtml,
         "Template error: HTML replacement value must be a string in the input JSON. Tag: '%s'."},
    };
    for (const auto& key : kKeys) {
        if (!dict.HasKey(std::string(key.key))) continue;
        const WorkerVar value = dict.GetByKey(StringRef(key.key));
        // An undefined value passes, but null is refused here, unlike in ProcessText.
        if (!value.IsString() && !value.IsUndefined())
            KZR_TEMPLATE_FAIL("val.is_string() || val.is_undefined()", "GetMarkupInput", key.message,
                              m_tag.m_name.c_str());
        text = value.AsStdString();
        return key.kind;
    }
    return Template::kMarkupNone;
}

void SimpleTemplateNode::FillMarkup(Int32 kind, const std::string& text, TemplateFillContext& context) {
    // The placeholder must not show beside the markup, so the node is hidden whether or not there
    // is text. It also stays hidden if a check below fails.
    SetFlags(TemplateFlags::kHidden);
    if (text.empty()) return;
    // The changes are made to a copy, so context.m_path still ends at this node for the caller. In
    // the copy, the new run takes this node's place.
    TemplatePath path = context.m_path;
    if (path.empty() || path.back() != this)
        KZR_TEMPLATE_FAIL("path.back() == this", "Fill",
                          "Template error: The fill path does not end at the template node. Tag: '%s'.",
                          m_tag.m_name.c_str());
    path.PopBack();
    iContentNode* parent = path.empty() ? nullptr : AsNode(path.back());
    // GetParent() is compared as well, because the path is supplied from outside and need not
    // match the tree.
    if (!parent || !parent->IsKind(TypeId::kParagraphTest) || GetParent() != parent)
        KZR_TEMPLATE_FAIL("parent->IsKind(TypeId::kParagraphTest)", "Fill",
                          "Template error: Markup replacement needs a template node inside a paragraph. Tag: '%s'.",
                          m_tag.m_name.c_str());
    iContentElement* prototype = FirstChild();
    if (!prototype || !prototype->IsKind(TypeId::kTextBearing))
        KZR_TEMPLATE_FAIL("prototype->IsKind(TypeId::kTextBearing)", "Fill",
                          "Template error: Markup replacement needs a text run as the placeholder. Tag: '%s'.",
                          m_tag.m_name.c_str());
    // An empty copy of the prototype run, right after the node, takes the
    // markup's first text in the prototype's formatting.
    iContentElement* copy =
        prototype->CloneInto(*parent, CloneFlags::kSkipText | CloneFlags::kNoChildren, ChildPosition::After(this));
    if (!copy || !copy->IsKind(TypeId::kTextBearing))
        KZR_TEMPLATE_FAIL("copy->IsKind(TypeId::kTextBearing)", "Fill",
                          "Template error: Markup replacement needs a text run as the placeholder. Tag: '%s'.",
                          m_tag.m_name.c_str());
    copy->SetFlags(TemplateFlags::kTemplateInserted);
    path.PushBack(copy);
    Template::InsertMarkup(StringRef(text), kind, context.m_document, path, context.mp_diagnostics);
    // The writer may have moved the run on into a new paragraph.
    if (copy->IsKind(TypeId::kTextRun) && static_cast<SimpleTextRun*>(copy)->GetText().empty()) {
        // A run that received no text served only as a starting point, and is dropped so that no
        // empty run stays in the paragraph.
        if (iContentNodeBase* holder = copy->GetParent()) holder->RemoveChild(copy);
    }
}

void SimpleTemplateNode::FillFromDirective(const WorkerVar& value, TemplateFillContext& context) {
    const DocumentUnits units(context, GetStyleManager());
    if (!value.IsDict()) {
        ProcessText(value);
        return;
    }
    if (value.HasKey(std::string("image_url")) || value.HasKey(std::string("qr_code")) ||
        value.HasKey(std::string("_kzr_image_buffer"))) {
        Template::ProcessImage(*this, value, context);
        return;
    }
    if (value.HasKey(std::string("text"))) {
        ProcessText(value.GetByKey(StringRef("text")));
        return;
    }
    if (value.HasKey(std::string("text_lines"))) {
        const WorkerVar lines = value.GetByKey(StringRef("text_lines"));
        if (!lines.IsArray())
            KZR_TEMPLATE_FAIL("var_dict.is_array()", "FillFromDirective",
                              "Template error: text_lines directive requires an array");
        std::string joined;
        const UInt32 count = lines.Size();
        for (UInt32 i = 0; i < count; ++i) {
            if (i) joined += '\n';
            const StringRef line = lines.At(i).AsStringRef();
            // The size is checked before appending, so the buffer never grows past the limit;
            // joined already counts the line break. The sum is taken in 64 bits so that it can't
            // wrap.
            if (UInt64{joined.size()} + line.size() > Limits::kMaxMarkupLength)
                KZR_TEMPLATE_FAIL("size <= Limits::kMaxMarkupLength", "FillFromDirective",
                                  "Template error: text_lines directive text is longer than %llu bytes",
                                  static_cast<unsigned long long>(Limits::kMaxMarkupLength));
            joined.append(line.data(), line.size());
        }
        // ["a", "b"] arrives here as "a", a line break and "b". An empty array gives an empty
        // string, which makes ProcessText hide the node.
        ProcessText(WorkerVar::FromString(joined));
        return;
    }
    // A dictionary without a known key ends up here, and ProcessText raises an error for it, since
    // it is no string, undefined or null.
    ProcessText(value);
}

void SimpleTemplateNode::ProcessText(const WorkerVar& value) {
    if (!value.IsString() && !value.IsUndefined() && !value.IsNull())
        KZR_TEMPLATE_FAIL("val.is_string() || val.is_undefined() || val.is_null()", "ProcessText",
                          "Template error: Text replacement value must be a string in the input JSON. Tag: '%s'.",
                          m_tag.m_name.c_str());
    const StringRef text = value.AsStringRef();
    if (text.empty()) {
        SetFlags(TemplateFlags::kHidden);
        return;
    }
    if (iContentElement* first = FirstChild()) {
        if (!first->IsKind(TypeId::kTextRun))
            KZR_TEMPLATE_FAIL("first->IsKind(TypeId::kTextRun)", "ProcessText",
                              "Template error: The placeholder of a text replacement must be a text run. Tag: '%s'.",
                              m_tag.m_name.c_str());
        // Only the text of the first child changes; the run itself stays, and other children are
        // left untouched.
        static_cast<SimpleTextRun*>(first)->SetText(text);
        return;
    }
    // A run without a text style is not drawn; the node has none when its
    // parent had none (a paragraph read from properties).
    const StyleHandle style = m_text_style ? m_text_style : GetStyleManager().NewTextStyle();
    SimpleTextRun* run = AddChild<SimpleTextRun>(ChildPosition::End(), style, text);
    if (run) run->SetFlags(TemplateFlags::kTemplateInserted);
}

}  // namespace kzr::Layout
