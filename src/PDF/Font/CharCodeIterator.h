#pragma once
// The character codes of a font program's selected charmap, in FreeType's
// order: a face and the current code. The end value has no face and the
// code kNoCharCode; a charmap without codes starts exhausted. Stepping asks
// the face for the next code under the FreeType lock, so an iterator is
// valid while the font that gave it keeps its program (for the font's life)
// and is used under the font mutex like every glyph operation.
#include "Common/Types.h"

struct FT_FaceRec_;

namespace kzr::PDF {

class CharCodeIterator {
public:
    static constexpr UInt32 kNoCharCode = 0xFFFFFFFFu;

    CharCodeIterator() noexcept = default;
    CharCodeIterator(FT_FaceRec_* face, UInt32 code) noexcept : mp_face(face), m_code(code) {}

    FT_FaceRec_* GetFace() const noexcept { return mp_face; }
    UInt32 GetCode() const noexcept { return m_code; }
    UInt32 operator*() const noexcept { return m_code; }
    bool IsExhausted() const noexcept { return !mp_face || m_code == kNoCharCode; }
    // The next code of the charmap; past the last one, the end value.
    CharCodeIterator& operator++();

    // Every exhausted iterator equals the end value, whatever face it came
    // from, so that a loop over an empty charmap ends at once.
    bool operator==(const CharCodeIterator& other) const noexcept {
        if (IsExhausted() || other.IsExhausted()) return IsExhausted() == other.IsExhausted();
        return mp_face == other.mp_face && m_code == other.m_code;
    }
    bool operator!=(const CharCodeIterator& other) const noexcept { return !(*this == other); }

private:
    FT_FaceRec_* mp_face = nullptr;
    UInt32 m_code = kNoCharCode;
};

}  // namespace kzr::PDF
