#pragma once
// The text forms of PDF numbers shared by the tokenizer and every writer.
#include <cstddef>

namespace kzr::Filters {

// Most significant integer digits a number token may have: enough for the
// largest double (about 1.8e308); longer ones could only overflow.
constexpr int kMaxIntegerDigits = 309;

// A buffer of this size holds the text FormatReal writes for any double:
// at most a sign, "0.", 323 zeros and 17 digits for the smallest values, or
// 309 digits and ".0" for the largest.
constexpr std::size_t kRealTextCapacity = 384;

// Text to number, by the PDF tokenizer's rules: a leading run of signs (the
// first decides), integer digits (at most kMaxIntegerDigits significant
// ones), an optional fraction; the value is the double nearest to the
// digits. Integers must fit 32 bits: a larger one gives false with its
// value. An exponent ("e" or "E", a sign, digits) that ends the text, which
// PDF lacks but writers put, is read with a warning report as the real it
// writes; beyond the largest double it gives 0 and false. Returns false
// (with a warning report) for bad text; never throws.
bool LexNumber(const char* text, double& result);

// Number to text: integral values below 2^51 as integers, others in fixed
// notation (PDF has no exponents) with the fewest digits that LexNumber
// reads back as the same double, at least one after the point. NaN gives
// "0" and the infinities "0.0": PDF has neither. Returns a pointer into the
// buffer (not always its start) or null when the text does not fit
// (kRealTextCapacity always fits).
char* FormatReal(char* buffer, std::size_t size, double value);

// The conversions as the tokenizer and writers reach them.
using LexNumberFn = bool (*)(const char*, double&);
using FormatRealFn = char* (*)(char*, std::size_t, double);
extern const LexNumberFn g_lex_number;
extern const FormatRealFn g_format_real;

}  // namespace kzr::Filters
