#pragma once
// The text forms of PDF numbers shared by the tokenizer and every writer.
#include <cstddef>

namespace kzr::Filters {

// Text to number, by the PDF tokenizer's rules: a leading run of signs (the
// first decides), integer digits (at most 38), an optional fraction. Integers
// must fit 32 bits. Returns false (with a warning report) for bad text; never
// throws.
bool LexNumber(const char* text, double& result);

// Number to text: integral values below 2^51 as integers, others in fixed
// notation with six significant digits and trailing zeros dropped ("0.0"
// outside 1e-38..1e41). Returns a pointer into the buffer (not always its
// start) or null when the text does not fit.
char* FormatReal(char* buffer, std::size_t size, double value);

// The conversions as the tokenizer and writers reach them.
using LexNumberFn = bool (*)(const char*, double&);
using FormatRealFn = char* (*)(char*, std::size_t, double);
extern const LexNumberFn g_lex_number;
extern const FormatRealFn g_format_real;

}  // namespace kzr::Filters
