#pragma once
// The XFDF vocabulary as the XML binding runtime sees it: the ids of its
// namespaces, element names and element classes, the three perfect-hash
// lookups (element name, namespace URI, enumeration name), the name tables
// the writer uses, and the schema descriptor handed to the runtime root.
//
// Everything here is constant data or a pure function over it: nothing is
// built at run time except the attribute tables and leaf content records of
// the element classes (XFDFElements.h), and no lookup throws. A lookup miss answers 0 and leaves
// the decision to the runtime (an unknown element is kept raw, an unknown
// attribute dropped, an unknown enumeration text leaves the value unset).
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr::XML {
struct SchemaDescriptor;
}

namespace kzr::XFDF {

// Namespace ids.
namespace NamespaceId {
constexpr UInt8 e_none = 0;
constexpr UInt8 e_unknown = 1;
constexpr UInt8 e_markup_compatibility = 2;
constexpr UInt8 e_xfdf = 3;
constexpr UInt8 kCount = 4;
}  // namespace NamespaceId

// Element name ids: 0 unknown, 1 the wildcard of child filters, then the
// element names in byte order.
namespace NameId {
constexpr UInt16 e_unknown = 0;
constexpr UInt16 e_any = 1;
constexpr UInt16 e_annots = 2;
constexpr UInt16 e_appearance = 3;
constexpr UInt16 e_caret = 4;
constexpr UInt16 e_circle = 5;
constexpr UInt16 e_contents = 6;
constexpr UInt16 e_contents_richtext = 7;
constexpr UInt16 e_data = 8;
constexpr UInt16 e_defaultappearance = 9;
constexpr UInt16 e_defaultstyle = 10;
constexpr UInt16 e_f = 11;
constexpr UInt16 e_field = 12;
constexpr UInt16 e_fields = 13;
constexpr UInt16 e_fileattachment = 14;
constexpr UInt16 e_freetext = 15;
constexpr UInt16 e_gesture = 16;
constexpr UInt16 e_highlight = 17;
constexpr UInt16 e_ids = 18;
constexpr UInt16 e_ink = 19;
constexpr UInt16 e_inklist = 20;
constexpr UInt16 e_line = 21;
constexpr UInt16 e_polygon = 22;
constexpr UInt16 e_polyline = 23;
constexpr UInt16 e_popup = 24;
constexpr UInt16 e_resource = 25;
constexpr UInt16 e_sound = 26;
constexpr UInt16 e_square = 27;
constexpr UInt16 e_squiggly = 28;
constexpr UInt16 e_stamp = 29;
constexpr UInt16 e_strikeout = 30;
constexpr UInt16 e_text = 31;
constexpr UInt16 e_underline = 32;
constexpr UInt16 e_value = 33;
constexpr UInt16 e_value_richtext = 34;
constexpr UInt16 e_vertices = 35;
constexpr UInt16 e_xfdf = 36;
constexpr UInt32 kCount = 37;
}  // namespace NameId

// Element class ids, by byte order of the class names; the document root
// class answers 4 and is also registered at 36.
namespace TypeId {
constexpr UInt16 e_none = 0;
constexpr UInt16 e_any = 1;
constexpr UInt16 e_inner_text = 2;
constexpr UInt16 e_unknown_xml = 3;
constexpr UInt16 e_document = 4;
constexpr UInt16 e_SimpleXSDstring = 5;
constexpr UInt16 e_Simpleappearance_elem = 6;
constexpr UInt16 e_Simplecontents_elem = 7;
constexpr UInt16 e_Simpledefaultappearance_elem = 8;
constexpr UInt16 e_Simpledefaultstyle_elem = 9;
constexpr UInt16 e_Simplegesture_elem = 10;
constexpr UInt16 e_Simplevalue_elem = 11;
constexpr UInt16 e_Simplevertices_elem = 12;
constexpr UInt16 e_annots_elem = 13;
constexpr UInt16 e_caret_elem = 14;
constexpr UInt16 e_circle_elem = 15;
constexpr UInt16 e_data_elem = 16;
constexpr UInt16 e_f_elem = 17;
constexpr UInt16 e_field_elem = 18;
constexpr UInt16 e_fields_elem = 19;
constexpr UInt16 e_fileattachment_elem = 20;
constexpr UInt16 e_freetext_elem = 21;
constexpr UInt16 e_highlight_elem = 22;
constexpr UInt16 e_ids_elem = 23;
constexpr UInt16 e_ink_elem = 24;
constexpr UInt16 e_inklist_elem = 25;
constexpr UInt16 e_line_elem = 26;
constexpr UInt16 e_polygon_elem = 27;
constexpr UInt16 e_polyline_elem = 28;
constexpr UInt16 e_popup_elem = 29;
constexpr UInt16 e_resource_elem = 30;
constexpr UInt16 e_richtext_elem = 31;
constexpr UInt16 e_sound_elem = 32;
constexpr UInt16 e_square_elem = 33;
constexpr UInt16 e_stamp_elem = 34;
constexpr UInt16 e_strikeout_elem = 35;
constexpr UInt16 e_tSchemaRoot = 36;
constexpr UInt16 e_text_elem = 37;
constexpr UInt16 e_txfdf = 38;
constexpr UInt16 e_underline_elem = 39;
constexpr UInt32 kCount = 41;
}  // namespace TypeId

// The URI of the XFDF namespace (the other one the schema knows is the
// runtime's markup-compatibility namespace).
inline constexpr char kXFDFNamespaceURI[] = "http://ns.adobe.com/xfdf/";

// The element names at their name ids, "" at 0 and 1 (NameId::kCount entries).
extern const char* const kElementNames[NameId::kCount];

// The enumeration names at their values, "" at 0.
constexpr UInt32 kEnumerationCount = 89;
extern const char* const kEnumerationNames[kEnumerationCount];

// Local name to name id; 0 for a name the schema does not know.
UInt16 LookupElementName(StringRef localName) noexcept;
// Namespace URI to namespace id; 0 for a URI the schema does not know.
UInt8 LookupNamespace(StringRef uri) noexcept;
// Text to enumeration value, with a view of the stored name; a miss gives 0
// and an empty view.
UInt16 LookupEnumeration(StringRef text, StringRef* storedName) noexcept;
// The same without the stored name: the conversion of the enumeration type.
UInt16 EnumerationValue(StringRef text) noexcept;

// The one schema descriptor of XFDF trees: the lookups, the name and
// namespace tables, the factories and the content models by type id.
const XML::SchemaDescriptor& GetSchemaDescriptor() noexcept;

}  // namespace kzr::XFDF
