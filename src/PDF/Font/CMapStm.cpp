#include "PDF/Font/CMapStm.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "Common/Exception.h"
#include "Filters/PdfCharClass.h"
#include "PDF/Font/FontUtil.h"
#include "SDF/ConformanceLog.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/Parser.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocInternal.h"
#include "SDF/Str.h"

namespace kzr::PDF::Fnt {

namespace {

// The operands of one mapping section as the text gives them: the bytes of
// its hexadecimal strings, one after the other, and its numbers. A
// predefined CMap holds tens of thousands of strings; an object each, made
// and freed, cost more than reading them.
class SectionOperands {
public:
    struct Item {
        bool m_string;
        UInt32 m_at;
        UInt32 m_size;
        double m_number;
    };

    void Clear() noexcept {
        m_items.clear();
        m_bytes.Resize(0);
    }
    bool Empty() const noexcept { return m_items.empty(); }
    UInt32 Count() const noexcept { return static_cast<UInt32>(m_items.size()); }
    const Item& At(UInt32 index) const { return m_items[index]; }
    const UInt8* BytesOf(const Item& item) const { return m_bytes.data() + item.m_at; }

    void AddString(const UInt8* bytes, UInt32 size) {
        m_items.push_back({true, m_bytes.size(), size, 0});
        m_bytes.AppendBytes(bytes, size);
    }
    void AddNumber(double value) { m_items.push_back({false, 0, 0, value}); }

private:
    std::vector<Item> m_items;
    SDF::ByteBuffer m_bytes;
};

}  // namespace

// The reader of CMap programs: the PDF tokenizer, whose keywords outside
// arrays and dictionaries are the PostScript operators of the program.
class CMapStmParser : public SDF::Parser {
public:
    explicit CMapStmParser(Filters::Filter* input) : SDF::Parser(nullptr, input) {}

    // NextOperator for the body of a mapping section, with its hexadecimal
    // strings and numbers read into `ops` instead of onto the stack. At the
    // first other token that begins an object they are pushed as
    // NextOperator would have pushed them, `ops` is emptied and the section
    // is read on as NextOperator reads it. The tokens are read, and fail,
    // as GetObj reads them.
    const char* NextSectionOperator(SectionOperands& ops) {
        ClearValues();
        ResetNesting();
        ops.Clear();
        for (;;) {
            if (TakePlainToken(ops)) continue;
            ReadToken();
            const char* token = GetToken();
            if (token[0] == '<' && m_stream.Peek() != '<') {
                ReadHexStringBytes();
                FinishString();
                ops.AddString(m_string.data(), m_string.size());
            } else if (IsNumberStart(token[0])) {
                ops.AddNumber(LexNumberValue());
            } else if (IsOperatorToken(token)) {
                return token;
            } else {
                break;
            }
        }
        PushOperands(ops);
        ops.Clear();
        if (ObjFromToken()) {
            while (GetObj()) {
            }
        }
        return GetToken();
    }

    // Pushes the operands as GetObj pushes them: strings as objects,
    // numbers raw.
    void PushOperands(const SectionOperands& ops) {
        for (UInt32 i = 0; i < ops.Count(); ++i) {
            const SectionOperands::Item& item = ops.At(i);
            if (item.m_string) {
                PushObject(new SDF::Str(ops.BytesOf(item), item.m_size));
            } else {
                PushNumber(item.m_number);
            }
        }
    }

    bool IsNameAt(UInt32 index) {
        if (index >= GetValueCount()) return false;
        const Value& item = GetValue(index);
        if (item.m_type == eName) return true;
        return item.m_type == eObject && item.m_obj && item.m_obj->IsName();
    }
    bool IsNumberAt(UInt32 index) {
        if (index >= GetValueCount()) return false;
        const Value& item = GetValue(index);
        if (item.m_type == eNumber) return true;
        return item.m_type == eObject && item.m_obj && item.m_obj->IsNumber();
    }

private:
    // The longest string and number TakePlainToken takes.
    static constexpr UInt32 kPlainStringBytes = 64;
    static constexpr UInt32 kPlainNumberDigits = 9;

