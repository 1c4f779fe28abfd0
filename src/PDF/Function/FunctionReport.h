#pragma once
// The error report of the function module: each kind reports under its own
// source-file text with the condition and function texts that callers see.
#include "Common/Exception.h"

namespace kzr::PDF::Funct {

constexpr char kFileFunctionImpl[] = "PDF/Function/FunctionImpl";
constexpr char kFileExponential[] = "PDF/Function/Exponential";
constexpr char kFileStitching[] = "PDF/Function/Stitching";
constexpr char kFileSampled[] = "PDF/Function/Sampled";
constexpr char kFilePostScript[] = "PDF/Function/PostScript";

[[noreturn]] inline void FunctionFail(const char* file, int line, const char* condition,
                                      const char* function, const char* message) {
    Common::ReportText<Common::Exception>({condition, line, file, function}, message);
}

}  // namespace kzr::PDF::Funct

// Fails with the fixed texts when cond does not hold.
#define KZR_FUNCT_VERIFY(file, cond, cond_text, function, message)                         \
    do {                                                                                    \
        if (!(cond)) ::kzr::PDF::Funct::FunctionFail(file, __LINE__, cond_text, function, message); \
    } while (0)
