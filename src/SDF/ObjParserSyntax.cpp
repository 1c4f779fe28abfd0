// The object parser's part of the grammar: references, string decryption
// and resetting between objects.
#include <cstring>

#include "Common/Exception.h"
#include "SDF/ObjParser.h"
#include "SDF/OriginalStringNumber.h"

namespace kzr::SDF {

// A damaged byte inside an object's dictionary must not cost the entries
// around it: the object parsers skip junk inside containers.
ObjParser::ObjParser(SDFDocImpl* doc, Filters::Filter* input) : Parser(doc, input) {
    m_skip_junk = true;
    m_mark_plain_numbers = true;
}

ObjParser::ObjParser(SDFDocImpl* doc) : Parser(doc) {
    m_skip_junk = true;
    m_mark_plain_numbers = true;
}

bool ObjParser::ContainerOperator(const char* keyword) {
    if (std::strcmp(keyword, "R") != 0) return false;
    const UInt32 stack_size = m_values.size();
    if (stack_size < 2) {
        Common::ReportText(KZR_SITE("stack_size>=2", "ContainerOperator"), "Reference expects two arguments");
    }
    const Int32 obj_num = GetIntAt(static_cast<Int32>(stack_size - 2));
    GetNonNegativeIntAt(static_cast<Int32>(stack_size - 1));
    PopValue();
    PopValue();
    PushObject(obj_num < 0 ? CreateNull() : GetDocumentObj(static_cast<UInt32>(obj_num)));
    return true;
}

void ObjParser::OnString(ByteBuffer& bytes) { DecryptString(bytes); }

void ObjParser::Reset() {
    m_token.Clear();
    ClearValues();
    m_max_nesting = 0;
    m_stream.Commit();
    if (Filters::Filter* filter = m_stream.GetFilter()) filter->Flush();
}

void KeepOriginalStringObjParser::PushNumber(double value) {
    PushObject(new OriginalStringNumber(value, StringRef(GetToken(), GetTokenSize())));
}

}  // namespace kzr::SDF
