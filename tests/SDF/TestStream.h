#pragma once
// A concrete stream for tests of the stream's dictionary forwarding: no data.
#include "SDF/Stream.h"

namespace kzr::SDF::test {

class TestStream : public Stream {
public:
    Obj* Clone() const override { return new TestStream(); }
    void Write(Filters::FilterWriter&, SaveContext*) const override {}
    void WriteXML(XmlWriter&, const char*, ObjSet&) const override {}
    void AddToHash(HashState&) const override {}
    void ToWorkerVar(WorkerVar&, const WorkerVarOptions*) const override {}
    void FromWorkerVar(const WorkerVar&, const WorkerVarContext*) override {}
};

// An address that stands for a document in comparisons; never dereferenced.
inline SDFDoc* FakeDoc(int which) {
    static char tokens[4];
    return reinterpret_cast<SDFDoc*>(&tokens[which]);
}

}  // namespace kzr::SDF::test
