#pragma once
// The texts with which save operations wrap a failure's own message.
#include <exception>
#include <string>

#include "Common/Exception.h"

namespace kzr::SDF {

inline constexpr const char kFileSaveFailed[] =
    "An error occurred while trying to save the file.\n\tThe file might be locked, corrupt, or "
    "unavailable.\nDetailed error:\n\t";
inline constexpr const char kFileSaveUnknown[] = "An unknown exception encountered during the file save.";
inline constexpr const char kBufferSaveFailed[] =
    "An error occurred while trying to save to memory buffer.\nDetailed error:\n\t";
inline constexpr const char kBufferSaveUnknown[] = "An unknown exception was encountered during the file save.";

// The site a failure was reported from, for reporting it again.
inline Common::ReportSite SiteOf(const Common::Exception& e) {
    return {e.GetConditionalExpression(), e.GetLineNumber(), e.GetFileName(), e.GetFunction()};
}

// Inside a catch block: the failure being handled, thrown again with
// `prefix` before its message (the other texts kept), or as `unknown`.
[[noreturn]] inline void RethrowSaveFailure(const char* prefix, const char* unknown, const char* function) {
    try {
        throw;
    } catch (const Common::Exception& e) {
        Common::ReportText(SiteOf(e), (std::string(prefix) + e.GetMessage()).c_str(), e.GetCode());
    } catch (const std::exception& e) {
        Common::ReportText(KZR_SITE("false", function), (std::string(prefix) + e.what()).c_str());
    } catch (...) {
        Common::ReportText(KZR_SITE("false", function), unknown);
    }
}

}  // namespace kzr::SDF