    // Takes the next token straight from the reader's window when it is a
    // hexadecimal string of digit pairs without white space, or a number of
    // one to nine digits, and its end lies in the window: the bytes and the
    // value GetObj would read, and the same bytes consumed. This parser has
    // no document and keeps the base OnString, so a string has nothing more
    // to go through. False, with at most white space consumed, otherwise.
    bool TakePlainToken(SectionOperands& ops) {
        const unsigned char* start = nullptr;
        const UInt64 size = m_stream.Window(start);
        const unsigned char* end = start + size;
        const unsigned char* p = start;
        while (p != end && m_whitespace[*p]) ++p;
        m_stream.Take(static_cast<UInt64>(p - start));
        if (p == end) return false;
        if (*p == '<') {
            UInt8 bytes[kPlainStringBytes];
            UInt32 count = 0;
            const unsigned char* q = p + 1;
            while (end - q >= 2 && count < kPlainStringBytes) {
                const int high = HexDigitValue(q[0]);
                const int low = HexDigitValue(q[1]);
                if (high < 0 || low < 0) break;
                bytes[count++] = static_cast<UInt8>((high << 4) | low);
                q += 2;
            }
            if (q == end || *q != '>') return false;
            ops.AddString(bytes, count);
            m_stream.Take(static_cast<UInt64>(q + 1 - p));
            return true;
        }
        const unsigned char* q = p;
        UInt32 value = 0;
        while (q != end && *q >= '0' && *q <= '9' && q - p < static_cast<std::ptrdiff_t>(kPlainNumberDigits)) {
            value = value * 10 + static_cast<UInt32>(*q - '0');
            ++q;
        }
        if (q == p || q == end || !(Filters::kPdfCharClasses[*q] & Filters::kPdfTokenEnd)) return false;
        ops.AddNumber(value);
        m_stream.Take(static_cast<UInt64>(q - p));
        return true;
    }
};

namespace {

// CMaps being read on this thread, through usecmap and /UseCMap.
thread_local Int32 t_use_depth = 0;

class UseDepthGuard {
public:
    UseDepthGuard() {
        if (t_use_depth >= kCMapMaxUseDepth) {
            Common::ReportText(KZR_SITE("depth < kCMapMaxUseDepth", "CMapStm"),
                               "Invalid CMap: usecmap nesting too deep");
        }
        ++t_use_depth;
    }
    ~UseDepthGuard() { --t_use_depth; }
    UseDepthGuard(const UseDepthGuard&) = delete;
    UseDepthGuard& operator=(const UseDepthGuard&) = delete;
};

SDF::Obj* NonNull(SDF::Obj* obj) {
    if (!obj) Common::ReportText(KZR_SITE("obj", "ParseCMap"), "Bad CMap");
    return obj;
}

// Adds `delta` to the last element of a value, as the ranges count up: CIDs
// and UTF-16 units; the sum wraps rather than overflows.
void AddToLast(CMapStm::Value& value, Int64 delta) {
    if (value.empty() || value.back() == -1) return;
    value.back() = static_cast<Int32>(static_cast<UInt32>(value.back()) + static_cast<UInt32>(delta));
}

struct Code {
    UInt32 m_value;
    Int32 m_len;
};

// A code operand: a string of 1 to 4 bytes read big-endian.
Code ReadCodeOperand(const UInt8* bytes, UInt32 size) {
    const UInt32 code_len_idx = size - 1;  // wraps for an empty string
    if (code_len_idx >= 4) Common::ReportText(KZR_SITE("code_len_idx<4", "ParseCMap"),
                                              "Invalid CMap: invalid code size");
    UInt32 v = 0;
    for (UInt32 i = 0; i < size; ++i) v = (v << 8) | bytes[i];
    return {v, static_cast<Int32>(size)};
}

// The high code of a range, read with the low code's length; a shorter
// string counts its missing low bytes as 0.
UInt32 ReadHighCode(const UInt8* bytes, UInt32 size, Int32 len) {
    UInt32 v = 0;
    for (Int32 i = 0; i < len; ++i) v = (v << 8) | (static_cast<UInt32>(i) < size ? bytes[i] : 0);
    return v;
}

// A destination string as UTF-16 units, two bytes each, high byte first; an
// odd last byte is a unit alone.
void ReadUnits(const UInt8* bytes, UInt32 size, CMapStm::Value& value) {
    const UInt32 uni_num = size / 2 + size % 2;
    if (uni_num == 0) Common::ReportText(KZR_SITE("uni_num > 0", "ParseCMap"), "Bad CMap");
    value.clear();
    for (UInt32 i = 0; i + 1 < size; i += 2) value.push_back((bytes[i] << 8) | bytes[i + 1]);
    if (size % 2) value.push_back(bytes[size - 1]);
}

// The operands of a section on the parser's stack, as objects: an operand
// of the wrong kind fails in the object's accessor.
class StackOperands {
public:
    explicit StackOperands(CMapStmParser& parser) : m_parser(parser) {}

