#pragma once
// Type ids of the flow layout's elements. A class's id holds every bit of its
// bases' ids plus bits of its own, so a kind test is one mask comparison and
// no run-time type information is needed.
#include "Common/Types.h"

namespace kzr::Layout {

using ElementTypeId = UInt64;

namespace TypeId {
// Interface bits.
constexpr ElementTypeId kConstElement = 0x1;
constexpr ElementTypeId kContentElement = 0x3;
constexpr ElementTypeId kContentNode = 0x7;
constexpr ElementTypeId kMutableElement = 0x9;
// Set in every concrete immutable class of the document model.
constexpr ElementTypeId kSimpleBit = 0x10;
// Text-bearing elements (text runs) test as this mask.
constexpr ElementTypeId kTextBearing = 0x43;

// Immutable classes.
constexpr ElementTypeId kReference = 0x2000000007;
constexpr ElementTypeId kSignal = 0x4000000003;
constexpr ElementTypeId kTextRun = 0x73;
constexpr ElementTypeId kImage = 0x40013;
constexpr ElementTypeId kGroup = 0x97;
constexpr ElementTypeId kIndirectContentStream = 0x407;
constexpr ElementTypeId kBox = 0x817;
constexpr ElementTypeId kParagraph = 0x2017;
constexpr ElementTypeId kTableCell = 0x4817;
constexpr ElementTypeId kTable = 0x8017;
constexpr ElementTypeId kTableRow = 0x10017;
constexpr ElementTypeId kDocumentSection = 0x400017;
constexpr ElementTypeId kFixedContentElement = 0x800017;
constexpr ElementTypeId kFloatingBox = 0x8000017;
constexpr ElementTypeId kTemplateNode = 0x100000017;
// A field: text computed during pagination (Model/SimpleField.h); it bears
// text but is no text run.
constexpr ElementTypeId kField = 0x20000000053;
// Paragraphs are never skipped by a pagination context; tested as this mask.
constexpr ElementTypeId kParagraphTest = 0x2007;

// Working classes.
constexpr ElementTypeId kMutableTextRun = 0x109;
constexpr ElementTypeId kMutableBox = 0x1009;
constexpr ElementTypeId kMutableTableRow = 0x20009;
constexpr ElementTypeId kMutableSection = 0x80009;
constexpr ElementTypeId kMutableParagraph = 0x100009;
constexpr ElementTypeId kMutableSignal = 0x200009;
constexpr ElementTypeId kMutableFloatingBox = 0x20000009;
constexpr ElementTypeId kMutablePositionalTab = 0x80000009;
constexpr ElementTypeId kMutableIndirectContentStream = 0x200000009;
constexpr ElementTypeId kMutableImage = 0x400000009;
constexpr ElementTypeId kMutableTable = 0x800000009;
constexpr ElementTypeId kMutableMetaNode = 0x1000000009;
constexpr ElementTypeId kFlexibleSpace = 0x200000000009;
constexpr ElementTypeId kMutableTableCellWithFloats = 0x2000000000009;
constexpr ElementTypeId kMutableReference = 0x40000000000009;
// Only this bit: a null element passes no other kind test.
constexpr ElementTypeId kNullElement = 0x10000000;
}  // namespace TypeId

// True when an element of type id `id` is a `kind`.
constexpr bool IsKindOf(ElementTypeId id, ElementTypeId kind) noexcept { return (id & kind) == kind; }

// The number written under "Type": one more than the highest set bit among
// bits 0..54, or 0 when none of them is set.
constexpr UInt32 TypeNumber(ElementTypeId id) noexcept {
    for (int bit = 54; bit >= 0; --bit) {
        if (id & (ElementTypeId(1) << bit)) return UInt32(bit + 1);
    }
    return 0;
}

}  // namespace kzr::Layout
