#include "SDF/ObjStmParser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Common/Exception.h"
#include "Common/KeyValueSerializerBase.h"
#include "Filters/PdfCharClass.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/OriginalStringNumber.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SDFLimits.h"

namespace kzr::SDF {
namespace {

constexpr const char* kSourceFile = "SDF/ObjStmParser";

// Entries reserved before the pairs are read; the table grows with the
// pairs actually present beyond this.
constexpr UInt32 kInitialEntries = 1024;

[[noreturn]] void StreamCorrupt(int line) {
    Common::ReportText({"!HasObjectStreamCycle(n_obj, compressed_obj, doc, pr) && Obj::IsNumber(n_obj) && "
                        "!HasObjectStreamCycle(first_obj, compressed_obj, doc, pr) && Obj::IsNumber(first_obj)",
                        line, kSourceFile, "ObjStmParser"},
                       "Compressed object stream is corrupt");
}

// The key an object stream is known by in a visited set: its entry.
const Obj* StreamKey(Obj* obj_stream) {
    if (!obj_stream) return nullptr;
    if (const Indirect* owner = obj_stream->GetIndirect()) return owner;
    return obj_stream;
}

// The value stored under the key, as it stands: a reference is not loaded
// (the dictionary's own lookups load a reference to test it for null).
Obj* StoredValue(Obj& dict, const char* key) {
    for (auto it = dict.DictBegin(); it != dict.DictEnd(); ++it) {
        if (std::strcmp(it->first->GetName(), key) == 0) return it->second;
    }
    return nullptr;
}

// The value of a required key of the stream's dictionary.
Obj* RequiredValue(Obj& obj_stream, const char* key) { return obj_stream.Get(Name(key))->second; }

}  // namespace

bool Obj::IsNumber(const Obj* value) {
    if (!value) return false;
    if (value->IsIndirect() && value->IsFree()) return false;
    return value->IsNumber();
}

bool HasObjectStreamCycle(Obj* value, Obj* obj_stream, SDFDocImpl* doc, ObjStmVisitedSet& visited) {
    if (!value || !value->IsIndirect()) return false;
    const Indirect* ref = value->GetIndirect();
    if (!ref || ref->GetEntryType() != Indirect::e_compressed) return false;
    const Obj* key = StreamKey(obj_stream);
    if (visited.count(key)) return true;
    // A chain this long is no real file's; it counts as a cycle.
    if (visited.size() >= kMaxObjStmNesting) return true;
    visited.insert(key);
    bool cycle = false;
    const UInt32 container_num = static_cast<UInt32>(ref->GetOffset() & 0xFFFFFFFFu);
    if (doc && container_num < doc->m_xref.size()) {
        Indirect* container = doc->m_xref.Get(container_num);
        // Only an entry in use can be an object stream (loading through any
        // other fails with "Bad obj stream"); its dictionary is read from
        // the file, without reading any object stream.
        if (container && container->GetEntryType() == Indirect::e_used && container->IsStream()) {
            Obj* n_obj = StoredValue(*container, "N");
            Obj* first_obj = StoredValue(*container, "First");
            cycle = HasObjectStreamCycle(n_obj, container, doc, visited) ||
                    HasObjectStreamCycle(first_obj, container, doc, visited);
        }
    }
    visited.erase(key);
    return cycle;
}

ObjStmParser::ObjStmParser(Obj& obj_stream, SDFDocImpl* doc, bool grow_xref) : Parser(doc) {
    m_grow_xref = grow_xref;
    m_skip_junk = true;
    m_mark_plain_numbers = true;
    Obj* n_obj = RequiredValue(obj_stream, "N");
    // A First that is missing or damaged is found again from the data below.
    Obj* first_obj = StoredValue(obj_stream, "First");
    ObjStmVisitedSet pr;
    if (HasObjectStreamCycle(n_obj, &obj_stream, doc, pr) || !Obj::IsNumber(n_obj) ||
        HasObjectStreamCycle(first_obj, &obj_stream, doc, pr)) {
        StreamCorrupt(__LINE__);
    }
    const double n = n_obj->GetNumber();
    // An object stream cannot list more objects than a table can number.
    if (!(n <= static_cast<double>(kMaxXRefSize))) StreamCorrupt(__LINE__);
    m_count = n > -9007199254740992.0 ? static_cast<Int64>(n) : -1;

    // Why First cannot say where the objects start; null while it can.
    const char* damage = nullptr;
    if (!first_obj) {
        damage = "is missing";
    } else if (!Obj::IsNumber(first_obj)) {
        damage = "is not a number";
    } else {
        const double first = first_obj->GetNumber();
        if (first >= 0 && first < 9007199254740992.0) {
            m_first = static_cast<UInt64>(first);
        } else {
            damage = "is no position in the data";
        }
    }

    Decode(obj_stream);
    if (m_count <= 0) return;

    // The table grows with the pairs present: a large N over short data
    // fails where the data ends, having reserved little.
    m_offsets.Reserve(2 * static_cast<UInt32>(m_count < kInitialEntries ? m_count : kInitialEntries));
    for (Int64 i = 0; i < m_count; ++i) {
        ClearValues();
        ResetNesting();
        if (!Parser::GetObj() || !Parser::GetObj()) {
            Common::ReportText({"GetObj()", __LINE__, kSourceFile, "ObjStmParser"}, "Compressed object is corrupt");
        }
        if (m_values.size() != 2) {
            Common::ReportText({"m_operand_stack.size()==2", __LINE__, kSourceFile, "ObjStmParser"},
                               "Compressed object is corrupt");
        }
        const Int32 obj_num = GetNonNegativeIntAt(0);
        const Int32 offset = GetNonNegativeIntAt(1);
        m_offsets.PushBack(static_cast<UInt32>(obj_num));
        m_offsets.PushBack(static_cast<UInt32>(offset));
    }
    ClearValues();
    m_cursor = 0;
    const UInt64 pairs_end = GetPosition();
    if (!damage) {
        if (m_first < pairs_end) {
            damage = "lies inside the pairs of the header";
        } else {
            // Between the pairs and First lie only white space and comments
            // (or more pairs than N counts); anything else is an object that
            // First has passed.
            const UInt64 at = SkipBlank(m_first, true);
            if (at == m_first) return;
            damage = m_stream.Peek() < 0 ? "lies beyond the data" : "lies past the first object";
        }
    }
    // The objects follow the pairs: the first of them (the smallest offset)
    // starts at the first byte after them that is no white space.
    UInt32 smallest = GetEntryOffset(0);
    for (UInt32 i = 1; i < GetEntryCount(); ++i) smallest = std::min(smallest, GetEntryOffset(i));
    if (GetPosition() > pairs_end) {
        // Read past the pairs while First was tested: from the pairs again.
        Decode(obj_stream);
        SkipTo(pairs_end);
    }
    const UInt64 start = SkipBlank(~UInt64{0}, false);
    m_first = start - pairs_end >= smallest ? start - smallest : pairs_end;
    const Indirect* owner = obj_stream.GetIndirect();
    Common::Warn({"first_obj && Obj::IsNumber(first_obj)", __LINE__, kSourceFile, "ObjStmParser"},
                 "Object stream %u: its First %s; the objects are read as starting at byte %llu of its data, after "
                 "the %u pairs of its header",
                 owner ? owner->GetObjNum() : 0u, damage, static_cast<unsigned long long>(m_first),
                 GetEntryCount());
}

ObjStmParser::~ObjStmParser() {
    // The reader lets go of the filter before it is deleted.
    m_stream.AttachFilter(nullptr);
}

void ObjStmParser::Decode(Obj& obj_stream) {
    Filters::FilterPtr decoded = obj_stream.GetDecodedStream();
    if (!decoded) {
        Common::ReportText({"decoded", __LINE__, kSourceFile, "ObjStmParser"}, "Compressed object stream is corrupt");
    }
    SetInput(decoded.get());
    m_decoded = std::move(decoded);
    m_count_base = m_decoded->Count();
    m_token.Clear();
}

UInt64 ObjStmParser::GetPosition() {
    m_stream.Commit();
    return m_decoded ? m_decoded->Count() - m_count_base : 0;
}

UInt64 ObjStmParser::SkipBlank(UInt64 limit, bool digits) {
    UInt64 at = GetPosition();
    bool comment = false;
    while (at < limit) {
        const int c = m_stream.Peek();
        if (c < 0) break;
        if (comment) {
            comment = c != '\n' && c != '\r';
        } else if (c == '%') {
            comment = true;
        } else if (!Filters::IsPdfWhiteSpace(static_cast<unsigned char>(c)) && !(digits && c >= '0' && c <= '9')) {
            break;
        }
        m_stream.Get();
        ++at;
    }
    return GetPosition();
}

bool ObjStmParser::SkipTo(UInt64 position) {
    UInt64 at = GetPosition();
    if (at >= position) return true;
    Filters::Filter& filter = *m_decoded;
    while (at < position) {
        const UInt64 available = filter.Size();
        if (available == 0) return false;
        const UInt64 step = available < position - at ? available : position - at;
        filter.Consume(step);
        at += step;
    }
    return true;
}

void ObjStmParser::SetCursor(UInt32 entry_index) { m_cursor = entry_index; }

Obj* ObjStmParser::GetNextObj() {
    if (m_cursor >= GetEntryCount()) {
        Common::ReportText({"m_cursor < m_offsets.size()", __LINE__, kSourceFile, "GetNextObj"},
                           "Compressed object is corrupt");
    }
    const UInt64 target = m_first + GetEntryOffset(m_cursor);
    if (target < GetPosition()) {
        Common::Warn({"offset >= 0", __LINE__, kSourceFile, "GetNextObj"},
                              "Invalid object offset in compressed object stream");
        ++m_cursor;
        return nullptr;
    }
    ClearValues();
    ResetNesting();
    ResetJunkSkipped();
    if (!SkipTo(target) || !Parser::GetObj()) {
        Common::ReportText({"GetObj()", __LINE__, kSourceFile, "GetNextObj"}, "Compressed object is corrupt");
    }
    if (m_values.size() != 1) {
        Common::ReportText({"m_operand_stack.size()==1", __LINE__, kSourceFile, "GetNextObj"},
                           "Compressed object is corrupt");
    }
    if (GetJunkSkipped() != 0) {
        Common::Warn({"false", __LINE__, kSourceFile, "GetNextObj"},
                              "Compressed object %u is damaged: junk inside it was skipped, the entries that "
                              "parse are kept",
                              GetEntryObjNum(m_cursor));
    }
    ++m_cursor;
    return TakeTopObj();
}

void ObjStmParser::SeekEntry(Obj& obj_stream, UInt32 entry_index) {
    if (m_redecodes >= kMaxObjStmRedecodes) {
        Common::ReportText({"redecodes < kMaxObjStmRedecodes", __LINE__, kSourceFile, "SeekEntry"}, "Bad obj stream");
    }
    ++m_redecodes;
    ClearValues();
    Decode(obj_stream);
    if (!SkipTo(m_first)) StreamCorrupt(__LINE__);
    m_cursor = entry_index;
}

bool ObjStmParser::ContainerOperator(const char* keyword) {
    const UInt32 size = m_values.size();
    auto is_reference = [&](UInt32 index) {
        const Value& item = m_values[index];
        return item.m_type == eObject && item.m_obj && item.m_obj->IsIndirect();
    };
    if (std::strcmp(keyword, "R") != 0 || size < 2 || is_reference(size - 1) || is_reference(size - 2)) {
        Common::Warn({"false", __LINE__, kSourceFile, "ContainerOperator"}, "Bad ObjStm");
        return false;
    }
    const Int32 obj_num = GetNonNegativeIntAt(static_cast<Int32>(size - 2));
    const Int32 gen_num = GetNonNegativeIntAt(static_cast<Int32>(size - 1));
    PopValue();
    PopValue();
    if (!mp_doc) {
        PushObject(CreateNull());
        return true;
    }
    const UInt32 num = static_cast<UInt32>(obj_num);
    if (m_grow_xref) {
        XRefResize(num);
        if (!mp_doc->m_xref.Get(num)) {
            mp_doc->m_xref.Set(num, new Indirect(mp_doc, nullptr, Indirect::kUnknownOffset, num,
                                                 static_cast<UInt32>(gen_num), Indirect::e_used, true));
        }
    }
    PushObject(mp_doc->GetObj(num));
    return true;
}

void ObjStmParser::OnString(ByteBuffer&) {}

void ObjStmParser::XRefResize(UInt32 obj_num) {
    XRefTable& xref = mp_doc->m_xref;
    if (obj_num < xref.size()) return;
    if (!(obj_num < kMaxObjStmReferenceSlots)) {
        Common::ReportText({"obj_num<1048576", __LINE__, kSourceFile, "XRefResize"}, "Bad obj num");
    }
    xref.Reserve(UInt64{obj_num} + 1024);
    xref.Resize(UInt64{obj_num} + 1);
}

void KeepOriginalStringObjStmParser::PushNumber(double value) {
    PushObject(new OriginalStringNumber(value, StringRef(GetToken(), GetTokenSize())));
}

void WriteObjStmToSerializer(Obj& obj_stream, KeyValueSerializerBase& serializer, StringRef key) {
    SDFDocImpl* doc = nullptr;
    if (const Indirect* owner = obj_stream.GetIndirect()) doc = owner->GetDocImpl();
    ObjStmParser parser(obj_stream, doc, false);
    if (parser.GetCount() <= 0) return;
    KeyValueSerializerBase& members = serializer.StartObject(key);
    const UInt32 entries = parser.GetEntryCount();
    for (UInt32 i = 0; i < entries; ++i) {
        parser.SetCursor(i);
        ObjHolder obj(parser.GetNextObj());
        if (!obj) continue;  // behind the read position (warned)
        char member[32];
        std::snprintf(member, sizeof member, "obj_%u", parser.GetEntryObjNum(i));
        obj->WriteToSerializer(members, StringRef(member), nullptr);
    }
    members.EndObject();
}

}  // namespace kzr::SDF
