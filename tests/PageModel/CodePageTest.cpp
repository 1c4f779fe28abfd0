// Code pages through the engine's ICU conversion, against glibc's iconv(3),
// code by code: every single byte of windows-1252, gb2312 and Shift-JIS, and
// every two-byte lead/trail pair of gb2312 (EUC-CN) and Shift-JIS. The two
// must agree (the same 16-bit result, or glibc refusing a code that ICU
// substitutes) but for the
// reviewed differences listed in tests/data/PageModel/codepage-differences.txt;
// a listed difference that no longer occurs fails too, so the list stays true.
// KZR_CODEPAGE_DIFF_OUT=<file> writes the differences found, for review;
// tests/data/PageModel/codepage-differences.py turns them into the list.
#include "PageModel/VqnStatus.h"
#include "PageModel/VqnString.h"

#include "Support/Missing.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace kzr::PageModel;

namespace {

struct ByteRange {
    int first, last;
};

struct CodePage {
    const char* label;  // as in the difference list
    const char* icuName;
    const char* glibcName;
    std::vector<ByteRange> leads;  // two-byte codes: lead bytes
    std::vector<ByteRange> trails;
};

const CodePage kCodePages[] = {
    {"windows-1252", "windows-1252", "CP1252", {}, {}},
    {"gb2312", "gb2312", "GB2312", {{0xA1, 0xFE}}, {{0xA1, 0xFE}}},
    {"Shift-JIS", "Shift_JIS", "SHIFT_JIS", {{0x81, 0x9F}, {0xE0, 0xFC}}, {{0x40, 0x7E}, {0x80, 0xFC}}},
};

std::string Hex(const std::string& code) {
    std::string out;
    char b[4];
    for (unsigned char c : code) {
        std::snprintf(b, sizeof b, "%02X", c);
        out += b;
    }
    return out;
}

std::string Units(const std::vector<std::uint16_t>& units) {
    if (units.empty()) return "none";
    std::string out;
    char b[12];
    for (std::uint16_t u : units) {
        std::snprintf(b, sizeof b, "%sU+%04X", out.empty() ? "" : ",", u);
        out += b;
    }
    return out;
}

// The engine's units for one code ("none" when nothing came out).
std::string ByEngine(const std::string& code, bool* substituted) {
    *substituted = false;
    const std::uint16_t* s = vqnConvertToIstr(code.data(), code.size());
    if (!s) return "none";
    std::vector<std::uint16_t> units;
    for (std::size_t i = 0; s[i]; ++i) units.push_back(s[i]);
    if (units.empty()) units.push_back(0);  // something came out: a U+0000
    // ICU's substitution: U+FFFD, or U+001A for a code without that byte.
    *substituted = true;
    for (std::uint16_t u : units)
        if (u != 0xFFFD && !(u == 0x1A && code.find('\x1A') == std::string::npos)) *substituted = false;
    return Units(units);
}

std::string ByGlibc(iconv_t cd, const std::string& code) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(code.data());
    size_t srcLeft = code.size();
    char out[64];
    char* dst = out;
    size_t dstLeft = sizeof out;
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || srcLeft) return "refused";
    if (iconv(cd, nullptr, nullptr, &dst, &dstLeft) == static_cast<size_t>(-1)) return "refused";
    std::vector<std::uint16_t> units;
    for (const char* p = out; p + 1 < dst; p += 2)
        units.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) |
                                                   (static_cast<unsigned char>(p[1]) << 8)));
    return Units(units);
}

std::vector<std::string> Codes(const CodePage& page) {
    std::vector<std::string> codes;
    for (int b = 0; b < 256; ++b) codes.emplace_back(1, static_cast<char>(b));
    for (const ByteRange& lead : page.leads)
        for (int l = lead.first; l <= lead.last; ++l)
            for (const ByteRange& trail : page.trails)
                for (int t = trail.first; t <= trail.last; ++t)
                    codes.push_back(std::string{static_cast<char>(l), static_cast<char>(t)});
    return codes;
}

// page -> code -> "engine<TAB>glibc"
using DifferenceMap = std::map<std::string, std::map<std::string, std::string>>;

bool ReadListed(DifferenceMap* listed, std::string* problem) {
    const char* data = std::getenv("KZR_TEST_DATA_DIR");
    const std::string path = std::string(data && *data ? data : "tests/data") + "/PageModel/codepage-differences.txt";
    std::ifstream in(path);
    if (!in) {
        *problem = "cannot read " + path;
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string page, code, engine, glibc, why;
        if (!std::getline(fields, page, '\t') || !std::getline(fields, code, '\t') ||
            !std::getline(fields, engine, '\t') || !std::getline(fields, glibc, '\t') ||
            !std::getline(fields, why) || why.empty()) {
            *problem = path + ":" + std::to_string(number) + ": want page, code, engine, glibc and why";
            return false;
        }
        if (!(*listed)[page].emplace(code, engine + "\t" + glibc).second) {
            *problem = path + ":" + std::to_string(number) + ": code listed twice";
            return false;
        }
    }
    return true;
}

