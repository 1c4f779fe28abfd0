// Norvance::Initialize installs the form layer's side of the COS layer's
// form-field hook. The PDF test programs (signing, incremental saves,
// PDFDoc's signature query) run without initialising the toolkit, so each
// one that links this file installs the hook before main, as an initialised
// program has it.
#include "PDF/Annots/FormFieldAccessImpl.h"
#include "PDF/Annots/WidgetMerge.h"

namespace {

const bool g_form_field_hook_installed = (kzr::PDF::InstallFormFieldAccess(), true);
// Page repairs merge widgets into the form, as in an initialised program.
const bool g_widget_merger_installed = (kzr::PDF::InstallWidgetMerger(), true);

}  // namespace
