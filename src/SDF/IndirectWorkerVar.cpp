// Worker values of indirect objects: the reference record. "__|P" is "X"
// (object number only) or "I" (the whole cross-reference entry); with the
// expand option the target's worker value stands under "direct", one level
// deep.
#include <string>

#include "Common/Exception.h"
#include "Common/WorkerVar.h"
#include "SDF/Indirect.h"
#include "SDF/ObjWorkerVar.h"
#include "SDF/WalkGuard.h"

namespace kzr::SDF {

namespace {

double NumberUnder(const WorkerVar& record, const char* key) {
    return record.GetByKey(StringRef(key)).AsDouble();
}

}  // namespace

void Indirect::ToWorkerVar(WorkerVar& out, const WorkerVarOptions* options) const {
    WalkGuard guard("ToWorkerVar");
    const WorkerVarOptions own = options ? *options : WorkerVarOptions{};
    WorkerVar record = WorkerVar::NewDict();
    record.Put(StringRef(kWorkerVarRecordKey), own.m_full_references ? "I" : "X");
    if (own.m_full_references) {
        record.Put(StringRef("type"), static_cast<Int32>(GetEntryType()));
        record.Put(StringRef("offset"), static_cast<double>(static_cast<UInt32>(m_offset)));
        if (m_offset >> 32) record.Put(StringRef("offset_h"), static_cast<double>(m_offset >> 32));
        record.Put(StringRef("gen_num"), static_cast<double>(m_gen));
    }
    record.Put(StringRef("obj"), static_cast<double>(m_obj_num));
    // Entry 0 holds the trailer and is expanded whatever its type.
    if (own.m_expand_references && (GetEntryType() != e_free || m_obj_num == 0)) {
        try {
            if (const Obj* target = Resolve(true)) {
                WorkerVarOptions inner = own;
                inner.m_expand_references = false;
                WorkerVar direct;
                target->ToWorkerVar(direct, &inner);
                record.Put(StringRef("direct"), direct);
            }
        } catch (const Common::BadAllocException&) {
            throw;  // out of memory is not a damaged target
        } catch (const StorageCapacityException&) {
            throw;
        } catch (const Common::Exception&) {
            // A target that cannot be loaded or converted: the record goes
            // out without "direct".
        }
    }
    out = record;
}

void Indirect::FromWorkerVar(const WorkerVar& value, const WorkerVarContext* context) {
    WalkGuard guard("FromWorkerVar");
    const std::string marker = value.GetByKey(StringRef(kWorkerVarRecordKey)).AsStdString();
    const StringRef m(marker);
    WorkerVar target_value;
    if (m.empty()) {
        target_value = value;
    } else if (m.Contains('I')) {
        // Only the entry-type bits are taken: the other flag bits (dirty,
        // mark, modified) must stay in step with the document's registry,
        // and type 3 does not exist.
        const Int64 type = RoundWorkerVarNumber(NumberUnder(value, "type"));
        if (type >= e_free && type <= e_compressed) {
            SetEntryType(static_cast<UInt32>(type));
        } else {
            KZR_WARN("type >= 0 && type <= 2", "Entry type %lld of object record ignored",
                     static_cast<long long>(type));
        }
        const UInt64 high = static_cast<UInt32>(RoundWorkerVarNumber(NumberUnder(value, "offset_h")));
        const UInt64 low = static_cast<UInt32>(RoundWorkerVarNumber(NumberUnder(value, "offset")));
        m_offset = (high << 32) | low;
        m_gen = static_cast<UInt32>(RoundWorkerVarNumber(NumberUnder(value, "gen_num")));
        m_obj_num = static_cast<UInt32>(RoundWorkerVarNumber(NumberUnder(value, "obj")));
        target_value = value.GetByKey(StringRef("direct"));
    } else if (m.Contains('X')) {
        m_obj_num = static_cast<UInt32>(RoundWorkerVarNumber(NumberUnder(value, "obj")));
        target_value = value.GetByKey(StringRef("direct"));
    }
    if (target_value.IsUndefined() || !context || !context->mp_doc) return;
    std::unique_ptr<Obj> made;
    Indirect* existing = nullptr;
    ObjFromWorkerVar(target_value, context, made, existing);
    if (!made) return;
    // Replacing the target would delete a container that is being filled
    // further up this path (a record of this object inside its own value).
    if (WorkerVarFillGuard::IsFilling(m_target, this)) {
        KZR_WARN("!IsFilling(target)", "Object %u is being filled: its record's value is ignored", m_obj_num);
        return;
    }
    SetRefObj(made, true);
}

}  // namespace kzr::SDF
