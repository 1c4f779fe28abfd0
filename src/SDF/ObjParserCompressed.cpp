// Objects inside object streams: loading the objects of one stream into
// their entries, and the repair's expansion of a stream into entries.
#include <algorithm>
#include <exception>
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

// Puts the stream on the list of streams being read for the scope; a
// stream already on it, or a list at its limit, is refused.
class StreamReadingScope {
public:
    StreamReadingScope(FlexVector<const Obj*, 0>& reading, const Obj* stream, const char* function)
        : m_reading(reading) {
        for (const Obj* other : reading) {
            if (other == stream) {
                Common::ReportText({"!IsBeingRead(obj_stream)", __LINE__, kSourceFile, function}, "Bad obj stream");
            }
        }
        if (reading.size() >= kMaxObjStmNesting) {
            Common::ReportText({"nesting < kMaxObjStmNesting", __LINE__, kSourceFile, function}, "Bad obj stream");
        }
        m_reading.PushBack(stream);
    }
    ~StreamReadingScope() { m_reading.PopBack(); }
    StreamReadingScope(const StreamReadingScope&) = delete;
    StreamReadingScope& operator=(const StreamReadingScope&) = delete;

private:
    FlexVector<const Obj*, 0>& m_reading;
};

// One object to read: the entry of the pair table and the Indirect it goes
// to; failure, when set, receives the error of reading it.
struct PlannedRead {
    UInt32 entry;
    Indirect* target;
    std::exception_ptr* failure = nullptr;
};

// Reads the planned objects in increasing offset order (one decoding for a
// well-formed stream) and attaches each to its Indirect unless that got an
// object meanwhile. An object that starts inside the one read before it
// sends the reader back to the start of the stream. An object that does not
// parse stays unloaded (with a warning) and the others are read on; the
// answer is the first such failure (null when none), for the caller to
// report.
std::exception_ptr ReadPlanned(ObjStmParser& parser, Obj& obj_stream, std::vector<PlannedRead>& plan,
                               UInt32 stream_num) {
    std::stable_sort(plan.begin(), plan.end(), [&](const PlannedRead& a, const PlannedRead& b) {
        return parser.GetEntryOffset(a.entry) < parser.GetEntryOffset(b.entry);
    });
    std::exception_ptr first_failure;
    for (const PlannedRead& read : plan) {
        try {
            parser.SetCursor(read.entry);
            ObjHolder obj(parser.GetNextObj());
            if (!obj) {
                parser.SeekEntry(obj_stream, read.entry);
                obj.reset(parser.GetNextObj());
            }
            if (!obj || read.target->IsLoaded()) continue;
            read.target->SetRefObj(obj.release());
            read.target->SetGenWord(0);
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            // One damaged object must not cost the stream's others theirs.
            Common::Warn({"false", __LINE__, kSourceFile, "LoadCompressedObjects"},
                                  "Object %u in object stream %u does not parse (%s); the others are read on",
                                  read.target->GetObjNum(), stream_num, e.GetMessage());
            if (!first_failure) first_failure = std::current_exception();
            if (read.failure) *read.failure = std::current_exception();
        }
    }
    return first_failure;
}

UInt32 ContainerOf(const Indirect& entry) { return static_cast<UInt32>(entry.GetOffset() & 0xFFFFFFFFu); }

}  // namespace

void ObjParser::LoadCompressedObject(Indirect& entry, Indirect& obj_stream) {
    // The entry's own failure is the one reported; another object of the
    // stream that does not parse leaves this one loaded.
    std::exception_ptr failure;
    LoadMembers(obj_stream, &entry, &failure);
    if (entry.IsLoaded()) return;
    if (failure) std::rethrow_exception(failure);
    Common::ReportText({"indirect_obj.IsLoaded()", __LINE__, kSourceFile, "LoadCompressedObject"}, "Bad obj stream");
}

