// Stream objects made by the object parser.
#include <memory>

#include "Common/Exception.h"
#include "SDF/Dict.h"
#include "SDF/FileStream.h"
#include "SDF/ObjParser.h"

namespace kzr::SDF {

Obj* ObjParser::CreateFileStream(std::unique_ptr<Obj> dict, UInt64 data_offset) {
    std::unique_ptr<Dict> entries(dynamic_cast<Dict*>(dict.get()));
    if (!entries) {
        Common::ReportText({"dict->IsDict()", __LINE__, "SDF/ObjParser", "CreateFileStream"},
                           "Stream expects a dictionary as an argument");
    }
    // From the cast to here both pointers own the same dictionary, so nothing in between may throw
    // once the cast succeeds; after a failed cast, dict alone still frees the object.
    dict.release();
    // GetObj gets here with the numbers ReadHeaderNumbers took from the file, which after a
    // mismatch warning differ from the entry's.
    return new FileStream(std::move(entries), data_offset, m_obj_num, m_gen_num);
}

}  // namespace kzr::SDF
