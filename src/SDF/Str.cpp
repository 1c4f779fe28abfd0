/*
 * Keeps a PDF string as raw bytes in m_bytes and converts only at the edges. Text comes in through
 * ToPDFText and goes out through GetAsPDFText, while byte input is stored unchanged. Both setters
 * call PrepareChange before the bytes change and SetDirty after.
 */
#include "SDF/Str.h"

#include <climits>
#include <cstring>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "SDF/ObjVisitor.h"

namespace kzr::SDF {

namespace {

// The PDF text-string form of a text, asked for its size first.
void ToPDFText(const UString& text, FlexVector<UInt8, 0>& out) {
    const int n = text.ConvertToPDFText(nullptr, 0, false);
    KZR_VERIFY(n >= 0, "text conversion failed");
    out.Resize(static_cast<UInt32>(n));
    if (n > 0) text.ConvertToPDFText(reinterpret_cast<char*>(out.data()), n, false);
}

}  // namespace

Str::Str(const UInt8* bytes, UInt32 count) { m_bytes.AssignBytes(bytes, count); }

Str::Str(const char* text) {
    // StringRef measures up to the NUL, so data with zero bytes inside needs the constructor that
    // takes a count.
    const StringRef bytes(text);
    m_bytes.AssignBytes(bytes.data(), bytes.size());
}

Str::Str(const UString& text) { ToPDFText(text, m_bytes); }

Str::~Str() = default;

int Str::GetType() const { return e_string; }
void Str::Accept(ObjVisitor& visitor) { visitor.Visit(*this); }
// The copy is built from the bytes alone; the owner link is not passed on.
Obj* Str::Clone() const { return new Str(m_bytes.data(), m_bytes.size()); }
bool Str::IsString() const { return true; }
UInt32 Str::Size() const { return m_bytes.size(); }

// Null for an empty string, so callers go by Size().
const UInt8* Str::GetBuffer() const { return m_bytes.empty() ? nullptr : m_bytes.data(); }

StringRef Str::GetBytes() const noexcept {
    return StringRef(reinterpret_cast<const char*>(m_bytes.data()), m_bytes.size());
}

void Str::GetAsPDFText(UString& out) const {
    if (m_bytes.empty()) {
        out = UString();
        return;
    }
    // UString counts in int.
    KZR_VERIFY(m_bytes.size() <= static_cast<UInt32>(INT_MAX), "string too long for a text");
    out.Assign(reinterpret_cast<const char*>(m_bytes.data()), static_cast<int>(m_bytes.size()),
               UString::e_pdftext);
}

std::string Str::GetAsPDFText() const {
    UString text;
    GetAsPDFText(text);
    return text.ConvertToUtf8();
}

void Str::SetString(const UInt8* bytes, UInt32 count) {
    PrepareChange();
    m_bytes.AssignBytes(bytes, count);  // leaves the old bytes when it throws
    SetDirty(true, nullptr);
}

void Str::SetString(const UString& text) {
    FlexVector<UInt8, 0> bytes;
    // Converted into a local buffer before PrepareChange, so a failed conversion throws while the
    // object is still untouched.
    ToPDFText(text, bytes);
    PrepareChange();
    m_bytes.Swap(bytes);
    SetDirty(true, nullptr);
}

}  // namespace kzr::SDF
