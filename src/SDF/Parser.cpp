/*
 * Turns PDF syntax into values on a stack. ReadToken fills m_token, ObjFromToken picks a lexer by
 * the token's first byte, and that lexer pushes one value; arrays and dictionaries call GetObj
 * again and fold everything above their starting index into one object. A token that starts no
 * object stays in m_token, where containers and NextOperator look at it. Names and numbers remain
 * plain stack items until Materialize makes objects of them, and direct objects belong to the
 * stack until they are taken. ScanToKeyword uses the same tokens but builds no containers, only
 * looking for object headers and file keywords.
 */
#include "SDF/Parser.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Common/Allocators.h"
#include "Common/UnicodeUtils.h"
#include "Filters/NumberText.h"
#include "Filters/PdfCharClass.h"
#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/BuiltinNameTable.h"
#include "SDF/ConformanceLog.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/SDFLimits.h"
#include "SDF/Str.h"

namespace kzr::SDF {

namespace {

constexpr UInt32 kInitialValues = 256;
// Also the size the token buffer falls back to after a token has grown it beyond
// kMaxKeptTokenBytes.
constexpr UInt32 kInitialTokenBytes = 1024;
constexpr UInt32 kNameSlabBytes = 4096;

const unsigned char* CharClasses() { return Filters::kPdfCharClasses.data(); }

bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsOctal(int c) { return c >= '0' && c <= '7'; }

int HexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool StartsNumber(char c) { return c == '+' || c == '-' || c == '.' || IsDigit(static_cast<unsigned char>(c)); }

// Whether writing the value gives the token back.
bool WritesBack(const char* token, double value) {
    // The comparison is byte for byte, so a token that spells the same value in another way does
    // not count.
    char buffer[Filters::kRealTextCapacity];
    const char* text = Filters::FormatReal(buffer, sizeof buffer, value);
    return text && std::strcmp(text, token) == 0;
}

// Where the number conversion stops reading: after the signs, the digits and
// a fraction (in which signs count as digits).
const char* RestOfNumber(const char* text) {
    // "--5x" leaves "x" and "12.3-4abc" leaves "abc", but "12-3" leaves "-3", because signs are
    // passed over only at the front and after the point.
    const char* p = text;
    while (*p == '+' || *p == '-') ++p;
    while (IsDigit(static_cast<unsigned char>(*p))) ++p;
    if (*p == '.') {
        ++p;
        while (IsDigit(static_cast<unsigned char>(*p)) || *p == '+' || *p == '-') ++p;
    }
    return p;
}

// The decoder reports a malformed sequence by throwing, which becomes false here. Empty text is
// valid.
bool IsValidUtf8(StringRef text) {
    const char* p = text.data();
    std::size_t left = text.size();
    try {
        while (left) {
            UInt32 cp = 0;
            std::size_t used = 0;
            Uni::CodePoint_from_UTF8(p, left, cp, used);
            if (used == 0) return false;  // cut off inside a sequence
            p += used;
            left -= used;
        }
    } catch (const Common::Exception&) {
        return false;
    }
    return true;
}

// Counts an open array or dictionary for its whole reading, also when the
// reading throws, so a parser used again starts from the right depth.
class NestingGuard {
public:
    NestingGuard(Int32& nesting, const char* function) : m_nesting(nesting) {
        if (!(++m_nesting <= static_cast<Int32>(kMaxSyntaxNesting))) {
            // A constructor that throws gets no destructor call, so the count is taken back by
            // hand.
            --m_nesting;
            Common::ReportText(KZR_SITE("++m_max_nesting < gl_max_levels", function), "Exceeds maximum nesting level");
        }
    }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
    ~NestingGuard() { --m_nesting; }

private:
    Int32& m_nesting;
};

// An operator inside a container ("R") may only take operands of that
// container: "1 2 [ [ R ] ]" would otherwise pop the outer values and leave
// the stack below the container's start, and the element count would wrap.
void RequireOperandsInside(UInt32 size, UInt32 start, const char* function) {
    if (size < start) {
        Common::ReportText(KZR_SITE("m_values.size() >= start", function), "Reference expects two arguments");
    }
}

// Keywords that end an object in file syntax: met inside an unterminated
// container they end it, and stay in the token buffer for the caller.
bool EndsObject(const char* keyword) {
    static const char* const kKeywords[] = {"obj", "endobj", "stream", "endstream", "xref", "trailer", "startxref"};
    // The empty token stands for the end of the input, which ends every open container.
    if (keyword[0] == '\0') return true;
    for (const char* k : kKeywords) {
        if (std::strcmp(keyword, k) == 0) return true;
    }
    return false;
}

// A name may still be a plain stack item or already be an object made by Materialize; both serve
// as keys. A reference does not, even if it leads to a name, and it is not resolved to find out.
bool IsDirectName(const Parser::Value& item) {
    return item.m_type == Parser::eName ||
           (item.m_type == Parser::eObject && item.m_obj && !item.m_obj->IsIndirect() && item.m_obj->IsName());
}

}  // namespace

// ParserReader ---------------------------------------------------------------------

void ParserReader::ReadRun(const unsigned char classes[256], unsigned char stop, FlexVector<char, 0>& out) {
    // A run may cross several buffer windows, so the bytes are appended window by window. The
    // stopping byte stays unread, and the end of the input ends the run without an error.
    for (;;) {
        if (mp_cur == mp_end && NextBuffer() == 0) return;
        const unsigned char* p = mp_cur;
        while (p != mp_end && !(classes[*p] & stop)) ++p;
        if (p != mp_cur) out.AppendBytes(mp_cur, static_cast<UInt32>(p - mp_cur));
        mp_cur = const_cast<unsigned char*>(p);
        if (p != mp_end) return;
    }
}

// Works inside the current window only and never refills it. With "4A6" left it appends 0x4A and
// leaves the '6' for the caller, which can read on across the boundary.
void ParserReader::ReadHexPairs(const unsigned char white[256], ByteBuffer& out) {
    const unsigned char* p = mp_cur;
    while (mp_end - p >= 2) {
        const int high = HexValue(p[0]);
        const int low = HexValue(p[1]);
        if (high < 0 || low < 0 || white[p[0]] || white[p[1]]) break;
        out.PushBack(static_cast<UInt8>((high << 4) | low));
        p += 2;
    }
    mp_cur = const_cast<unsigned char*>(p);
}

void ParserReader::SkipLine() {
    for (;;) {
        if (mp_cur == mp_end && NextBuffer() == 0) return;
        while (mp_cur != mp_end) {
            const unsigned char c = *mp_cur++;
            // Of a CR LF pair only the CR is taken; the LF is white space to whatever is read
            // next.
            if (c == '\n' || c == '\r') return;
        }
    }
}

// Stepping back inside the window is a pointer move; beyond its start the filter must be able to
// seek. When the answer is false the position has not changed.
bool ParserReader::Unread(UInt32 n) {
    if (static_cast<UInt64>(mp_cur - mp_start) >= n) {
        mp_cur -= n;
        return true;
    }
    if (!m_filter || !m_filter->CanSeek()) return false;
    const Int64 at = Tell();
    if (at < static_cast<Int64>(n)) return false;
    Seek(at - n);
    return true;
}

// Construction ---------------------------------------------------------------------

Parser::Parser(SDFDocImpl* doc, Filters::Filter* input) : Parser(doc) { m_stream.AttachFilter(input); }

// The document may be null, in which case CreateNull makes separate null objects. The white-space
// table is reduced to 0 and 1 from the class table because the stream's skipping and hexadecimal
// reading take a table of their own.
Parser::Parser(SDFDocImpl* doc) : m_name_slabs(kNameSlabBytes), mp_doc(doc) {
    m_values.Reserve(kInitialValues);
    m_token.Reserve(kInitialTokenBytes);
    for (int c = 0; c < 256; ++c) m_whitespace[c] = (CharClasses()[c] & Filters::kPdfWhiteSpace) ? 1 : 0;
}

Parser::~Parser() { ClearValues(); }

// Hooks ---------------------------------------------------------------------------

bool Parser::OnBadNumber(const char*) { return false; }

// An override answers true when it has handled the keyword, and the container then reads on. With
// this default a container treats each such keyword as its end or as junk.
bool Parser::ContainerOperator(const char*) { return false; }

Obj* Parser::CreateNull() {
    if (mp_doc) return GetSharedNull();
    return new Null();
}

void Parser::OnString(ByteBuffer&) {}

void Parser::PushNumber(double value) {
    auto [item, index] = EmplaceValue();
    (void)index;
    item->m_type = eNumber;
    item->m_plain = m_number_plain;
    item->m_number = value;
    // The flag serves one number only. Clearing it keeps a number pushed later by another route
    // from being taken for one that writes back unchanged.
    m_number_plain = false;
}

// Tokens -----------------------------------------------------------------------------

int Parser::SkipWhiteAndComments() {
    // The loop is needed because white space and further comments may follow a comment. The byte
    // returned is still unread, and a negative result is the end of the input.
    for (;;) {
        const int c = m_stream.Skip(m_whitespace);
        if (c != '%') return c;
        m_stream.SkipLine();
    }
}

// A delimiter is a token by itself, so "<<" arrives as "<" and the caller peeks at the stream for
// the second one. Other bytes are gathered up to the next white space or delimiter.
void Parser::ReadToken() {
    if (m_token.capacity() > kMaxKeptTokenBytes) {
        m_token.Clear();
        m_token.Reserve(kInitialTokenBytes);
    } else {
        m_token.Resize(0);  // zeroes the bytes used, keeps the block
    }
    const int c = SkipWhiteAndComments();
    // The token is left empty here, which is how callers recognize the end of the input.
    if (c < 0) return;
    if (CharClasses()[c] & Filters::kPdfDelimiter) {
        m_stream.Get();
        const char byte = static_cast<char>(c);
        m_token.AppendBytes(&byte, 1);
        return;
    }
    m_stream.ReadRun(CharClasses(), Filters::kPdfTokenEnd, m_token);
}

bool Parser::GetObj() {
    ReadToken();
    return ObjFromToken();
}

// Returns false without reading further when the token starts no object, as for "]", ">" or an
// operator; the token buffer then still holds it. An unterminated array also gives false, although
// its value has been pushed, so that the keyword that ended it reaches the enclosing reader.
bool Parser::ObjFromToken() {
    const char* token = GetToken();
    switch (token[0]) {
        case '(':
            LexLiteralString();
            return true;
        case ')':
            // Inside a container of a parser that skips junk, a stray ')'
            // is a junk token of the container.
            if (m_skip_junk && m_max_nesting > 0) return false;
            // The report throws, so control does not run on into the name case.
            Common::ReportText(KZR_SITE("false", "GetObj"), "')' is not matched");
        case '/':
            LexName();
            return true;
        case '<':
            if (m_stream.Peek() == '<') {
                LexDict();  // true also when a refused keyword ended it
            } else {
                LexHexString();
            }
            return true;
        case '[':
            return LexArray();
        default:
            break;
    }
    // The first byte alone decides, so a token such as "-abc" is handled as a number and can never
    // be an operator.
    if (StartsNumber(token[0])) {
        LexNumberToken();
        return true;
    }
    if (std::strcmp(token, "true") == 0 || std::strcmp(token, "false") == 0) {
        PushObject(new Bool(token[0] == 't'));
        return true;
    }
    if (std::strcmp(token, "null") == 0) {
        PushObject(CreateNull());
        return true;
    }
    return false;
}

// Answers from the token alone what ObjFromToken would make of it, without reading from the
// stream. The two must agree: a new kind of object recognized there has to be excluded here as
// well.
bool Parser::IsOperatorToken(const char* token) {
    switch (token[0]) {
        case '(':
        case ')':
        case '/':
        case '<':
        case '[':
            return false;
        default:
            break;
    }
    if (StartsNumber(token[0])) return false;
    return std::strcmp(token, "true") != 0 && std::strcmp(token, "false") != 0 && std::strcmp(token, "null") != 0;
}

bool Parser::IsNumberStart(char c) { return StartsNumber(c); }

int Parser::HexDigitValue(int c) { return HexValue(c); }

void Parser::LexNumberToken() { PushNumber(LexNumberValue()); }

double Parser::LexNumberValue() {
    const char* token = GetToken();
    double value = 0;
    const UInt32 mode = GetConformanceMode();
    const bool lexed = Filters::LexNumber(token, value);
    if (!lexed) {
        // The hook is given the text behind the numeric part and decides whether the value becomes
        // 0. The conformance issue is recorded whichever way it answers.
        if (OnBadNumber(RestOfNumber(token))) value = 0;
        if (mode >= 1 && mode <= 2) {
            AddConformanceIssue(kIssueNumberOutOfRange);
        } else if (mode >= 3 && mode <= 8) {
            AddConformanceIssue(kIssueRealTooLarge);
        }
    } else if (IsCheckingMode(mode) && std::strchr(token, '.')) {
        const UInt32 part = GetConformancePart(mode);
        const double magnitude = std::fabs(value);
        if (part == 1) {
            const double nearest = std::nearbyint(value);
            // 1/65536 is about 0.0000153, so 12.00001 becomes 12 while 12.00002 stays as it is.
            // The range is tested after this step, on the adjusted value.
            if (std::fabs(value - nearest) <= 1.0 / 65536.0) value = nearest;
            if (std::fabs(value) > 32767.0) AddConformanceIssue(kIssueNumberOutOfRange);
        } else if (part == 2 || part == 3) {
            // Zero is left out because it is exact, not a value too small to represent.
            if (magnitude != 0 && magnitude < 1.175e-38) AddConformanceIssue(kIssueRealTooSmall);
            if (magnitude > 3.403e38) AddConformanceIssue(kIssueRealTooLarge);
        }
    }
    // Comes last so that the adjusted value is the one compared: a number moved to its nearest
    // integer is plain only if its text still equals the token.
    m_number_plain = m_mark_plain_numbers && lexed && WritesBack(token, value);
    return value;
}

// ReadToken has taken the '/' alone, so the name is the run that follows it. A '/' directly before
// white space or a delimiter gives the empty name, for which the buffer may have no data pointer.
void Parser::LexName() {
    m_name.Clear();
    m_stream.ReadRun(CharClasses(), Filters::kPdfTokenEnd, m_name);
    const char* raw = m_name.size() ? m_name.CharData() : "";
    const UInt32 n = m_name.size();
    // Decoded in place: the decoded text is never longer than the raw one.
    char* out = m_name.size() ? m_name.data() : nullptr;
    UInt32 length = 0;
    for (UInt32 i = 0; i < n;) {
        // Both digits must lie inside the run. "A#42C" becomes "ABC", since 4 * 16 + 2 is 0x42,
        // while "A#4" is kept as it stands.
        if (raw[i] == '#' && i + 2 < n) {
            const int high = HexValue(static_cast<unsigned char>(raw[i + 1]));
            const int low = HexValue(static_cast<unsigned char>(raw[i + 2]));
            if (high >= 0 && low >= 0) {
                out[length++] = static_cast<char>(high * 16 + low);
                i += 3;
                continue;
            }
        }
        // A '#' without two hex digits after it stands for itself; the bytes
        // after it are read as usual.
        out[length++] = raw[i++];
    }
    // A zero byte (#00) ends the text.
    const UInt32 text_length = out ? static_cast<UInt32>(::strnlen(out, length)) : 0;
    StringRef name(out, text_length);

    const UInt32 mode = GetConformanceMode();
    // The length is that of the decoded text: 127 bytes pass even when each was written as '#' and
    // two digits, 381 bytes in the file.
    if (mode >= 1 && mode <= 8 && text_length >= 128) AddConformanceIssue(kIssueNameTooLong);
    if (mode >= 3 && mode <= 11 && text_length > 0 && !IsValidUtf8(name)) {
        AddConformanceIssue(kIssueNameNotUTF8);
        if (IsFixingConformance()) name = StringRef("null");
    }
    PushName(name);
}

// An override that answers true has supplied more input, and the string goes on in it. Callers ask
// in a loop, because the new input may be empty as well.
bool Parser::ContinueStringInput() { return false; }

// Starts behind the opening parenthesis, so the depth begins at 1. In "(a(b)c)" the inner pair
// takes it to 2 and back to 1 and is kept as text; the last ')' brings it to 0 and is not stored.
// The end of the input before that is an error.
void Parser::LexLiteralString() {
    m_string.Clear();
    Int64 depth = 1;
    for (;;) {
        int c = m_stream.Get();
        while (c < 0 && ContinueStringInput()) c = m_stream.Get();
        if (c < 0) Common::ReportText(KZR_SITE("false", "LexLiteralString"), "Corrupt string");
        // A bare CR and a CR LF pair are both stored as a single LF.
        if (c == '\r') {
            if (m_stream.Peek() == '\n') m_stream.Get();
            m_string.PushBack('\n');
            continue;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) break;
        } else if (c == '\\') {
            c = m_stream.Get();
            while (c < 0 && ContinueStringInput()) c = m_stream.Get();
            if (c < 0) Common::ReportText(KZR_SITE("false", "LexLiteralString"), "Corrupt string");
            switch (c) {
                case '\n':
                    // This continues the outer loop: a backslash at the end of a line joins the
                    // lines, and neither byte is stored.
                    continue;
                case '\r':
                    if (m_stream.Peek() == '\n') m_stream.Get();
                    continue;
                case 'b': c = 0x08; break;
                case 'f': c = 0x0C; break;
                case 'n': c = 0x0A; break;
                case 'r': c = 0x0D; break;
                case 't': c = 0x09; break;
                default:
                    // Up to three octal digits are read: "\053" gives 5 * 8 + 3 = 43, and "\777"
                    // gives 511, cut to 255. Any other byte stands for itself, so "\(" stores a
                    // parenthesis without changing the depth.
                    if (IsOctal(c)) {
                        int value = c - '0';
                        for (int k = 0; k < 2 && IsOctal(m_stream.Peek()); ++k) value = value * 8 + (m_stream.Get() - '0');
                        c = value & 0xFF;
                    }
                    break;
            }
        }
        m_string.PushBack(static_cast<UInt8>(c));
    }
    FinishString();
    PushObject(new Str(m_string.data(), m_string.size()));
}

