#pragma once
// kzr::PDF::ExportOptionSet: the options of one annotation or form-data
// export, read from a JSON object (no text: every option at its default).
// The texts of its string options are kept sorted by bytes, for look-ups
// that must not depend on the order the options were written in.
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Common/WorkerVar.h"
#include "PDF/RecordStack.h"

namespace kzr::PDF {

class ExportOptionSet {
public:
    // Text that is not a JSON object fails ("Export options must be a JSON
    // object"); empty text gives the defaults.
    explicit ExportOptionSet(StringRef json = StringRef());
    ExportOptionSet(const ExportOptionSet&) = delete;
    ExportOptionSet& operator=(const ExportOptionSet&) = delete;

    // The option's boolean, or fallback when it is absent or not a boolean.
    bool GetBool(StringRef key, bool fallback) const;
    // The texts of the string-valued options, sorted.
    const RecordStack& GetStringOptions() const noexcept { return m_strings; }

private:
    // Declared first: the string records go before the options they came from.
    WorkerVar m_options;
    RecordStack m_strings;
};

}  // namespace kzr::PDF
