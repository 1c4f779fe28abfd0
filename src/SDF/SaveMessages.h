#pragma once
// The texts with which save operations wrap a failure's own message.
namespace kzr::SDF {

inline constexpr const char kFileSaveFailed[] =
    "An error occurred while trying to save the file.\n\tThe file might be locked, corrupt, or "
    "unavailable.\nDetailed error:\n\t";
inline constexpr const char kFileSaveUnknown[] = "An unknown exception encountered during the file save.";
inline constexpr const char kBufferSaveFailed[] =
    "An error occurred while trying to save to memory buffer.\nDetailed error:\n\t";
inline constexpr const char kBufferSaveUnknown[] = "An unknown exception was encountered during the file save.";

}  // namespace kzr::SDF
