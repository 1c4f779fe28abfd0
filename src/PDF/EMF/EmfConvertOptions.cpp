/*
 * Resets the record by assigning a default one, carrying the old counter vector, zeroed, across
 * that assignment.
 */
#include "PDF/EMF/EmfConvertOptions.h"

namespace kzr::PDF::EMF {

void SetEmfDefaults(EMF_ConvertOptions& options) {
    std::vector<Int32> counters = std::move(options.m_unhandledRecords);
    counters.assign(kEmfRecordTypeCount, 0);
    options = EMF_ConvertOptions();
    options.m_unhandledRecords = std::move(counters);
}

}  // namespace kzr::PDF::EMF
