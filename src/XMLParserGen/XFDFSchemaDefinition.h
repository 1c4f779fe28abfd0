#pragma once
// An XML Schema (XSD 1.0) of the XFDF namespace, written from the tables the
// XFDF binding reads with (XFDFSchema.h, XFDFElements.h): the document
// elements, each element type reached from them with its attributes and the
// children its content model lists, the enumeration tokens and the unions;
// then what the XFDF export writes beyond those members (the link, redaction
// and projection elements, the attributes its walk writes on any annotation,
// the children it writes, the PDF line endings), so that every export
// validates.
//
// Where the tables say less than a schema must, the schema is permissive:
// - children may come in any order and any number (the content models list
//   which children a type accepts, not their order or counts);
// - every attribute is optional, and every enumerated attribute accepts the
//   whole shared token table;
// - attributes of the xml and markup-compatibility namespaces are allowed on
//   every element without being checked (the runtime honours them on any
//   element, and no schema of those namespaces is fetched);
// - a mixed type without children of its own (rich text) takes any markup,
//   as the binding keeps it raw.
// Unknown elements and unknown XFDF attributes stay invalid: the binding
// drops or keeps them raw, but they are not part of the vocabulary.
#include <string>

namespace kzr::XFDF {

// The schema document, UTF-8, one declaration per line. Builds a tree to ask
// the element classes for their tables; throws only when memory runs out.
std::string XFDFSchemaDefinition();

}  // namespace kzr::XFDF
