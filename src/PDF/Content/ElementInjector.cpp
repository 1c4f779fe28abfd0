#include "PDF/Content/ElementInjector.h"

#include <cmath>

#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/Content/GStateImpl.h"
#include "PDF/Content/ShadowElement.h"
#include "PDF/Page.h"
#include "SDF/Obj.h"

namespace kzr::PDF {
namespace {

// Kinds that may not stand inside a text object.
bool IsOutsideText(int kind) {
    switch (kind) {
        case Element::e_path:
        case Element::e_image:
        case Element::e_inline_image:
        case Element::e_shading:
        case Element::e_form:
        case Element::e_group_begin:
        case Element::e_group_end: return true;
        default: return false;
    }
}

bool IsHorizontal(const GState& gs) {
    const Font font = gs.GetFont();
    return font.IsEmpty() || font.IsHorizontalMode();
}

// A move of distance text-space units along the writing direction as a TJ
// adjustment under gs; zero when none can carry it.
double AsAdjustment(const GState& gs, double distance) {
    const double scale = gs.GetFontSize() * (IsHorizontal(gs) ? gs.GetHorizontalScale() / 100 : 1);
    if (scale == 0 || !std::isfinite(scale)) return 0;
    const double adjustment = -distance * 1000 / scale;
    return std::isfinite(adjustment) ? adjustment : 0;
}

// A shown text's whole advance, its leading adjustment included, as one TJ
// adjustment in its own font size.
double AdvanceAsAdjustment(Element& e) {
    const double adjustment = e.GetPosAdjustment() + AsAdjustment(e.GetGState(), e.GetTextLength());
    return std::isfinite(adjustment) ? adjustment : 0;
}

bool IsPainted(int kind) {
    return kind == Element::e_path || kind == Element::e_image || kind == Element::e_inline_image ||
           kind == Element::e_shading || kind == Element::e_form;
}

// The written stream's structure: open q levels and whether a text object
// is open, kept right whatever is copied or injected.
class Pass {
public:
    Pass(ElementWriter& writer, IElementInjector& injector) : m_writer(writer), m_injector(injector) {}

    // The pass's own level around the copied content, so that what comes
    // after the last element starts from the initial state.
    void Open() {
        m_writer.WriteElement(m_marker.CreateSaveState());
        m_depth = m_floor = 1;
    }

    void Copy(Element& e) {
        const int kind = e.GetType();
        if (kind == Element::e_text_end && !m_in_text) return;
        if (kind == Element::e_text_begin && m_in_text) return;
        if (kind == Element::e_group_end && m_depth <= m_floor) return;
        Prepare(kind);
        m_writer.WriteElement(e);
        Account(kind);
        ++m_counts.copied;
    }

    // The dropped element's transform still belongs to the stream: the
    // elements after it were read under it. So does a dropped text's
    // advance: what follows in its text object was placed after it.
    void Drop(Element& e) {
        const int kind = e.GetType();
        if (kind == Element::e_text && m_in_text) {
            const double adjustment = AdvanceAsAdjustment(e);
            if (adjustment != 0) {
                m_shadow.Reset(&e);
                m_shadow.SetTextData(nullptr, 0);
                m_shadow.SetPosAdjustment(adjustment);
                m_writer.WriteElement(m_shadow);
                ++m_counts.dropped;
                return;
            }
        }
        if (kind != Element::e_group_begin && kind != Element::e_group_end) m_writer.WriteGStateOnly(e);
        ++m_counts.dropped;
    }

    // Everything the injector has for the index, the builder starting from
    // the stream's state at that point.
    void InjectAt(Int32 index, const GState* state) {
        const bool text_open = m_in_text;
        bool text_moved = false;
        m_builder.SetGState(state);
        ElementBuilderImpl& impl = m_builder.GetBuilder();
        impl.GetGStateImpl().ClearLocalTransform();
        impl.GetGStateImpl().ClearChangeList();
        if (m_in_text) {
            impl.BT();
            impl.ResetElement();
        }
        for (;;) {
            GStateImpl before = impl.GetGStateImpl();
            if (!m_injector.Inject(index, m_builder)) break;
            const int kind = impl.GetType();
            // A clip must hold for what follows: no q and Q of its own.
            if (IsPainted(kind) && !(kind == Element::e_path && impl.IsClippingPath())) {
                const bool was_in_text = m_in_text;
                if (m_in_text) CloseText();
                m_writer.WriteSave(impl);
                if (was_in_text) OpenText();
                // What the element's q and Q undo, the builder forgets.
                impl.GetGStateImpl() = before;
                impl.GetGStateImpl().ClearLocalTransform();
            } else if (kind == Element::e_text_end && !m_in_text) {
            } else if (kind == Element::e_text_begin && m_in_text) {
            } else if (kind == Element::e_group_end && m_depth <= m_floor) {
            } else if (kind != Element::e_null) {
                if (kind == Element::e_text && impl.HasTextMatrix()) text_moved = true;
                Prepare(kind);
                m_writer.WriteElement(impl);
                Account(kind);
            }
            ++m_counts.injected;
        }
        if (text_open && m_in_text && text_moved && state) RestoreTextPosition(*state);
    }

