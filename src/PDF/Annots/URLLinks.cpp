#include "PDF/Annots/URLLinks.h"

#include <algorithm>

#include "PDF/Annot.h"
#include "PDF/Annots/Link.h"
#include "PDF/Page.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF::Annots {

namespace {

// A link of the page's own over the address already opens it: its
// rectangle is seldom the text's glyph boxes exactly (a border, a tight box,
// one rectangle per line of a wrapped address), and a second link over the
// same text would fight it for the click. It is over the address when they
// share at least half the line's thickness (the smaller side: text may run
// up the page) in both directions, so about a glyph: a link of the next
// line, or of the word before, that reaches into the address's boxes by a
// sliver does not count.
bool OverlapsExisting(const std::vector<Rect>& existing, const Rect& rect) {
    const double half = std::min(rect.Width(), rect.Height()) / 2;
    Rect shared;
    for (const Rect& c : existing) {
        if (Rect::IntersectRect(shared, c, rect) && std::min(shared.Width(), shared.Height()) >= half) return true;
    }
    return false;
}

// A link made here covers a later find only by containing it, so that the
// next line of a wrapped address still gets its own link.
bool ContainedInMade(const std::vector<Rect>& made, const Rect& rect) {
    for (const Rect& c : made) {
        if (Rect::ContainsRect(c, rect)) return true;
    }
    return false;
}

void AddURLLink(SDF::Obj* page, const FoundURL& url) {
    SDF::SDFDoc& doc = *page->GetDoc();
    // The URI exactly as found: its bytes, without any text encoding.
    SDF::Obj* action = SDF::SDFDoc::CreateIndirectDict(doc);
    SDF::PutName(*action, "S", "URI");
    SDF::PutString(*action, "URI", url.m_text.data(), static_cast<UInt32>(url.m_text.size()));
    Link link(Annot::Create(doc, Annot::e_Link, url.m_rect));
    link.SetAction(Action(action));
    BorderStyle none;
    none.m_width = 0.0;
    link.SetBorderStyle(none);
    Page::InsertAnnotAtFront(page, link);
}

}  // namespace

void CreateURLLinkAnnots(const FoundURLsByPage& found) {
    std::vector<Rect> existing;
    std::vector<Rect> made;
    for (const auto& [key, urls] : found) {
        // The map keeps page objects as identities; they are the document's
        // own, which this pass is meant to change.
        SDF::Obj* page = const_cast<SDF::Obj*>(key);
        existing.clear();
        made.clear();
        const int count = Page::GetNumAnnots(page);
        for (int i = 0; i < count; ++i) {
            const Annot annot(Page::GetAnnot(page, static_cast<unsigned>(i)));
            if (annot.GetType() == Annot::e_Link) existing.push_back(annot.GetRect());
        }
        for (const FoundURL& url : urls) {
            if (OverlapsExisting(existing, url.m_rect) || ContainedInMade(made, url.m_rect)) continue;
            AddURLLink(page, url);
            made.push_back(url.m_rect);
        }
    }
}

}  // namespace kzr::PDF::Annots