void Parser::FinishString() {
    // The hook may change the bytes, so it runs before the length limits are tested and before the
    // string object is made from the buffer.
    OnString(m_string);
    const UInt32 part = GetConformancePart(GetConformanceMode());
    if (part == 1 && m_string.size() > 65535) AddConformanceIssue(kIssueStringTooLong);
    if ((part == 2 || part == 3) && m_string.size() > 32767) AddConformanceIssue(kIssueStringTooLongPart2);
}

void Parser::LexHexString() {
    ReadHexStringBytes();
    FinishString();
    PushObject(new Str(m_string.data(), m_string.size()));
}

// Starts behind the '<' and consumes the closing '>'. "48 6 5 7>" gives 0x48 from the fast path,
// 0x65 from two separated digits, and 0x70, because a last odd digit is taken as the high half
// with a zero after it.
void Parser::ReadHexStringBytes() {
    m_string.Clear();
    for (;;) {
        // The digits that stand in pairs are taken at once; white space,
        // comments, an odd digit and the end of the window go the long way.
        m_stream.ReadHexPairs(m_whitespace, m_string);
        int c = SkipWhiteAndComments();
        if (c == '>') {
            m_stream.Get();
            break;
        }
        const int high = c < 0 ? -1 : HexValue(c);
        // The end of the input arrives as a negative byte and fails here like any other byte that
        // is not a digit.
        if (high < 0) Common::ReportText(KZR_SITE("false", "LexHexString"), "Bad String");
        m_stream.Get();
        c = SkipWhiteAndComments();
        if (c == '>') {
            m_stream.Get();
            m_string.PushBack(static_cast<UInt8>(high << 4));
            const UInt32 mode = GetConformanceMode();
            if (IsCheckingMode(mode)) AddConformanceIssue(kIssueOddHexDigits);
            break;
        }
        const int low = c < 0 ? -1 : HexValue(c);
        if (low < 0) Common::ReportText(KZR_SITE("false", "LexHexString"), "Bad String");
        m_stream.Get();
        m_string.PushBack(static_cast<UInt8>((high << 4) | low));
    }
}

