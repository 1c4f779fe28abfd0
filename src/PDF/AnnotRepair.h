#pragma once
// Repair of the annotations of a page copied into a document: links and
// screens are pointed at the mapped pages, widgets are merged into the
// document's form (through the merger the form layer installs above this
// one), and structure elements that referred to an old widget refer to the
// new one. Structure work runs through TryIfNotSkipAndSetSkipOnCatch: its
// first failure is reported and switches it off for the rest of the call.
#include <functional>
#include <map>
#include <string>

#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class PDFDoc;

// Source page to new page, by identity.
using PageMap = std::map<const SDF::Obj*, SDF::Obj*>;
// Annotation to the structure element that refers to it, by identity.
using AnnotStructMap = std::map<const SDF::Obj*, SDF::Obj*>;
// On-state name to the count of widgets using it in one import run.
using OnStateCounts = std::map<std::string, Int32>;

// Runs step unless skip is set; any exception of the step sets skip and is
// reported as two warnings.
void TryIfNotSkipAndSetSkipOnCatch(bool& skip, const std::function<void()>& step);

// What merging one widget needs; the merger answers the field object that
// replaces the widget in the page's "Annots".
struct WidgetMergeRequest {
    SDF::SDFDoc* doc;
    SDF::Obj* page;
    SDF::Obj* widget;         // the copy on page
    SDF::Obj* source_widget;  // entry i of the source page
    OnStateCounts* on_state_counts;
};
class iWidgetMerger {
public:
    virtual ~iWidgetMerger() = default;
    virtual SDF::Obj* MergeWidget(const WidgetMergeRequest& request) = 0;
};
// Installs the merger (null removes it); answers the one it replaces.
// Without one, widgets stay as they were copied.
iWidgetMerger* SetWidgetMerger(iWidgetMerger* merger) noexcept;

// Points the "Obj" of the element's object-reference kids that refer to
// old_annot at new_annot.
void RelinkStructureObjRef(SDF::Obj* old_annot, const AnnotStructMap& structure_map, SDF::Obj* new_annot);

// When source and annot are dictionaries of the same /Subtype and the
// source's /A (else its /Dest) is a go-to whose valid destination leads to
// a page of the map, annot's /Dest becomes that destination rebuilt in doc
// for the mapped page (a name kept with the keep-names flag bit, a string
// always). When the destination came from /A, annot's /A go-to gets the
// same /D, and a widget or screen without /A a new go-to to it. Otherwise
// nothing changes.
void RetargetAnnotDestination(SDF::Obj* source, SDF::Obj* annot, SDF::SDFDoc& doc, const PageMap& page_map,
                              UInt32 flags);
// Each go-to entry of the source's /AA that leads to a mapped page replaces
// the entry of annot's /AA under its key with << /S /GoTo /D rebuilt >>;
// entries that do not qualify are passed by. Both need an /AA dictionary.
void RetargetAnnotActions(SDF::Obj* source, SDF::Obj* annot, SDF::SDFDoc& doc, const PageMap& page_map,
                          UInt32 flags);

// The repair of page against source_page; page_map may be null.
void IMPL_KZR_PDFDocFixAnnots(PDFDoc& doc, SDF::Obj* page, SDF::Obj* source_page, const PageMap* page_map,
                              UInt32 flags, const AnnotStructMap& structure_map, bool skip_structure,
                              OnStateCounts& on_state_counts);

}  // namespace kzr::PDF
