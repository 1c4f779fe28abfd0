#include "SDF/XRefRebuilder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <tuple>

#include "Common/Exception.h"
#include "Common/FloatCompare.h"
#include "Filters/PdfCharClass.h"
#include "SDF/Dict.h"
#include "SDF/FileStream.h"
#include "SDF/HeaderScan.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/ObjParser.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SDFLimits.h"

namespace kzr::SDF {
namespace {

constexpr const char* kSourceFile = "SDF/XRefRebuilder";
// The highest object number PDF asks readers to support.
constexpr Int64 kMaxObjNum = Int64{kMaxXRefSize} - 1;


// The bytes that may stand in front of "endobj" when skipping a damaged
// object: white space and the delimiters.
bool EndsToken(int c) {
    switch (c) {
        case 0: case '\t': case '\n': case '\f': case '\r': case ' ':
        case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/':
            return true;
        default:
            return false;
    }
}

// "endstream" for a search that never steps back: on a mismatch the
// partial match falls back to its longest proper border ("e" of "endstre").
constexpr char kEndStream[] = "endstream";
constexpr int kEndStreamLength = 9;

struct EndStreamBorders {
    int border[kEndStreamLength + 1];
    constexpr EndStreamBorders() : border() {
        border[0] = -1;
        int k = -1;
        for (int i = 0; i < kEndStreamLength; ++i) {
            while (k >= 0 && kEndStream[k] != kEndStream[i]) k = border[k];
            ++k;
            border[i + 1] = k;
        }
    }
};
constexpr EndStreamBorders kBorders;

bool IsSectionKeyword(const char* text, int length) {
    return (length == 4 && std::memcmp(text, "xref", 4) == 0) ||
           (length == 7 && std::memcmp(text, "trailer", 7) == 0) ||
           (length == 9 && std::memcmp(text, "startxref", 9) == 0);
}

bool IsNumberItem(const Parser::Value& v) { return v.m_type == Parser::eNumber; }

// A raw number that GetPositiveIntAt takes.
bool IsObjectNumber(const Parser::Value& v) {
    return IsNumberItem(v) && v.m_number > 0 && v.m_number <= 2147483647.0;
}

// The direct value behind a dictionary entry without loading anything: a
// reference gives its loaded object, or null.
Obj* DirectValue(Obj* value) {
    if (value && value->IsIndirect()) return value->Resolve(false);
    return value;
}

}  // namespace

std::string RebuildXRef(SDFDocImpl& doc) {
    XRefRebuilderImpl rebuilder(doc);
    rebuilder.Rebuild();
    return rebuilder.GetStopMessage();
}

// The scan reads object bodies as the object parser will load them.
XRefRebuilderImpl::XRefRebuilderImpl(SDFDocImpl& doc) : Parser(&doc), m_doc(doc) { m_skip_junk = true; }

XRefRebuilderImpl::~XRefRebuilderImpl() {
    ClearValues();
    SetInput(nullptr);
    m_stream_owner.reset();
}

Indirect* XRefRebuilderImpl::Slot(UInt32 obj_num) const { return m_doc.m_xref.Get(obj_num); }

// Rebuild ---------------------------------------------------------------------

void XRefRebuilderImpl::Rebuild() {
    XRefTable& xref = m_doc.m_xref;
    xref.Clear();
    m_streams.clear();
    m_stream_index.clear();
    m_queue_head = 0;
    m_reserved = 0;
    m_stop_message.clear();
    m_objects_found = 0;
    m_seen_headers.clear();

    m_stream_owner.reset();
    if (Filters::Filter* input = m_doc.m_source.m_input.get()) {
        try {
            m_stream_owner = input->CreateInputIterator();
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            m_stream_owner.reset();  // a filter without iterators: reported below
        }
    }
    if (!(m_stream_owner.get() && m_stream_owner->CanSeek() && m_stream_owner->IsInputFilter())) {
        Common::ReportText({"m_stream_owner.get() && m_stream_owner->CanSeek() && m_stream_owner->IsInputFilter()",
                            __LINE__, kSourceFile, "Rebuild"},
                           "The input filter is not seekable");
    }
    // Each object needs a header of several bytes, so a file of S bytes
    // cannot justify more than S / kRepairBytesPerXRefSlot slots; small files
    // keep a floor for sparse numbering.
    const UInt64 file_size = static_cast<UInt64>(std::max<Int64>(0, Filters::GetSeekableSize(*m_stream_owner)));
    const UInt64 slots = RepairXRefSlotLimit(file_size);
    m_max_obj_num = static_cast<UInt32>(slots - 1);
    m_rescan_budget = RepairRescanBudget(file_size);

    m_stream_owner->Seek(0, Filters::e_begin);
    SetInput(m_stream_owner.get());
    ClearValues();
    ResetNesting();
    // A file without a header is still scanned from its first byte (readers
    // open such files); it is refused only when the scan finds no object.
    std::unique_ptr<Common::Exception> header_error;
    try {
        SkipHeader(m_stream, m_doc);
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        header_error = std::make_unique<Common::Exception>(e);
        m_stream_owner->Seek(0, Filters::e_begin);
        SetInput(m_stream_owner.get());
    }

    try {
        ScanObjects();
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        m_stop_message = e.GetMessage();
        Common::Warn({"false", __LINE__, kSourceFile, "Rebuild"}, "%s", e.GetMessage());
    }
    ClearValues();
    if (header_error && m_objects_found == 0) {
        m_streams.clear();
        m_stream_index.clear();
        m_queue_head = 0;
        throw *header_error;
    }

    ExpandPending(false);
    RecoverSkippedHeaders();
    FillHoles();
    EnsureTrailer();
    m_streams.clear();
    m_stream_index.clear();
    m_queue_head = 0;
}

void XRefRebuilderImpl::ScanObjects() {
    for (;;) {
        SkipWhiteAndComments();
        ClearValues();
        ResetNesting();
        const char* keyword = nullptr;
        Int64 header_offset = -1;
        try {
            std::tie(keyword, header_offset) = ScanToKeyword();
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            // A string that runs to the end of the input ("(" among damaged
            // bytes): the scan goes on after its first byte.
            if (!Rescan(m_scan_token_start + 1)) throw;
            Common::Warn({"false", __LINE__, kSourceFile, "Rebuild"}, "%s at offset %lld: skipped",
                                  e.GetMessage(), static_cast<long long>(m_scan_token_start));
            continue;
        }
        if (keyword[0] == '\0') return;
        // Damage met after the keyword costs that step, not the scan: the
        // scan goes on after the keyword (or where the step left off when
        // going back is over budget).
        const Int64 after_keyword = m_stream.Tell();
        try {
            ScanStep(keyword, header_offset);
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            Common::Warn({"false", __LINE__, kSourceFile, "Rebuild"},
                                  "%s after offset %lld; the scan goes on", e.GetMessage(),
                                  static_cast<long long>(after_keyword));
            Rescan(after_keyword);
        }
    }
}

void XRefRebuilderImpl::ScanStep(const char* keyword, Int64 header_offset) {
    if (std::strcmp(keyword, "xref") == 0) {
        SkipXRefTable();
    } else if (std::strcmp(keyword, "startxref") == 0) {
        ClearValues();
        ResetNesting();
        GetObj();
        const Int64 after_number = m_stream.Tell();
        const auto [next, next_offset] = ScanToKeyword();
        if (std::strcmp(next, "obj") == 0 && m_values.size() == 2 && IsNumberItem(m_values[0]) &&
            IsNumberItem(m_values[1])) {
            ObjectHeader(next_offset > 0 ? next_offset : after_number);
        }
    } else if (std::strcmp(keyword, "trailer") == 0) {
        ClearValues();
        ResetNesting();
        GetObj();
        FoundTrailer(nullptr);
    } else if (std::strcmp(keyword, "obj") == 0 && m_values.size() >= 2) {
        ObjectHeader(header_offset);
    } else if (std::strcmp(keyword, "obj") == 0 && header_offset >= 0) {
        m_seen_headers.push_back(header_offset);
    }
}

bool XRefRebuilderImpl::Rescan(Int64 offset) {
    const Int64 here = m_stream.Tell();
    if (offset < 0 || offset >= here) return offset >= 0 && offset == here;
    const UInt64 cost = static_cast<UInt64>(here - offset);
    if (cost > m_rescan_budget) return false;
    m_rescan_budget -= cost;
    m_stream.Seek(offset);
    return true;
}

// Object headers ----------------------------------------------------------------

void XRefRebuilderImpl::ReadValuesToKeyword() {
    for (;;) {
        SkipWhiteAndComments();
        const Int64 start = m_stream.Tell();
        const UInt32 before = m_values.size();
        const bool value = GetObj();
        if (m_values.size() == before + 1) {
            m_value_starts.push_back(start);
        } else {
            m_value_starts.resize(m_values.size(), -1);
        }
        if (!value) return;
    }
}

void XRefRebuilderImpl::ObjectHeader(Int64 header_offset) {
    // An object without "endobj" ends at the next header, which is handled
    // here in turn: a loop, so that a file of headers alone needs no stack.
    for (;;) {
        if (header_offset >= 0) m_seen_headers.push_back(header_offset);
        UInt32 obj_num = 0;
        UInt16 gen = 0;
        Int64 body_start = -1;
        const UInt32 values = m_values.size();
        if (values < 2 || !IsObjectNumber(m_values[values - 2]) || !IsNumberItem(m_values[values - 1])) {
            // "0 1 obj", "-3 0 obj": no object to register (checked here, as
            // damaged files may hold very many of them).
            SkipDamagedObject();
            return;
        }
        try {
            const Int32 count = static_cast<Int32>(m_values.size());
            obj_num = static_cast<UInt32>(GetPositiveIntAt(count - 2));
            gen = static_cast<UInt16>(GetIntAt(count - 1));
            XRefResize(obj_num);
            ClearValues();
            ResetNesting();
            m_value_starts.clear();
            // The body, then whatever values follow it up to a keyword.
            SkipWhiteAndComments();
            body_start = m_stream.Tell();
            const bool value = GetObj();
            if (!m_values.empty()) m_value_starts.assign(m_values.size(), body_start);
            if (value) ReadValuesToKeyword();
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            // A failed read may have run far ahead (a string to the end of
            // the input): the object's end is looked for from its body.
            if (body_start >= 0) {
                Common::Warn({"false", __LINE__, kSourceFile, "Rebuild"},
                                      "Object %u %u does not parse (%s): skipped", obj_num, unsigned{gen},
                                      e.GetMessage());
                Rescan(body_start);
            }
            SkipDamagedObject();
            return;
        }

        const char* op = GetToken();
        if (std::strcmp(op, "endobj") == 0) {
            Register(obj_num, gen, header_offset, false);
            return;
        }
        if (std::strcmp(op, "obj") == 0) {
            Register(obj_num, gen, header_offset, false);
            const UInt32 count = m_values.size();
            if (count < 2 || !IsNumberItem(m_values[count - 2]) || !IsNumberItem(m_values[count - 1])) return;
            // The next header begins at its object number: "1 0 obj 3 0 obj"
            // puts object 3 at the "3", not after the first value.
            header_offset = count - 2 < m_value_starts.size() ? m_value_starts[count - 2] : -1;
            if (header_offset < 0) return;
            continue;
        }
        if (std::strcmp(op, "stream") == 0) {
            StreamObject(obj_num, gen, header_offset);
            return;
        }
        // Another keyword ("endobx", junk after the body) or the end of the
        // input: the object is kept when a value was read (loading reads
        // the same value and stops at the same keyword), and the scan goes
        // on at the next "endobj" or object header, as other readers do.
        Common::Warn({"false", __LINE__, kSourceFile, "Rebuild"},
                              "Unexpected operator encountered: '%.32s' after object %u %u%s", op, obj_num,
                              unsigned{gen}, m_values.empty() ? ", which is skipped" : "");
        const bool at_end = op[0] == '\0';
        if (!m_values.empty()) Register(obj_num, gen, header_offset, false);
        if (at_end) Rescan(body_start);
        SkipDamagedObject();
        return;
    }
}

void XRefRebuilderImpl::Register(UInt32 obj_num, UInt16 gen, Int64 header_offset, bool keep_top) {
    ++m_objects_found;
    XRefTable& xref = m_doc.m_xref;
    Indirect* entry = Slot(obj_num);
    if (entry) {
        ReleaseEntryObj(*entry);
        entry->SetOffset(static_cast<UInt64>(header_offset));
        entry->SetGenWord(gen);
        entry->SetEntryType(Indirect::e_used);
    } else {
        auto made = std::make_unique<Indirect>(&m_doc, nullptr, static_cast<UInt64>(header_offset), obj_num, gen,
                                               Indirect::e_used, true);
        xref.Set(obj_num, made.get());
        entry = made.release();
    }
    if (keep_top) entry->SetRefObj(TakeTopObj());
}

void XRefRebuilderImpl::ReleaseEntryObj(Indirect& entry) {
    auto found = m_stream_index.find(&entry);
    if (found != m_stream_index.end()) {
        m_streams[found->second].entry = nullptr;
        m_stream_index.erase(found);
    }
    entry.ReleaseRefObj();
}

void XRefRebuilderImpl::SkipDamagedObject() {
    // Byte by byte, not by tokens: a damaged object may hold anything
    // (stream data, an unbalanced string). The byte in front of the
    // position decides whether an "endobj" right here counts.
    const Int64 here = m_stream.Tell();
    int previous = ' ';
    if (here > 0) {
        m_stream.Seek(here - 1);
        previous = m_stream.Get();
    }
    // The runs of regular bytes since the last delimiter: where the last two
    // began and whether they were digits, for "n g obj".
    Int64 older = -1;
    Int64 newer = -1;
    Int64 run_start = -1;
    bool run_digits = false;
    bool run_after_separator = false;
    char run[9];
    int run_length = 0;
    const unsigned char* classes = Filters::kPdfCharClasses.data();
    for (Int64 position = here;; ++position) {
        const int c = m_stream.Get();
        if (c >= 0 && !(classes[c] & Filters::kPdfTokenEnd)) {
            if (run_start < 0) {
                run_start = position;
                run_digits = true;
                run_length = 0;
                run_after_separator = EndsToken(previous);
            }
            if (run_length < 9) run[run_length] = static_cast<char>(c);
            ++run_length;
            run_digits = run_digits && c >= '0' && c <= '9';
            if (run_length == 6 && run_after_separator && std::memcmp(run, "endobj", 6) == 0) return;
        } else {
            if (run_start >= 0) {
                if (run_length == 3 && std::memcmp(run, "obj", 3) == 0 && older >= 0 && newer >= 0) {
                    m_stream.Seek(older);
                    return;
                }
                // The keywords of the file's structure are the scan's own.
                if (IsSectionKeyword(run, run_length)) {
                    m_stream.Seek(run_start);
                    return;
                }
                older = run_digits ? newer : -1;
                newer = run_digits ? run_start : -1;
                run_start = -1;
            }
            if (c < 0) return;
            // A delimiter or a comment between the numbers is no header.
            if (!(classes[c] & Filters::kPdfWhiteSpace)) older = newer = -1;
        }
        previous = c;
    }
}

// Streams --------------------------------------------------------------------------

Int64 XRefRebuilderImpl::FindEndStream() {
    int matched = 0;
    for (int c = m_stream.Get(); c >= 0; c = m_stream.Get()) {
        while (matched >= 0 && kEndStream[matched] != c) matched = kBorders.border[matched];
        if (++matched == kEndStreamLength) return m_stream.Tell();
    }
    Common::ReportText({"byte != EOF", __LINE__, kSourceFile, "Rebuild"}, "Unexpected end of stream");
}

bool XRefRebuilderImpl::EndObjFollows() {
    SkipWhiteAndComments();
    const Int64 at = m_stream.Tell();
    char bytes[6];
    int n = 0;
    for (; n < 6; ++n) {
        const int c = m_stream.Get();
        if (c < 0) break;
        bytes[n] = static_cast<char>(c);
    }
    m_stream.Seek(at);
    return n == 6 && std::memcmp(bytes, "endobj", 6) == 0;
}

void XRefRebuilderImpl::StreamObject(UInt32 obj_num, UInt16 gen, Int64 header_offset) {
    // One end of line: CR LF, or any single byte.
    const int first = m_stream.Get();
    m_crlf = false;
    if (first == '\r' && m_stream.Peek() == '\n') {
        m_stream.Get();
        m_crlf = true;
    }
    const Int64 data_start = m_stream.Tell();

    if (m_values.size() != 1) {
        Common::ReportText({"m_operand_stack.size() == 1", __LINE__, kSourceFile, "Rebuild"},
                           "Stream expects a dictionary as an argument");
    }
    Obj* top = GetObjAt(0);
    if (!(top && !top->IsIndirect() && top->IsDict() && dynamic_cast<Dict*>(top))) {
        Common::ReportText(
            {"m_operand_stack.BackRef() && m_operand_stack.BackRef()->IsDict()", __LINE__, kSourceFile, "Rebuild"},
            "Stream expects a dictionary as an argument");
    }
    std::unique_ptr<Dict> dict(dynamic_cast<Dict*>(TakeTopObj()));
    PushObject(new FileStream(std::move(dict), static_cast<UInt64>(data_start), obj_num, gen));
    Obj* stream = GetObjAt(0);

    const Int64 end = FindEndStream();
    if (!EndObjFollows()) m_crlf = false;
    // The data ends before the one end-of-line byte in front of "endstream"
    // (two when "stream" was followed by CR LF and they stand there too).
    Int64 length = end - kEndStreamLength - 1 - data_start;
    if (m_crlf && end - kEndStreamLength - 2 >= 0) {
        const Int64 resume = m_stream.Tell();
        m_stream.Seek(end - kEndStreamLength - 2);
        const int cr = m_stream.Get();
        const int lf = m_stream.Get();
        m_stream.Seek(resume);
        if (cr == '\r' && lf == '\n') --length;
    }
    // "stream\nendstream": no data at all, not a negative length.
    if (length < 0) length = 0;

    if (m_doc.m_conformance.m_conformance_mode != 0) {
        try {
            Obj* declared = stream->FindObj(Name("Length"));
            const bool unloaded_ref = declared && declared->IsIndirect() && !declared->IsLoaded();
            Obj* value = DirectValue(declared);
            const bool agrees = value && value->IsNumber() &&
                                ApproximatelyEqual(value->GetNumber(), static_cast<double>(length));
            if (!agrees && !unloaded_ref) {
                Indirect named(nullptr, nullptr, 0, obj_num, gen, Indirect::e_used);
                m_doc.m_conformance.m_conformance_log.AddIssue(kIssueStreamLength, &named);
            }
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
        }
    }
    stream->Put(Name("Length"), new Number(static_cast<double>(length)));

    const char* type = nullptr;
    if (Obj* value = DirectValue(stream->FindObj(Name("Type")))) {
        if (value->IsName()) type = value->GetName();
    }
    if (type && std::strcmp(type, "XRef") == 0) {
        if (FoundTrailer(stream)) {
            m_doc.m_source.m_has_xref_stream = true;
            return;
        }
    } else if (type && std::strcmp(type, "ObjStm") == 0) {
        ++m_objects_found;
        Indirect* entry = Slot(obj_num);
        if (entry) {
            ReleaseEntryObj(*entry);
            entry->SetRefObj(TakeTopObj());
        } else {
            auto made = std::make_unique<Indirect>(&m_doc, nullptr, static_cast<UInt64>(header_offset), obj_num,
                                                   gen, Indirect::e_used, true);
            m_doc.m_xref.Set(obj_num, made.get());
            entry = made.release();
            entry->SetRefObj(TakeTopObj());
        }
        AddPending(*entry, stream);
        return;
    }
    Register(obj_num, gen, header_offset, true);
}

// Trailers ------------------------------------------------------------------------

bool XRefRebuilderImpl::FoundTrailer(Obj* stream) {
    if (m_values.size() == 0) {
        Common::ReportText({"!m_operand_stack.size()==0", __LINE__, kSourceFile, "FoundTrailer"}, "rebuild error");
    }
    Obj* candidate = GetObjAt(static_cast<Int32>(m_values.size() - 1));
    if (stream && candidate != stream) candidate = nullptr;
    if (!(candidate && !candidate->IsIndirect() && (candidate->IsDict() || candidate->IsStream()))) {
        Common::ReportText({"direct_obj->IsDict() || direct_obj->IsStream()", __LINE__, kSourceFile, "FoundTrailer"},
                           "rebuild error");
    }

    ExpandPending(true);

    XRefTable& xref = m_doc.m_xref;
    if (!xref.empty() && xref.Get(0) && candidate->FindObj(Name("Prev"))) return false;
    if (xref.empty()) xref.Resize(1);
    if (!xref.Get(0)) {
        auto made = std::make_unique<Indirect>(&m_doc, nullptr, 0, 0, 65535, Indirect::e_free, true);
        xref.Set(0, made.get());
        made.release();
    }
    xref.Get(0)->SetRefObj(TakeTopObj());
    return true;
}

bool XRefRebuilderImpl::SkipXRefTable() {
    // The section's entries end at the first keyword other than "f" or "n".
    // Without "trailer" there, the scan goes on right after the last entry,
    // so that the objects after a section without trailer are found.
    Int64 after_entries = m_stream.Tell();
    for (;;) {
        ClearValues();
        ResetNesting();
        if (GetObj()) continue;
        const char* op = GetToken();
        if (op[0] == '\0') break;
        if ((op[0] == 'f' || op[0] == 'n') && op[1] == '\0') {
            after_entries = m_stream.Tell();
            continue;
        }
        break;
    }
    const char* op = GetToken();
    if (std::strncmp(op, "trailer", 7) != 0) {
        Common::Warn({"opr_str[0] == 't' && opr_str[1] == 'r' && opr_str[2] == 'a' && opr_str[3] == 'i' && "
                              "opr_str[4] == 'l' && opr_str[5] == 'e' && opr_str[6] == 'r'",
                              __LINE__, kSourceFile, "SkipXRefTable"}, "Trailer expected.");
        if (op[0] != '\0') Rescan(after_entries);
        return false;
    }
    ClearValues();
    ResetNesting();
    GetObj();
    return FoundTrailer(nullptr);
}

// Object streams ------------------------------------------------------------------

void XRefRebuilderImpl::AddPending(Indirect& entry, Obj* stream) {
    m_streams.push_back(PendingStream{&entry, stream, false, false});
    m_stream_index[&entry] = m_streams.size() - 1;
}

bool XRefRebuilderImpl::ExpandOne(std::size_t index) {
    PendingStream& pending = m_streams[index];
    Indirect* entry = pending.entry;
    // The entry has since been given another object: nothing to expand.
    if (!entry || entry->Resolve(false) != pending.stream) {
        pending.entry = nullptr;
        return true;
    }
    try {
        ObjParser* parser = m_doc.GetParser();
        if (!parser) Common::ReportText({"mp_doc->GetParser()", __LINE__, kSourceFile, "Rebuild"}, "Bad obj stream");
        parser->LoadObjStmForRepair(*entry, UInt64{m_max_obj_num} + 1);
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn({"false", __LINE__, kSourceFile, "Rebuild"}, "%s", e.GetMessage());
        pending.failed = true;
        return false;
    }
    pending.done = true;
    m_stream_index.erase(entry);
    return true;
}

void XRefRebuilderImpl::ExpandPending(bool at_trailer) {
    if (at_trailer) {
        // Streams not tried yet, in order. One that fails waits for the end
        // of the scan (a reference it needs may be defined later), so each
        // stream is decoded at most twice however many trailers follow; the
        // streams after it are still tried.
        while (m_queue_head < m_streams.size()) {
            const std::size_t index = m_queue_head++;
            if (!m_streams[index].entry || m_streams[index].done) continue;
            ExpandOne(index);
        }
        return;
    }
    // One stream that does not expand (damaged data, a broken N) must not
    // cost the others their members: a catalog may be kept in a later one.
    for (std::size_t index = 0; index < m_streams.size(); ++index) {
        if (!m_streams[index].entry || m_streams[index].done) continue;
        ExpandOne(index);
    }
}

// Table ---------------------------------------------------------------------------

void XRefRebuilderImpl::XRefResize(Int64 obj_num) {
    XRefTable& xref = m_doc.m_xref;
    if (obj_num >= 0 && obj_num < static_cast<Int64>(xref.size())) return;
    if (!(obj_num <= kMaxObjNum)) {
        Common::ReportText({"obj_num <= 8388607", __LINE__, kSourceFile, "XRefResize"}, "Bad obj num");
    }
    if (!(obj_num <= static_cast<Int64>(m_max_obj_num))) {
        Common::ReportText({"obj_num <= m_max_obj_num", __LINE__, kSourceFile, "XRefResize"}, "Bad obj num");
    }
    const UInt64 needed = static_cast<UInt64>(obj_num) + 1;
    if (m_reserved < needed) {
        // Geometric growth: a file whose numbers rise one by one must not
        // copy the table once per 1,024 objects.
        const UInt64 limit = UInt64{m_max_obj_num} + 1;
        const UInt64 wanted = std::max<UInt64>(needed + 1024, 2 * m_reserved);
        m_reserved = std::max<UInt64>(needed, std::min<UInt64>(wanted, limit));
        xref.Reserve(m_reserved);
    }
    xref.Resize(needed);
}

bool XRefRebuilderImpl::ContainerOperator(const char* keyword) {
    if (std::strcmp(keyword, "R") != 0) return false;
    const UInt32 stack_size = m_values.size();
    if (stack_size < 2) {
        Common::ReportText({"stack_size>=2", __LINE__, kSourceFile, "ContainerOperator"},
                           "Reference expects two arguments");
    }
    const Int32 obj_num = GetIntAt(static_cast<Int32>(stack_size - 2));
    const UInt16 gen = static_cast<UInt16>(GetIntAt(static_cast<Int32>(stack_size - 1)));
    PopValue();
    PopValue();
    if (obj_num <= 0) {
        PushObject(CreateNull());
        return true;
    }
    XRefResize(obj_num);
    Indirect* entry = Slot(static_cast<UInt32>(obj_num));
    if (!entry) {
        auto made = std::make_unique<Indirect>(&m_doc, nullptr, Indirect::kUnknownOffset,
                                               static_cast<UInt32>(obj_num), gen, Indirect::e_used, true);
        m_doc.m_xref.Set(static_cast<UInt32>(obj_num), made.get());
        entry = made.release();
    }
    PushObject(entry);
    return true;
}

void XRefRebuilderImpl::RecoverSkippedHeaders() {
    // Damage can lead the token scan astray (a '(' in a damaged dictionary
    // reads on through the objects after it). A header "N G obj" at the
    // start of a line that the scan passed over gives object N its place,
    // when the scan found no object N; headers the scan met and refused stay
    // refused.
    std::sort(m_seen_headers.begin(), m_seen_headers.end());
    m_stream.Seek(0);
    int previous = '\n';
    for (;;) {
        const Int64 start = m_stream.Tell();
        int c = m_stream.Get();
        if (c < 0) return;
        if ((previous != '\n' && previous != '\r') || c < '0' || c > '9') {
            previous = c;
            continue;
        }
        UInt64 number[2] = {0, 0};
        bool header = true;
        for (int part = 0; part < 2 && header; ++part) {
            int digits = 0;
            while (c >= '0' && c <= '9' && digits <= 7) {
                number[part] = number[part] * 10 + static_cast<UInt64>(c - '0');
                ++digits;
                c = m_stream.Get();
            }
            header = digits > 0 && digits <= 7 && c == ' ';
            while (header && c == ' ') c = m_stream.Get();
        }
        header = header && c == 'o' && (c = m_stream.Get()) == 'b' && (c = m_stream.Get()) == 'j';
        if (header) {
            c = m_stream.Peek();
            header = c < 0 || (Filters::kPdfCharClasses[c] & Filters::kPdfTokenEnd);
        }
        previous = c;
        if (!header || number[0] == 0 || number[0] > m_max_obj_num || number[1] > 65535) continue;
        if (std::binary_search(m_seen_headers.begin(), m_seen_headers.end(), start)) continue;
        const UInt32 obj_num = static_cast<UInt32>(number[0]);
        const Indirect* entry = Slot(obj_num);
        if (entry && (entry->IsLoaded() || entry->GetOffset() != Indirect::kUnknownOffset)) continue;
        XRefResize(obj_num);
        Register(obj_num, static_cast<UInt16>(number[1]), start, false);
    }
}

void XRefRebuilderImpl::FillHoles() {
    XRefTable& xref = m_doc.m_xref;
    for (UInt32 n = 1; n < xref.size(); ++n) {
        Indirect* entry = xref.Get(n);
        if (!entry) {
            // Only the members of object streams reach past the bound the
            // file's size sets; the slots between stay empty rather than
            // become millions of free entries.
            if (n > m_max_obj_num) continue;
            auto made = std::make_unique<Indirect>(&m_doc, nullptr, 0, n, 1, Indirect::e_free, true);
            xref.Set(n, made.get());
            made.release();
        } else if (!entry->IsLoaded() && entry->GetOffset() == Indirect::kUnknownOffset) {
            entry->SetOffset(0);
            entry->SetEntryType(Indirect::e_free);
            entry->SetFlags(entry->GetFlags() | Indirect::kDirty);
            xref.MarkDirty(entry);
        }
    }
}

void XRefRebuilderImpl::EnsureTrailer() {
    XRefTable& xref = m_doc.m_xref;
    auto make_trailer = [this]() {
        auto made = std::make_unique<Indirect>(&m_doc, nullptr, 0, 0, 65535, Indirect::e_free, true);
        made->SetRefObj(new Dict());
        return made;
    };
    if (xref.empty()) {
        auto made = make_trailer();
        xref.PushBack(made.get());
        made.release();
    } else if (!xref.Get(0)) {
        auto made = make_trailer();
        xref.Set(0, made.get());
        made.release();
    } else if (!xref.Get(0)->IsLoaded()) {
        Common::Warn({"false", __LINE__, kSourceFile, "Rebuild"}, "No trailer");
        xref.Get(0)->SetRefObj(new Dict());
    }
}

}  // namespace kzr::SDF
