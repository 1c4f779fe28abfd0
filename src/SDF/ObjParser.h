#pragma once
// kzr::SDF::ObjParser: the object parser of a document, which loads the
// object of one cross-reference entry from the document's file.
#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::SDF {

class ObjParser {
public:
    virtual ~ObjParser();

    // Reads the object of the entry (at its file position, or in its object
    // stream) and stores it in the entry. Called with the document's object
    // mutex held.
    void GetObj(Indirect& entry);
    // Unpacks the object stream and requires the entry to be loaded then.
    virtual void LoadCompressedObject(Indirect& entry, Indirect& obj_stream);
};

}  // namespace kzr::SDF
