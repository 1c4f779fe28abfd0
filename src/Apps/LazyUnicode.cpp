// The program's calls into ICU's common library, forwarded to the library
// opened on the first of them (see LazyForward.h): only runs that reorder
// bidirectional text, shape Arabic, convert code pages or prepare passwords
// open it (and with it ICU's data library). The names are those of ICU 72,
// the version this file is built for (src/Apps/CMakeLists.txt checks it).
#include <atomic>
#include <cstdint>
#include <type_traits>

#include <unicode/stringpiece.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/unistr.h>
#include <unicode/unorm2.h>
#include <unicode/uscript.h>
#include <unicode/ushape.h>
#include <unicode/usprep.h>
#include <unicode/uvernum.h>

#include "Apps/LazyForward.h"

static_assert(U_ICU_VERSION_MAJOR_NUM == 72, "the forwarders name ICU 72's functions");

KZR_LAZY_LIBRARY("libicuuc.so.72")

KZR_FORWARD1(u_charDirection_72)
KZR_FORWARD1(u_errorName_72)
KZR_FORWARD1(u_isalpha_72)
KZR_FORWARD1(u_isdigit_72)
KZR_FORWARD1(u_isspace_72)
KZR_FORWARD6(u_shapeArabic_72)
KZR_FORWARD1(u_tolower_72)
KZR_FORWARD1(ubidi_close_72)
KZR_FORWARD2(ubidi_countRuns_72)
KZR_FORWARD4(ubidi_getVisualRun_72)
KZR_FORWARD0(ubidi_open_72)
KZR_FORWARD6(ubidi_setPara_72)
KZR_FORWARD2(ubidi_setReorderingMode_72)
KZR_FORWARD5(ubidi_writeReordered_72)
KZR_FORWARD5(ucnv_cbFromUWriteUChars_72)
KZR_FORWARD1(ucnv_close_72)
KZR_FORWARD6(ucnv_fromUChars_72)
KZR_FORWARD2(ucnv_open_72)
KZR_FORWARD6(ucnv_setFromUCallBack_72)
KZR_FORWARD6(ucnv_toUChars_72)
KZR_FORWARD3(unorm2_composePair_72)
KZR_FORWARD1(unorm2_getNFCInstance_72)
KZR_FORWARD2(uscript_getScript_72)
KZR_FORWARD1(usprep_close_72)
KZR_FORWARD2(usprep_openByType_72)
KZR_FORWARD8(usprep_prepare_72)
KZR_FORWARD7(UCNV_FROM_U_CALLBACK_SUBSTITUTE_72)

// The members of UnicodeString and StringPiece the program calls: each one
// forwarded under its link name, with the object as first argument.
extern "C" void __wrap__ZN6icu_7211StringPieceC1EPKc(icu::StringPiece* self, const char* text) {
    KZR_LAZY_FUNCTION(_ZN6icu_7211StringPieceC1EPKc, void (*)(icu::StringPiece*, const char*))(self, text);
}
static_assert(std::is_constructible_v<icu::StringPiece, const char*>);

extern "C" icu::UnicodeString __wrap__ZN6icu_7213UnicodeString8fromUTF8ENS_11StringPieceE(icu::StringPiece utf8) {
    return KZR_LAZY_FUNCTION(_ZN6icu_7213UnicodeString8fromUTF8ENS_11StringPieceE,
                             icu::UnicodeString (*)(icu::StringPiece))(utf8);
}
static_assert(std::is_same_v<decltype(&icu::UnicodeString::fromUTF8), icu::UnicodeString (*)(icu::StringPiece)>);

extern "C" void __wrap__ZN6icu_7213UnicodeStringD1Ev(icu::UnicodeString* self) {
    KZR_LAZY_FUNCTION(_ZN6icu_7213UnicodeStringD1Ev, void (*)(icu::UnicodeString*))(self);
}

extern "C" std::int32_t __wrap__ZNK6icu_7213UnicodeString11moveIndex32Eii(const icu::UnicodeString* self,
                                                                         std::int32_t index, std::int32_t delta) {
    return KZR_LAZY_FUNCTION(_ZNK6icu_7213UnicodeString11moveIndex32Eii,
                             std::int32_t (*)(const icu::UnicodeString*, std::int32_t, std::int32_t))(self, index,
                                                                                                      delta);
}
static_assert(std::is_same_v<decltype(&icu::UnicodeString::moveIndex32),
                             std::int32_t (icu::UnicodeString::*)(std::int32_t, std::int32_t) const>);

extern "C" UChar32 __wrap__ZNK6icu_7213UnicodeString8char32AtEi(const icu::UnicodeString* self, std::int32_t offset) {
    return KZR_LAZY_FUNCTION(_ZNK6icu_7213UnicodeString8char32AtEi,
                             UChar32 (*)(const icu::UnicodeString*, std::int32_t))(self, offset);
}
static_assert(std::is_same_v<decltype(&icu::UnicodeString::char32At), UChar32 (icu::UnicodeString::*)(std::int32_t) const>);
