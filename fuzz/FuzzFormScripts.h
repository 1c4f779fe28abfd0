#pragma once
// Shared pieces of the fuzz targets that run form scripts or merge XFDF: the
// script settings of one run, a PDF literal of script text, and one merge.
#include <string>

#include "Common/Exception.h"
#include "Common/Options/JSONOptionsBase.h"
#include "JS/JSEngine.h"
#include "JS/JSLimits.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/FormFieldAccessImpl.h"
#include "PDF/FormScripts.h"
#include "PDF/PDFDoc.h"

namespace kzr::fuzz {

// The text as the body of a PDF literal string.
inline std::string ScriptLiteral(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// Scripts on, with a short time limit so that runs stay quick and a quarter
// of the default heap; the setting, hooks and limits as they were after it
// (the replay program runs every target in one process).
class ScriptFuzzSettings {
public:
    ScriptFuzzSettings()
        : m_hooks(PDF::GetFormScriptHooks()),
          m_enabled(PDF::GetFormScriptsEnabled()),
          m_time(JS::GetScriptTimeLimitMs()),
          m_heap(JS::GetScriptHeapLimitBytes()) {
        PDF::InstallFormFieldAccess();
        JS::InstallFormScriptHooks();
        PDF::SetFormScriptsEnabled(true);
        JS::SetScriptTimeLimitMs(100);
        JS::SetScriptHeapLimitBytes(JS::kDefaultScriptHeapBytes / 4);
    }
    ~ScriptFuzzSettings() {
        PDF::SetFormScriptsEnabled(m_enabled);
        PDF::SetFormScriptHooks(m_hooks);
        JS::SetScriptTimeLimitMs(m_time);
        JS::SetScriptHeapLimitBytes(m_heap);
    }
    ScriptFuzzSettings(const ScriptFuzzSettings&) = delete;
    ScriptFuzzSettings& operator=(const ScriptFuzzSettings&) = delete;

private:
    const PDF::FormScriptHooks* m_hooks;
    bool m_enabled;
    UInt32 m_time;
    UInt64 m_heap;
};

// Text that does not start as XML would be taken as a file path.
inline void MakeXFDFText(std::string& xfdf) {
    if (xfdf.compare(0, 5, "<?xml") != 0 && xfdf.compare(0, 5, "<xfdf") != 0) xfdf.insert(0, "<xfdf");
}

// One merge of the XFDF into a fresh document of the file; its failures
// swallowed.
inline void MergeXFDFOnce(const std::string& file, const std::string& xfdf, bool force, bool refresh) {
    try {
        PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size());
        JSONOptionsBase set;
        if (force) set.PutBool("Force", true);
        const PDF::MergeXFDFOptions opts(&set);
        doc.MergeXFDF(xfdf, opts, refresh);
    } catch (const Common::Exception&) {
    }
}

}  // namespace kzr::fuzz
