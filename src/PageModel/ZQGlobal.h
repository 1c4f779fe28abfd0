#pragma once
// The page-model engine's process-wide record: created by zqdInit, freed by
// zqdTerm, read through the accessors below.

namespace kzr::PageModel {

// The folder for temporary files, ending with '/'; empty for the default.
const char* zqGetTempDir();

}  // namespace kzr::PageModel