    // Where the content's text stands after the element just read.
    void NoteTextPosition(Element& e) {
        const int kind = e.GetType();
        if (kind == Element::e_text_begin) {
            m_position = TextPosition{true, Common::Matrix2D(), 0, 0, 0, 0};
            return;
        }
        if (kind == Element::e_text_end) m_position.known = false;
        if (kind != Element::e_text && kind != Element::e_text_new_line) return;
        const auto* b = dynamic_cast<const ElementBuilderImpl*>(&e);
        if (!b) {
            m_position.known = false;
            return;
        }
        const auto [lx, ly] = b->GetLineStart();
        const auto [cx, cy] = b->GetCurrentPosition();
        m_position = TextPosition{true, b->GetTextMatrix(), lx, ly, cx, cy};
    }

    // Closes the text object and every level, the pass's own too.
    void CloseLevels() {
        if (m_in_text) CloseText();
        while (m_depth > 0) {
            m_writer.WriteElement(m_marker.CreateGroupEnd());
            --m_depth;
        }
        m_floor = 0;
    }

    const RewriteCounts& Counts() const noexcept { return m_counts; }

private:
    struct TextPosition {
        bool known = false;
        // The text matrix of the last Tm or BT, and the line's start and the
        // current point in its space.
        Common::Matrix2D base;
        double line_x = 0, line_y = 0, cur_x = 0, cur_y = 0;
    };

    // An injected text set its own text matrix inside the content's text
    // object: the line matrix goes back to the content's, and the current
    // point to its place on the line, so that what is copied after it,
    // relative moves included, stands where it stood.
    void RestoreTextPosition(const GState& state) {
        if (!m_position.known) return;
        const TextPosition p = m_position;
        ElementBuilderImpl& impl = m_builder.GetBuilder();
        impl.ResetElement();
        m_builder.SetGState(&state);
        impl.GetGStateImpl().ClearLocalTransform();
        impl.GetGStateImpl().ClearChangeList();
        Element& e = m_builder.CreateTextRun("", 0);
        e.SetTextMatrix(p.base * Common::Matrix2D(1, 0, 0, 1, p.line_x, p.line_y));
        e.SetPosAdjustment(AsAdjustment(state, IsHorizontal(state) ? p.cur_x - p.line_x : p.cur_y - p.line_y));
        m_writer.WriteElement(e);
    }

    void Prepare(int kind) {
        if (m_in_text && IsOutsideText(kind)) CloseText();
        if (!m_in_text && (kind == Element::e_text || kind == Element::e_text_new_line)) OpenText();
    }

    void Account(int kind) {
        if (kind == Element::e_text_begin) m_in_text = true;
        else if (kind == Element::e_text_end) m_in_text = false;
        else if (kind == Element::e_group_begin) ++m_depth;
        else if (kind == Element::e_group_end) --m_depth;
    }

    void CloseText() {
        m_marker.GetBuilder().ResetElement();
        m_writer.WriteElement(m_marker.CreateTextEnd());
        m_in_text = false;
    }

    void OpenText() {
        ElementBuilderImpl& impl = m_marker.GetBuilder();
        impl.ResetElement();
        if (impl.IsInTextObject()) impl.ET();
        impl.ResetElement();
        impl.BT();
        m_writer.WriteElement(impl);
        m_in_text = true;
    }

    ElementWriter& m_writer;
    IElementInjector& m_injector;
    ElementBuilder m_builder;
    // Makes the BT and ET the pass itself writes.
    ElementBuilder m_marker;
    // A dropped text reduced to its advance.
    ShadowElement m_shadow;
    TextPosition m_position;
    Int64 m_depth = 0;
    // Levels a Q of the content or the injector may not close.
    Int64 m_floor = 0;
    bool m_in_text = false;
    RewriteCounts m_counts;
};

}  // namespace

RewriteCounts RewritePageContent(const Page& page, IElementInjector& injector) {
    SDF::Obj* page_dict = page.GetSDFObj();
    SDF::Obj* resources = page_dict ? Page::FindInheritedResources(page_dict->Resolve(true)) : nullptr;

    ElementReader reader;
    reader.Begin(page);
    // The tokenizer as the page model's import reads the page, so that the
    // indices are the ones it recorded.
    reader.SwapParserOption(false);
    ElementWriter writer;
    writer.Begin(page, ElementWriter::e_replacement, false, true, resources);
    // Read again, the page gives the text elements it gave before.
    writer.GetImpl().KeepTextStringsApart(true);
    injector.Reset();

    Pass pass(writer, injector);
    pass.Open();
    bool pending = false;
    Int32 pending_index = 0;
    // The state after the last element read: the reader is one element
    // further on when an index turns out to be complete.
    GStateImpl after;
    while (Element* e = reader.Next()) {
        const Int32 index = e->GetOperatorIndex();
        if (pending && index != pending_index) pass.InjectAt(pending_index, &after);
        pending = true;
        pending_index = index;
        if (injector.IsReplaced(index)) pass.Drop(*e);
        else pass.Copy(*e);
        if (const auto* state = dynamic_cast<const GStateImpl*>(&e->GetGState())) after = *state;
        pass.NoteTextPosition(*e);
    }
    if (pending) pass.InjectAt(pending_index, &after);
    pass.CloseLevels();
    pass.InjectAt(kInjectAfterLast, nullptr);
    pass.CloseLevels();
    reader.End();
    writer.End();
    return pass.Counts();
}

}  // namespace kzr::PDF
