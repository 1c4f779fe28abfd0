#include "XMLParserGen/XFDFSchema.h"

#include <cstring>

namespace kzr::XFDF {

// Constant at compile time, so the hash slots below are built and checked by
// the compiler.
extern constexpr const char* const kElementNames[NameId::kCount] = {
    "", "", "annots", "appearance", "caret", "circle", "contents", "contents-richtext", "data",
    "defaultappearance", "defaultstyle", "f", "field", "fields", "fileattachment", "freetext", "gesture",
    "highlight", "ids", "ink", "inklist", "line", "polygon", "polyline", "popup", "resource", "sound", "square",
    "squiggly", "stamp", "strikeout", "text", "underline", "value", "value-richtext", "vertices", "xfdf",
};

// Ordered by length, then by byte value; the value of a name is its index.
extern constexpr const char* const kEnumerationNames[kEnumerationCount] = {
    "",
    "no", "Ear", "Key", "Mic", "Tag", "hex", "raw", "yes", "AsIs", "Butt", "Help", "None", "Note", "Sold", "Star",
    "alaw", "dash", "left", "none", "Check", "Cross", "Draft", "Final", "Graph", "ascii", "inset", "mulaw", "right",
    "solid", "Circle", "Insert", "Marked", "Review", "SBVoid", "Square", "cloudy", "signed", "Comment", "Diamond",
    "Expired", "PushPin", "SBDraft", "SBFinal", "Speaker", "UpArrow", "Accepted", "Approved", "Rejected",
    "Unmarked", "bevelled", "centered", "filtered", "Cancelled", "Completed", "OpenArrow", "Paperclip",
    "Paragraph", "SHWitness", "TopSecret", "paragraph", "underline", "ForComment", "ROpenArrow", "RightArrow",
    "SBApproved", "SBRejected", "SHAccepted", "SHSignHere", "ClosedArrow", "NotApproved", "SBCompleted",
    "UpLeftArrow", "Confidential", "Departmental", "Experimental", "NewParagraph", "RClosedArrow",
    "RightPointer", "SBForComment", "SBNotApproved", "SHInitialHere", "SBConfidential", "ForPublicRelease",
    "SBInformationOnly", "SBForPublicRelease", "NotForPublicRelease", "SBPreliminaryResults",
    "SBNotForPublicRelease",
};

namespace {

// A weight this large puts the hash past the last slot.
constexpr UInt32 kXFDFSchemaMiss = 0xFFFFu;

constexpr UInt32 XFDFSchemaElementWeight(unsigned char c) noexcept {
    switch (c) {
        case 'a': return 23;
        case 'c': return 0;
        case 'd': return 2;
        case 'e': return 7;
        case 'f': return 12;
        case 'g': return 25;
        case 'h': return 4;
        case 'i': return 27;
        case 'k': return 5;
        case 'l': return 2;
        case 'n': return 0;
        case 'p': return 0;
        case 'r': return 6;
        case 's': return 4;
        case 't': return 24;
        case 'u': return 11;
        case 'v': return 0;
        case 'x': return 9;
        default: return c < 0x80 ? 40 : kXFDFSchemaMiss;
    }
}

constexpr UInt32 XFDFSchemaEnumWeight(unsigned char c) noexcept {
    switch (c) {
        case 'A': return 13;
        case 'B': return 0;
        case 'C': return 0;
        case 'D': return 39;
        case 'E': return 36;
        case 'F': return 0;
        case 'G': return 73;
        case 'H': return 29;
        case 'I': return 23;
        case 'K': return 17;
        case 'L': return 27;
        case 'M': return 55;
        case 'N': return 3;
        case 'O': return 39;
        case 'P': return 36;
        case 'R': return 9;
        case 'S': return 0;
        case 'T': return 66;
        case 'U': return 33;
        case 'V': return 75;
        case 'W': return 41;
        case 'a': return 0;
        case 'b': return 11;
        case 'c': return 20;
        case 'd': return 55;
        case 'e': return 22;
        case 'f': return 20;
        case 'g': return 0;
        case 'h': return 33;
        case 'i': return 22;
        case 'j': return 37;
        case 'l': return 17;
        case 'm': return 41;
        case 'n': return 0;
        case 'o': return 1;
        case 'p': return 13;
        case 'q': return 40;
        case 'r': return 9;
        case 's': return 5;
        case 't': return 2;
        case 'u': return 29;
        case 'v': return 37;
        case 'w': return 43;
        case 'x': return 1;
        case 'y': return 43;
        default: return c < 0x80 ? 101 : kXFDFSchemaMiss;
    }
}

constexpr UInt32 kElementSlots = 40;
constexpr UInt32 kEnumSlots = 101;

constexpr UInt32 ElementNameHash(const char* s, UInt32 length) noexcept {
    if (length < 1 || length > 17) return kXFDFSchemaMiss;
    UInt32 h = length + XFDFSchemaElementWeight(static_cast<unsigned char>(s[0]));
    if (length >= 3) h += XFDFSchemaElementWeight(static_cast<unsigned char>(s[2]));
    return h;
}

constexpr UInt32 EnumNameHash(const char* s, UInt32 length) noexcept {
    if (length < 2 || length > 21) return kXFDFSchemaMiss;
    UInt32 h = length + XFDFSchemaEnumWeight(static_cast<unsigned char>(s[0])) +
               XFDFSchemaEnumWeight(static_cast<unsigned char>(s[1]));
    if (length >= 3) h += XFDFSchemaEnumWeight(static_cast<unsigned char>(s[2]));
    return h;
}

constexpr UInt32 ConstLength(const char* s) noexcept {
    UInt32 n = 0;
    while (s[n]) ++n;
    return n;
}

// Slot tables: the id stored at each hash slot, 0 for an empty slot, plus
// whether every name landed in a slot of its own.
template <UInt32 N>
struct XFDFSchemaSlots {
    UInt16 id[N] = {};
    bool ok = true;
};

template <UInt32 N, UInt32 Count, class Hash>
constexpr XFDFSchemaSlots<N> BuildSlots(const char* const (&names)[Count], UInt32 first, Hash hash) {
    XFDFSchemaSlots<N> slots;
    for (UInt32 i = first; i < Count; ++i) {
        const UInt32 h = hash(names[i], ConstLength(names[i]));
        if (h >= N || slots.id[h] != 0) {
            slots.ok = false;
            continue;
        }
        slots.id[h] = static_cast<UInt16>(i);
    }
    return slots;
}

constexpr XFDFSchemaSlots<kElementSlots> kElementSlotTable =
    BuildSlots<kElementSlots>(kElementNames, 2, ElementNameHash);
constexpr XFDFSchemaSlots<kEnumSlots> kEnumSlotTable = BuildSlots<kEnumSlots>(kEnumerationNames, 1, EnumNameHash);
static_assert(kElementSlotTable.ok, "two element names share a hash slot");
static_assert(kEnumSlotTable.ok, "two enumeration names share a hash slot");
// The 35 names fill slots 5 to 39.
static_assert(kElementSlotTable.id[4] == 0 && kElementSlotTable.id[5] != 0, "element slots moved");

bool XFDFSchemaSameName(const char* stored, StringRef text) noexcept {
    return std::strlen(stored) == text.size() && std::memcmp(stored, text.data(), text.size()) == 0;
}

}  // namespace

UInt16 LookupElementName(StringRef localName) noexcept {
    const UInt32 h = ElementNameHash(localName.data(), localName.size());
    if (h >= kElementSlots) return NameId::e_unknown;
    const UInt16 id = kElementSlotTable.id[h];
    if (id == 0 || !XFDFSchemaSameName(kElementNames[id], localName)) return NameId::e_unknown;
    return id;
}

UInt8 LookupNamespace(StringRef uri) noexcept {
    // Only lengths 25 and 59 hold a URI; every other length misses.
    if (uri.size() == sizeof(kXFDFNamespaceURI) - 1 && XFDFSchemaSameName(kXFDFNamespaceURI, uri))
        return NamespaceId::e_xfdf;
    if (uri.size() == sizeof(kMarkupCompatibilityURI) - 1 && XFDFSchemaSameName(kMarkupCompatibilityURI, uri))
        return NamespaceId::e_markup_compatibility;
    return NamespaceId::e_none;
}

UInt16 LookupEnumeration(StringRef text, StringRef* storedName) noexcept {
    const UInt32 h = EnumNameHash(text.data(), text.size());
    UInt16 id = h < kEnumSlots ? kEnumSlotTable.id[h] : 0;
    if (id != 0 && !XFDFSchemaSameName(kEnumerationNames[id], text)) id = 0;
    if (storedName) *storedName = id ? StringRef(kEnumerationNames[id]) : StringRef();
    return id;
}

UInt16 EnumerationValue(StringRef text) noexcept { return LookupEnumeration(text, nullptr); }

}  // namespace kzr::XFDF
