// Loading the object of one cross-reference entry from the document's file.
//
// A used entry is read at its position: the header "n g obj", then values up
// to the next keyword, of which the first is the object (a missing endobj is
// tolerated: any keyword but "stream" ends the object). A compressed entry is
// unpacked from its object stream. In conformance modes 1 to 11 the layout of
// header and keywords is checked and every deviation recorded as an issue;
// reading goes on as it would without the checks.
#include "SDF/ObjParser.h"

#include <cstring>

#include "Common/Exception.h"
#include "SDF/ConformanceLog.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::SDF {
namespace {

constexpr const char* kSourceFile = "SDF/ObjParser";

// Marks the parser busy reading for the scope.
class ReadingScope {
public:
    explicit ReadingScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~ReadingScope() { m_flag = false; }
    ReadingScope(const ReadingScope&) = delete;
    ReadingScope& operator=(const ReadingScope&) = delete;

private:
    bool& m_flag;
};

bool IsEOL(int c) { return c == '\r' || c == '\n'; }
// White space of the layout checks (CR and LF are end-of-line bytes).
bool IsWhite(int c) { return c == 0 || c == '\t' || c == '\f' || c == ' '; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

ObjParser::~ObjParser() = default;

int ObjParser::PeekSecond() {
    const Int64 at = m_stream.Tell();
    m_stream.Get();
    const int second = m_stream.Get();
    m_stream.Seek(at);
    return second;
}

void ObjParser::ReadToKeyword() {
    while (Parser::GetObj()) {
    }
}

void ObjParser::RecordIssue(UInt32 code, Indirect& entry) {
    if (mp_doc) mp_doc->m_conformance.m_conformance_log.AddIssue(code, &entry);
}

void ObjParser::SkipStreamEOL() {
    // Up to and including the first end of line (LF, CR, or CR LF); a NUL
    // byte (consumed) or the end of the input also ends it.
    for (;;) {
        const int c = m_stream.Get();
        if (c < 0 || c == 0 || c == '\n') return;
        if (c == '\r') {
            if (m_stream.Peek() == '\n') m_stream.Get();
            return;
        }
    }
}

void ObjParser::ReadHeaderNumbers(Indirect& entry) {
    const char* keyword = GetToken();
    if (!StartsWith(keyword, "obj")) {
        Common::ReportText({"false", __LINE__, kSourceFile, "GetObj"}, "Object header not found");
    }
    if (m_values.size() != 2) {
        Common::ReportText({"m_operand_stack.size() == 2", __LINE__, kSourceFile, "GetObj"},
                           "Operator obj expects two arguments");
    }
    const Int32 obj_num = GetIntAt(0);
    const Int32 gen_num = GetNonNegativeIntAt(1);
    SetObjectNumbers(static_cast<UInt32>(obj_num), static_cast<UInt16>(gen_num));
    if (m_obj_num != entry.GetObjNum() || m_gen_num != entry.GetGenNum()) {
        Common::Warn({
            "m_obj_num == indirect_obj.GetObjNum() && m_gen_num == indirect_obj.GetGenNum()", __LINE__,
            kSourceFile, "GetObj"}, "Object numbers don't match");
    }
}

void ObjParser::GetObj(Indirect& entry) {
    // Nothing read here stays on the stack afterwards: a failed read leaves
    // partial values, a body followed by more leaves the rest, and they may
    // refer to entries that are deleted before the next read empties it.
    // A load nested in another read (a /Length reference) leaves the outer
    // read's stack alone.
    struct ClearOnExit {
        Parser& parser;
        bool outermost;
        ~ClearOnExit() {
            if (outermost) parser.ClearValues();
        }
    } clear_on_exit{*this, !m_reading};
    switch (entry.GetEntryType()) {
    case Indirect::e_used: {
        // fuzz/crashers/ObjLoadFuzzer/reference-as-number: "[1 0 R 0 R]"
        // asks whether the first reference is a number, which loads it.
        if (m_reading) {
            Common::ReportText({"!m_reading", __LINE__, kSourceFile, "GetObj"},
                               "An object cannot be loaded while another is being read");
        }
        ReadingScope reading(m_reading);
        ResetJunkSkipped();
        const UInt32 mode = GetConformanceMode();
        const bool checking = IsCheckingMode(mode);
        bool body_read = true;
        if (!checking) {
            m_stream.Seek(static_cast<Int64>(entry.GetOffset()));
            ClearValues();
            ResetNesting();
            ReadToKeyword();
            ReadHeaderNumbers(entry);
            ClearValues();
            ResetNesting();
            ReadToKeyword();
        } else {
            body_read = ReadChecked(entry, mode);
        }

        if (body_read && StartsWith(GetToken(), "stream")) {
            SkipStreamEOL();
            if (!(m_values.size() == 1 && GetObjAt(0)->IsDict())) {
                Common::ReportText({"m_operand_stack.size() == 1 && m_operand_stack.BackRef()->IsDict()", __LINE__,
                                    kSourceFile, "GetObj"},
                                   "Stream expects a dictionary as an argument");
            }
            std::unique_ptr<Obj> dict(TakeTopObj());
            PushObject(CreateFileStream(std::move(dict), static_cast<UInt64>(m_stream.Tell())));
        }
        if (m_values.empty()) PushObject(CreateNull());

        Obj* value = GetObjAt(0);
        // A reference is no object to hold: taking it would give the entry
        // another entry, owned by the table, as its value.
        if (value->IsIndirect()) {
            Common::ReportText({"!obj->IsIndirect()", __LINE__, kSourceFile, "GetObj"},
                               "An indirect object cannot be the value of another");
        }
        m_values[0].m_type = eNone;
        m_values[0].m_obj = nullptr;
        entry.SetRefObj(value);
        if (GetJunkSkipped() != 0) {
            Common::Warn({"false", __LINE__, kSourceFile, "GetObj"},
                                  "Object %u %u is damaged: junk inside it was skipped, the entries that parse "
                                  "are kept",
                                  entry.GetObjNum(), unsigned{entry.GetGenNum()});
        }
        return;
    }
    case Indirect::e_compressed: {
        const UInt32 stream_num = static_cast<UInt32>(entry.GetOffset() & 0xFFFFFFFFu);
        if (!mp_doc || stream_num >= mp_doc->m_xref.size()) {
            Common::ReportText({"cs_obj_num < mp_doc->m_xref.size()", __LINE__, kSourceFile, "GetObj"},
                               "Bad obj stream");
        }
        Indirect* obj_stream = mp_doc->m_xref.Get(stream_num);
        if (!(obj_stream && obj_stream->GetField1() == 1 && obj_stream->IsStream())) {
            Common::ReportText({"ind_obj_stm && ind_obj_stm->GetField1() == 1 && ind_obj_stm->IsStream()", __LINE__,
                                kSourceFile, "GetObj"},
                               "Bad obj stream");
        }
        const UInt32 mode = GetConformanceMode();
        if (mode == 1 || mode == 2) RecordIssue(kIssueCompressedObject, *obj_stream);
        LoadCompressedObject(entry, *obj_stream);
        return;
    }
    default:
        Common::ReportText({"false", __LINE__, kSourceFile, "GetObj"}, "Unknown object type");
    }
}

bool ObjParser::ReadChecked(Indirect& entry, UInt32 mode) {
    // The byte in front of the header must end a line, and a digit must
    // follow the line ends.
    const UInt64 offset = entry.GetOffset();
    m_stream.Seek(static_cast<Int64>(offset == 0 ? 0 : offset - 1));
    if (IsEOL(m_stream.Get())) {
        while (IsEOL(m_stream.Peek())) m_stream.Get();
        if (!IsDigit(m_stream.Peek())) RecordIssue(kIssueObjNotAtLineStart, entry);
    } else {
        RecordIssue(kIssueObjNotAtLineStart, entry);
    }

    // "n g obj", each separated by exactly one space, "obj" ending a line.
    ClearValues();
    ResetNesting();
    if (!Parser::GetObj()) Common::ReportText({"false", __LINE__, kSourceFile, "GetObj"}, "Object header not found");
    if (m_stream.Peek() != ' ' || !IsDigit(PeekSecond())) RecordIssue(kIssueObjNumSpacing, entry);
    if (!Parser::GetObj()) Common::ReportText({"false", __LINE__, kSourceFile, "GetObj"}, "Object header not found");
    if (m_stream.Peek() != ' ' || PeekSecond() != 'o') RecordIssue(kIssueGenNumSpacing, entry);
    ReadToKeyword();
    if (!IsEOL(m_stream.Peek())) RecordIssue(kIssueObjKeywordEOL, entry);
    ReadHeaderNumbers(entry);

    // The body, and the line end in front of "endobj".
    ClearValues();
    ResetNesting();
    const bool read = Parser::GetObj();
    if (read) {
        while (IsWhite(m_stream.Peek())) m_stream.Get();
        bool e_follows = false;
        if (IsEOL(m_stream.Peek())) {
            while (IsEOL(m_stream.Peek())) m_stream.Get();
            e_follows = m_stream.Peek() == 'e';
        }
        ReadToKeyword();
        if (GetToken()[0] == 'e' && !e_follows) RecordIssue(kIssueEndObjNotAtLineStart, entry);
    }

    if (read && StartsWith(GetToken(), "stream")) {
        if (mode <= 8) {
            const int first = m_stream.Peek();
            const int second = PeekSecond();
            const bool ok = first == '\n' || (first == '\r' && second == '\n');
            if (!ok) RecordIssue(kIssueStreamKeywordEOL, entry);
        }
        return true;
    }
    if (!IsEOL(m_stream.Peek())) RecordIssue(kIssueEndKeywordEOL, entry);
    // Without a value the keyword is not looked at: the object is null even
    // when the keyword is "stream".
    return read;
}

}  // namespace kzr::SDF
