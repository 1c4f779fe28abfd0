// Writing objects in PDF syntax: the exact bytes of every object in a saved
// file. Object streams, cross-reference offsets and incremental saves are
// computed from these bytes, so nothing is written around an object and the
// choices below (escapes, blanks, line feeds) must stay as they are.
//
// Containers are written recursively; the depth is bounded by
// kMaxSyntaxNesting across arrays, dictionaries and stream dictionaries, the
// depth the tokenizer reads, so a tree built deeper in memory fails instead
// of writing a file that cannot be read back. A
// container never holds itself directly (Container refuses it), and
// references are written as "n g R" without being followed.
#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SDFLimits.h"
#include "SDF/SaveContext.h"
#include "SDF/Str.h"
#include "SDF/StringEncryption.h"

namespace kzr::SDF {

namespace {

// Containers being written on this thread, outermost first.
thread_local UInt32 t_write_depth = 0;

class WriteDepthGuard {
public:
    WriteDepthGuard() {
        if (t_write_depth >= kMaxSyntaxNesting) {
            Common::Report<Common::Exception>({"depth < kMaxSyntaxNesting", __LINE__,
                                                   "SDF/ObjWrite", "Write"}, "%s",
                                                   "Exceeds maximum nesting level");
        }
        ++t_write_depth;
    }
    ~WriteDepthGuard() { --t_write_depth; }
    WriteDepthGuard(const WriteDepthGuard&) = delete;
    WriteDepthGuard& operator=(const WriteDepthGuard&) = delete;
};

// Bytes a name may hold unescaped. Everything else, "#" included, becomes
// "#" and two hexadecimal digits, so a reader gets back the same bytes.
constexpr bool IsRegularNameByte(unsigned char c) {
    switch (c) {
    case 0x21: case 0x22: case 0x24: case 0x26: case 0x27: case 0x3D: case 0x5C:
    case 0x7C: case 0x7E:
        return true;
    default:
        return (c >= 0x2A && c <= 0x2E) || (c >= 0x30 && c <= 0x3B) || (c >= 0x3F && c <= 0x5A) ||
               (c >= 0x5E && c <= 0x7A);
    }
}

// Bytes a literal string holds unescaped.
constexpr bool IsPlainStringByte(unsigned char c) {
    return c >= 0x20 && c <= 0x7E && c != '(' && c != ')' && c != '\\';
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

void WriteHexString(Filters::FilterWriter& writer, const UInt8* bytes, UInt32 n) {
    writer.WriteUChar('<');
    writer.WriteHex(bytes, n);
    writer.WriteUChar('>');
}

void WriteLiteralString(Filters::FilterWriter& writer, const UInt8* bytes, UInt32 n) {
    writer.WriteUChar('(');
    UInt32 i = 0;
    while (i < n) {
        UInt32 run = i;
        while (run < n && IsPlainStringByte(bytes[run])) ++run;
        if (run > i) {
            writer.WriteBuffer(bytes + i, run - i);
            i = run;
            if (i == n) break;
        }
        const unsigned char c = bytes[i];
        writer.WriteUChar('\\');
        switch (c) {
        case 0x08: writer.WriteUChar('b'); break;
        case 0x09: writer.WriteUChar('t'); break;
        case 0x0A: writer.WriteUChar('n'); break;
        case 0x0C: writer.WriteUChar('f'); break;
        case 0x0D: writer.WriteUChar('r'); break;
        case '(': case ')': case '\\': writer.WriteUChar(c); break;
        default: {
            // A short escape followed by a digit would swallow that digit.
            const bool digit_follows = i + 1 < n && bytes[i + 1] >= '0' && bytes[i + 1] <= '9';
            if (c >= 0x40 || digit_follows) writer.WriteUChar(static_cast<unsigned char>('0' + (c >> 6)));
            if (c >= 0x08 || digit_follows) writer.WriteUChar(static_cast<unsigned char>('0' + ((c >> 3) & 7)));
            writer.WriteUChar(static_cast<unsigned char>('0' + (c & 7)));
            break;
        }
        }
        ++i;
    }
    writer.WriteUChar(')');
}

// A dictionary value that does not start with a delimiter needs a blank
// after its key. IsIndirect comes first so that a reference is never loaded
// to decide.
bool NeedsBlankBefore(const Obj* value) {
    return !value || value->IsIndirect() || value->IsNumber() || value->IsBool() ||
           value->IsNull();
}

void WriteValue(const Obj* value, Filters::FilterWriter& writer, SaveContext* context) {
    if (value) {
        value->Write(writer, context);
    } else {
        writer.WriteBuffer("null", 4);
    }
}

}  // namespace

void Null::Write(Filters::FilterWriter& writer, SaveContext*) const { writer.WriteBuffer("null", 4); }

void Bool::Write(Filters::FilterWriter& writer, SaveContext*) const {
    if (m_value) {
        writer.WriteBuffer("true", 4);
    } else {
        writer.WriteBuffer("false", 5);
    }
}

void Number::Write(Filters::FilterWriter& writer, SaveContext* context) const {
    if (context && context->mp_number_text_state && context->m_number_text_lookup) {
        StringRef text;
        if (context->m_number_text_lookup(context->mp_number_text_state, *this, text)) {
            writer.WriteBuffer(text);
            return;
        }
    }
    writer.WriteReal(m_value);
}

void Name::Write(Filters::FilterWriter& writer, SaveContext*) const {
    writer.WriteUChar('/');
    const auto* text = reinterpret_cast<const unsigned char*>(GetNameText());
    const unsigned char* run = text;
    for (const unsigned char* p = text; *p; ++p) {
        if (IsRegularNameByte(*p)) continue;
        if (p > run) writer.WriteBuffer(run, static_cast<UInt64>(p - run));
        writer.WriteUChar('#');
        writer.WriteUChar(kHexDigits[*p >> 4]);
        writer.WriteUChar(kHexDigits[*p & 15]);
        run = p + 1;
    }
    if (*run) writer.WriteString(reinterpret_cast<const char*>(run));
}

void Str::Write(Filters::FilterWriter& writer, SaveContext*) const {
    const UInt8* bytes = m_bytes.data();
    const UInt32 n = m_bytes.size();
    const SDFDoc* doc = GetDoc();
    if (!doc) return WriteLiteralString(writer, bytes, n);
    const SDFDocImpl& impl = *doc->GetImpl();
    // Off while objects go into an object stream, which is encrypted whole.
    // The trailer's strings and the Encrypt dictionary's are never
    // encrypted: a reader needs them to find the key.
    if (impl.m_security.m_encrypt_strings) {
        if (iStringEncrypter* encrypter = GetStringEncrypter(impl)) {
            const UInt32 obj_num = GetObjNum();
            if (obj_num != 0 && obj_num != impl.m_security.m_encrypt_obj_num) {
                ByteBuffer copy;
                copy.AssignBytes(bytes, n);
                encrypter->EncryptString(copy, obj_num, GetGenNum());
                return WriteHexString(writer, copy.data(), copy.size());
            }
        }
    }
    if (impl.m_save.m_hex_strings) return WriteHexString(writer, bytes, n);
    WriteLiteralString(writer, bytes, n);
}

void Array::Write(Filters::FilterWriter& writer, SaveContext* context) const {
    WriteDepthGuard guard;
    writer.WriteUChar('[');
    const UInt32 n = m_items.size();
    // Elements on the current line after the first: the first line holds 51
    // elements, every further line 50.
    UInt32 on_line = 0;
    for (UInt32 i = 0; i < n; ++i) {
        WriteValue(m_items[i], writer, context);
        if (i + 1 == n) break;
        if (on_line == 50) {
            writer.WriteUChar('\n');
            on_line = 1;
        } else {
            writer.WriteUChar(' ');
            ++on_line;
        }
    }
    writer.WriteUChar(']');
}

void Dict::Write(Filters::FilterWriter& writer, SaveContext* context) const {
    WriteDepthGuard guard;
    writer.WriteBuffer("<<", 2);
    for (const auto& entry : m_map) {
        entry.first->Write(writer, context);
        if (NeedsBlankBefore(entry.second)) writer.WriteUChar(' ');
        WriteValue(entry.second, writer, context);
    }
    writer.WriteBuffer(">>", 2);
}

}  // namespace kzr::SDF