// The elements are whatever lies above the starting index once the closing bracket is met. The
// array is pushed even when it was not closed; the false result then lets every enclosing array
// end at the same keyword.
bool Parser::LexArray() {
    NestingGuard nesting(m_max_nesting, "LexArray");
    const UInt32 start = m_values.size();
    bool closed = true;
    for (;;) {
        if (GetObj()) continue;
        const char* keyword = GetToken();
        if (std::strcmp(keyword, "]") == 0) break;
        if (ContainerOperator(keyword)) {
            RequireOperandsInside(m_values.size(), start, "LexArray");
            continue;
        }
        // A keyword the grammar does not know (or the end of the input) ends
        // the array; the caller sees it in the token buffer.
        KZR_WARN("false", "Bad arr");
        const UInt32 mode = GetConformanceMode();
        if (IsRecordingMode(mode)) AddConformanceIssue(kIssueDamagedFile);
        closed = false;
        break;
    }
    // Counted only now, because a container operator may have replaced several values by one.
    const UInt32 count = m_values.size() - start;
    const UInt32 mode = GetConformanceMode();
    if (mode >= 1 && mode <= 2 && count > 8191) AddConformanceIssue(kIssueArrayTooLong);

    auto array = std::make_unique<Array>(count);
    for (UInt32 i = start; i < m_values.size(); ++i) {
        Obj* element = Materialize(m_values[i]);
        if (!element) continue;
        // The stack item gives up the element only after it has been stored, so if storing throws,
        // the stack still releases it.
        array->PushBack(element);
        m_values[i].m_type = eNone;  // the array owns it now
    }
    while (m_values.size() > start) PopValue();
    PushObject(array.release());
    return closed;
}

