#include "PDF/Annots/URLLinks.h"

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

bool IsCovered(const std::vector<Rect>& covered, const Rect& rect) {
    for (const Rect& c : covered) {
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
    std::vector<Rect> covered;
    for (const auto& [key, urls] : found) {
        // The map keeps page objects as identities; they are the document's
        // own, which this pass is meant to change.
        SDF::Obj* page = const_cast<SDF::Obj*>(key);
        covered.clear();
        const int count = Page::GetNumAnnots(page);
        for (int i = 0; i < count; ++i) {
            const Annot annot(Page::GetAnnot(page, static_cast<unsigned>(i)));
            if (annot.GetType() == Annot::e_Link) covered.push_back(annot.GetRect());
        }
        for (const FoundURL& url : urls) {
            if (IsCovered(covered, url.m_rect)) continue;
            AddURLLink(page, url);
            covered.push_back(url.m_rect);
        }
    }
}

}  // namespace kzr::PDF::Annots
