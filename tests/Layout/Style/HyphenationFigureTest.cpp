// The built-in patterns against libhyphen with the hyphen-* dictionaries, and
// against pyphen, on 10,000 words of each Debian word list: the points that
// either gives, and the share of them both agree on. libhyphen is opened at
// run time so that the test program does not link it; pyphen runs once per
// language over all the words.
#include <dlfcn.h>
#include <gtest/gtest.h>
// The leak checker's interface links only into sanitized builds; its header
// ships with the compiler either way.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define KZR_HYPH_FIG_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KZR_HYPH_FIG_SANITIZED 1
#endif
#if defined(KZR_HYPH_FIG_SANITIZED) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define KZR_HYPH_FIG_LSAN 1
#endif

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Layout/Style/Hyphenation.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::Layout {
namespace {

struct HyphFigLib {
    void* handle = nullptr;
    void* (*load)(const char*) = nullptr;
    void (*free_dict)(void*) = nullptr;
    int (*hyphenate3)(void*, const char*, int, char*, char*, char***, int**, int**, int, int, int, int) = nullptr;
    ~HyphFigLib() {
        if (handle) dlclose(handle);
    }
};

// Decodes UTF-8 (valid words only); false for anything else.
bool HyphFigDecode(const std::string& s, std::vector<UInt32>& out) {
    out.clear();
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out.push_back(b), ++i;
        } else if ((b & 0xE0) == 0xC0 && i + 1 < s.size()) {
            out.push_back((b & 0x1Fu) << 6 | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu)), i += 2;
        } else {
            return false;
        }
    }
    return true;
}