// Entered after the first '<' with the second one still unread. Values are gathered as in LexArray
// and paired at the end. With m_skip_junk set, unknown tokens are passed over and PushSalvagedDict
// does the pairing; otherwise an unknown token ends the dictionary and a bad key is an error.
bool Parser::LexDict() {
    NestingGuard nesting(m_max_nesting, "LexDict");
    m_stream.Get();  // the second '<'
    const UInt32 start = m_values.size();
    const UInt32 mode = GetConformanceMode();
    // Where junk tokens stood (stack sizes), for the pairing below.
    std::vector<UInt32> junk_at;
    for (;;) {
        if (GetObj()) continue;
        const char* keyword = GetToken();
        if (std::strcmp(keyword, ">") == 0) {
            if (m_skip_junk && m_stream.Peek() != '>') {
                SkipJunk(keyword);
                junk_at.push_back(m_values.size());
                continue;
            }
            if (m_stream.Get() != '>') {
                Common::ReportText<ParseException>(KZR_SITE("m_stream.Get() == '>'", "LexDict"), "'<<' is not matched");
            }
            break;
        }
        if (OfferContainerOperator(keyword)) {
            RequireOperandsInside(m_values.size(), start, "LexDict");
            continue;
        }
        if (m_skip_junk && !EndsObject(keyword)) {
            // Where a value is expected, the key waiting for it goes.
            if ((m_values.size() - start) % 2 != 0 && IsDirectName(m_values.back())) PopValue();
            SkipJunk(keyword);
            junk_at.push_back(m_values.size());
            continue;
        }
        KZR_WARN("false", "Bad dict");
        if (IsRecordingMode(mode)) AddConformanceIssue(kIssueDamagedFile);
        // The keyword that ended the unterminated dictionary ("stream",
        // "endobj") is left for the reader of the object.
        if (m_skip_junk && keyword[0] != '\0') m_stream.Unread(GetTokenSize());
        break;
    }
    if (m_skip_junk) {
        PushSalvagedDict(start, junk_at);
        return true;
    }
    if ((m_values.size() - start) % 2 != 0) {
        KZR_WARN("false", "Bad dict");
        if (IsRecordingMode(mode)) AddConformanceIssue(kIssueDamagedFile);
        PopValue();
    }
    const UInt32 pairs = (m_values.size() - start) / 2;
    if (mode >= 1 && mode <= 2 && pairs > 4095) AddConformanceIssue(kIssueDictTooLarge);

    // Keys are checked from the last pair back, as the pairs come off the
    // stack; entries are then stored in text order, so that the last of two
    // equal keys wins.
    for (UInt32 k = m_values.size(); k > start; k -= 2) {
        const Value& key = m_values[k - 2];
        if (!IsDirectName(key)) {
            Common::ReportText<ParseException>(
                KZR_SITE("!m_operand_stack[stack_size - 2]->IsIndirect() && m_operand_stack[stack_size - 2]->IsName()",
                         "LexDict"),
                "Bad key");
        }
    }
    auto dict = std::make_unique<Dict>();
    for (UInt32 k = start; k < m_values.size(); k += 2) {
        Value& key = m_values[k];
        Obj* value = Materialize(m_values[k + 1]);
        if (!value) continue;
        const char* text = key.m_type == eName ? key.m_name : key.m_obj->GetName();
        // The entries must be stored before the keys are popped: a plain key's text lies in the
        // name slabs, which are reset as soon as the stack is empty.
        dict->Put(Name(text), value);
        m_values[k + 1].m_type = eNone;  // the dictionary owns it now
    }
    while (m_values.size() > start) PopValue();  // keys made into objects go too
    PushObject(dict.release());
    return true;
}

