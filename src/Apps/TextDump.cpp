#include "Apps/TextDump.h"

#include <cmath>
#include <cstdio>

namespace kzr::Apps {

namespace {

void AppendCodePoint(UInt32 c, std::string& out)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

void AppendBox(const char* kind, const double* v, std::string& out)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s\t%.2f %.2f %.2f %.2f", kind, v[0], v[1], v[2], v[3]);
    out += buf;
}

// A count or index stored as a double: a whole number within [0, limit].
bool Whole(double v, double limit, UInt64& n)
{
    if (!(v >= 0) || v > limit || v != std::floor(v)) return false;
    n = UInt64(v);
    return true;
}

}  // namespace

void AppendUtf8(const UInt16* units, std::size_t count, std::string& out)
{
    for (std::size_t i = 0; i < count; ++i) {
        UInt32 c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        } else if (c < 0x20 || c == 0x7F) {
            c = ' ';
        }
        AppendCodePoint(c, out);
    }
}

UInt64 WriteTextLines(const std::vector<double>& numbers, const std::vector<UInt16>& text, std::string& out)
{
    const std::size_t size = numbers.size();
    UInt64 lines = 0;
    UInt64 words = 0;
    if (size == 0 || !Whole(numbers[0], double(size), lines)) {
        out += "X\tmalformed line count\n";
        return 0;
    }
    std::size_t at = 1;
    for (UInt64 l = 0; l < lines; ++l) {
        // Header: count, length, flow, paragraph, hyphen flag, box; eight
        // quad numbers follow when the count is negative.
        if (size - at < 9) {
            out += "X\tmalformed line record\n";
            return words;
        }
        const double* line = numbers.data() + at;
        const bool quads = line[0] < 0;
        UInt64 count = 0;
        UInt64 length = 0;
        if (!Whole(std::fabs(line[0]), double(size), count) || !Whole(line[1], double(size - at), length) ||
            length < (quads ? 17u : 9u)) {
            out += "X\tmalformed line record\n";
            return words;
        }
        AppendBox("L", line + 5, out);
        out += '\n';
        const std::size_t end = at + length;
        std::size_t w = at + (quads ? 17 : 9);
        for (UInt64 k = 0; k < count; ++k) {
            UInt64 glyphs = 0;
            UInt64 start = 0;
            UInt64 chars = 0;
            const std::size_t head = quads ? 15 : 5;
            if (end - w < head || !Whole(numbers[w], double(size), glyphs) ||
                !Whole(numbers[w + 1], double(text.size()), start) ||
                !Whole(numbers[w + 2], double(text.size() - start), chars) ||
                glyphs > (end - w - head) / (quads ? 8 : 2)) {
                out += "X\tmalformed word record\n";
                return words;
            }
            const double* word = numbers.data() + w;
            double box[4];
            if (quads) {
                for (int i = 0; i < 4; ++i) box[i] = word[3 + i];
            } else {
                // Box-only words keep their x extent; the line gives the y.
                box[0] = word[3];
                box[1] = line[6];
                box[2] = word[4];
                box[3] = line[8];
            }
            AppendBox("W", box, out);
            out += '\t';
            AppendUtf8(text.data() + start, chars, out);
            out += '\n';
            ++words;
            w += head + (quads ? 8 : 2) * glyphs;
        }
        if (w != end) {
            out += "X\tmalformed line length\n";
            return words;
        }
        at = end;
    }
    return words;
}

}  // namespace kzr::Apps
