#pragma once
// printf-style formatting (for messages and a few file names) and the printing
// of doubles for the number formatter. Formats follow printf rules as the
// stb_sprintf library implements them; the locale never matters.
#include <cstdarg>
#include <cstddef>
#include <string>

#include "Common/Exception.h"  // KZR_PRINTF_FORMAT

namespace kzr::Common {

// Receives a chunk of at most 512 formatted bytes; returns the buffer for the
// next chunk (or null to stop).
using FormatChunkCallback = char* (*)(const char* chunk, void* user, int length);

// Formats into a 520-byte work buffer on the stack and hands the text to the
// callback in chunks of at most 512 bytes.
void FormatChunked(FormatChunkCallback callback, void* user, const char* format, va_list args);

// Sets out to the formatted text, of any length.
void FormatString(std::string& out, const char* format, ...) KZR_PRINTF_FORMAT(2, 3);
void FormatStringV(std::string& out, const char* format, va_list args);

// Writes at most size-1 characters and a zero byte (size > 0); returns the
// number of characters written.
int FormatBounded(char* buffer, std::size_t size, const char* format, ...) KZR_PRINTF_FORMAT(3, 4);
int FormatBoundedV(char* buffer, std::size_t size, const char* format, va_list args);

// The value in fixed notation with at most 15 significant digits, trailing
// fractional zeros and a trailing decimal point removed. digits = -1 chooses
// the number of decimals from the magnitude; any other value is the number of
// decimals.
void FormatDouble(std::string& out, int digits, double value);

// Rounds the digit text in place to count significant digits (leading zeros
// count too when count_leading_zeros is set) and strips trailing fractional
// zeros after the last '.' or ','.
void RoundToSignificantDigits(std::string& text, int count, bool count_leading_zeros);

}  // namespace kzr::Common
