/*
 * Parses the JSON once, in the constructor, and keeps both the parsed object for look-ups by key
 * and a sorted list of its string values.
 */
#include "PDF/ExportOptionSet.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Common/Exception.h"

namespace kzr::PDF {

ExportOptionSet::ExportOptionSet(StringRef json) {
    if (json.empty()) return;
    WorkerVar options = WorkerVar::FromJson(json);
    if (!options.IsDict()) {
        Common::ReportText({"options.IsDict()", __LINE__, "PDF/ExportOptionSet", "ExportOptionSet"},
                           "Export options must be a JSON object");
    }
    std::vector<std::string> texts;
    for (const auto& entry : options.DictRange()) {
        if (entry.second.IsString()) texts.push_back(entry.second.AsStdString());
    }
    // Duplicates stay, and upper case sorts before lower: "b", "a", "B" become "B", "a", "b".
    std::sort(texts.begin(), texts.end());
    for (const std::string& text : texts) m_strings.Push(StringRef(text.data(), static_cast<UInt32>(text.size())));
    m_options = options;
}

bool ExportOptionSet::GetBool(StringRef key, bool fallback) const {
    const WorkerVar value = m_options.GetByKey(key);
    // No conversion takes place: a number 1 or the text "true" gives fallback.
    return value.GetType() == WorkerVar::e_bool ? value.AsBool() : fallback;
}

}  // namespace kzr::PDF
