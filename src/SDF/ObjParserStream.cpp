// Stream objects made by the object parser.
#include <memory>

#include "Common/Exception.h"
#include "SDF/Dict.h"
#include "SDF/FileStream.h"
#include "SDF/ObjParser.h"

namespace kzr::SDF {

Obj* ObjParser::CreateFileStream(std::unique_ptr<Obj> dict, UInt64 data_offset) {
    KZR_VERIFY(dict && dict->IsDict(), "A stream needs a dictionary");
    std::unique_ptr<Dict> entries(static_cast<Dict*>(dict.release()));
    return new FileStream(std::move(entries), data_offset, m_obj_num, m_gen_num);
}

}  // namespace kzr::SDF
