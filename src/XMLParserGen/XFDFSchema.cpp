/*
 * Describes the XFDF vocabulary to the generic XML runtime as compile-time tables, handed over
 * through one descriptor. Names read from a document go through perfect hashes built by the
 * compiler: a hash picks one slot, one string comparison confirms it, and the result is an id.
 * Those ids tie the rest together, because a content model pairs a child's name id with a type id,
 * and the type id indexes both the factory that makes the child and the model of its own children.
 * The name lists, weights, slot counts and both type id tables therefore have to change together.
 * Nothing here is modified at run time.
 */
#include "XMLParserGen/XFDFSchema.h"

#include <cstring>

#include "XMLParserGen/ParserBranch.h"
#include "XMLParserGen/ParserRoot.h"
#include "XMLParserGen/XFDFElements.h"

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

// Per-letter weights chosen so that each element name gets a slot of its own. Only the first and
// third bytes of a name are weighed, so a letter without a case here is one that no listed name
// has in those places. Changing one weight moves every name that has the letter there, and the
// assertions below decide whether the new set still fits.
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
        // 40 equals kElementSlots, so a single unlisted ASCII byte already lifts the hash to at
        // least 41, past the table. If the slot count grows, this number has to grow with it.
        default: return c < 0x80 ? 40 : kXFDFSchemaMiss;
    }
}

// The same scheme for enumeration values, weighing the first three bytes. Case matters: None
// hashes to 4+3+1+0 = 8 and none to 4+0+1+0 = 5, and they are two different values.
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
        // Equals kEnumSlots for the same reason as above: one unlisted byte is enough for a miss.
        default: return c < 0x80 ? 101 : kXFDFSchemaMiss;
    }
}

// Slots 5 to 39 are all taken, so a further element name needs either a hash below 5 or a larger
// table, along with a larger default weight.
constexpr UInt32 kElementSlots = 40;
constexpr UInt32 kEnumSlots = 101;

// Length plus the weights of bytes 0 and 2. For annots this is 6 + 23 + 0 = 29, for ids 3 + 27 + 4
// = 34. The result may lie past the table, so callers compare it with kElementSlots before
// indexing.
constexpr UInt32 ElementNameHash(const char* s, UInt32 length) noexcept {
    // 17 is the length of contents-richtext, the longest name. Refusing length 0 here also keeps
    // s[0] from being read for an empty view.
    if (length < 1 || length > 17) return kXFDFSchemaMiss;
    UInt32 h = length + XFDFSchemaElementWeight(static_cast<unsigned char>(s[0]));
    // The view need not be NUL-terminated, so byte 2 is read only when it exists. The name f
    // hashes on its single letter: 1 + 12 = 13.
    if (length >= 3) h += XFDFSchemaElementWeight(static_cast<unsigned char>(s[2]));
    return h;
}

// Length plus the weights of the first three bytes. The third is needed for the many values that
// start with SB: SBDraft gives 7+0+0+39 = 46 while SBFinal, equally long, gives 7+0+0+0 = 7. Even
// three miss weights added together stay far below the UInt32 limit.
constexpr UInt32 EnumNameHash(const char* s, UInt32 length) noexcept {
    // The bounds are the shortest and longest values, no and SBNotForPublicRelease. A longer value
    // needs the upper bound raised, or its slot table will not pass the assertion.
    if (length < 2 || length > 21) return kXFDFSchemaMiss;
    UInt32 h = length + XFDFSchemaEnumWeight(static_cast<unsigned char>(s[0])) +
               XFDFSchemaEnumWeight(static_cast<unsigned char>(s[1]));
    if (length >= 3) h += XFDFSchemaEnumWeight(static_cast<unsigned char>(s[2]));
    return h;
}

// A strlen that can run in constant expressions, which std::strlen is not guaranteed to do.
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

