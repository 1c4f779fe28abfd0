#include "PageModel/ZQGlobal.h"

namespace kzr::PageModel {

const char* zqGetTempDir() { return ""; }

}  // namespace kzr::PageModel
