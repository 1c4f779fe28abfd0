// Serializer output of indirect objects: an object under the key holding
// "indirect" (true with the bare-reference flag, else the object number)
// and, while the depth limit allows and the object is not already being
// expanded further up the same path, the target under "value".
#include "Common/KeyValueSerializerBase.h"
#include "SDF/Indirect.h"
#include "SDF/ObjSerialize.h"
#include "SDF/WalkGuard.h"

namespace kzr::SDF {

namespace {

// Marks one object as being expanded for the time its target is written,
// and puts the depth and the mark back also when writing fails.
class ExpansionScope {
public:
    ExpansionScope(SerializeContext& context, UInt32& counter) : m_context(context), m_counter(counter) {
        m_counter = 1;
        ++m_context.m_depth;
    }
    ~ExpansionScope() {
        --m_context.m_depth;
        --m_counter;
    }
    ExpansionScope(const ExpansionScope&) = delete;
    ExpansionScope& operator=(const ExpansionScope&) = delete;

private:
    SerializeContext& m_context;
    UInt32& m_counter;
};

}  // namespace

void Indirect::WriteToSerializer(KeyValueSerializerBase& serializer, StringRef key,
                                 SerializeContext* context) const {
    WalkGuard guard("WriteToSerializer");
    KeyValueSerializerBase& members = serializer.StartObject(key);
    if (context && (context->m_flags & SerializeContext::kBareReferences)) {
        members.PutBool(StringRef("indirect"), true);
    } else {
        members.PutUInt32(StringRef("indirect"), m_obj_num);
    }
    if (context && context->m_depth_limit != 0 && context->mp_expanding) {
        // Map entries stay where they are while others are added.
        UInt32& counter = (*context->mp_expanding)[m_obj_num];
        if (counter == 0 && context->m_depth < context->m_depth_limit) {
            ExpansionScope scope(*context, counter);
            if (const Obj* target = Resolve(true)) target->WriteToSerializer(members, StringRef("value"), context);
        }
    }
    serializer.EndObject();
}

}  // namespace kzr::SDF
