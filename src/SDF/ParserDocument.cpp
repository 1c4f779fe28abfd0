// What the parsers ask of their document. The document implementation is
// not built yet: a parser bound to a document reports that, and a parser
// without one reads with no conformance checks.
#include "SDF/Parser.h"

namespace kzr::SDF {

namespace {

[[noreturn]] void NoDocumentYet(const char* function) {
    throw Common::Exception("mp_doc == nullptr", __LINE__, __FILE__, function,
                            "Parsing for a document is not built yet", 0);
}

}  // namespace

UInt32 Parser::GetConformanceMode() const { return 0; }

void Parser::AddConformanceIssue(UInt32) {}

bool Parser::IsFixingConformance() const { return false; }

Obj* Parser::GetSharedNull() const { NoDocumentYet("GetSharedNull"); }

Obj* ObjParser::GetDocumentObj(UInt32) { NoDocumentYet("GetDocumentObj"); }

void ObjParser::DecryptString(ByteBuffer&) {}

}  // namespace kzr::SDF