bool Parser::OfferContainerOperator(const char* keyword) {
    if (!m_skip_junk) return ContainerOperator(keyword);
    try {
        return ContainerOperator(keyword);
    } catch (const Common::Exception& e) {
        // Running out of a resource says nothing about the token, so such a failure is passed on
        // and not taken for junk.
        if (Common::IsResourceFailure(e)) throw;
        // An operator that refuses its operands ("/Parentx5 0 R", or
        // operands a junk token tore apart) is a junk token itself.
        return false;
    }
}

// Only the first junk token is written to the log, since a damaged file may hold very many; in a
// recording mode each one is still noted as damage.
void Parser::SkipJunk(const char* keyword) {
    if (m_junk_skipped++ == 0) {
        KZR_WARN("false", "Damaged container: the token '%.32s' is skipped", keyword);
    }
    const UInt32 mode = GetConformanceMode();
    if (IsRecordingMode(mode)) AddConformanceIssue(kIssueDamagedFile);
}

// For "/A 1 xB 2 /C 3" the stack holds A, 1, 2, C, 3 and the junk position is 2. The three values
// from there to the end are an odd count, so the 2 is dropped as the value of the damaged key, and
// A = 1 and C = 3 remain.
void Parser::PushSalvagedDict(UInt32 start, const std::vector<UInt32>& junk_at) {
    const UInt32 mode = GetConformanceMode();
    // Keys are names. A junk token where a key stood was most likely that
    // key, damaged ("/Kids" read as "xKids"): its value is dropped too when
    // the values up to the next junk token pair up without it. Anything
    // else where a key is expected is dropped up to the next name, and a
    // last key without a value goes. Entries are stored in text order, so
    // the last of two equal keys wins.
    auto dict = std::make_unique<Dict>();
    bool dropped = false;
    std::size_t junk = 0;
    UInt32 k = start;
    while (k < m_values.size()) {
        while (junk < junk_at.size() && junk_at[junk] < k) ++junk;
        if (junk < junk_at.size() && junk_at[junk] == k) {
            // Several junk tokens in a row share one stack position and count as a single gap.
            std::size_t next = junk;
            while (next < junk_at.size() && junk_at[next] == k) ++next;
            const UInt32 segment_end = next < junk_at.size() ? junk_at[next] : m_values.size();
            junk = next;
            if ((segment_end - k) % 2 != 0) {
                dropped = true;
                ++k;
                continue;
            }
        }
        // A name at the very end has no value left to pair with and is dropped like a value
        // without a key.
        if (!IsDirectName(m_values[k]) || k + 1 == m_values.size()) {
            dropped = true;
            ++k;
            continue;
        }
        Value& key = m_values[k];
        Obj* value = Materialize(m_values[k + 1]);
        if (value) {
            const char* text = key.m_type == eName ? key.m_name : key.m_obj->GetName();
            dict->Put(Name(text), value);
            m_values[k + 1].m_type = eNone;  // the dictionary owns it now
        }
        k += 2;
    }
    if (dropped) {
        if (m_junk_skipped++ == 0) KZR_WARN("false", "Bad dict: values without a name key are dropped");
        if (IsRecordingMode(mode)) AddConformanceIssue(kIssueDamagedFile);
    }
    if (mode >= 1 && mode <= 2 && dict->Size() > 4095) AddConformanceIssue(kIssueDictTooLarge);
    while (m_values.size() > start) PopValue();
    PushObject(dict.release());
}

