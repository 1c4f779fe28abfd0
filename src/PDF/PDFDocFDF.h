#pragma once
// The XML form of actions, as form-data export and the converter's bookmark
// output store them: one "Action" element per action of a "Next" chain,
// holding an element named after the type ("GoTo", "GoToR", "URI",
// "Named", "JavaScript", ...) with the action's data as attributes or
// children. Destinations are written as "Dest" elements, in page-number
// form when asked.
//
// Script text and file names are written as data (escaped by the XML
// writer); nothing of an action is carried out. "Next" chains end at the
// first action met again and after kMaxActionChainLength actions.
#include "Common/UString.h"
#include "SDF/SDFFwd.h"

namespace kzr {
class XmlWriter;
}  // namespace kzr

namespace kzr::PDF {

class ExportOptionSet;

// What form-data export carries through one export: its options (not
// owned). The action output reads nothing of them yet.
struct XfdfExportContext {
    const ExportOptionSet* mp_options = nullptr;
};

// One "Dest" element for the destination (when null, the action's "D"): a
// named destination as <Named GoToName=".."/>, an explicit one as an
// element named after its fit with the attributes "GoToPage" (element 0: a
// number as stored, a page by its 1-based number) and "GoToLeft",
// "GoToTop", "GoToRight", "GoToBottom", "GoToZoom" for the fit parameters
// that are numbers. Nothing for a null destination without an action.
void WriteDestXml(XfdfExportContext& context, XmlWriter& writer, SDF::Obj* dest, SDF::Obj* action);
// One "Target" element for an embedded go-to's target dictionary, nested
// for its "T"; nothing for null or a free object.
void WriteTargetXml(XfdfExportContext& context, XmlWriter& writer, SDF::Obj* target);

// The action chain from action, each with the "Trigger" attribute when the
// trigger text is not empty; with page_number_dests the go-to family's
// destinations are written in page-number form.
void WriteActionXml(XfdfExportContext& context, XmlWriter& writer, SDF::Obj* action, const char* trigger,
                    bool page_number_dests);
// The chain with the trigger "U" and destinations as stored.
void WriteUpActionXml(XfdfExportContext& context, XmlWriter& writer, SDF::Obj* action);
// The chain as indented XML text without declaration; empty for null.
UString ActionToXmlString(SDF::Obj* action);

}  // namespace kzr::PDF
