// Text objects, text runs and glyph positions of the element builder.
#include <algorithm>

#include "Common/Exception.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "SDF/Obj.h"
#include "SDF/Str.h"

namespace kzr::PDF {

namespace {

void BadTextObject(const char* condition, const char* function) {
    Common::Warn(KZR_SITE(condition, function), "Bad text object");
}

void OutsideTextObject(const char* function) {
    Common::Warn(KZR_SITE("m_is_text_obj", function), "text showing operators can appear only within text object");
}

bool IsTextString(const SDF::Obj* obj) { return obj && obj->IsString(); }

}  // namespace

// Text objects -----------------------------------------------------------------------------

int ElementBuilderImpl::BT() {
    if (m_is_text_obj) Common::Warn(KZR_SITE("m_is_text_obj == false", "BT"), "Text objects can't nest");
    m_is_text_obj = true;
    m_has_text_state = true;
    // The text matrix starts as identity with both points at its origin. Font, spacing and leading
    // live in the graphics state and are not touched.
    m_text_matrix = Common::Matrix2D();
    m_cur_x = m_cur_y = 0;
    m_line_x = m_line_y = 0;
    m_text_length = 0;
    // A zero count ends the walk of an earlier TJ array, so GetTJRun cannot give runs from it
    // inside the new text object.
    m_tj_count = 0;
    m_tj_next = 0;
    m_run_continued = false;
    m_new_line_dx = m_new_line_dy = 0;
    m_element_type = e_text_begin;
    m_ready = true;
    return 0;
}

int ElementBuilderImpl::ET() {
    // m_has_text_state stays set here, so EnsureTextState does not send text that follows ET back
    // to the origin.
    m_is_text_obj = false;
    m_element_type = e_text_end;
    m_ready = true;
    return 0;
}

// An adjustment is in thousandths of the font size, so it is rescaled from the old size, which
// must be read before the new font is set. A pending 200 at size 10 becomes 100 at size 20, and
// both move 2 units. A new size of zero skips the division.
int ElementBuilderImpl::SetFont(const Font& font, double size) {
    GStateImpl& gs = GetGStateImpl();
    // A pending TJ adjustment keeps its distance at the new size.
    if (m_last_pos_adjust != 0 && size != 0) m_last_pos_adjust *= gs.GetFontSize() / size;
    gs.SetFont(font, size);
    return 1;
}

bool ElementBuilderImpl::SetTextFont(SDF::Obj* font_dict, double size) {
    SetFont(Font(font_dict), size);
    return true;
}

int ElementBuilderImpl::Tm(double a, double b, double c, double d, double e, double f) {
    if (!m_is_text_obj) BadTextObject("m_is_text_obj", "Tm");
    // The matrix is replaced, not multiplied. The points are measured in its space and so return
    // to zero, and pending adjustments go because they belonged to the old position.
    m_text_matrix.Set(a, b, c, d, e, f);
    m_has_text_state = true;
    m_has_text_matrix = true;
    m_cur_x = m_cur_y = 0;
    m_line_x = m_line_y = 0;
    m_last_pos_adjust = 0;
    m_extra_adjust = 0;
    return 1;
}

int ElementBuilderImpl::d0(double wx, double wy) {
    GetGStateImpl().SetType3GlyphMetrics({wx, wy});
    return 1;
}

int ElementBuilderImpl::d1(double wx, double wy, double llx, double lly, double urx, double ury) {
    GStateImpl& gs = GetGStateImpl();
    gs.SetType3GlyphMetrics({wx, wy, llx, lly, urx, ury});
    // A glyph opened with d1 takes its colour from the text that shows it, so colour is locked
    // here; d0 leaves it open.
    gs.LockColor();
    return 1;
}

// Damaged content moves or shows text before any BT; it starts where a
// text object would, not from the position of the last path.
void ElementBuilderImpl::EnsureTextState() {
    // BT and Tm set this flag too, so the reset happens only for text that neither of them came
    // before.
    if (m_has_text_state) return;
    m_has_text_state = true;
    m_text_matrix = Common::Matrix2D();
    m_cur_x = m_cur_y = 0;
    m_line_x = m_line_y = 0;
}

// New lines ----------------------------------------------------------------------------

void ElementBuilderImpl::NewLine(double dx, double dy) {
    // This has to come first, since it may put the line start back to the origin and would wipe
    // out the move.
    EnsureTextState();
    m_new_line_dx = dx;
    m_new_line_dy = dy;
    m_extra_adjust = 0;
    m_element_type = e_text_new_line;
    m_ready = true;
    // The move counts from the start of the line, not from the end of the text shown. With the
    // line at (10, 700) and the current point at (55, 700), a move of (0, -12) puts both at (10,
    // 688).
    m_line_x += dx;
    m_line_y += dy;
    m_cur_x = m_line_x;
    m_cur_y = m_line_y;
}

int ElementBuilderImpl::TD(double tx, double ty) {
    if (!m_is_text_obj) BadTextObject("m_is_text_obj", "TD");
    // Leading counts downwards, hence the sign: a move of (0, -12) sets it to 12, and a later TT()
    // moves down by 12 again.
    GetGStateImpl().SetLeading(-ty);
    NewLine(tx, ty);
    return 0;
}

int ElementBuilderImpl::Td(double tx, double ty) {
    NewLine(tx, ty);
    return 0;
}

int ElementBuilderImpl::TT() {
    if (!m_is_text_obj) BadTextObject("m_is_text_obj", "TT");
    NewLine(0, -GetGState().GetLeading());
    return 0;
}

// Text runs ------------------------------------------------------------------------------

void ElementBuilderImpl::TakeTextOperand(OwnedObj operand) { mp_owned_text = std::move(operand); }

// The caller sets m_pos_adjust first, as the metrics depend on it. The start is saved before
// UpdateTextMetrics moves the current point to the end of the run, and the kind must be e_text by
// then because the text queries used there check it.
void ElementBuilderImpl::StartRun(SDF::Obj* run) {
    EnsureTextState();
    mp_text_run = run;
    m_start_x = m_cur_x;
    m_start_y = m_cur_y;
    m_element_type = e_text;
    m_ready = true;
    m_text_copy.clear();
    UpdateTextMetrics();
}

bool ElementBuilderImpl::ShowTextOperand(SDF::Obj* str) {
    if (!m_is_text_obj || m_ready) BadTextObject("m_is_text_obj && !m_ready", "Tj");
    // Without a font nothing is shown or moved, and a pending adjustment is kept for the next
    // text.
    if (!GetGStateImpl().HasFont()) return false;
    // A string operand of another kind shows nothing.
    if (!IsTextString(str)) {
        Common::Warn(KZR_SITE("str->IsString()", "Tj"), "Bad text operand");
        return false;
    }
    mp_text_operand = str;
    // A number that ended an earlier TJ array moves this run instead. Both parts are cleared after
    // StartRun, so they count once.
    m_pos_adjust = m_last_pos_adjust + m_extra_adjust;
    StartRun(str);
    m_extra_adjust = 0;
    m_last_pos_adjust = 0;
    return true;
}

// 0 says that an element is ready and 1 that reading goes on. GetTJRun uses the opposite sense.
int ElementBuilderImpl::Tj(SDF::Obj* str) { return ShowTextOperand(str) ? 0 : 1; }

int ElementBuilderImpl::TjOwned(OwnedObj str) {
    // The pointer is taken before the move, which empties str. The builder then owns the operand,
    // so the pointer stays good until another owned operand replaces it.
    SDF::Obj* operand = str.get();
    TakeTextOperand(std::move(str));
    return Tj(operand);
}

// Sets up the walk over the array and fetches its first run. Later runs come from further GetTJRun
// calls, which continue at m_tj_next.
int ElementBuilderImpl::TJ(SDF::Obj* array) {
    if (!m_is_text_obj) OutsideTextObject("TJ");
    mp_text_operand = array;
    mp_run_object = nullptr;
    m_tj_next = 0;
    // An operand that is no array shows nothing.
    const UInt32 size = array && array->IsArray() ? array->Size() : 0;
    m_tj_count = size > static_cast<UInt32>(INT32_MAX) ? INT32_MAX : static_cast<Int32>(size);
    m_run_continued = false;
    m_pos_adjust = m_last_pos_adjust;
    return GetTJRun() ? 0 : 1;
}

int ElementBuilderImpl::TJOwned(OwnedObj array) {
    SDF::Obj* operand = array.get();
    TakeTextOperand(std::move(array));
    return TJ(operand);
}

// Adds up the numbers before the next string and starts a run with their sum, returning 1, or
// returns 0 at the end of the array. Entered with no adjustment, -50 -70 (B) shows B with -120.
int ElementBuilderImpl::GetTJRun() {
    if (!m_is_text_obj) OutsideTextObject("GetTJRun");
    if (!GetGStateImpl().HasFont()) return 0;
    if (m_pos_adjust != 0 && m_pos_adjust != m_last_pos_adjust) {
        Common::Warn(KZR_SITE("m_pos_adjust == 0 || m_pos_adjust == m_last_pos_adjust", "GetTJRun"),
                     "m_pos_adjust not zero or ending TJ adjustment");
    }
    m_pos_adjust += m_extra_adjust;
    m_extra_adjust = 0;
    mp_run_object = nullptr;
    m_has_run_offset = false;
    bool adjusted = m_pos_adjust != 0;
    SDF::Obj* array = mp_text_operand;
    while (array && m_tj_next < m_tj_count) {
        // The index moves on before the entry is looked at, so during a run it stands one past the
        // run's string. SetTextData relies on that.
        SDF::Obj* entry = array->GetAt(static_cast<UInt32>(m_tj_next++));
        if (!entry) continue;
        if (entry->IsString()) {
            StartRun(entry);
            return 1;
        }
        if (entry->IsNumber()) {
            GetGStateImpl().MarkChanged(GState::e_text_pos_offset);
            m_pos_adjust += entry->GetNumber();
            adjusted = true;
        } else if (entry->IsArray()) {
            const UInt32 n = entry->Size();
            // An entry of two numbers, with an optional third item, places the next run by an
            // offset. It replaces the adjustment gathered so far, while numbers after it add up
            // again from zero. Arrays of another shape are skipped without a warning.
            if ((n == 2 || n == 3) && SDF::Obj::IsNumber(entry->GetAt(0)) && SDF::Obj::IsNumber(entry->GetAt(1))) {
                SDF::Obj* third = n == 3 ? entry->GetAt(2) : nullptr;
                mp_run_object = IsTextString(third) ? third : nullptr;
                m_pos_adjust = 0;
                m_run_offset[0] = entry->GetAt(0)->GetNumber();
                m_run_offset[1] = entry->GetAt(1)->GetNumber();
                m_has_run_offset = true;
                adjusted = true;
            }
        } else {
            Common::Warn(KZR_SITE("false", "GetTJRun"), "Bad TJ");
        }
    }
    m_tj_count = 0;
    m_tj_next = 0;
    m_run_continued = false;
    // Numbers after the last string have no run of their own, so they wait for the next shown
    // text: (A) -250 leaves -250. With no adjustment met in this call, the earlier value stays.
    if (adjusted) m_last_pos_adjust = m_pos_adjust;
    mp_text_run = nullptr;
    m_text_copy.clear();
    return 0;
}

// The operator gives two elements. The new line is returned now, and m_pending_text records that
// the string is still to be shown after it.
int ElementBuilderImpl::Quote(OwnedObj str) {
    SDF::Obj* operand = str.get();
    TakeTextOperand(std::move(str));
    mp_text_operand = operand;
    mp_text_run = operand;
    m_text_copy.clear();
    // The run comes after the new line only when it can be shown: a string
    // in a state with a font, as for Tj.
    m_pending_text = IsTextString(operand) && GetGStateImpl().HasFont();
    m_pos_adjust = 0;
    return TT();
}

int ElementBuilderImpl::DoubleQuote(double aw, double ac, SDF::Obj* str) {
    GStateImpl& gs = GetGStateImpl();
    // Both spacings go into the graphics state, so they hold for later text as well as for this
    // string.
    gs.SetWordSpacing(aw);
    gs.SetCharSpacing(ac);
    mp_text_operand = str;
    mp_text_run = str;
    m_text_copy.clear();
    m_pending_text = IsTextString(str) && gs.HasFont();
    m_pos_adjust = 0;
    return TT();
}

int ElementBuilderImpl::DoubleQuoteOwned(double aw, double ac, OwnedObj str) {
    SDF::Obj* operand = str.get();
    TakeTextOperand(std::move(str));
    return DoubleQuote(aw, ac, operand);
}

// Glyph positions ----------------------------------------------------------------------------

double ElementBuilderImpl::CalcGlyphPositions(const Element& element, std::vector<double>& positions,
                                              std::vector<Int32>& code_lengths, double& x, double& y,
                                              UInt32* consumed, double start_x, double start_y,
                                              const Font* state_font) {
    // Walks the codes from the start point, storing one x, y pair for each, and leaves x and y
    // where the next glyph would go. The result is the sum of the advances, without the leading
    // adjustment.
    x = start_x;
    y = start_y;
    positions.clear();
    // Only Type0 fonts fill this list. For other fonts it stays empty, which means one byte for
    // each code.
    code_lengths.clear();

    const GState& gs = element.GetGState();
    const double rise = gs.GetTextRise();
    // A copy of the handle only where the caller holds none.
    const Font copy = state_font ? Font() : gs.GetFont();
    const Font& font = state_font ? *state_font : copy;
    const double size = gs.GetFontSize();
    const double char_spacing = gs.GetCharSpacing();
    const double word_spacing = gs.GetWordSpacing();
    const double hs = gs.GetHorizontalScale() / 100;
    const int type = font.GetType();
    const bool horizontal = font.IsHorizontalMode();
    // Glyph widths are in thousandths of the font size: 500 at size 12 gives 6 units. A Type3 font
    // brings its own scale in its font matrix.
    const double scale = type == Font::e_Type3 ? size * font.GetType3FontMatrix().a : 0.001 * size;

    const UInt8* data = element.GetTextData();
    const Int32 data_size = data ? std::max<Int32>(element.GetTextDataSize(), 0) : 0;

    const double adjust = element.GetPosAdjustment();
    // A positive adjustment moves back against the writing direction: 100 at size 10 and full
    // horizontal scale takes 1 from x. Vertical text moves in y, where horizontal scale has no
    // part.
    if (adjust != 0) {
        if (horizontal) {
            x -= adjust * 0.001 * size * hs;
        } else {
            y -= adjust * 0.001 * size;
        }
    }

    positions.reserve(static_cast<std::size_t>(data_size) * 2);
    Font descendant;
    double total = 0;
    Int32 at = 0;
    while (at < data_size) {
        Int32 length = 1;
        double advance = 0;
        if (type == Font::e_Type0) {
            UInt32 code = 0;
            UInt32 cid = 0;
            length = font.MapToCID(data + at, data_size - at, &code, &cid);
            // A code takes at least a byte, or the walk would not end.
            if (length < 1) length = 1;
            code_lengths.push_back(length);
            // Word spacing applies to code 32 only when it is a single byte; a two-byte code of
            // the same value gets none.
            const double ws = code == 32 && length == 1 ? word_spacing : 0;
            if (horizontal) {
                // Spacing is added before the horizontal scale, so it is scaled too. Width 500 at
                // size 12 with character spacing 1 and a scale of 50 advances (6 + 1) * 0.5 = 3.5.
                advance = (font.GetWidth(code) * scale + char_spacing + ws) * hs;
                positions.push_back(x);
                positions.push_back(y + rise);
                x += advance;
            } else {
                // The descendant font is needed only for vertical metrics, so it is fetched at the
                // first such glyph and kept for the rest.
                if (descendant.IsEmpty()) descendant = font.GetDescendant();
                double vx = 0;
                double vy = 0;
                const double v = descendant.GetVerticalAdvance(cid, &vx, &vy);
                advance = v * scale + char_spacing + ws;
                positions.push_back(x - scale * vx);
                // The rise moves along the text space's y axis in either
                // writing mode.
                positions.push_back(y - scale * vy + rise);
                y += advance;
            }
        } else {
            const UInt32 code = data[at];
            const double ws = code == 32 ? word_spacing : 0;
            advance = (font.GetWidth(code) * scale + char_spacing + ws) * hs;
            positions.push_back(x);
            positions.push_back(y + rise);
            x += advance;
        }
        total += advance;
        // The last code may claim more bytes than are left.
        at = length > INT32_MAX - at ? INT32_MAX : at + length;
    }
    // This can exceed the data size: three bytes read as two-byte codes end at 4.
    if (consumed) *consumed = static_cast<UInt32>(at);
    return total;
}

// Glyph positions share m_path_points with path construction, so an unfinished path must be set
// aside before text is shown. The current point ends up after the run.
void ElementBuilderImpl::UpdateTextMetrics() {
    // The positions are of the run's own bytes; a copy is made again below
    // when they end inside a code.
    m_text_copy.clear();
    UInt32 consumed = 0;
    // The state is the builder's own and nothing below changes it.
    m_text_length = CalcGlyphPositions(*this, m_path_points, m_code_lengths, m_cur_x, m_cur_y, &consumed,
                                       m_start_x, m_start_y, &GetGStateImpl().FontRef());
    const UInt32 size = IsTextString(mp_text_run) ? mp_text_run->Size() : 0;
    // The last code reached past the string, so a copy filled up with zero bytes stands in for it.
    // Three bytes with 4 consumed give a copy of 4 whose last byte is 0.
    if (mp_text_run && size < consumed) {
        const UInt8* bytes = mp_text_run->GetBuffer();
        m_text_copy.assign(consumed, 0);
        if (size > 0) std::copy(bytes, bytes + size, m_text_copy.begin());
    }
}

// Text queries ---------------------------------------------------------------------------

const UInt8* ElementBuilderImpl::GetTextData() const {
    if (m_element_type != e_text) BadTextObject("m_element_type == e_text", "GetTextData");
    // The padded copy comes first here and in GetTextDataSize, so that pointer and size describe
    // the same bytes.
    if (!m_text_copy.empty()) return m_text_copy.data();
    return IsTextString(mp_text_run) ? mp_text_run->GetBuffer() : nullptr;
}

Int32 ElementBuilderImpl::GetTextDataSize() const {
    if (m_element_type != e_text || !mp_text_run) {
        BadTextObject("m_element_type == e_text && mp_text_run", "GetTextDataSize");
    }
    if (!m_text_copy.empty()) return static_cast<Int32>(m_text_copy.size());
    if (!IsTextString(mp_text_run)) return 0;
    const UInt32 size = mp_text_run->Size();
    return size > static_cast<UInt32>(INT32_MAX) ? INT32_MAX : static_cast<Int32>(size);
}

Common::Matrix2D ElementBuilderImpl::GetTextMatrix() const {
    if (m_element_type != e_text && m_element_type != e_text_new_line) {
        BadTextObject("m_element_type == e_text || m_element_type == e_text_new_line", "GetTextMatrix");
    }
    // This is the matrix of the last BT, Tm or SetTextMatrix. Line moves are kept in m_line_x and
    // m_line_y and are not part of it.
    return m_text_matrix;
}

CharIterator ElementBuilderImpl::GetCharIterator() const {
    // Each glyph has two numbers in the array, its x and its y.
    std::size_t count = m_path_points.size() / 2;
    const Int32* lengths = nullptr;
    if (!m_code_lengths.empty()) {
        // Positions replaced after the metrics may outnumber the lengths.
        count = std::min(count, m_code_lengths.size());
        lengths = m_code_lengths.data();
    }
    const Int32 n = count > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<Int32>(count);
    return CharIterator(n, GetPathPoints(), lengths, GetTextData(), GetTextDataSize());
}

double ElementBuilderImpl::GetTextLength() const {
    if (m_element_type != e_text) BadTextObject("m_element_type == e_text", "GetTextLength");
    // A length set for a continued run takes the place of the measured one, but only when it is
    // positive.
    if (m_run_continued && m_run_length > 0) return m_run_length;
    return m_text_length;
}

bool ElementBuilderImpl::GetRunPosition(double& x, double& y) const {
    // On false, x and y keep the caller's values.
    if (!m_has_run_position) return false;
    x = m_run_x;
    y = m_run_y;
    return true;
}

void ElementBuilderImpl::SetRunPosition(double x, double y) {
    m_run_x = x;
    m_run_y = y;
    m_has_run_position = true;
}

double ElementBuilderImpl::GetPosAdjustment() const {
    if (m_element_type != e_text) BadTextObject("m_element_type == e_text", "GetPosAdjustment");
    return m_pos_adjust;
}

const double* ElementBuilderImpl::GetRunOffset() const {
    // An offset left from an earlier run is not reported unless the current run is a continued
    // one.
    return m_run_continued && m_has_run_offset ? m_run_offset : nullptr;
}

SDF::Obj* ElementBuilderImpl::GetRunObject() const { return m_run_continued ? mp_run_object : nullptr; }

std::pair<double, double> ElementBuilderImpl::GetNewTextLineOffset() const {
    if (m_element_type != e_text && m_element_type != e_text_new_line) {
        BadTextObject("m_element_type == e_text || m_element_type == e_text_new_line", "GetNewTextLineOffset");
    }
    return {m_new_line_dx, m_new_line_dy};
}

void ElementBuilderImpl::SetNewTextLineOffset(double dx, double dy) {
    // Only the reported offset changes; the line start and current point were already moved by
    // NewLine.
    m_new_line_dx = dx;
    m_new_line_dy = dy;
}

void ElementBuilderImpl::SetTextMatrix(double a, double b, double c, double d, double h, double v) {
    // Unlike Tm, this leaves the points and pending adjustments alone, so only the matrix of the
    // element at hand changes.
    m_text_matrix.Set(a, b, c, d, h, v);
    m_has_text_matrix = true;
}

void ElementBuilderImpl::SetTextData(const UInt8* bytes, Int32 length) {
    // Null bytes or a length of zero or less give an empty string, which is how a caller removes
    // the text but keeps the element.
    const UInt32 count = bytes && length > 0 ? static_cast<UInt32>(length) : 0;
    if (mp_text_operand && mp_text_operand->IsArray()) {
        // The string of the current run, in its place in the TJ array.
        if (mp_text_operand->Size() == 0 || m_tj_next < 1) return;
        SDF::Obj* entry = mp_text_operand->GetAt(static_cast<UInt32>(m_tj_next - 1));
        // The entry is changed inside the array itself, so the operand carries the new text.
        // Positions and text length are not measured again in either branch.
        if (IsTextString(entry)) entry->SetString(bytes, count);
        return;
    }
    OwnedObj str(new SDF::Str(bytes, count));
    // Both pointers are taken before the move. Assigning mp_owned_text releases the operand held
    // until then, so nothing may point to the old one afterwards.
    mp_text_operand = str.get();
    mp_text_run = str.get();
    mp_owned_text = std::move(str);
    m_text_copy.clear();
}

}  // namespace kzr::PDF