// Drops the operands of the previous operator, then collects values until a token that is not an
// object. The operands stay on the stack for the accessors by index. The text returned lies in the
// token buffer, so the next token overwrites it; it is empty at the end of the input.
const char* Parser::NextOperator() {
    ClearValues();
    m_max_nesting = 0;
    while (GetObj()) {
    }
    return GetToken();
}

// Passes over one line end at most, whether CR, LF or CR LF; a second LF would be the byte
// returned.
int Parser::SkipEOLAndGet() {
    if (m_stream.Peek() == '\r') m_stream.Get();
    if (m_stream.Peek() == '\n') m_stream.Get();
    return m_stream.Get();
}

int Parser::SkipEOLAndPeek() {
    if (m_stream.Peek() == '\r') m_stream.Get();
    if (m_stream.Peek() == '\n') m_stream.Get();
    return m_stream.Peek();
}

// Returns the keyword with the position where its header starts. In "7 12 0 obj" with the numbers
// at 97, 100 and 103, the last two seen are at 100 and 103, so 100 is returned. The position is -1
// when fewer than two numbers stand directly before "obj". Those numbers are still on the value
// stack, for the caller to read the header from.
std::pair<const char*, Int64> Parser::ScanToKeyword() {
    ClearValues();
    Int64 older = -1;
    Int64 newer = -1;
    for (;;) {
        SkipWhiteAndComments();
        // White space is skipped first so that the position is that of the token's own first byte;
        // ReadToken then has nothing left to skip.
        const Int64 position = m_stream.Tell();
        m_scan_token_start = position;
        ReadToken();
        const char* token = GetToken();
        if (token[0] == '\0' || std::strcmp(token, "obj") == 0) return {token, older};
        if (StartsNumber(token[0])) {
            LexNumberToken();
            older = newer;
            newer = position;
            continue;
        }
        if (std::strcmp(token, "xref") == 0 || std::strcmp(token, "trailer") == 0 ||
            std::strcmp(token, "startxref") == 0) {
            // These keywords have no numbers in front that belong to them, so their own position
            // is returned.
            older = newer = position;
            return {token, older};
        }
        switch (token[0]) {
            case '(':
                LexLiteralString();
                break;
            case '/':
                m_name.Clear();
                // The bytes of the name are only consumed, so that a name spelled "/obj" or
                // "/xref" is not mistaken for the keyword.
                m_stream.ReadRun(CharClasses(), Filters::kPdfTokenEnd, m_name);
                break;
            case '<':
                if (m_stream.Peek() == '<') {
                    m_stream.Get();
                } else {
                    // A damaged '<' must not swallow the headers up to the
                    // next '>': the string ends at its first byte that no
                    // hexadecimal string holds, which is scanned next.
                    for (int c = m_stream.Peek(); c >= 0; c = m_stream.Peek()) {
                        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
                        if (c != '>' && !hex && !(Filters::kPdfCharClasses[c] & Filters::kPdfWhiteSpace)) break;
                        m_stream.Get();
                        if (c == '>') break;
                    }
                }
                break;
            default:
                // Stream data outside any header (its header was damaged) is
                // skipped whole: read as tokens, a '(' in it would swallow
                // the objects after it.
                if (std::strcmp(token, "stream") == 0) SkipToEndStream();
                break;
        }
        // Any other token breaks the sequence of numbers, so the positions and the values gathered
        // for a header are both dropped.
        older = newer = -1;
        ClearValues();
    }
}

