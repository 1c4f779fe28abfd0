#pragma once
// Merging the widgets of a copied page into the document's interactive
// form: the field of the widget's full name is found or created
// (InteractiveFieldCreate), the widget becomes a new widget of it, and
// field-level values come along.
//
// Everything read here comes from a file: the /Fields tree and /Parent
// chains may loop, share nodes or run deep. Walks down stop at nodes met
// before and at kMaxFieldDepth levels, walks up use the bounded parent walk.
// Failures are kzr::Common::Exception reports; the repair of the page
// catches them per widget.
#include <string>

#include "Common/Types.h"
#include "Common/UString.h"
#include "PDF/AnnotRepair.h"
#include "PDF/Field.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

// For each of the count keys: the value source inherits for the key goes,
// as a copy belonging to doc, onto the first node from widget up its
// /Parent chain that has /T; the key is erased from the nodes below it.
void CopyInheritedFieldValues(const char* const* keys, int count, SDF::Obj* source, SDF::Obj* widget,
                              SDF::SDFDoc& doc);

// The merger the page repair calls for each widget; stateless, one for all
// documents. The on-state counts of a run come with each request.
class WidgetMergerImpl final : public iWidgetMerger {
public:
    SDF::Obj* MergeWidget(const WidgetMergeRequest& request) override;

    // The first key of the appearance dictionary's /N other than "Off", or
    // null (no dictionary, no /N, or only "Off").
    static const char* GetOnStateName(SDF::Obj* appearance);
};

// Installs the one instance unless it is installed already.
void InstallWidgetMerger();

}  // namespace kzr::PDF
