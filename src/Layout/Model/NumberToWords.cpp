/*
 * Turns a counter value into label text by splitting off the sign, widening the magnitude to 64
 * bits and handing it to a helper picked by the format code. NumberToWords is the entry point; the
 * rest is file-local and works from constant tables with no shared mutable state, so one call
 * cannot affect another. The word styles go through LanguageOf to CardinalWords or OrdinalWords,
 * which check the range before they call a language's builder, because those builders index small
 * tables by digit group. The builders compose groups below 1000 into thousands and give empty text
 * for zero. Magnitudes outside a style's range come out as decimal digits or, for words, in
 * English.
 */
#include "Layout/Model/NumberToWords.h"

#include <cstdio>

#include "Common/StringRef.h"
#include "Common/UnicodeUtils.h"
#include "Layout/LayoutLimits.h"

namespace kzr::Layout {

namespace {

// Magnitudes go up to |INT_MIN| = 2^31, which no Int32 holds.
using Magnitude = UInt64;

// `min_digits` is a minimum width filled with zeros, not a limit: 7 with width 3 gives "007", 1234
// with width 3 stays "1234". The longest 64-bit value has 20 digits, so the buffer holds every
// result at the widths used here (1 to 5).
std::string Decimal(Magnitude n, int min_digits = 1) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*llu", min_digits, static_cast<unsigned long long>(n));
    return buf;
}

// The size test must come first: with a tail longer than `s` the unsigned subtraction would wrap
// to a huge start position and compare() would throw.
bool EndsWith(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// C-locale rule on the first byte only: a first letter outside ASCII stays.
std::string Capitalised(std::string s) {
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

// ---- repeated-symbol styles -------------------------------------------------

constexpr struct {
    unsigned value;
    const char* symbol;
} kRoman[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
              {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},   {4, "IV"},   {1, "I"}};

// Zero matches no entry of the table, so the loop adds nothing for it. The length test takes the
// count of M (n / 1000) plus the longest possible remainder, so it may switch to digits slightly
// before the text would really be too long.
std::string Roman(Magnitude n, bool lower) {
    // Below 1000 a numeral has at most 12 symbols (DCCCLXXXVIII); past the
    // label cap the thousands would be a run of M alone.
    if (n / 1000 + 12 > Limits::kMaxLabelLength) return Decimal(n);
    std::string out;
    // Greedy from the largest value down, which relies on the table being in descending order with
    // the subtractive pairs as entries of their own. 1994 takes M (994 left), CM (94), XC (4) and
    // IV, giving MCMXCIV.
    for (const auto& pair : kRoman) {
        while (n >= pair.value) {
            out += pair.symbol;
            n -= pair.value;
        }
    }
    // The plain offset works because the symbols in the table are all upper-case ASCII letters.
    if (lower)
        for (char& c : out) c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Past the 26th value the same letter is repeated rather than combined with another: 26 is "z", 27
// is "aa", 28 is "bb" and 53 is "aaa". Zero has to leave first, since n - 1 would wrap around in
// the unsigned type.
std::string Letters(Magnitude n, char first) {
    if (n == 0) return {};
    // Subtracting 1 before dividing keeps the last letter in its own round: 26 gives 25 / 26 + 1 =
    // 1, while 27 gives 26 / 26 + 1 = 2.
    const Magnitude repeat = (n - 1) / 26 + 1;
    if (repeat > Limits::kMaxLabelLength) return Decimal(n);
    return std::string(static_cast<std::size_t>(repeat), static_cast<char>(first + (n - 1) % 26));
}

// Position is meaning here: entry 0 is the letter for 1. ArabicLetters takes a reference to an
// array of exactly 28, so a table of another length does not compile.
constexpr char16_t kArabicAlphabetical[28] = {0x0623, 0x0628, 0x062A, 0x062B, 0x062C, 0x062D, 0x062E,
                                              0x062F, 0x0630, 0x0631, 0x0632, 0x0633, 0x0634, 0x0635,
                                              0x0636, 0x0637, 0x0638, 0x0639, 0x063A, 0x0641, 0x0642,
                                              0x0643, 0x0644, 0x0645, 0x0646, 0x0647, 0x0648, 0x064A};
constexpr char16_t kArabicAbjad[28] = {0x0623, 0x0628, 0x062C, 0x062F, 0x0647, 0x0648, 0x0632,
                                       0x062D, 0x0637, 0x064A, 0x0643, 0x0644, 0x0645, 0x0646,
                                       0x0633, 0x0639, 0x0641, 0x0635, 0x0642, 0x0631, 0x0634,
                                       0x062A, 0x062B, 0x062E, 0x0630, 0x0636, 0x0638, 0x063A};

// The bytes are appended while `buffer` is still in scope, so the result stays valid even if the
// returned reference points into it.
void AppendUtf8(std::string& out, char32_t c) {
    char buffer[8];
    const StringRef bytes = Uni::CodePointToUTF8Ref(c, buffer);
    out.append(bytes.data(), bytes.size());
}

// Works like Letters with a cycle of 28, the order of the letters being set by the table passed
// in. The length compared with the limit counts code points, not UTF-8 bytes: three repeats make 3
// letters and 2 separators, so 5.
std::string ArabicLetters(Magnitude n, const char16_t (&letters)[28]) {
    if (n == 0) return {};
    const Magnitude repeat = (n - 1) / 28 + 1;
    // Each repetition after the first also takes a zero width non-joiner.
    if (repeat * 2 - 1 > Limits::kMaxLabelLength) return Decimal(n);
    // A remainder of 0 means the last letter of a round: 28 picks index 27, and 29 has remainder 1
    // and picks index 0, written twice.
    const Magnitude rest = n % 28;
    const char16_t letter = letters[(rest == 0 ? 28 : rest) - 1];
    std::string out;
    for (Magnitude i = 0; i < repeat; ++i) {
        // The separator goes between letters, never before the first or after the last. It stops
        // neighbouring Arabic letters from being shaped into one joined form.
        if (i != 0) AppendUtf8(out, 0x200C);
        AppendUtf8(out, letter);
    }
    return out;
}

// ---- CJK --------------------------------------------------------------------

constexpr const char* kCjkDigit[10] = {"○", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
constexpr const char* kCjkTen = "十";
constexpr const char* kCjkHundred = "百";
constexpr const char* kCjkThousand = "千";
// Not the same character as entry 0 of kCjkDigit. CjkDigits writes that one for each zero digit
// from 100 up; CjkCounting writes this one, once, for a gap between places.
constexpr const char* kCjkInnerZero = "〇";

// Mixes two systems: 10 to 99 use the ten sign (15 is "十五", 42 is "四十二"), while 100 to 9999 are
// spelled digit by digit, so 105 is "一○五". Zero and anything from 10000 on stay decimal.
std::string CjkDigits(Magnitude n) {
    if (n == 0 || n >= 10000) return Decimal(n);
    std::string out;
    if (n < 10) return kCjkDigit[n];
    if (n < 100) {
        // From 10 to 19 the leading one is left out, so 10 is the ten sign alone.
        if (n >= 20) out += kCjkDigit[n / 10];
        out += kCjkTen;
        if (n % 10 != 0) out += kCjkDigit[n % 10];
        return out;
    }
    // Decimal yields ASCII digits alone, so `d - '0'` is a valid index from 0 to 9.
    for (char d : Decimal(n)) out += kCjkDigit[d - '0'];
    return out;
}

// Tens digit, "十" and the unit digit (none for 0), for 10 to 99; a tens digit
// of 1 is written only when asked (inside a thousand).
void CjkTens(std::string& out, Magnitude r, bool write_one) {
    // 12 on its own is "十二", but as the tail of 112 it needs the one: "一百一十二".
    if (r / 10 != 1 || write_one) out += kCjkDigit[r / 10];
    out += kCjkTen;
    if (r % 10 != 0) out += kCjkDigit[r % 10];
}

// The hundreds digit and "百" with what follows, for 100 to 999.
void CjkHundreds(std::string& out, Magnitude n) {
    out += kCjkDigit[n / 100];
    out += kCjkHundred;
    const Magnitude r = n % 100;
    // Nothing follows a round hundred. Below 10 the empty tens place is marked by the inner zero,
    // so 105 is "一百〇五"; from 10 on no mark is needed, so 150 is "一百五十".
    if (r == 0) return;
    if (r < 10) {
        out += kCjkInnerZero;
        out += kCjkDigit[r];
    } else {
        CjkTens(out, r, true);
    }
}

// Place-value counting for 1 to 9999; the rest is decimal. Unlike CjkDigits, it names the hundreds
// and thousands, so 105 is "一百〇五".
std::string CjkCounting(Magnitude n) {
    if (n == 0 || n >= 10000) return Decimal(n);
    std::string out;
    if (n < 10) return kCjkDigit[n];
    if (n < 100) {
        CjkTens(out, n, false);
        return out;
    }
    if (n < 1000) {
        CjkHundreds(out, n);
        return out;
    }
    out += kCjkDigit[n / 1000];
    out += kCjkThousand;
    // One inner zero stands for the whole gap after the thousands, however many places are empty:
    // 1005 is "一千〇五" and 1050 is "一千〇五十". With a hundreds digit there is no gap, and CjkHundreds
    // marks its own if it has one: 1205 is "一千二百〇五".
    const Magnitude r = n % 1000;
    if (r == 0) return out;
    if (r < 10) {
        out += kCjkInnerZero;
        out += kCjkDigit[r];
    } else if (r < 100) {
        out += kCjkInnerZero;
        CjkTens(out, r, true);
    } else {
        CjkHundreds(out, r);
    }
    return out;
}

// ---- English ----------------------------------------------------------------

constexpr const char* kEnOnes[20] = {"",        "one",     "two",       "three",    "four",
                                     "five",    "six",     "seven",     "eight",    "nine",
                                     "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                                     "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
constexpr const char* kEnTens[10] = {"",      "ten",   "twenty",  "thirty", "forty",
                                     "fifty", "sixty", "seventy", "eighty", "ninety"};
constexpr const char* kEnOrdOnes[20] = {"",           "first",      "second",     "third",        "fourth",
                                        "fifth",      "sixth",      "seventh",    "eighth",       "ninth",
                                        "tenth",      "eleventh",   "twelfth",    "thirteenth",   "fourteenth",
                                        "fifteenth",  "sixteenth",  "seventeenth", "eighteenth", "nineteenth"};
constexpr const char* kEnOrdTens[10] = {"",         "tenth",    "twentieth", "thirtieth", "fortieth",
                                        "fiftieth", "sixtieth", "seventieth", "eightieth", "ninetieth"};

// 1 to 999 as words, lower case.
std::string EnglishHundreds(Magnitude n) {
    // No "and" is written: 342 becomes "three hundred forty-two". The early return for a round
    // hundred keeps a trailing space out of the text, which matters because callers append a scale
    // name or "th" directly.
    std::string out;
    const Magnitude h = n / 100, r = n % 100;
    if (h != 0) {
        out = std::string(kEnOnes[h]) + " hundred";
        if (r == 0) return out;
        out += ' ';
    }
    if (r < 20) {
        out += kEnOnes[r];
    } else {
        out += kEnTens[r / 10];
        if (r % 10 != 0) out += std::string("-") + kEnOnes[r % 10];
    }
    return out;
}

// The thousands count was read from the one-word table alone, which ran out
// at 20,000; larger counts and the millions and billions are written the
// same way in groups of three digits.
constexpr struct {
    Magnitude scale;
    const char* name;
} kEnScales[] = {{1000000000, " billion"}, {1000000, " million"}, {1000, " thousand"}};

// Each count must stay below 1000 for EnglishHundreds. It does, as the largest magnitude is
// 2147483648: 2 billion, 147 million, 483 thousand and 648.
std::string EnglishCardinal(Magnitude n) {
    std::string out;
    for (const auto& scale : kEnScales) {
        const Magnitude count = n / scale.scale;
        // An empty group is skipped with its name, so 1,000,005 is "one million five". The space
        // is added after the zero test below, so it appears only when more words follow.
        if (count == 0) continue;
        out += EnglishHundreds(count) + scale.name;
        n %= scale.scale;
        if (n == 0) return out;
        out += ' ';
    }
    if (n != 0) out += EnglishHundreds(n);
    return out;
}

// For 1 to 999. Just the last word takes the ordinal form: 100 is "one hundredth", 120 "one
// hundred twentieth" and 121 "one hundred twenty-first".
std::string EnglishOrdinalHundreds(Magnitude n) {
    std::string out;
    const Magnitude h = n / 100, r = n % 100;
    if (h != 0) {
        out = std::string(kEnOnes[h]) + (r != 0 ? " hundred " : " hundredth");
        if (r == 0) return out;
    }
    if (r < 20)
        out += kEnOrdOnes[r];
    else if (r % 10 != 0)
        out += std::string(kEnTens[r / 10]) + "-" + kEnOrdOnes[r % 10];
    else
        out += kEnOrdTens[r / 10];
    return out;
}

// Splits off the last three digits, because the ordinal ending belongs to the last words spoken.
// 1001 is "one thousand" plus "first"; 2000 has no rest, so "two thousand" takes a plain "th".
std::string EnglishOrdinal(Magnitude n) {
    if (n == 0) return {};
    const Magnitude rest = n % 1000;
    if (n < 1000) return EnglishOrdinalHundreds(n);
    if (rest == 0) return EnglishCardinal(n) + "th";
    return EnglishCardinal(n - rest) + " " + EnglishOrdinalHundreds(rest);
}

// ---- German -----------------------------------------------------------------

constexpr const char* kDeOnes[20] = {"",         "eins",     "zwei",     "drei",     "vier",
                                     "fünf",     "sechs",    "sieben",   "acht",     "neun",
                                     "zehn",     "elf",      "zwölf",    "dreizehn", "vierzehn",
                                     "fünfzehn", "sechzehn", "siebzehn", "achtzehn", "neunzehn"};
constexpr const char* kDeTens[10] = {"",        "zehn",    "zwanzig", "dreißig", "vierzig",
                                     "fünfzig", "sechzig", "siebzig", "achtzig", "neunzig"};

// The unit comes before the ten, joined by "und": 42 is "zweiundvierzig". Zero gives empty text.
std::string GermanBelow100(Magnitude n) {
    if (n < 20) return kDeOnes[n];
    const Magnitude u = n % 10;
    std::string out;
    // 21 is "einundzwanzig": the unit drops the final "s" of "eins".
    if (u != 0) out = std::string(u == 1 ? "ein" : kDeOnes[u]) + "und";
    return out + kDeTens[n / 10];
}

// There is no "und" after the hundreds: 101 is "einhunderteins". That full "eins" at the end is
// what GermanCardinal shortens before "tausend" and what GermanOrdinal turns into "erste".
std::string GermanBelow1000(Magnitude n) {
    std::string out;
    const Magnitude h = n / 100, r = n % 100;
    if (h != 0) out = std::string(h == 1 ? "ein" : kDeOnes[h]) + "hundert";
    if (r != 0) out += GermanBelow100(r);
    return out;
}

std::string GermanCardinal(Magnitude n) {
    // Has to be tested first: a million would give t = 1000, and GermanBelow1000 would read entry
    // 10 of the units as its hundreds digit. Larger values must not be passed in; the callers see
    // to that.
    if (n == 1000000) return "eine Million";
    std::string out;
    const Magnitude t = n / 1000, r = n % 1000;
    if (t != 0) {
        out = GermanBelow1000(t);
        // "eintausend", and so "einhunderteintausend" for 101,000 too.
        if (EndsWith(out, "eins")) out.pop_back();
        out += "tausend";
    }
    if (r != 0) out += GermanBelow1000(r);
    return out;
}

std::string GermanOrdinal(Magnitude n) {
    // Works on the finished cardinal text rather than on the number, so the ending rules below
    // apply whatever stands in front of the last word.
    std::string s = GermanCardinal(n);
    if (s.empty()) return s;
    // These whole-text matches drop the leading "ein". Longer numbers keep it: 1100 is
    // "eintausendeinhundertste".
    if (s == "einhundert") return "hundertste";
    if (s == "eintausend") return "tausendste";
    if (s == "eine Million") return "millionste";
    // The irregular units change wherever they end the number
    // ("einhunderterste", "zweitausenddritte").
    constexpr struct {
        std::string_view cardinal, ordinal;
    } kIrregular[] = {{"eins", "erste"}, {"drei", "dritte"}, {"sieben", "siebte"}, {"acht", "achte"}};
    // Matching the end of the text leaves the teens alone: 13 ends in "zehn", not "drei", and
    // becomes "dreizehnte" through the last line.
    for (const auto& word : kIrregular) {
        if (EndsWith(s, word.cardinal)) {
            s.resize(s.size() - word.cardinal.size());
            return s.append(word.ordinal);
        }
    }
    // From twenty on, hundreds and thousands included, the suffix is "ste"
    // ("zwanzigste", "zweihundertste").
    if (EndsWith(s, "g") || EndsWith(s, "hundert") || EndsWith(s, "tausend")) return s + "ste";
    return s + "te";
}

// ---- French -----------------------------------------------------------------

constexpr const char* kFrOnes[20] = {"",       "un",     "deux",   "trois",    "quatre",
                                     "cinq",   "six",    "sept",   "huit",     "neuf",
                                     "dix",    "onze",   "douze",  "treize",   "quatorze",
                                     "quinze", "seize",  "dix-sept", "dix-huit", "dix-neuf"};
constexpr const char* kFrTens[10] = {"",          "dix",      "vingt",         "trente",          "quarante",
                                     "cinquante", "soixante", "soixante-dix", "quatre-vingts", "quatre-vingt-dix"};

// `plural`: "quatre-vingts" and "deux cents" keep their "s" only at the end
// of a cardinal, not before "mille" nor in ordinals.
std::string FrenchBelow100(Magnitude n, bool plural) {
    // Numbers from 70 to 79 and 90 to 99 count on from 60 and 80 with the words for 10 to 19,
    // which is why the unit is looked up at 10 + u further down.
    if (n < 20) return kFrOnes[n];
    const Magnitude t = n / 10, u = n % 10;
    const std::string tens = kFrTens[t];
    if (u == 0) return (t == 8 && !plural) ? "quatre-vingt" : tens;
    // Must precede the general rule for the seventies, which would join the two words with a
    // hyphen instead of "et".
    if (n == 71) return "soixante et onze";
    if (n == 91) return "quatre-vingt-onze";
    // Cuts "dix" off at the last hyphen and puts the teen in its place: 75 goes from
    // "soixante-dix" to "soixante-quinze", and 95 from "quatre-vingt-dix" to
    // "quatre-vingt-quinze".
    if (t == 7 || t == 9) return tens.substr(0, tens.rfind('-')) + "-" + kFrOnes[10 + u];
    // Spelled out because the table entry carries the plural "s", which is dropped before a unit.
    if (t == 8) return std::string("quatre-vingt-") + kFrOnes[u];
    if (u == 1) return tens + " et un";
    return tens + "-" + kFrOnes[u];
}

std::string FrenchBelow1000(Magnitude n, bool plural) {
    const Magnitude h = n / 100, r = n % 100;
    if (h == 0) return FrenchBelow100(r, plural);
    // One hundred is plain "cent", without "un". The "s" needs a multiple with nothing after it:
    // 200 is "deux cents", 201 is "deux cent un".
    std::string out = h == 1 ? std::string("cent") : std::string(kFrOnes[h]) + " cent";
    if (r != 0)
        out += " " + FrenchBelow100(r, plural);
    else if (h > 1 && plural)
        out += 's';
    return out;
}

std::string FrenchCardinal(Magnitude n, bool plural) {
    if (n == 1000000) return "un million";
    const Magnitude t = n / 1000, r = n % 1000;
    if (t == 0) return FrenchBelow1000(r, plural);
    // The thousands count is built with `plural` off, so 80,000 is "quatre-vingt mille"; 1000 is
    // "mille" with no "un". The caller's `plural` reaches just the last group.
    std::string out = t == 1 ? std::string("mille") : FrenchBelow1000(t, false) + " mille";
    if (r != 0) out += " " + FrenchBelow1000(r, plural);
    return out;
}

std::string FrenchOrdinal(Magnitude n) {
    if (n == 1) return "premier";
    // Built without plural endings so that the suffix meets the bare word: 80 gives
    // "quatre-vingtième". 21 needs no rule of its own and becomes "vingt et unième"; "premier" is
    // for 1 alone.
    std::string s = FrenchCardinal(n, false);
    if (s.empty()) return s;
    // The stem changes before the suffix: "cinq" gives "cinquième", "neuf" gives "neuvième", and a
    // final "e" is dropped, so "quatre" gives "quatrième". The empty-text return above is what
    // makes back() valid.
    if (EndsWith(s, "cinq"))
        s += 'u';
    else if (EndsWith(s, "neuf"))
        s.back() = 'v';
    if (s.back() == 'e') s.pop_back();
    return s + "ième";
}

// ---- Spanish ----------------------------------------------------------------

constexpr const char* kEsOnes[30] = {
    "",           "uno",         "dos",         "tres",       "cuatro",       "cinco",
    "seis",       "siete",       "ocho",        "nueve",      "diez",         "once",
    "doce",       "trece",       "catorce",     "quince",     "dieciséis",    "diecisiete",
    "dieciocho",  "diecinueve",  "veinte",      "veintiuno",  "veintidós",    "veintitrés",
    "veinticuatro", "veinticinco", "veintiséis", "veintisiete", "veintiocho", "veintinueve"};
constexpr const char* kEsTens[10] = {"",          "diez",    "veinte",  "treinta", "cuarenta",
                                     "cincuenta", "sesenta", "setenta", "ochenta", "noventa"};
constexpr const char* kEsHundreds[10] = {"",           "cien",        "doscientos", "trescientos",
                                         "cuatrocientos", "quinientos", "seiscientos", "setecientos",
                                         "ochocientos",  "novecientos"};

// `short_one`: before "mil" one is "un" ("veintiún mil", "treinta y un mil").
std::string SpanishHundreds(Magnitude n, bool short_one) {
    std::string out;
    const Magnitude h = n / 100, r = n % 100;
    if (h != 0) {
        out = kEsHundreds[h];
        // Adding "to" turns "cien" into "ciento " when something follows: 100 is "cien", 105 is
        // "ciento cinco". The other hundreds just take a space.
        if (r != 0) out += (h == 1 ? "to " : " ");
    }
    if (r == 0) return out;
    // Up to 29 each number is a single word with its own table entry; from 30 on ten and unit are
    // joined by "y", as in "treinta y uno".
    if (r < 30) {
        if (short_one && r == 1)
            out += "un";
        else if (short_one && r == 21)
            out += "veintiún";
        else
            out += kEsOnes[r];
    } else {
        out += kEsTens[r / 10];
        const Magnitude u = r % 10;
        if (u != 0) out += std::string(" y ") + ((short_one && u == 1) ? "un" : kEsOnes[u]);
    }
    return out;
}

// For values below 1,000,000, so that the thousands count has a hundreds digit of at most 9, the
// last entry of kEsHundreds. 1000 is "mil" without a count, and 21,001 is "veintiún mil uno".
std::string SpanishCardinal(Magnitude n) {
    const Magnitude t = n / 1000, r = n % 1000;
    std::string out;
    if (t == 1)
        out = "mil";
    else if (t > 1)
        out = SpanishHundreds(t, true) + " mil";
    if (t == 0 || r != 0) {
        if (t != 0) out += ' ';
        out += SpanishHundreds(r, false);
    }
    return out;
}

constexpr const char* kEsOrdOnes[20] = {
    "",           "primero",      "segundo",       "tercero",       "cuarto",
    "quinto",     "sexto",        "séptimo",       "octavo",        "noveno",
    "décimo",     "undécimo",     "duodécimo",     "decimotercero", "decimocuarto",
    "decimoquinto", "decimosexto", "decimoséptimo", "decimoctavo",  "decimonoveno"};
constexpr const char* kEsOrdTens[10] = {"",            "décimo",     "vigésimo",   "trigésimo",
                                        "cuadragésimo", "quincuagésimo", "sexagésimo", "septuagésimo",
                                        "octogésimo",  "nonagésimo"};
constexpr const char* kEsOrdHundreds[10] = {"",               "centésimo",     "ducentésimo",
                                            "tricentésimo",   "cuadringentésimo", "quingentésimo",
                                            "sexcentésimo",   "septingentésimo", "octingentésimo",
                                            "noningentésimo"};

std::string SpanishOrdinal(Magnitude n) {
    // Tested first because 1000 would give a hundreds digit of 10, one past the end of
    // kEsOrdHundreds. Callers must not go above 1000. Each place takes its ordinal form: 121 is
    // "centésimo vigésimo primero".
    if (n == 1000) return "milésimo";
    std::string out;
    const Magnitude h = n / 100, r = n % 100;
    if (h != 0) {
        out = kEsOrdHundreds[h];
        if (r != 0) out += ' ';
    }
    if (r == 0) return out;
    if (r < 20) return out + kEsOrdOnes[r];
    out += kEsOrdTens[r / 10];
    if (r % 10 != 0) out += std::string(" ") + kEsOrdOnes[r % 10];
    return out;
}

// ---- words by language ------------------------------------------------------

enum class Language { e_english, e_german, e_french, e_spanish };

Language LanguageOf(std::string_view locale) {
    // Without a hyphen find() returns npos and substr() takes the whole text, so "de" and "de-AT"
    // give the same language. The comparison is case-sensitive, and an empty locale ends as
    // English.
    const std::string_view language = locale.substr(0, locale.find('-'));
    if (language == "es") return Language::e_spanish;
    if (language == "fr") return Language::e_french;
    if (language == "de") return Language::e_german;
    return Language::e_english;
}

std::string CardinalWords(Magnitude n, Language language) {
    // The German, French and Spanish builders cover at most a million, so a larger value is
    // written in English for every locale. English values leave the switch for the same last line.
    if (n <= 1000000) {
        switch (language) {
        case Language::e_german: return GermanCardinal(n);
        case Language::e_french: return Capitalised(FrenchCardinal(n, true));
        // A million is answered here because SpanishCardinal would index its hundreds table with
        // 10.
        case Language::e_spanish: return n == 1000000 ? "un millón" : Capitalised(SpanishCardinal(n));
        case Language::e_english: break;
        }
    }
    return Capitalised(EnglishCardinal(n));
}

std::string OrdinalWords(Magnitude n, Language language) {
    if (n == 0) return {};
    switch (language) {
    case Language::e_german:
        if (n <= 1000000) return GermanOrdinal(n);
        break;
    case Language::e_french:
        if (n <= 1000000) return Capitalised(FrenchOrdinal(n));
        break;
    case Language::e_spanish:
        // The Spanish limit is lower than the others since its ordinal tables end at 1000: with
        // "es", 1001 gives "One thousand first".
        if (n <= 1000) return Capitalised(SpanishOrdinal(n));
        break;
    case Language::e_english: break;
    }
    return Capitalised(EnglishOrdinal(n));
}

std::string OrdinalSuffix(Magnitude n) {
    const Magnitude last_two = n % 100;
    const char* suffix = "th";
    // 11, 12 and 13 keep "th" in every hundred, so the last two digits are looked at before the
    // last one: 111 is "111th" but 121 is "121st".
    if (last_two < 11 || last_two > 13) {
        switch (n % 10) {
        case 1: suffix = "st"; break;
        case 2: suffix = "nd"; break;
        case 3: suffix = "rd"; break;
        default: break;
        }
    }
    return Decimal(n) + suffix;
}

}  // namespace

std::string NumberToWords(Int32 value, UInt8 format, std::string_view locale) {
    std::string out;
    // The sign is written once here and the helpers see just the magnitude, so -4 in upper Roman
    // is "-IV". It does not count towards the zero-padded width either: -7 in two digits is "-07".
    if (value < 0) out = "-";
    // Negating in 64 bits: -INT_MIN does not fit an Int32.
    const Magnitude n = value < 0 ? static_cast<Magnitude>(-static_cast<Int64>(value)) : static_cast<Magnitude>(value);
    switch (format) {
    case e_number_decimal: return out + Decimal(n);
    case e_number_lower_roman: return out + Roman(n, true);
    case e_number_upper_roman: return out + Roman(n, false);
    case e_number_lower_letter: return out + Letters(n, 'a');
    case e_number_upper_letter: return out + Letters(n, 'A');
    case e_number_ordinal_suffix: return out + OrdinalSuffix(n);
    case e_number_ordinal_words: return out + OrdinalWords(n, LanguageOf(locale));
    case e_number_cjk_digits: return out + CjkDigits(n);
    case e_number_cjk_counting: return out + CjkCounting(n);
    case e_number_cardinal_words: return out + CardinalWords(n, LanguageOf(locale));
    case e_number_decimal_2: return out + Decimal(n, 2);
    case e_number_decimal_3: return out + Decimal(n, 3);
    case e_number_decimal_4: return out + Decimal(n, 4);
    case e_number_decimal_5: return out + Decimal(n, 5);
    case e_number_arabic_alphabetical: return out + ArabicLetters(n, kArabicAlphabetical);
    case e_number_arabic_abjad: return out + ArabicLetters(n, kArabicAbjad);
    default: return out;
    }
}

}  // namespace kzr::Layout