std::string HyphFigEncode(const std::vector<UInt32>& cps, bool latin1) {
    std::string s;
    for (const UInt32 c : cps) {
        if (c < 0x80 || latin1) {
            s += static_cast<char>(c);
        } else {
            s += static_cast<char>(0xC0 | (c >> 6));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return s;
}

// Per word (one a line in `words`), the gaps pyphen may break at, as a mask like ours: one character per
// gap between two letters, '1' for a point. Empty when pyphen cannot run.
std::vector<std::string> HyphFigPyphenMasks(support::ScratchDir& dir, const char* language,
                                            const std::vector<std::string>& words) {
    std::string list;
    for (const std::string& w : words) list += w + "\n";
    const std::string path = dir.Write(std::string("words-") + language + ".txt", list);
    const char* script =
        "import sys, pyphen\n"
        "d = pyphen.Pyphen(lang=sys.argv[1], left=2, right=2)\n"
        "for w in open(sys.argv[2], encoding='utf-8').read().split('\\n')[:-1]:\n"
        "    m = ['0'] * max(0, len(w) - 1)\n"
        "    for p in d.positions(w):\n"
        "        if 0 < p < len(w): m[p - 1] = '1'\n"
        "    print(''.join(m) or '-')\n";
    const support::CommandResult r =
        support::RunCommand({"/usr/bin/python3", "-c", script, language, path}, support::ErrorOutput::e_discard);
    std::vector<std::string> masks;
    if (!r.ran || r.status != 0) return masks;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) masks.push_back(line == "-" ? std::string() : line);
    if (masks.size() != words.size()) masks.clear();
    return masks;
}

TEST(HyphenationFigure, AgreesWithLibhyphenAndPyphenOnWordLists) {
#ifdef KZR_HYPH_FIG_LSAN
    // libhyphen keeps some of what it allocates; that is not ours to report.
    __lsan::ScopedDisabler no_leak_checks;
#endif
    HyphFigLib lib;
    lib.handle = dlopen("libhyphen.so.0", RTLD_NOW);
    if (!lib.handle) KZR_SKIP_MISSING("libhyphen.so.0");
    lib.load = reinterpret_cast<void* (*)(const char*)>(dlsym(lib.handle, "hnj_hyphen_load"));
    lib.free_dict = reinterpret_cast<void (*)(void*)>(dlsym(lib.handle, "hnj_hyphen_free"));
    lib.hyphenate3 = reinterpret_cast<decltype(lib.hyphenate3)>(dlsym(lib.handle, "hnj_hyphen_hyphenate3"));
    ASSERT_TRUE(lib.load && lib.free_dict && lib.hyphenate3);

    const support::CommandResult has_pyphen =
        support::RunCommand({"/usr/bin/python3", "-c", "import pyphen"}, support::ErrorOutput::e_discard);
    if (!has_pyphen.ran || has_pyphen.status != 0) KZR_SKIP_MISSING("python3-pyphen");
    struct Language {
        const char* locale;
        const char* words;
        const char* dict;
        bool latin1;
        const char* pyphen;
    };
    const Language languages[] = {
        {"de", "/usr/share/dict/ngerman", "/usr/share/hyphen/hyph_de_DE.dic", true, "de_DE"},
        {"fr", "/usr/share/dict/french", "/usr/share/hyphen/hyph_fr.dic", false, "fr"},
        {"nl", "/usr/share/dict/dutch", "/usr/share/hyphen/hyph_nl.dic", true, "nl_NL"},
        {"es", "/usr/share/dict/spanish", "/usr/share/hyphen/hyph_es_ES.dic", false, "es"},
        {"it", "/usr/share/dict/italian", "/usr/share/hyphen/hyph_it_IT.dic", false, "it_IT"},
    };
    HyphenatorCache cache;
    support::ScratchDir dir("kzr-hyphfig");
    for (const Language& language : languages) {
        SCOPED_TRACE(language.locale);
        std::ifstream list(language.words);
        if (!list) KZR_SKIP_MISSING(language.words);
        void* dict = lib.load(language.dict);
        if (!dict) KZR_SKIP_MISSING(language.dict);
        std::vector<std::string> words;
        for (std::string line; std::getline(list, line);) words.push_back(line);
        const std::size_t step = std::max<std::size_t>(1, words.size() / 10000);
        Int64 both = 0, ours_only = 0, theirs_only = 0, tried = 0;
        int shown = 0;
        std::vector<UInt32> cps;
        std::vector<std::string> tried_words, our_masks;
        // Every step-th word; further passes from the next offsets until 10,000 words were tried.
        for (std::size_t w = 0, offset = 0; tried < 10000 && offset < step; w += step) {
            if (w >= words.size()) {
                w = ++offset;
                if (offset >= step || w >= words.size()) break;
            }
            if (!HyphFigDecode(words[w], cps) || cps.size() < 4 || cps.size() > 60) continue;
            bool letters = true;
            for (UInt32& c : cps) {
                if (c >= 'A' && c <= 'Z') c += 32;
                else if (c >= 0xC0 && c <= 0xDE && c != 0xD7) c += 32;
                if (!((c >= 'a' && c <= 'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7))) letters = false;
            }
            if (!letters) continue;
            ++tried;
            const std::string utf8 = HyphFigEncode(cps, false);
            HyphenationRequest request;
            request.locale = StringRef(language.locale);
            request.auto_hyphenation = true;
            const auto ours = FindHyphenationPoints(StringRef(utf8.data(), static_cast<UInt32>(utf8.size())), request, cache);
            const std::string word = HyphFigEncode(cps, language.latin1);
            std::vector<char> hyphens(word.size() + 5, 0);
            char** rep = nullptr;
            int* pos = nullptr;
            int* cut = nullptr;
            lib.hyphenate3(dict, word.data(), static_cast<int>(word.size()), hyphens.data(), nullptr, &rep, &pos, &cut, 2, 2, 2, 2);
            if (rep) {
                for (std::size_t k = 0; k < word.size(); ++k) std::free(rep[k]);
                std::free(rep);
            }
            std::free(pos);
            std::free(cut);
            // libhyphen's values are per character, in UTF-8 too.
            std::string mask_ours, mask_theirs;
            for (std::size_t j = 0; j + 1 < cps.size(); ++j) {
                const bool theirs = (hyphens[j] & 1) != 0;
                const bool mine = j < ours.size() && (ours[j] & 1) != 0;
                mask_ours += mine ? '1' : '0';
                mask_theirs += theirs ? '1' : '0';
                if (mine && theirs) ++both;
                else if (mine) ++ours_only;
                else if (theirs) ++theirs_only;
            }
            tried_words.push_back(utf8);
            our_masks.push_back(mask_ours);
            if (mask_ours != mask_theirs && shown < 8) {
                ++shown;
                std::printf("  %s: ours %s, libhyphen %s\n", utf8.c_str(), mask_ours.c_str(), mask_theirs.c_str());
            }
        }
        lib.free_dict(dict);
        const Int64 all = both + ours_only + theirs_only;
        const double agree = all ? static_cast<double>(both) / static_cast<double>(all) : 0;
        std::printf("hyphenation %s: %lld words, %lld points agree, %lld ours only, %lld libhyphen only: %.2f %%\n",
                    language.locale, static_cast<long long>(tried), static_cast<long long>(both),
                    static_cast<long long>(ours_only), static_cast<long long>(theirs_only), 100 * agree);
        EXPECT_EQ(tried, 10000);
        EXPECT_GE(agree, 0.95);

        const std::vector<std::string> pyphen = HyphFigPyphenMasks(dir, language.pyphen, tried_words);
        ASSERT_EQ(pyphen.size(), tried_words.size()) << "pyphen did not answer for every word";
        Int64 py_both = 0, py_ours_only = 0, py_theirs_only = 0;
        int py_shown = 0;
        for (std::size_t i = 0; i < tried_words.size(); ++i) {
            const std::string& mine = our_masks[i];
            const std::string& theirs = pyphen[i];
            for (std::size_t j = 0; j < mine.size(); ++j) {
                const bool m = mine[j] == '1';
                const bool t = j < theirs.size() && theirs[j] == '1';
                if (m && t) ++py_both;
                else if (m) ++py_ours_only;
                else if (t) ++py_theirs_only;
            }
            if (mine != theirs && py_shown < 4) {
                ++py_shown;
                std::printf("  %s: ours %s, pyphen %s\n", tried_words[i].c_str(), mine.c_str(), theirs.c_str());
            }
        }
        const Int64 py_all = py_both + py_ours_only + py_theirs_only;
        const double py_agree = py_all ? static_cast<double>(py_both) / static_cast<double>(py_all) : 0;
        std::printf("hyphenation %s: %lld points agree with pyphen, %lld ours only, %lld pyphen only: %.2f %%\n",
                    language.locale, static_cast<long long>(py_both), static_cast<long long>(py_ours_only),
                    static_cast<long long>(py_theirs_only), 100 * py_agree);
        EXPECT_GE(py_agree, 0.95);
    }
}

}  // namespace
}  // namespace kzr::Layout
