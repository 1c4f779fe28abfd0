// The program's calls into qrcodegen, forwarded to the library opened on the
// first of them (see LazyForward.h): only templates that place a QR symbol
// open it. Each member is forwarded under its link name, an object's member
// with the object as first argument.
#include <atomic>
#include <cstdint>
#include <type_traits>
#include <vector>

#include <qrcodegen.hpp>

#include "Apps/LazyForward.h"

// Each wrapper here takes a call meant for one qrcodegen function, gets that function from
// KZR_LAZY_FUNCTION as a pointer of the stated type, and hands the arguments on and the result
// back unchanged. Four stand for static members that make segments, measure them or encode a
// symbol; two read a finished symbol. In each, the link name, parameter list and pointer type must
// agree.
KZR_LAZY_LIBRARY("libqrcodegencpp.so.1")

using qrcodegen::QrCode;
using qrcodegen::QrSegment;
using Segments = std::vector<QrSegment>;

extern "C" QrCode __wrap__ZN9qrcodegen6QrCode14encodeSegmentsERKSt6vectorINS_9QrSegmentESaIS2_EENS0_3EccEiiib(
    const Segments& segments, QrCode::Ecc level, int min_version, int max_version, int mask, bool boost_level) {
    using F = QrCode (*)(const Segments&, QrCode::Ecc, int, int, int, bool);
    // The link name encodes the parameter types but not the return type, so a changed result would
    // still link; this comparison stops the build instead.
    static_assert(std::is_same_v<decltype(&QrCode::encodeSegments), F>);
    return KZR_LAZY_FUNCTION(_ZN9qrcodegen6QrCode14encodeSegmentsERKSt6vectorINS_9QrSegmentESaIS2_EENS0_3EccEiiib,
                             F)(segments, level, min_version, max_version, mask, boost_level);
}

extern "C" int __wrap__ZN9qrcodegen9QrSegment12getTotalBitsERKSt6vectorIS0_SaIS0_EEi(const Segments& segments,
                                                                                     int version) {
    using F = int (*)(const Segments&, int);
    static_assert(std::is_same_v<decltype(&QrSegment::getTotalBits), F>);
    return KZR_LAZY_FUNCTION(_ZN9qrcodegen9QrSegment12getTotalBitsERKSt6vectorIS0_SaIS0_EEi, F)(segments, version);
}

// The vector crosses the library boundary by value, so program and library must agree on the
// layout of std::vector and QrSegment.
extern "C" Segments __wrap__ZN9qrcodegen9QrSegment12makeSegmentsEPKc(const char* text) {
    using F = Segments (*)(const char*);
    static_assert(std::is_same_v<decltype(&QrSegment::makeSegments), F>);
    return KZR_LAZY_FUNCTION(_ZN9qrcodegen9QrSegment12makeSegmentsEPKc, F)(text);
}

extern "C" QrSegment __wrap__ZN9qrcodegen9QrSegment9makeBytesERKSt6vectorIhSaIhEE(const std::vector<std::uint8_t>& data) {
    using F = QrSegment (*)(const std::vector<std::uint8_t>&);
    static_assert(std::is_same_v<decltype(&QrSegment::makeBytes), F>);
    return KZR_LAZY_FUNCTION(_ZN9qrcodegen9QrSegment9makeBytesERKSt6vectorIhSaIhEE, F)(data);
}

extern "C" int __wrap__ZNK9qrcodegen6QrCode7getSizeEv(const QrCode* self) {
    // A pointer to member is not a plain function pointer, so the declaration is checked in member
    // form, while the call below passes the object explicitly, relying on the platform's C++ ABI.
    static_assert(std::is_same_v<decltype(&QrCode::getSize), int (QrCode::*)() const>);
    return KZR_LAZY_FUNCTION(_ZNK9qrcodegen6QrCode7getSizeEv, int (*)(const QrCode*))(self);
}

extern "C" bool __wrap__ZNK9qrcodegen6QrCode9getModuleEii(const QrCode* self, int x, int y) {
    static_assert(std::is_same_v<decltype(&QrCode::getModule), bool (QrCode::*)(int, int) const>);
    return KZR_LAZY_FUNCTION(_ZNK9qrcodegen6QrCode9getModuleEii, bool (*)(const QrCode*, int, int))(self, x, y);
}