void ObjParser::LoadCompressedObjects(Indirect& obj_stream) {
    if (std::exception_ptr failure = LoadMembers(obj_stream, nullptr, nullptr)) std::rethrow_exception(failure);
}

std::exception_ptr ObjParser::LoadMembers(Indirect& obj_stream, const Indirect* wanted,
                                          std::exception_ptr* wanted_failure) {
    if (!mp_doc) Common::ReportText({"mp_doc", __LINE__, kSourceFile, "LoadCompressedObjects"}, "Bad obj stream");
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
        if (planned.insert(obj_num).second) plan.push_back({i, target, target == wanted ? wanted_failure : nullptr});
    }
    std::exception_ptr failure = ReadPlanned(parser, obj_stream, plan, stream_num);
    if (bad) Common::ReportText({bad, bad_line, kSourceFile, "LoadCompressedObjects"}, "Bad obj stream");
    return failure;
}

void ObjParser::LoadObjStmForRepair(Obj& obj_stream, UInt64 slot_limit) {
    Indirect* owner = obj_stream.GetIndirect();
    if (!mp_doc || !owner) {
        Common::ReportText({"obj_stream.GetIndirect()", __LINE__, kSourceFile, "LoadObjStmForRepair"},
                           "Bad obj stream");
    }
    StreamReadingScope scope(m_streams_reading, owner, "LoadObjStmForRepair");
    ObjStmParser parser(obj_stream, mp_doc, true);
    const UInt32 stream_num = owner->GetObjNum();
    XRefTable& xref = mp_doc->m_xref;

    std::vector<PlannedRead> plan;
    std::unordered_set<UInt32> planned;
    bool too_large = false;
    // The repair passes the bound of its object headers: the table cannot
    // grow beyond what the file's size justifies, however small the stream.
    if (slot_limit > kMaxXRefSize) slot_limit = kMaxXRefSize;
    UInt64 reserved = xref.size();
    const UInt32 entries = parser.GetEntryCount();
    for (UInt32 i = 0; i < entries; ++i) {
        const UInt32 obj_num = parser.GetEntryObjNum(i);
        // A stream cannot hold itself: its entry stays the stream.
        if (obj_num == 0 || obj_num == stream_num) continue;
        if (obj_num >= slot_limit) {
            too_large = true;
            break;
        }
        if (obj_num >= xref.size()) {
            // Doubling: members numbered one after another must not copy the
            // table once per 1,024 of them.
            const UInt64 needed = UInt64{obj_num} + 1;
            if (reserved < needed) {
                reserved = std::min<UInt64>(std::max<UInt64>(needed + 1024, 2 * reserved), slot_limit);
                xref.Reserve(reserved);
            }
            xref.Resize(needed);
        }
        Indirect* target = xref.Get(obj_num);
        if (target) {
            // A stream the scan kept under this number ("13 0 obj" read as
            // "3 0 obj" after a damaged digit) gives way to the member, as
            // any other object of the file does: an entry of this stream
            // must hold this stream's object.
            const Obj* loaded = target->Resolve(false);
            if (loaded && loaded->IsStream()) target->ReleaseRefObj();
            target->SetEntryType(Indirect::e_compressed);
            target->SetOffset(stream_num);
            target->SetGenWord(i);
        } else {
            target = new Indirect(mp_doc, nullptr, stream_num, obj_num, i, Indirect::e_compressed);
            xref.Set(obj_num, target);
        }
        if (!target->IsLoaded() && planned.insert(obj_num).second) plan.push_back({i, target});
    }
    std::exception_ptr failure = ReadPlanned(parser, obj_stream, plan, stream_num);
    if (too_large) {
        Common::ReportText({"objnum<slot_limit", __LINE__, kSourceFile, "LoadObjStmForRepair"}, "Bad obj num");
    }
    if (failure) std::rethrow_exception(failure);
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
    Common::ReportText({"false", __LINE__, kSourceFile, "LoadCompressedObject"},
                       "Could not locate expected object in object stream");
}

}  // namespace kzr::SDF