// Reads through the last letter of "endstream", or to the end of the input. A byte that does not
// match may itself begin the word: in "eendstream" the second 'e' sets the count back to 1, not to
// 0.
void Parser::SkipToEndStream() {
    static constexpr char kEnd[] = "endstream";
    int matched = 0;
    for (int c = m_stream.Get(); c >= 0; c = m_stream.Get()) {
        if (c == kEnd[matched]) {
            if (++matched == 9) return;
        } else {
            matched = c == 'e' ? 1 : 0;
        }
    }
}

// Value stack --------------------------------------------------------------------

std::pair<Parser::Value*, UInt32> Parser::EmplaceValue() {
    Value& item = m_values.EmplaceBack();
    item.m_type = eNone;
    item.m_obj = nullptr;
    return {&item, m_values.size() - 1};
}

void Parser::PushName(const char* text) { PushName(StringRef(text ? text : "")); }

// A built-in name points at the text in the name table; any other is copied into the slabs. Such a
// pointer is good only while the stack holds values, because emptying the stack resets the slabs.
void Parser::PushName(StringRef text) {
    const char* stored = "";
    if (!text.empty()) {
        if (const UInt16* slot = Name::LookupBuiltin(text)) {
            stored = BuiltinNameTable::SlotText(slot);
        } else {
            stored = AllocateStringCopy(text, m_name_slabs).data();
        }
    }
    auto [item, index] = EmplaceValue();
    (void)index;
    item->m_type = eName;
    item->m_name = stored;
}

// Takes over a direct object even when the push fails, so callers may pass a fresh or released
// pointer without a guard of their own. An indirect object is not the stack's to release.
void Parser::PushObject(Obj* obj) {
    try {
        auto [item, index] = EmplaceValue();
        (void)index;
        item->m_type = eObject;
        item->m_obj = obj;
    } catch (...) {
        if (obj && !obj->IsIndirect()) ReleaseObj(obj);
        throw;
    }
}

// Releases a direct object along with its item, which is why the containers set the type to eNone
// for values they have taken. An empty stack is left as it is.
void Parser::PopValue() {
    if (m_values.empty()) return;
    Value& top = m_values.back();
    if (top.m_type == eObject && top.m_obj && !top.m_obj->IsIndirect()) ReleaseObj(top.m_obj);
    m_values.PopBack();
    ReleaseSlabsIfEmpty();
}

void Parser::ClearValues() noexcept {
    for (Value& item : m_values) {
        if (item.m_type == eObject && item.m_obj && !item.m_obj->IsIndirect()) ReleaseObj(item.m_obj);
    }
    m_values.Clear();
    m_name_slabs.Reset();
}

void Parser::ReleaseSlabsIfEmpty() noexcept {
    // The slabs can only be reset as a whole, so this waits until no item is left that could point
    // into them.
    if (m_values.empty()) m_name_slabs.Reset();
}

// Makes the object in place and leaves it on the stack, which still owns it; a second call returns
// the same object. An item of type eNone gives null, which the containers pass over. The item
// changes only after the object exists, so a failed allocation leaves it as it was.
Obj* Parser::Materialize(Value& value) {
    Obj* obj = nullptr;
    switch (value.m_type) {
        case eObject:
            return value.m_obj;
        case eNumber:
            obj = value.m_plain ? new PlainNumber(value.m_number) : new Number(value.m_number);
            break;
        case eName:
            obj = new Name(value.m_name);
            break;
        case eBool:
            obj = new Bool(value.m_bool);
            break;
        case eNull:
            obj = CreateNull();
            break;
        default:
            break;
    }
    value.m_type = eObject;
    value.m_obj = obj;
    return obj;
}

// The stack keeps the object: the pointer is good until the item is popped or cleared, and the
// caller must not release it.
Obj* Parser::GetObjAt(Int32 index) {
    if (index < 0 || static_cast<UInt32>(index) >= m_values.size()) {
        Common::ReportText(KZR_SITE("i >= 0 && m_values.size() > size32(i)", "GetObjAt"),
                           "No object at given location");
    }
    return Materialize(m_values[static_cast<UInt32>(index)]);
}

