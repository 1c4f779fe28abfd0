// The program's calls into Expat, forwarded to the library opened on the
// first of them (see LazyForward.h): only XML documents (metadata, forms,
// settings files) open it.
#include <atomic>
#include <type_traits>

// The library is built with DTD support; its header declares the functions
// that need it only then.
#define XML_DTD 1
#include <expat.h>

#include "Apps/LazyForward.h"

KZR_LAZY_LIBRARY("libexpat.so.1")

KZR_FORWARD1(XML_ErrorString)
KZR_FORWARD2(XML_GetBuffer)
KZR_FORWARD1(XML_GetCurrentByteIndex)
KZR_FORWARD1(XML_GetCurrentColumnNumber)
KZR_FORWARD1(XML_GetCurrentLineNumber)
KZR_FORWARD1(XML_GetErrorCode)
KZR_FORWARD4(XML_Parse)
KZR_FORWARD3(XML_ParseBuffer)
KZR_FORWARD2(XML_ParserCreateNS)
KZR_FORWARD1(XML_ParserFree)
KZR_FORWARD1(XML_ResumeParser)
KZR_FORWARD2(XML_SetBillionLaughsAttackProtectionActivationThreshold)
KZR_FORWARD2(XML_SetBillionLaughsAttackProtectionMaximumAmplification)
KZR_FORWARD3(XML_SetCdataSectionHandler)
KZR_FORWARD2(XML_SetCharacterDataHandler)
KZR_FORWARD2(XML_SetCommentHandler)
KZR_FORWARD3(XML_SetElementHandler)
KZR_FORWARD3(XML_SetNamespaceDeclHandler)
KZR_FORWARD2(XML_SetParamEntityParsing)
KZR_FORWARD2(XML_SetProcessingInstructionHandler)
KZR_FORWARD2(XML_SetStartDoctypeDeclHandler)
KZR_FORWARD2(XML_SetUserData)
KZR_FORWARD2(XML_SetXmlDeclHandler)
KZR_FORWARD2(XML_StopParser)
