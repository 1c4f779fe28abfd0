// The program's calls into fontconfig, forwarded to the library opened on the
// first of them (see LazyForward.h): only documents whose fonts are looked
// for among the system's fonts open it (and with it libexpat).
#include <atomic>
#include <type_traits>

#include <fontconfig/fontconfig.h>

#include "Apps/LazyForward.h"

KZR_LAZY_LIBRARY("libfontconfig.so.1")

KZR_FORWARD2(FcCharSetAddChar)
KZR_FORWARD0(FcCharSetCreate)
KZR_FORWARD1(FcCharSetDestroy)
KZR_FORWARD2(FcCharSetHasChar)
KZR_FORWARD2(FcCharSetIsSubset)
KZR_FORWARD2(FcConfigAppFontAddDir)
KZR_FORWARD1(FcConfigBuildFonts)
KZR_FORWARD0(FcConfigCreate)
KZR_FORWARD1(FcConfigDestroy)
KZR_FORWARD1(FcConfigGetFontDirs)
KZR_FORWARD3(FcConfigParseAndLoad)
KZR_FORWARD3(FcConfigParseAndLoadFromMemory)
KZR_FORWARD3(FcConfigSubstitute)
KZR_FORWARD1(FcDefaultSubstitute)
KZR_FORWARD0(FcFini)
KZR_FORWARD3(FcFontMatch)
KZR_FORWARD1(FcFontSetDestroy)
KZR_FORWARD5(FcFontSort)
KZR_FORWARD0(FcInitLoadConfig)
KZR_FORWARD2(FcLangSetAdd)
KZR_FORWARD2(FcLangSetContains)
KZR_FORWARD0(FcLangSetCreate)
KZR_FORWARD1(FcLangSetDestroy)
KZR_FORWARD1(FcNameParse)
KZR_FORWARD3(FcPatternAddCharSet)
KZR_FORWARD3(FcPatternAddInteger)
KZR_FORWARD3(FcPatternAddLangSet)
KZR_FORWARD3(FcPatternAddString)
KZR_FORWARD0(FcPatternCreate)
KZR_FORWARD2(FcPatternDel)
KZR_FORWARD1(FcPatternDestroy)
KZR_FORWARD1(FcPatternDuplicate)
KZR_FORWARD4(FcPatternGetBool)
KZR_FORWARD4(FcPatternGetCharSet)
KZR_FORWARD4(FcPatternGetDouble)
KZR_FORWARD4(FcPatternGetInteger)
KZR_FORWARD4(FcPatternGetLangSet)
KZR_FORWARD4(FcPatternGetString)
KZR_FORWARD5(FcPatternGetWithBinding)
KZR_FORWARD1(FcStrListDone)
KZR_FORWARD1(FcStrListNext)