// Puts the index of each name from first onwards into the slot its hash names. The leading empty
// names have to be skipped through first, since their length is a miss and would clear ok. Index 0
// cannot be stored as an id because it marks an empty slot.
template <UInt32 N, UInt32 Count, class Hash>
constexpr XFDFSchemaSlots<N> BuildSlots(const char* const (&names)[Count], UInt32 first, Hash hash) {
    XFDFSchemaSlots<N> slots;
    for (UInt32 i = first; i < Count; ++i) {
        const UInt32 h = hash(names[i], ConstLength(names[i]));
        // The range test comes first because it guards the array access after it. A taken slot
        // keeps its earlier owner, and ok turns the clash into a compile error.
        if (h >= N || slots.id[h] != 0) {
            slots.ok = false;
            continue;
        }
        slots.id[h] = static_cast<UInt16>(i);
    }
    return slots;
}

// Starts at 2 because name ids 0 and 1 are empty strings.
constexpr XFDFSchemaSlots<kElementSlots> kElementSlotTable =
    BuildSlots<kElementSlots>(kElementNames, 2, ElementNameHash);
// Starts at 1, as only value 0 is the empty string.
constexpr XFDFSchemaSlots<kEnumSlots> kEnumSlotTable = BuildSlots<kEnumSlots>(kEnumerationNames, 1, EnumNameHash);
// Also fires when a name hashes past the table, for example one longer than 17 bytes or with an
// unweighted letter in first or third place. The cure is to choose other weights or a larger
// table.
static_assert(kElementSlotTable.ok, "two element names share a hash slot");
static_assert(kEnumSlotTable.ok, "two enumeration names share a hash slot");
// The 35 names fill slots 5 to 39.
static_assert(kElementSlotTable.id[4] == 0 && kElementSlotTable.id[5] != 0, "element slots moved");

constexpr UInt32 kMarkupCompatibilityLength = ConstLength(XML::kMarkupCompatibilityUri);
// The first length is counted and the second comes from sizeof less the terminating NUL. Since the
// two differ, a URI can match at most one namespace, and its length alone tells which one to
// compare.
static_assert(kMarkupCompatibilityLength == 59 && sizeof(kXFDFNamespaceURI) - 1 == 25,
              "the namespace lookup hashes by length");

// Exact, case-sensitive comparison. The lengths are compared first so that memcmp never reads past
// the end of either string.
bool XFDFSchemaSameName(const char* stored, StringRef text) noexcept {
    return std::strlen(stored) == text.size() && std::memcmp(stored, text.data(), text.size()) == 0;
}

}  // namespace

// Returns the index in kElementNames, or e_unknown for an empty or unlisted name. The name is
// expected without a prefix, as the table holds local names only.
UInt16 LookupElementName(StringRef localName) noexcept {
    const UInt32 h = ElementNameHash(localName.data(), localName.size());
    if (h >= kElementSlots) return NameId::e_unknown;
    const UInt16 id = kElementSlotTable.id[h];
    // The hash sees only the length and two bytes, so the full comparison is essential: popup and
    // pxpup both land in slot 5. An id of 0 means that no name owns the slot.
    if (id == 0 || !XFDFSchemaSameName(kElementNames[id], localName)) return NameId::e_unknown;
    return id;
}

// Matches the whole URI byte for byte, with no normalising of case or trailing characters.
// Anything else, the empty URI included, gives e_none.
UInt8 LookupNamespace(StringRef uri) noexcept {
    // Only lengths 25 and 59 hold a URI; every other length misses.
    if (uri.size() == sizeof(kXFDFNamespaceURI) - 1 && XFDFSchemaSameName(kXFDFNamespaceURI, uri))
        return NamespaceId::e_xfdf;
    if (uri.size() == kMarkupCompatibilityLength && XFDFSchemaSameName(XML::kMarkupCompatibilityUri, uri))
        return NamespaceId::e_markup_compatibility;
    return NamespaceId::e_none;
}