Obj* Parser::TakeTopObj() {
    if (m_values.empty()) {
        Common::ReportText(KZR_SITE("!m_values.empty()", "TakeTopObj"), "No object at given location");
    }
    Obj* obj = Materialize(m_values.back());
    // The item is removed directly and not through PopValue, which would release a direct object
    // now handed to the caller.
    m_values.PopBack();
    ReleaseSlabsIfEmpty();
    return obj;
}

double Parser::GetNumberAt(Int32 index) {
    if (index < 0 || static_cast<UInt32>(index) >= m_values.size()) {
        Common::ReportText(KZR_SITE("i >= 0 && m_values.size() > size32(i)", "GetNumberAt"),
                           "No number at given location");
    }
    const Value& item = m_values[static_cast<UInt32>(index)];
    if (item.m_type == eNumber) return item.m_number;
    // Here the object itself is asked, references included, unlike in the integer accessors, which
    // turn references away.
    if (item.m_type == eObject && item.m_obj) return item.m_obj->GetNumber();
    IllegalFunctionException("GetNumber");
}

namespace {

// The number of a stack item for the integer accessors, or the accessor's
// report when the item is missing or not a number. Items are taken as they
// stand: a reference on the stack is not a number here, because asking its
// value would load another object through a parser that is in the middle of
// reading ("1 0 R 0 R" inside an object; tests/SDF/ParserTest.cpp).
double NumberOrThrow(const FlexVector<Parser::Value, 0>& values, Int32 index, const char* function,
                     const char* message) {
    if (index >= 0 && static_cast<UInt32>(index) < values.size()) {
        const Parser::Value& item = values[static_cast<UInt32>(index)];
        if (item.m_type == Parser::eNumber) return item.m_number;
        if (item.m_type == Parser::eObject && item.m_obj && !item.m_obj->IsIndirect() && item.m_obj->IsNumber()) {
            return item.m_obj->GetNumber();
        }
    }
    Common::ReportText(KZR_SITE("IsNumber(i)", function), message);
}

}  // namespace

Int32 Parser::GetIntAt(Int32 index) {
    return ToInt(NumberOrThrow(m_values, index, "GetIntAt", "Identifier required to be an integer was not a number."));
}

Int32 Parser::GetPositiveIntAt(Int32 index) {
    return ToPositiveInt(NumberOrThrow(m_values, index, "GetPositiveIntAt",
                                       "Identifier required to be a positive integer was not a number."));
}

Int32 Parser::GetNonNegativeIntAt(Int32 index) {
    return ToNonNegativeInt(NumberOrThrow(m_values, index, "GetNonNegativeIntAt",
                                          "Identifier required to be a non-negative integer was not a number."));
}

// Accepts names in both forms, plain items and objects. The text of a plain item should be copied
// if it is needed after the stack has been emptied.
const char* Parser::GetNameAt(Int32 index) {
    if (index >= 0 && static_cast<UInt32>(index) < m_values.size()) {
        const Value& item = m_values[static_cast<UInt32>(index)];
        if (item.m_type == eName) return item.m_name;
        if (item.m_type == eObject) return item.m_obj ? item.m_obj->GetName() : nullptr;
    }
    Common::ReportText(
        KZR_SITE(
            "i >= 0 && m_values.size() > size32(i) && (m_values[i].m_type == eName || m_values[i].m_type == eObject)",
            "GetNameAt"),
        "No name object at given location location");
}

namespace {
constexpr double kInt32Min = -2147483648.0;
constexpr double kInt32Max = 2147483647.0;
// Nearest integer, halves away from zero; the value is known to be in range.
Int32 RoundInRange(double v) { return static_cast<Int32>(std::lround(v)); }
}  // namespace

Int32 Parser::ToInt(double raw_num) {
    // The test is written as a negation so that NaN is refused too. It comes before rounding:
    // 2147483647.4 is refused, while 2.5 gives 3 and -2.5 gives -3.
    if (!(raw_num >= kInt32Min && raw_num <= kInt32Max)) {
        Common::ReportText(KZR_SITE("raw_num >= Int32_Min && raw_num <= Int32_Max", "ToInt"),
                           "Integer outside allowed range");
    }
    return RoundInRange(raw_num);
}

Int32 Parser::ToPositiveInt(double raw_num) {
    if (!(raw_num > 0 && raw_num <= kInt32Max)) {
        Common::ReportText(KZR_SITE("raw_num > 0 && raw_num <= Int32_Max", "ToPositiveInt"),
                           "Positive integer outside allowed range");
    }
    return RoundInRange(raw_num);
}

Int32 Parser::ToNonNegativeInt(double raw_num) {
    // The sign is tested on the unrounded value, so -0.2 is refused although it would round to 0.
    if (!(raw_num >= 0 && raw_num <= kInt32Max)) {
        Common::ReportText(KZR_SITE("raw_num >= 0 && raw_num <= Int32_Max", "ToNonNegativeInt"),
                           "Non-negative integer outside allowed range");
    }
    return RoundInRange(raw_num);
}

}  // namespace kzr::SDF