    UInt32 Count() const { return m_parser.GetValueCount(); }
    Code CodeAt(Int32 index) {
        SDF::Obj* obj = NonNull(m_parser.GetObjAt(index));
        const UInt8* bytes = obj->GetBuffer();
        return ReadCodeOperand(bytes, obj->Size());
    }
    UInt32 HighCodeAt(Int32 index, Int32 len) {
        SDF::Obj* obj = NonNull(m_parser.GetObjAt(index));
        const UInt8* bytes = obj->GetBuffer();
        return ReadHighCode(bytes, obj->Size(), len);
    }
    double NumberAt(Int32 index) { return m_parser.GetNumberAt(index); }
    // A bfrange destination given as an array, or null.
    SDF::Obj* ArrayAt(Int32 index) {
        SDF::Obj* obj = NonNull(m_parser.GetObjAt(index));
        return obj->IsArray() ? obj : nullptr;
    }
    bool IsEmptyStringAt(Int32 index) { return IsEmptyString(NonNull(m_parser.GetObjAt(index))); }
    void UnitsAt(Int32 index, CMapStm::Value& value) { Units(NonNull(m_parser.GetObjAt(index)), value); }

    static bool IsEmptyString(SDF::Obj* obj) { return obj->IsString() && obj->Size() == 0; }
    static void Units(SDF::Obj* obj, CMapStm::Value& value) {
        const UInt8* bytes = obj->GetBuffer();
        ReadUnits(bytes, obj->Size(), value);
    }
    // A single code's destination: an empty string maps the code to no text
    // (written by producers for glyphs without characters); refusing it
    // would drop every other mapping of the CMap with it. Char reads a
    // bfchar destination the same way.
    static void UnitsOrNone(SDF::Obj* obj, CMapStm::Value& value) {
        if (IsEmptyString(obj)) {
            value.clear();
        } else {
            Units(obj, value);
        }
    }

private:
    CMapStmParser& m_parser;
};

// The operands of a section read as text (SectionOperands), once each entry
// was found to hold strings and numbers where it takes them.
class TextOperands {
public:
    explicit TextOperands(const SectionOperands& ops) : m_ops(ops) {}

    UInt32 Count() const { return m_ops.Count(); }
    Code CodeAt(Int32 index) const {
        const auto& item = At(index);
        return ReadCodeOperand(m_ops.BytesOf(item), item.m_size);
    }
    UInt32 HighCodeAt(Int32 index, Int32 len) const {
        const auto& item = At(index);
        return ReadHighCode(m_ops.BytesOf(item), item.m_size, len);
    }
    double NumberAt(Int32 index) const { return At(index).m_number; }
    SDF::Obj* ArrayAt(Int32) const { return nullptr; }
    bool IsEmptyStringAt(Int32 index) const { return At(index).m_size == 0; }
    void UnitsAt(Int32 index, CMapStm::Value& value) const {
        const auto& item = At(index);
        ReadUnits(m_ops.BytesOf(item), item.m_size, value);
    }

    // Whether every entry has a string where it takes a code or a
    // destination string, and a number where it takes a CID.
    bool Fits(UInt32 arity, bool bf) const {
        const UInt32 entries = Count() / arity;
        for (UInt32 i = 0; i < entries; ++i) {
            for (UInt32 k = 0; k < arity; ++k) {
                const bool wants_string = k + 1 < arity || bf;
                if (m_ops.At(i * arity + k).m_string != wants_string) return false;
            }
        }
        return true;
    }

private:
    const SectionOperands::Item& At(Int32 index) const { return m_ops.At(static_cast<UInt32>(index)); }

