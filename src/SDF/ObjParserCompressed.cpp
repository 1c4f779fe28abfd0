// Objects inside object streams: loading the objects of one stream into
// their entries, and the repair's expansion of a stream into entries.
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "Common/Exception.h"
#include "SDF/Indirect.h"
#include "SDF/ObjParser.h"
#include "SDF/ObjStmParser.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SDFLimits.h"

namespace kzr::SDF {
namespace {

constexpr const char* kSourceFile = "SDF/ObjParser";

[[noreturn]] void Fail(const char* condition, int line, const char* function, const char* message) {
    throw Common::Exception(condition, line, kSourceFile, function, message, 0);
}

// Puts the stream on the list of streams being read for the scope; a
// stream already on it, or a list at its limit, is refused.
class StreamReadingScope {
public:
    StreamReadingScope(FlexVector<const Obj*, 0>& reading, const Obj* stream, const char* function)
        : m_reading(reading) {
        for (const Obj* other : reading) {
            if (other == stream) Fail("!IsBeingRead(obj_stream)", __LINE__, function, "Bad obj stream");
        }
        if (reading.size() >= kMaxObjStmNesting) {
            Fail("nesting < kMaxObjStmNesting", __LINE__, function, "Bad obj stream");
        }
        m_reading.PushBack(stream);
    }
    ~StreamReadingScope() { m_reading.PopBack(); }
    StreamReadingScope(const StreamReadingScope&) = delete;
    StreamReadingScope& operator=(const StreamReadingScope&) = delete;

private:
    FlexVector<const Obj*, 0>& m_reading;
};

// One object to read: the entry of the pair table and the Indirect it goes to.
struct PlannedRead {
    UInt32 entry;
    Indirect* target;
};

// Reads the planned objects in increasing offset order (one decoding for a
// well-formed stream) and attaches each to its Indirect unless that got an
// object meanwhile. An object that starts inside the one read before it
// sends the reader back to the start of the stream.
void ReadPlanned(ObjStmParser& parser, Obj& obj_stream, std::vector<PlannedRead>& plan) {
    std::stable_sort(plan.begin(), plan.end(), [&](const PlannedRead& a, const PlannedRead& b) {
        return parser.GetEntryOffset(a.entry) < parser.GetEntryOffset(b.entry);
    });
    for (const PlannedRead& read : plan) {
        parser.SetCursor(read.entry);
        ObjHolder obj(parser.GetNextObj());
        if (!obj) {
            parser.SeekEntry(obj_stream, read.entry);
            obj.reset(parser.GetNextObj());
        }
        if (!obj || read.target->IsLoaded()) continue;
        read.target->SetRefObj(obj.release());
        read.target->SetGenWord(0);
    }
}

UInt32 ContainerOf(const Indirect& entry) { return static_cast<UInt32>(entry.GetOffset() & 0xFFFFFFFFu); }

}  // namespace

void ObjParser::LoadCompressedObject(Indirect& entry, Indirect& obj_stream) {
    LoadCompressedObjects(obj_stream);
    if (!entry.IsLoaded()) Fail("indirect_obj.IsLoaded()", __LINE__, "LoadCompressedObject", "Bad obj stream");
}

void ObjParser::LoadCompressedObjects(Indirect& obj_stream) {
    if (!mp_doc) Fail("mp_doc", __LINE__, "LoadCompressedObjects", "Bad obj stream");
    StreamReadingScope scope(m_streams_reading, &obj_stream, "LoadCompressedObjects");
    ObjStmParser parser(obj_stream, mp_doc, false);
    const UInt32 stream_num = obj_stream.GetObjNum();
    XRefTable& xref = mp_doc->m_xref;

    // Entries are taken in table order; the first bad one ends the list, and
    // the objects listed before it are still loaded.
    std::vector<PlannedRead> plan;
    std::unordered_set<UInt32> planned;
    const char* bad = nullptr;
    int bad_line = 0;
    const UInt32 entries = parser.GetEntryCount();
    for (UInt32 i = 0; i < entries; ++i) {
        const UInt32 obj_num = parser.GetEntryObjNum(i);
        if (obj_num == 0) continue;
        if (obj_num >= xref.size()) {
            bad = "objnum<UInt32(mp_doc->m_xref.size())";
            bad_line = __LINE__;
            break;
        }
        Indirect* target = xref.Get(obj_num);
        if (!target) {
            bad = "false";
            bad_line = __LINE__;
            break;
        }
        // Only the entries the table places in this stream: an entry of
        // another type has a file position, not a stream number, there.
        if (target->IsLoaded() || target->GetEntryType() != Indirect::e_compressed ||
            ContainerOf(*target) != stream_num) {
            continue;
        }
        if (planned.insert(obj_num).second) plan.push_back({i, target});
    }
    ReadPlanned(parser, obj_stream, plan);
    if (bad) Fail(bad, bad_line, "LoadCompressedObjects", "Bad obj stream");
}

void ObjParser::LoadObjStmForRepair(Obj& obj_stream) {
    Indirect* owner = obj_stream.GetIndirect();
    if (!mp_doc || !owner) Fail("obj_stream.GetIndirect()", __LINE__, "LoadObjStmForRepair", "Bad obj stream");
    StreamReadingScope scope(m_streams_reading, owner, "LoadObjStmForRepair");
    ObjStmParser parser(obj_stream, mp_doc, true);
    const UInt32 stream_num = owner->GetObjNum();
    XRefTable& xref = mp_doc->m_xref;

    std::vector<PlannedRead> plan;
    std::unordered_set<UInt32> planned;
    bool too_large = false;
    const UInt32 entries = parser.GetEntryCount();
    for (UInt32 i = 0; i < entries; ++i) {
        const UInt32 obj_num = parser.GetEntryObjNum(i);
        // A stream cannot hold itself: its entry stays the stream.
        if (obj_num == 0 || obj_num == stream_num) continue;
        // The same bound as object headers found by the repair.
        if (obj_num >= kMaxXRefSize) {
            too_large = true;
            break;
        }
        if (obj_num >= xref.size()) {
            const UInt64 wanted = UInt64{obj_num} + 1 + 1024;
            xref.Reserve(wanted < kMaxXRefSize ? wanted : kMaxXRefSize);
            xref.Resize(UInt64{obj_num} + 1);
        }
        Indirect* target = xref.Get(obj_num);
        if (target) {
            target->SetEntryType(Indirect::e_compressed);
            target->SetOffset(stream_num);
            target->SetGenWord(i);
        } else {
            target = new Indirect(mp_doc, nullptr, stream_num, obj_num, i, Indirect::e_compressed);
            xref.Set(obj_num, target);
        }
        if (!target->IsLoaded() && planned.insert(obj_num).second) plan.push_back({i, target});
    }
    ReadPlanned(parser, obj_stream, plan);
    if (too_large) Fail("objnum<kMaxXRefSize", __LINE__, "LoadObjStmForRepair", "Bad obj num");
}

void KeepOriginalStringObjParser::LoadCompressedObject(Indirect& entry, Indirect& obj_stream) {
    KeepOriginalStringObjStmParser parser(obj_stream, mp_doc, false);
    const UInt32 wanted = entry.GetObjNum();
    const UInt32 entries = parser.GetEntryCount();
    for (UInt32 i = 0; i < entries; ++i) {
        if (parser.GetEntryObjNum(i) != wanted) continue;
        parser.SetCursor(i);
        ObjHolder obj(parser.GetNextObj());
        if (!obj) {
            // Behind the read position (warned): another listing may follow.
            entry.SetEntryType(Indirect::e_free);
            continue;
        }
        entry.SetRefObj(obj.release());
        return;
    }
    Fail("false", __LINE__, "LoadCompressedObject", "Could not locate expected object in object stream");
}

}  // namespace kzr::SDF
