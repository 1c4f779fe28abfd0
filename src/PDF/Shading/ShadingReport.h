#pragma once
// The error report of the shading module: each class reports under its own
// source-file text with the condition and function texts callers see.
#include "Common/Exception.h"

namespace kzr::PDF::Shd {

constexpr char kFileShadingImpl[] = "PDF/Shading/ShadingImpl";
constexpr char kFileShading[] = "PDF/Shading";

[[noreturn]] inline void ShadingFail(const char* file, int line, const char* condition,
                                     const char* function, const char* message) {
    Common::ReportText<Common::Exception>({condition, line, file, function}, message);
}

}  // namespace kzr::PDF::Shd

// Fails with the fixed texts when cond does not hold.
#define KZR_SHD_VERIFY(file, cond, cond_text, function, message)                          \
    do {                                                                                  \
        if (!(cond)) ::kzr::PDF::Shd::ShadingFail(file, __LINE__, cond_text, function, message); \
    } while (0)