    const SectionOperands& m_ops;
};

struct Section {
    const char* m_begin;
    const char* m_end;
    UInt32 m_arity;
    const char* m_operand_message;
    const char* m_end_condition;
    const char* m_end_message;
};

constexpr Section kSections[] = {
    {"beginbfchar", "endbfchar", 2, "Invalid CMap: beginbfchar operand", "strcmp(str, \"endbfchar\") == 0",
     "Invalid CMap: endbfchar expected"},
    {"beginbfrange", "endbfrange", 3, "Invalid CMap: beginbfrange operand", "strcmp(str, \"endbfrange\") == 0",
     "Invalid CMap"},
    {"begincidchar", "endcidchar", 2, "Invalid CMap: begincidchar operand", "strcmp(str, \"endcidchar\") == 0",
     "Invalid CMap: endcidchar expected"},
    {"begincidrange", "endcidrange", 3, "Invalid CMap: begincidrange operand",
     "strcmp(str, \"endcidrange\") == 0", "Invalid CMap: endcidrange expected"},
};

// Reads one CMap program into a CMapStm.
class CMapReader {
public:
    CMapReader(CMapStm& cmap, CMapStmParser& parser) : m_cmap(cmap), m_parser(parser) {}

    void Read() {
        for (;;) {
            const char* keyword = m_parser.NextOperator();
            if (keyword[0] == '\0' || std::strcmp(keyword, "endcmap") == 0) return;
            if (const Section* section = FindSection(keyword)) {
                ReadSection(*section);
            } else if (std::strcmp(keyword, "usecmap") == 0) {
                UseCMap();
            } else if (std::strcmp(keyword, "def") == 0) {
                Def();
            }
            // Anything else (begincmap, code space and notdef sections,
            // /CIDSystemInfo, dict, begin, end, defineresource ...) is skipped.
        }
    }

private:
    static const Section* FindSection(const char* keyword) {
        for (const Section& s : kSections) {
            if (std::strcmp(keyword, s.m_begin) == 0) return &s;
        }
        return nullptr;
    }

    void ReadSection(const Section& section) {
        const UInt32 operands = m_parser.GetValueCount();
        if (operands < 1) Common::ReportText(KZR_SITE("m_operand_stack.size() >= 1", "ParseCMap"),
                                             section.m_operand_message);
        // The declared count must be a number; the entries are what the
        // section holds.
        (void)m_parser.GetNumberAt(static_cast<Int32>(operands - 1));
        const char* end = m_parser.NextSectionOperator(m_ops);
        if (std::strcmp(end, section.m_end) != 0) Common::ReportText(KZR_SITE(section.m_end_condition, "ParseCMap"),
                                                                     section.m_end_message);
        const bool bf = section.m_begin[5] == 'b';  // "beginbf..." against "begincid..."
        if (!m_ops.Empty()) {
            TextOperands text(m_ops);
            if (text.Fits(section.m_arity, bf)) {
                ReadEntries(text, section.m_arity, bf);
                return;
            }
            // An operand of the wrong kind fails as its object fails.
            m_parser.PushOperands(m_ops);
        }
        StackOperands stack(m_parser);
        ReadEntries(stack, section.m_arity, bf);
    }

    template <class Operands>
    void ReadEntries(Operands& ops, UInt32 arity, bool bf) {
        const UInt32 entries = ops.Count() / arity;
        for (UInt32 i = 0; i < entries; ++i) {
            const Int32 at = static_cast<Int32>(i * arity);
            if (arity == 2) {
                Char(ops, at, bf);
            } else {
                Range(ops, at, bf);
            }
        }
    }

    template <class Operands>
    Code CodeAt(Operands& ops, Int32 index) {
        const Code code = ops.CodeAt(index);
        if (code.m_len >= 2) m_cmap.SetMultiByte();
        return code;
    }

    template <class Operands>
    void Char(Operands& ops, Int32 at, bool bf) {
        const Code code = CodeAt(ops, at);
        if (bf) {
            if (ops.IsEmptyStringAt(at + 1)) {
                m_value.clear();
            } else {
                ops.UnitsAt(at + 1, m_value);
            }
        } else {
            m_value.assign(1, TruncateToInt32(ops.NumberAt(at + 1)));
        }
        m_cmap.AddSingle(code.m_len, code.m_value, m_value);
    }

