#pragma once
// kzr::SDF::Null: the PDF null (kind 0). One null per document is marked
// document-owned: it stands wherever a missing or free object must read as
// null, and containers never delete it (ReleaseObj only unlinks it).
#include "SDF/Obj.h"

namespace kzr::SDF {

class Null : public Obj {
public:
    Null() noexcept = default;
    ~Null() override;

    int GetType() const override;
    void Accept(ObjVisitor& visitor) override;
    // A new null that is not document-owned.
    Obj* Clone() const override;
    void Write(Filters::FilterWriter& writer, SaveContext* context) const override;
    void WriteXML(XmlWriter& writer, const char* key, ObjSet& written) const override;
    bool IsNull() const override;
    void AddToHash(HashState& state) const override;
    bool IsDocOwned() const override;
    void ToWorkerVar(WorkerVar& out, const WorkerVarOptions* options) const override;
    void FromWorkerVar(const WorkerVar& value, const WorkerVarContext* context) override;

    // Set only by the document, on the one null it creates for itself.
    void SetDocOwned(bool doc_owned) noexcept { m_doc_owned = doc_owned; }

private:
    bool m_doc_owned = false;
};

}  // namespace kzr::SDF
