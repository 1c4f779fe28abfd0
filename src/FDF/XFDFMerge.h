#pragma once
// The merge of an XFDF document into an open PDF document: field values,
// annotations to add or replace (matched by name), annotations to delete,
// then replies linked to their parents and link destinations turned to
// page objects. PDF/PDFDoc.h declares the entry points (PDFDoc::MergeXFDF);
// they are defined here because the XFDF reader is of this module, which
// sits above PDF.
//
// With form scripts switched on (PDF/FormScripts.h), a field value runs the
// form's script events (validation, the calculations it feeds) through the
// hook the script glue installs, when they apply to the field; every field
// they change is refreshed and reported like the merged one.
//
// The reader builds every object in a scratch document; only what the
// import keeps is copied into the target. A merge that throws part way
// leaves the document (and the report) as they were before the call; the
// message of a failure inside an element names that element.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Common/FlexVector.h"
#include "Common/StackBackedStorage.h"
#include "Common/Types.h"
#include "Common/UString.h"
#include "Filters/Filter.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Field.h"
#include "PDF/Rect.h"
#include "SDF/SDFFwd.h"

namespace kzr::FDF {

class XFDFParser;
class XFDFFieldLookup;

// One place on a page the merge cleared: an annotation it deleted or
// replaced; the normalised rectangle and the page number from 1.
struct XFDFRemovedAnnot {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    Int32 m_page = 0;
};

// An annotation the merge placed in the document (not owned) and the
// object number of its page.
struct XFDFChangedAnnot {
    SDF::Obj* m_annot = nullptr;
    UInt32 m_page_obj_num = 0;
};

// An annotation the merge could not place: its name ("" when unnamed) and
// the page the XFDF gave it, from 1.
struct XFDFDroppedAnnot {
    std::string m_name;
    double m_page = 0.0;
};

// What a merge changed, for a caller that asks.
struct XFDFMergeReport {
    FlexVector<XFDFRemovedAnnot, 4> m_removed_annots;
    FlexVector<PDF::Field> m_changed_fields;
    FlexVector<XFDFChangedAnnot> m_changed_annots;
    // Annotations taken off by "delete" (also in m_removed_annots, which
    // holds the replaced ones as well).
    UInt64 m_deleted_annots = 0;
    // What the merge passed over: the full names (UTF-8, each once) of
    // field values that no field of the document takes, and annotations
    // for a page the document does not have.
    std::vector<std::string> m_unknown_fields;
    std::vector<XFDFDroppedAnnot> m_dropped_annots;

    void AddRemovedAnnot(const PDF::Rect& rect, Int32 page);
    void AddChangedAnnot(SDF::Obj* annot, UInt32 page_obj_num);
};

// The state of one merge call.
struct XFDFMergeContext {
    SDF::SDFDoc* m_doc = nullptr;
    const PDF::MergeXFDFOptions* m_opts = nullptr;
    bool m_refresh = false;
    XFDFMergeReport* m_report = nullptr;
    XFDFParser* m_reader = nullptr;
    // Full names to fields, set by ModifyAnnot for the run.
    XFDFFieldLookup* m_fields = nullptr;
    // Values whose field was not there yet when they were read.
    std::vector<std::pair<UString, UString>> m_pending_values;
    std::set<std::string> m_encounteredIDs;
    // Annotations the import placed in the document during this run.
    std::set<SDF::Obj*> m_merged_annots;
    // A value changed whose widgets' appearances were not made anew.
    bool m_stale_appearances = false;
};

// The text of a string (PDF text decoding, as UTF-8) or the characters of a
// name; "" for anything else or null.
std::string ObjAsUTF8(SDF::Obj* obj);

// Runs the reader over the input and applies what it reports.
void ModifyAnnot(XFDFMergeContext& context, Filters::FilterPtr input);

}  // namespace kzr::FDF