TEST(CodePageTest, EngineAgreesWithGlibcIconvButForTheListedCodes) {
    DifferenceMap listed;
    std::string problem;
    ASSERT_TRUE(ReadListed(&listed, &problem)) << problem;
    std::ofstream review;
    if (const char* out = std::getenv("KZR_CODEPAGE_DIFF_OUT"); out && *out) review.open(out);

    for (const CodePage& page : kCodePages) {
        SCOPED_TRACE(page.label);
        iconv_t cd = iconv_open("UTF-16LE", page.glibcName);
        if (cd == reinterpret_cast<iconv_t>(-1))
            KZR_SKIP_MISSING(std::string("glibc iconv module ") + page.glibcName + " (libc-bin)");
        ASSERT_EQ(vqnSetEncoding(page.icuName), 0) << vqnGetErrorMessage();

        const std::vector<std::string> codes = Codes(page);
        std::map<std::string, std::string>& expected = listed[page.label];
        std::size_t differing = 0, unlisted = 0, agreeing = 0, refusedByBoth = 0;
        for (const std::string& code : codes) {
            bool substituted = false;
            const std::string engine = ByEngine(code, &substituted);
            const std::string glibc = ByGlibc(cd, code);
            const std::string hex = Hex(code);
            auto it = expected.find(hex);
            if (engine == glibc || (substituted && glibc == "refused")) {
                ++agreeing;
                if (engine != glibc) ++refusedByBoth;
                EXPECT_TRUE(it == expected.end()) << "listed code " << hex << " no longer differs: " << engine;
                if (it != expected.end()) expected.erase(it);
                continue;
            }
            ++differing;
            const std::string found = engine + "\t" + glibc;
            if (review.is_open()) review << page.label << '\t' << hex << '\t' << found << "\t?\n";
            if (it == expected.end() || it->second != found) {
                ++unlisted;
                if (unlisted <= 20)
                    ADD_FAILURE() << "unlisted difference: " << page.label << '\t' << hex << '\t' << found;
            }
            if (it != expected.end()) expected.erase(it);
        }
        iconv_close(cd);
        EXPECT_EQ(unlisted, 0u) << "differences not in the list";
        for (const auto& [code, value] : expected) ADD_FAILURE() << "listed code " << code << " was not compared";
        std::printf("code page %s: %zu codes compared, %zu agree (%zu of them refused by both), %zu differ\n",
                    page.label, codes.size(), agreeing, refusedByBoth, differing);
    }
    vqnCloseEncoding();
}

// An escape replaces what the code page lacks, in hexadecimal or decimal.
TEST(CodePageTest, FromUnicodeWritesEscapesForMissingCharacters) {
    ASSERT_EQ(vqnSetEncoding("windows-1252"), 0);
    const std::u16string text = u"A\u00E9\u6F22\u20AC";
    const auto* units = reinterpret_cast<const std::uint16_t*>(text.c_str());
    char out[64];
    ASSERT_EQ(vqnConvertFromIstr(out, sizeof out, units, text.size()), 7);
    EXPECT_EQ(std::string(out), "A\xE9" "6f22\x80");
    vqnSetEscapeTexts("&#", ";", true);
    ASSERT_GT(vqnConvertFromIstr(out, sizeof out, units, text.size()), 0);
    EXPECT_EQ(std::string(out), "A\xE9&#28450;\x80");
    // A lone surrogate is escaped as well.
    const std::uint16_t lone[] = {'x', 0xD800, 'y', 0};
    ASSERT_GT(vqnConvertFromIstr(out, sizeof out, lone, 3), 0);
    EXPECT_EQ(std::string(out), "x&#55296;y");
    EXPECT_EQ(vqnConvertFromIstr(out, 4, units, text.size()), -1);  // does not fit
    vqnSetEscapeTexts("", "", false);
    vqnCloseEncoding();
    EXPECT_EQ(vqnConvertFromIstr(out, sizeof out, units, text.size()), -1);

    // An escape text the code page lacks is escaped in turn, a few levels
    // deep, then substituted: the conversion ends.
    ASSERT_EQ(vqnSetEncoding("Shift_JIS"), 0);
    vqnSetEscapeTexts("\xA4", "", false);
    const std::uint16_t e[] = {0xE9, 0};
    char deep[256];
    const std::int64_t n = vqnConvertFromIstr(deep, sizeof deep, e, 1);
    ASSERT_GT(n, 0);
    const std::string written(deep, static_cast<std::size_t>(n));
    // Three levels of escapes, then Shift-JIS's substitution FC FC.
    EXPECT_EQ(written, "\xFC\xFC" "00a4" "00a4" "00e9");
    vqnSetEscapeTexts("", "", false);
    vqnCloseEncoding();
}

TEST(CodePageTest, SelectingAndClosingEncodings) {
    EXPECT_EQ(vqnSetEncoding("no-such-code-page"), kVqnNoSuchObject);
    EXPECT_NE(std::string(vqnGetErrorMessage()).find("Encoding converter 'no-such-code-page' ICU_ERRCODE"),
              std::string::npos);
    EXPECT_EQ(vqnConvertToIstr("abc", 3), nullptr);
    EXPECT_EQ(vqnSetEncoding("UTF8"), 0);

    ASSERT_EQ(vqnSetEncoding("Shift_JIS"), 0);
    const std::uint16_t* s = vqnConvertToIstr("\x93\xFA\x96\x7B", 4);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s[0], 0x65E5);
    EXPECT_EQ(s[1], 0x672C);
    EXPECT_EQ(s[2], 0);
    EXPECT_EQ(vqnConvertToIstr("", 0), nullptr);
    // An empty name closes the converter and succeeds.
    EXPECT_EQ(vqnSetEncoding(""), 0);
    EXPECT_EQ(vqnConvertToIstr("abc", 3), nullptr);

    // Output beyond the conversion buffer is cut and terminated.
    ASSERT_EQ(vqnSetEncoding("windows-1252"), 0);
    const std::string big(70000, 'q');
    s = vqnConvertToIstr(big.data(), big.size());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(istrlen(s), 65535u);
    vqnCloseEncoding();
    vqnCloseEncoding();
}

}  // namespace