    template <class Operands>
    void Range(Operands& ops, Int32 at, bool bf) {
        const Code lo = CodeAt(ops, at);
        const UInt32 hi = ops.HighCodeAt(at + 1, lo.m_len);
        if (!bf) {
            m_value.assign(1, TruncateToInt32(ops.NumberAt(at + 2)));
            StoreRange(lo.m_len, lo.m_value, hi, m_value);
            return;
        }
        if (SDF::Obj* dest = ops.ArrayAt(at + 2)) {
            // One destination per code, as many as both the range and the
            // array allow; a reversed range maps nothing.
            const UInt32 count = dest->Size();
            for (UInt64 j = 0; j < count && lo.m_value + j <= hi; ++j) {
                StackOperands::UnitsOrNone(NonNull(dest->GetAt(static_cast<UInt32>(j))), m_value);
                m_cmap.AddSingle(lo.m_len, static_cast<UInt32>(lo.m_value + j), m_value);
            }
            return;
        }
        // An empty start value has nothing to count up from: the range maps
        // nothing.
        if (ops.IsEmptyStringAt(at + 2)) return;
        ops.UnitsAt(at + 2, m_value);
        StoreRange(lo.m_len, lo.m_value, hi, m_value);
    }

    // A range entry, merged with or cut against the last range stored at its
    // length; `value` is changed on the way.
    void StoreRange(Int32 len, UInt32 lo, UInt32 hi, CMapStm::Value& value) {
        if (lo == hi) {
            m_cmap.AddSingle(len, lo, value);
            return;
        }
        CMapStm::RangeRecord& last = m_last[len - 1];
        UInt64 start = lo;
        if (last.m_set && last.m_start <= lo && lo <= last.m_end) {
            AddToLast(value, static_cast<Int64>(last.m_start) - lo);
            start = last.m_start;
            if (value != last.m_value) {
                start = static_cast<UInt64>(last.m_end) + 1;
                AddToLast(value, static_cast<Int64>(start) - last.m_start);
            }
        }
        if (start > hi) return;  // nothing left after the last range
        if (start == hi) {
            m_cmap.AddSingle(len, hi, value);
            return;
        }
        m_cmap.AddRange(len, static_cast<UInt32>(start), value, hi, last);
    }

    void UseCMap() {
        if (m_parser.GetValueCount() != 1) {
            Common::ReportText(KZR_SITE("m_operand_stack.size() == 1", "ParseCMap"), "Invalid CMap: usecmap operand");
        }
        // A stream's /UseCMap entry decides over the program.
        SDF::Obj* stm = m_cmap.GetSDFObj();
        if (stm && stm->FindObj(SDF::Name("UseCMap"))) return;
        const char* name = m_parser.GetNameAt(0);
        if (!name) Common::ReportText(KZR_SITE("m_operand_stack.size() == 1", "ParseCMap"),
                                      "Invalid CMap: usecmap operand");
        std::unique_ptr<CMap> parent;
        try {
            parent = CMap::Create(std::string(name));
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            return;  // a parent that cannot be loaded is left out
        }
        m_cmap.SetUseCMap(std::move(parent));
    }

    void Def() {
        if (m_parser.GetValueCount() != 2 || !m_parser.IsNameAt(0)) return;
        const char* key = m_parser.GetNameAt(0);
        if (m_parser.IsNumberAt(1)) {
            if (key && std::strcmp(key, "WMode") == 0 && m_parser.GetNumberAt(1) == 1.0) m_cmap.SetVertical();
        } else if (m_parser.IsNameAt(1)) {
            if (key && std::strcmp(key, "CMapName") == 0) m_cmap.SetNameIfEmpty(m_parser.GetNameAt(1));
        }
    }

