/*
 * Stores the text that a group of runs shares and cuts text into pieces by the kind of face that
 * can show them. Appending new bytes clears the segmented mark, so segments have to be set after
 * the last append. The split walks the text through the decoder, which consumes at least one byte
 * per step, and starts a new piece where the kind changes.
 */
#include "Layout/Model/RunTextBuffer.h"

#include "Common/Exception.h"
#include "Common/UTF8Repair.h"
#include "Common/UnicodeUtils.h"

namespace kzr::Layout {

std::shared_ptr<RunTextBuffer> RunTextBuffer::Make(std::string_view text) {
    auto buffer = std::make_shared<RunTextBuffer>();
    buffer->Append(text);
    return buffer;
}

// The result is a total, not what is left: with 500 bytes held inline, 511 means 11 more fit.
UInt32 RunTextBuffer::Room() const noexcept {
    const UInt32 capacity = m_bytes.capacity();
    return capacity > kInlineBytes ? capacity - 1 : kInlineBytes - 1;
}

void RunTextBuffer::Append(std::string_view text) {
    if (text.empty()) return;
    // The vector counts in 32 bits: a longer text must not wrap its count.
    if (UInt64{text.size()} + m_bytes.size() >= UInt64{0xFFFFF000})
        Common::ReportText<StorageCapacityException>(KZR_SITE("text.size() + Size() < 0xFFFFF000", KZR_FUNCTION),
                                                     "required buffer exceeds maximum size", 0);
    m_bytes.AppendBytes(text.data(), static_cast<UInt32>(text.size()));
    // The old segments stay stored, so ask IsSegmented() before using Segments(). An empty append
    // has returned above and keeps them valid.
    m_segmented = false;
}

UInt32 DecodeOrReplace(std::string_view text, std::size_t at, std::size_t& used) {
    used = UTF8SequenceLength(reinterpret_cast<const unsigned char*>(text.data() + at), text.size() - at);
    if (used == 0) {
        used = 1;  // a stray byte still moves the walk on
        return 0xFFFD;
    }
    UInt32 c = 0;
    std::size_t decoded = 0;
    Uni::CodePoint_from_UTF8(text.data() + at, used, c, decoded);
    return decoded == used ? c : 0xFFFD;
}

bool IsFallbackSymbol(UInt32 c) {
    return (c >= 0x2190 && c <= 0x21FF) || (c >= 0x2400 && c <= 0x243F) || (c >= 0x2500 && c <= 0x27BF) ||
           (c >= 0x27F0 && c <= 0x27FF) || (c >= 0x2900 && c <= 0x297F) || (c >= 0x2B00 && c <= 0x2BFF) ||
           (c >= 0x1F000 && c <= 0x1F0FF) || (c >= 0x1F300 && c <= 0x1FAFF) || (c >= 0x1FB00 && c <= 0x1FBFF);
}

namespace {

// Never starts a piece of its own.
bool IsJoiner(UInt32 c) { return c < 0x20 || c == 0x20 || c == 0xFEFF || c == 0x200B || c == 0xF8FF; }

}  // namespace

FlexVector<FallbackPiece, 8> SplitByCoverage(std::string_view text, const iCoverage* coverage) {
    FlexVector<FallbackPiece, 8> pieces;
    const bool has = coverage && !coverage->IsEmpty();
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t used = 0;
        const UInt32 c = DecodeOrReplace(text, at, used);
        UInt8 kind = 0;
        if (has && ((c < 0x20 || c == 0xFEFF || c == 0x200B || c == 0xF8FF) || coverage->Contains(c)))
            kind = 1;
        else if (IsFallbackSymbol(c))
            kind = 2;
        // Without coverage, "A", a space, U+2600, a space and "B" give three pieces: bytes 0-1 of
        // kind 0, bytes 2-5 of kind 2, byte 6 of kind 0. The second space stays with the symbol
        // although its own kind is 0.
        if (pieces.size() > 0 && (pieces.back().kind == kind || IsJoiner(c)))
            pieces.back().length += static_cast<UInt32>(used);
        else
            pieces.PushBack(FallbackPiece{static_cast<UInt32>(at), static_cast<UInt32>(used), kind});
        at += used;
    }
    return pieces;
}

}  // namespace kzr::Layout