// Returns the value's index in kEnumerationNames, or 0 when the text is empty or not listed. All
// enumerations share this one list, so a hit does not show that the value suits a particular
// attribute.
UInt16 LookupEnumeration(StringRef text, StringRef* storedName) noexcept {
    const UInt32 h = EnumNameHash(text.data(), text.size());
    // A miss hash must not index the table, so it is turned into id 0, the same answer as an empty
    // slot.
    UInt16 id = h < kEnumSlots ? kEnumSlotTable.id[h] : 0;
    if (id != 0 && !XFDFSchemaSameName(kEnumerationNames[id], text)) id = 0;
    // Written on a miss too, as an empty view, so a caller never sees an old value. On a hit it is
    // made from the table's string and not from the caller's text, so it does not depend on how
    // long that text lives.
    if (storedName) *storedName = id ? StringRef(kEnumerationNames[id]) : StringRef();
    return id;
}

UInt16 EnumerationValue(StringRef text) noexcept { return LookupEnumeration(text, nullptr); }

// Content models ------------------------------------------------------------------
// The children each type may have, in document order of the vocabulary;
// every particle is in the XFDF namespace with order 0.

namespace {

using XML::ContentGroup;
using XML::ContentModel;
using XML::Particle;

constexpr Particle XFDFParticle(UInt16 nameId, UInt16 typeId) noexcept {
    return {nameId, typeId, NamespaceId::e_xfdf, 0};
}

// Takes the count from the array type, so a particle added to a list is counted without further
// edits. The model keeps a pointer to the array, which must therefore have static storage.
template <std::size_t N>
constexpr ContentModel XFDFModel(const Particle (&particles)[N]) noexcept {
    return {particles, static_cast<UInt32>(N), nullptr, 0};
}

// Shares its type with kValueRichText below; only the name id tells the two kinds of rich text
// apart.
constexpr Particle kRichText = XFDFParticle(NameId::e_contents_richtext, TypeId::e_richtext_elem);
constexpr Particle kContents = XFDFParticle(NameId::e_contents, TypeId::e_Simplecontents_elem);
constexpr Particle kPopup = XFDFParticle(NameId::e_popup, TypeId::e_popup_elem);
constexpr Particle kData = XFDFParticle(NameId::e_data, TypeId::e_data_elem);
constexpr Particle kDefaultAppearance =
    XFDFParticle(NameId::e_defaultappearance, TypeId::e_Simpledefaultappearance_elem);
constexpr Particle kVertices = XFDFParticle(NameId::e_vertices, TypeId::e_Simplevertices_elem);
constexpr Particle kValue = XFDFParticle(NameId::e_value, TypeId::e_Simplevalue_elem);
constexpr Particle kValueRichText = XFDFParticle(NameId::e_value_richtext, TypeId::e_richtext_elem);

// Besides xfdf, value and value-richtext are accepted directly under the document node, so a field
// value can be the top element of a tree.
constexpr Particle kDocumentChildren[] = {XFDFParticle(NameId::e_xfdf, TypeId::e_txfdf), kValue, kValueRichText};
constexpr Particle kXfdfChildren[] = {
    XFDFParticle(NameId::e_f, TypeId::e_f_elem),
    XFDFParticle(NameId::e_ids, TypeId::e_ids_elem),
    XFDFParticle(NameId::e_annots, TypeId::e_annots_elem),
    XFDFParticle(NameId::e_fields, TypeId::e_fields_elem),
};
// A new annotation type needs a particle here as well as its name, its type id and its entries in
// both tables by type id.
constexpr Particle kAnnotsChildren[] = {
    XFDFParticle(NameId::e_text, TypeId::e_text_elem),
    XFDFParticle(NameId::e_caret, TypeId::e_caret_elem),
    XFDFParticle(NameId::e_freetext, TypeId::e_freetext_elem),
    XFDFParticle(NameId::e_fileattachment, TypeId::e_fileattachment_elem),
    XFDFParticle(NameId::e_highlight, TypeId::e_highlight_elem),
    XFDFParticle(NameId::e_ink, TypeId::e_ink_elem),
    XFDFParticle(NameId::e_line, TypeId::e_line_elem),
    XFDFParticle(NameId::e_square, TypeId::e_square_elem),
    XFDFParticle(NameId::e_circle, TypeId::e_circle_elem),
    XFDFParticle(NameId::e_polygon, TypeId::e_polygon_elem),
    XFDFParticle(NameId::e_polyline, TypeId::e_polyline_elem),
    XFDFParticle(NameId::e_sound, TypeId::e_sound_elem),
    // Read with the class of underline, keeping its own name id.
    XFDFParticle(NameId::e_squiggly, TypeId::e_underline_elem),
    XFDFParticle(NameId::e_stamp, TypeId::e_stamp_elem),
    XFDFParticle(NameId::e_strikeout, TypeId::e_strikeout_elem),
    XFDFParticle(NameId::e_underline, TypeId::e_underline_elem),
};
// Used twice: as the children of fields, and in kFieldModel as the nested fields of a field.
constexpr Particle kFieldsChildren[] = {XFDFParticle(NameId::e_field, TypeId::e_field_elem)};
constexpr Particle kValueGroupChildren[] = {kValue, kValueRichText};
constexpr Particle kCaretChildren[] = {kRichText, kContents, kDefaultAppearance, kPopup};
// Freetext, file attachment and sound are the annotations whose lists have no popup.
constexpr Particle kFreetextChildren[] = {
    XFDFParticle(NameId::e_defaultstyle, TypeId::e_Simpledefaultstyle_elem), kRichText, kContents,
    kDefaultAppearance};
constexpr Particle kFileAttachmentChildren[] = {
    kData, XFDFParticle(NameId::e_resource, TypeId::e_resource_elem), kRichText, kContents};
constexpr Particle kSoundChildren[] = {kData, kRichText, kContents};
constexpr Particle kPolyChildren[] = {kVertices, kRichText, kContents, kPopup};
constexpr Particle kInkChildren[] = {XFDFParticle(NameId::e_inklist, TypeId::e_inklist_elem), kRichText, kContents,
                                     kPopup};
constexpr Particle kInklistChildren[] = {XFDFParticle(NameId::e_gesture, TypeId::e_Simplegesture_elem)};
constexpr Particle kStampChildren[] = {
    kRichText, kContents, XFDFParticle(NameId::e_appearance, TypeId::e_Simpleappearance_elem), kPopup};
constexpr Particle kMarkupChildren[] = {kRichText, kContents, kPopup};

// Shared by the types without typed children: leaves, attribute-only elements, text, raw elements
// and rich text. The unused ids get it as well, so looking up their model gives an empty one
// instead of null.
constexpr ContentModel kEmptyModel = {nullptr, 0, nullptr, 0};
constexpr ContentModel kDocumentModel = XFDFModel(kDocumentChildren);
constexpr ContentModel kXfdfModel = XFDFModel(kXfdfChildren);
constexpr ContentModel kAnnotsModel = XFDFModel(kAnnotsChildren);
constexpr ContentModel kFieldsModel = XFDFModel(kFieldsChildren);
constexpr ContentModel kValueGroupModel = XFDFModel(kValueGroupChildren);
// The value particles reach field through a group, matching the value_group base of field_elem.
constexpr ContentGroup kFieldGroups[] = {{&kValueGroupModel, 0}};
// Written out because XFDFModel sets no groups. Both counts are literal, so a particle added to
// kFieldsChildren is not seen here until the first 1 is raised.
constexpr ContentModel kFieldModel = {kFieldsChildren, 1, kFieldGroups, 1};
constexpr ContentModel kCaretModel = XFDFModel(kCaretChildren);
constexpr ContentModel kFreetextModel = XFDFModel(kFreetextChildren);
constexpr ContentModel kFileAttachmentModel = XFDFModel(kFileAttachmentChildren);
constexpr ContentModel kSoundModel = XFDFModel(kSoundChildren);
constexpr ContentModel kPolyModel = XFDFModel(kPolyChildren);
constexpr ContentModel kInkModel = XFDFModel(kInkChildren);
constexpr ContentModel kInklistModel = XFDFModel(kInklistChildren);
constexpr ContentModel kStampModel = XFDFModel(kStampChildren);
// Serves the seven annotation types that add no child elements of their own, such as circle,
// highlight and text.
constexpr ContentModel kMarkupModel = XFDFModel(kMarkupChildren);

// By type id.
constexpr const ContentModel* kContentModels[TypeId::kCount] = {
    &kEmptyModel,           // 0
    &kEmptyModel,           // 1
    &kEmptyModel,           // 2 text
    &kEmptyModel,           // 3 raw
    &kDocumentModel,        // 4 tSchemaRoot
    &kEmptyModel,           // 5 SimpleXSDstring
    &kEmptyModel,           // 6 Simpleappearance_elem
    &kEmptyModel,           // 7 Simplecontents_elem
    &kEmptyModel,           // 8 Simpledefaultappearance_elem
    &kEmptyModel,           // 9 Simpledefaultstyle_elem
    &kEmptyModel,           // 10 Simplegesture_elem
    &kEmptyModel,           // 11 Simplevalue_elem
    &kEmptyModel,           // 12 Simplevertices_elem
    &kAnnotsModel,          // 13 annots_elem
    &kCaretModel,           // 14 caret_elem
    &kMarkupModel,          // 15 circle_elem
    &kEmptyModel,           // 16 data_elem
    &kEmptyModel,           // 17 f_elem
    &kFieldModel,           // 18 field_elem
    &kFieldsModel,          // 19 fields_elem
    &kFileAttachmentModel,  // 20 fileattachment_elem
    &kFreetextModel,        // 21 freetext_elem
    &kMarkupModel,          // 22 highlight_elem
    &kEmptyModel,           // 23 ids_elem
    &kInkModel,             // 24 ink_elem
    &kInklistModel,         // 25 inklist_elem
    &kMarkupModel,          // 26 line_elem
    &kPolyModel,            // 27 polygon_elem
    &kPolyModel,            // 28 polyline_elem
    &kEmptyModel,           // 29 popup_elem
    &kEmptyModel,           // 30 resource_elem
    &kEmptyModel,           // 31 richtext_elem
    &kSoundModel,           // 32 sound_elem
    &kMarkupModel,          // 33 square_elem
    &kStampModel,           // 34 stamp_elem
    &kMarkupModel,          // 35 strikeout_elem
    &kDocumentModel,        // 36 tSchemaRoot
    &kMarkupModel,          // 37 text_elem
    &kXfdfModel,            // 38 txfdf
    &kMarkupModel,          // 39 underline_elem
    &kEmptyModel,           // 40
};

// Factories ------------------------------------------------------------------------

template <class E>
XML::ParserBranchBase* XFDFFactory(XML::ParserRootBase& root, XML::TypeId, StringRef, StringRef) {
    // The class alone decides what is made, so the type id and the two strings of the factory
    // signature are ignored. The root constructs the element, which takes that root as its
    // constructor argument.
    return root.Construct<E>();
}

namespace CTs = CT;
namespace XCT = xfdf::CT;

// Indexed by type id, in the same order as kContentModels, so a type inserted in one table must be
// inserted at the same place in the other. Ids 0, 1, 3 and 40 have no factory, and code that
// indexes this table has to allow for null.
constexpr XML::ElementFactory kFactories[TypeId::kCount] = {
    nullptr,
    nullptr,
    &XFDFFactory<XML::InnerText>,
    nullptr,  // raw elements are made by the storage
    &XFDFFactory<CTs::tSchemaRoot>,
    &XFDFFactory<CTs::SimpleXSDstring>,
    &XFDFFactory<CTs::Simpleappearance_elem>,
    &XFDFFactory<CTs::Simplecontents_elem>,
    &XFDFFactory<CTs::Simpledefaultappearance_elem>,
    &XFDFFactory<CTs::Simpledefaultstyle_elem>,
    &XFDFFactory<CTs::Simplegesture_elem>,
    &XFDFFactory<CTs::Simplevalue_elem>,
    &XFDFFactory<CTs::Simplevertices_elem>,
    &XFDFFactory<XCT::annots_elem>,
    &XFDFFactory<XCT::caret_elem>,
    &XFDFFactory<XCT::circle_elem>,
    &XFDFFactory<XCT::data_elem>,
    &XFDFFactory<XCT::f_elem>,
    &XFDFFactory<XCT::field_elem>,
    &XFDFFactory<XCT::fields_elem>,
    &XFDFFactory<XCT::fileattachment_elem>,
    &XFDFFactory<XCT::freetext_elem>,
    &XFDFFactory<XCT::highlight_elem>,
    &XFDFFactory<XCT::ids_elem>,
    &XFDFFactory<XCT::ink_elem>,
    &XFDFFactory<XCT::inklist_elem>,
    &XFDFFactory<XCT::line_elem>,
    &XFDFFactory<XCT::polygon_elem>,
    &XFDFFactory<XCT::polyline_elem>,
    &XFDFFactory<XCT::popup_elem>,
    &XFDFFactory<XCT::resource_elem>,
    &XFDFFactory<XCT::richtext_elem>,
    &XFDFFactory<XCT::sound_elem>,
    &XFDFFactory<XCT::square_elem>,
    &XFDFFactory<XCT::stamp_elem>,
    &XFDFFactory<XCT::strikeout_elem>,
    &XFDFFactory<CTs::tSchemaRoot>,
    &XFDFFactory<XCT::text_elem>,
    &XFDFFactory<CTs::txfdf>,
    &XFDFFactory<XCT::underline_elem>,
    nullptr,
};

// Each class made at its index answers that type id (the document root's
// second slot aside).
template <class E>
constexpr bool XFDFFactoryAt(UInt16 id) {
    return E::kTypeId == id;
}
// Samples both ends and the middle of the id range, so an id inserted or removed between them
// shifts at least one and stops the build. It tests the classes' constants, not the table, so the
// order of the entries above still has to be kept by hand.
static_assert(XFDFFactoryAt<XCT::underline_elem>(39) && XFDFFactoryAt<CTs::txfdf>(38) &&
                  XFDFFactoryAt<XCT::text_elem>(37) && XFDFFactoryAt<XCT::richtext_elem>(31) &&
                  XFDFFactoryAt<XCT::annots_elem>(13) && XFDFFactoryAt<CTs::Simplecontents_elem>(7),
              "type ids moved");

// Each prefix and URI is stored with its length, which must follow the text: 2 for mc, 4 for xfdf.
// The first two entries are empty placeholders.
constexpr XML::NamespaceEntry kNamespaces[NamespaceId::kCount] = {
    {"", 0, "", 0, 0},
    {"", 0, "", 0, 0},
    {"mc", 2, XML::kMarkupCompatibilityUri, kMarkupCompatibilityLength, 0},
    {"xfdf", 4, kXFDFNamespaceURI, sizeof(kXFDFNamespaceURI) - 1, 0},
};

// Each table is paired with its count, and the two tables by type id both use TypeId::kCount.
constexpr XML::SchemaDescriptor kSchema = {
    &LookupNamespace,   &LookupElementName, kElementNames, NameId::kCount, kNamespaces, NamespaceId::kCount,
    kFactories,         TypeId::kCount,     kContentModels, TypeId::kCount,
};

}  // namespace

// The descriptor is a compile-time constant with static storage, so the reference stays valid for
// the whole run and can be used even while other static objects are being initialised.
const XML::SchemaDescriptor& GetSchemaDescriptor() noexcept { return kSchema; }

}  // namespace kzr::XFDF