    CMapStm& m_cmap;
    CMapStmParser& m_parser;
    CMapStm::RangeRecord m_last[4];
    // The value of the entry being read, kept for its room.
    CMapStm::Value m_value;
    // The operands of the section being read, kept for their room.
    SectionOperands m_ops;
};

}  // namespace

// Construction ---------------------------------------------------------------------

CMapStm::CMapStm(const char* name, Filters::FilterPtr program) : m_name(name ? name : "") {
    const std::size_t len = m_name.size();
    if (len >= 2 && m_name.compare(len - 2, 2, "-V") == 0) m_horizontal = false;
    UseDepthGuard depth;
    if (program) Parse(*program);
}

CMapStm::CMapStm(SDF::Obj* stm) : mp_stm(stm) {
    if (!stm) return;
    UseDepthGuard depth;  // also over the parent that /UseCMap names
    Filters::FilterPtr data = stm->GetDecodedStream();
    if (data) Parse(*data);
    if (SDF::Obj* use = stm->FindObj(SDF::Name("UseCMap"))) SetUseCMap(CMap::Create(use));
    CheckCIDLimit();
}

void CMapStm::CheckCIDLimit() const {
    SDF::SDFDoc* doc = mp_stm ? mp_stm->GetDoc() : nullptr;
    SDF::SDFDocImpl* impl = doc ? doc->GetImpl() : nullptr;
    if (!impl || SDF::GetConformanceMode(*impl) < 1 || SDF::GetConformanceMode(*impl) > 8) return;
    constexpr UInt64 kMaxCID = 65535;
    auto first_of = [this](const Entry& e) { return static_cast<UInt32>(m_values[e.m_at]); };
    for (Int32 len = 0; len < 4; ++len) {
        for (const auto& [code, entry] : m_single[len]) {
            if (entry.m_size != 0 && first_of(entry) > kMaxCID) {
                SDF::GetConformanceLog(*impl).AddIssue(SDF::kIssueCIDTooLarge);
                return;
            }
        }
        const Entry* start = nullptr;
        UInt32 start_code = 0;
        for (const auto& [code, entry] : m_ranges[len]) {
            if (!entry.m_end) {
                start = &entry;
                start_code = code;
                continue;
            }
            if (!start || start->m_size == 0) continue;
            const UInt64 first = first_of(*start);
            if (first > kMaxCID || first + (code - start_code) > kMaxCID) {
                SDF::GetConformanceLog(*impl).AddIssue(SDF::kIssueCIDTooLarge);
                return;
            }
            start = nullptr;
        }
    }
}

CMapStm::~CMapStm() = default;

void CMapStm::Parse(Filters::Filter& program) {
    CMapStmParser parser(&program);
    CMapReader(*this, parser).Read();
}

void CMapStm::SetUseCMap(std::unique_ptr<CMap> parent) {
    m_usecmap = std::move(parent);
    if (m_usecmap && !m_usecmap->IsOneByte()) m_one_byte = false;
}

void CMapStm::SetNameIfEmpty(const char* name) {
    if (m_name.empty() && name) m_name = name;
}

bool CMapStm::IsHorizontalMode() const {
    if (mp_stm) {
        if (SDF::Obj* mode = mp_stm->FindObj(SDF::Name("WMode"))) {
            if (mode->IsNumber()) return std::trunc(mode->GetNumber()) != 1.0;
        }
    }
    return m_horizontal;
}

// Storage ---------------------------------------------------------------------------

namespace {

// The key of the UTF-16 pair of a supplementary code point (the units read
// as one 4-byte code); any other code as it is.
UInt32 UnicodeKey(UInt32 code) {
    if (code < 0x10000 || code > 0x10FFFF) return code;
    const UInt32 v = code - 0x10000;
    return ((0xD800 | (v >> 10)) << 16) | (0xDC00 | (v & 0x3FF));
}

}  // namespace

void CMapStm::CountEntry() {
    if (m_entry_count >= kCMapMaxMappings) {
        Common::ReportText(KZR_SITE("m_entry_count < kCMapMaxMappings", "ParseCMap"),
                           "Invalid CMap: too many mappings");
    }
    ++m_entry_count;
}

CMapStm::Entry CMapStm::StoreValue(const Value& value) {
    Entry entry;
    entry.m_size = static_cast<UInt32>(value.size());
    entry.m_at = m_values.size();
    m_values.insert(m_values.end(), value.begin(), value.end());
    return entry;
}

void CMapStm::AddSingle(Int32 len, UInt32 code, const Value& value) {
    if (len < 1 || len > 4) return;
    Map& map = m_single[len - 1];
    // Programs list their codes in order mostly: a code past the last one
    // goes at the end without a search.
    const auto at = !map.empty() && code > std::prev(map.end())->first ? map.end() : map.lower_bound(code);
    if (at != map.end() && at->first == code) return;  // the first mapping of a code wins
    CountEntry();
    map.emplace_hint(at, code, StoreValue(value));
}

void CMapStm::AddRange(Int32 len, UInt32 lo, const Value& value, UInt32 hi, RangeRecord& last) {
    if (len < 1 || len > 4 || hi < lo) return;
    Map& map = m_ranges[len - 1];
    if (last.m_set && lo == last.m_start && value == last.m_value && !map.empty()) {
        if (last.m_end >= hi || lo == last.m_end) return;
        // The range extends the one stored last: its end moves.
        auto old_end = map.find(last.m_end);
        if (old_end != map.end() && old_end->second.m_end) {
            map.erase(old_end);
            --m_entry_count;
        }
    }
    auto start = map.lower_bound(lo);
    if (start == map.end() || start->first != lo) {
        CountEntry();
        start = map.emplace_hint(start, lo, StoreValue(value));
    }
    // hi > lo: the end marker goes after the start entry.
    auto end = map.lower_bound(hi);
    if (end == map.end() || end->first != hi) {
        CountEntry();
        map.emplace_hint(end, hi, Entry{true, 0, 0});
    } else {
        end->second = Entry{true, 0, 0};
    }
    last.m_set = true;
    last.m_start = lo;
    last.m_value = value;
    last.m_end = hi;
}

bool CMapStm::FindInRanges(Int32 len, UInt32 code, Value& out) const {
    if (len < 1 || len > 4) return false;
    const Map& map = m_ranges[len - 1];
    auto it = map.lower_bound(code);
    if (it == map.end()) return false;
    if (!it->second.m_end) {
        if (it->first != code) return false;  // a gap before the next range
        CopyValue(it->second, out);
        return true;
    }
    if (it == map.begin()) return false;
    auto start = std::prev(it);
    if (start->second.m_end) return false;  // two ends in a row: no range here
    CopyValue(start->second, out);
    if (!out.empty()) out.back() = static_cast<Int32>(static_cast<UInt32>(out.back()) + (code - start->first));
    return true;
}

bool CMapStm::FindAt(Int32 len, UInt32 code, Value& out) const {
    if (len < 1 || len > 4) return false;
    const Map& map = m_single[len - 1];
    auto it = map.find(code);
    if (it != map.end()) {
        CopyValue(it->second, out);
        return true;
    }
    return FindInRanges(len, code, out);
}

bool CMapStm::Find(UInt32 code, Value& out) const {
    for (Int32 len = 1; len <= 3; ++len) {
        if (FindAt(len, code, out)) return true;
    }
    // Only a 4-byte code can be a surrogate pair: a code point that ReadCode
    // made of one is found again under the pair, while a 3-byte code of the
    // same value (<01F600>) was looked up as it is above.
    const UInt32 key = UnicodeKey(code);
    if (FindAt(4, key, out)) return true;
    return key != code && FindAt(4, code, out);
}

// Look-ups ---------------------------------------------------------------------------

Int32 CMapStm::ReadCode(const UInt8* bytes, Int32 n, UInt32& code, Int32& cid) const {
    Value value;
    UInt32 k = 0;
    for (Int32 len = 1; len <= 4; ++len) {
        k <<= 8;
        if (len <= n && bytes) k |= bytes[len - 1];
        if (!FindAt(len, k, value)) continue;
        code = k;
        cid = value.empty() ? 0 : value[0];
        if (len == 4) {
            const UInt32 high = k >> 16, low = k & 0xFFFF;
            if (high >= 0xD800 && high <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
            }
        }
        return len;
    }
    if (m_usecmap) return m_usecmap->ReadCode(bytes, n, code, cid);
    code = 0;
    cid = 0;
    return 1;
}

Int32 CMapStm::CodeToCID(UInt32 code) const {
    Value value;
    if (Find(code, value)) return value.empty() ? 0 : value[0];
    // The parent reads the code by the same rules.
    if (m_usecmap) return m_usecmap->CodeToCID(code);
    return 0;
}

bool CMapStm::CodeToUnicode(UInt32 code, UInt16* units, Int32 cap, Int32& count) const {
    if (cap < 1 || !units) return false;
    Value value;
    if (Find(code, value)) {
        count = static_cast<Int32>(value.size());
        const std::size_t n = value.size() < static_cast<std::size_t>(cap) ? value.size() : static_cast<std::size_t>(cap);
        for (std::size_t i = 0; i < n; ++i) units[i] = static_cast<UInt16>(value[i] & 0xFFFF);
        return true;
    }
    if (m_usecmap) return m_usecmap->CodeToUnicode(code, units, cap, count);
    units[0] = 0xFFFD;
    count = 1;
    return false;
}

}  // namespace kzr::PDF::Fnt
