/*
 * Chooses the font face for a text style and gathers the characters faces are asked to cover. A
 * style switch builds a request, compares it with the last one, looks through recent choices, then
 * searches the provider chain and at last the fallback families. FindFont leaves the face and its
 * request in members, where the sizing, metric and output methods read them. The collected
 * character sets feed the requests, so a change to them has to clear the recent choices.
 */
#include "Layout/Paginate/PaginationFonts.h"

#include <algorithm>

#include "Common/Exception.h"
#include "FontSupport/FreeTypeException.h"
#include "FontSupport/FreeTypeFace.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/FontsTextState.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Model/TextShaping.h"
#include "Layout/Model/iContentNode.h"
#include "Layout/Paginate/PackedFontLibrary.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationMonitor.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Style/FontResolution.h"
#include "Layout/Style/SimpleListItemInfo.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {

namespace {

// The style's request, its characters taken from the context's sets.
void FontsBuildRequest(const iTextStyle& style, FontRequest& request, StyleCharacterSets* sets) {
    BuildFontRequest(style, request, nullptr);
    // Class 1 keeps whatever codepoints BuildFontRequest gave it; other classes have them replaced
    // by the set stored under the style's key. Callers pass null `sets` for a request without
    // collected characters.
    if (sets != nullptr && style.GetTextClass() != 1) {
        const std::string key = StyleCharacterKey(style);
        request.GetCodepoints() = sets->FindOrAdd(StringRef(key.data(), static_cast<UInt32>(key.size())));
    }
}

ScriptPosition FontsScriptPosition(const iTextStyle& style) {
    // Superscript wins when a style sets both flags.
    if (style.GetSuperScript()) return ScriptPosition::e_superscript;
    if (style.GetSubScript()) return ScriptPosition::e_subscript;
    return ScriptPosition::e_normal;
}

bool FontsListed(const std::vector<StringRef>& list, StringRef name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

void RemapIntoSymbolRange(CodepointSet& codepoints, UInt32 base) {
    // Single-byte codes and the private-use window land on base | low byte;
    // the window is at most 256 low bytes, so wide ranges stay cheap.
    constexpr UInt64 kWindowStart = 0xE001;
    constexpr UInt64 kWindowEnd = 0xF900;
    bool low_bytes[256] = {};
    CodepointSet kept;
    // Each range is cut at 256, 0xE001 and 0xF900, and `start` moves past each piece. For 0x20 up
    // to but excluding 0xE003, the low bytes 0x20 to 0xFF are marked, 0x100 to 0xE000 is kept, and
    // 0xE001 and 0xE002 mark bytes 1 and 2.
    for (const CodepointRange& r : codepoints) {
        UInt64 start = r.start;
        const UInt64 end = r.End();
        const auto mark = [&](UInt64 from, UInt64 to) {
            if (to - from >= 256) {
                std::fill(std::begin(low_bytes), std::end(low_bytes), true);
                return;
            }
            for (UInt64 cp = from; cp < to; ++cp) low_bytes[cp & 0xFF] = true;
        };
        if (start < 256) {
            const UInt64 stop = std::min<UInt64>(end, 256);
            mark(start, stop);
            start = stop;
        }
        if (start >= end) continue;
        if (start < kWindowStart) {
            const UInt64 stop = std::min(end, kWindowStart);
            kept.AppendRange(static_cast<UInt32>(start), static_cast<UInt32>(stop - start));
            start = stop;
        }
        if (start < end && start < kWindowEnd) {
            const UInt64 stop = std::min(end, kWindowEnd);
            mark(start, stop);
            start = stop;
        }
        if (start < end) kept.AppendRange(static_cast<UInt32>(start), static_cast<UInt32>(end - start));
    }
    std::vector<UInt32> mapped;
    // Ascending bytes give the sorted list that AssignSortedCodepoints takes, given a base whose
    // low byte is zero. Base 0xF100 with byte 0x41 gives 0xF141.
    for (UInt32 b = 0; b < 256; ++b)
        if (low_bytes[b]) mapped.push_back(base | b);
    CodepointSet out;
    if (!mapped.empty()) out.AssignSortedCodepoints(mapped.data(), static_cast<UInt32>(mapped.size()));
    out.Union(kept);
    codepoints = std::move(out);
}

PaginationFonts& PaginationContextCore::Fonts() {
    if (!m_fonts) {
        auto fonts = std::make_shared<PaginationFonts>(m_document, FontLibrary());
        // The providers the core was built with, in their order; the box
        // font library among them is the last resort.
        for (const std::shared_ptr<FontSupport::iFontProvider>& provider : m_font_providers) {
            if (!provider) continue;
            // The cast has no runtime check: a provider with this name must be a
            // PackedFontLibrary. Only the first one becomes the fallback; a second is appended
            // like the others.
            if (provider->GetName() == StringRef("BoxFontLibrary") && !fonts->Chain().FallbackLibrary())
                fonts->Chain().SetFallbackLibrary(std::static_pointer_cast<PackedFontLibrary>(provider));
            else
                fonts->Chain().AppendProvider(provider);
        }
        // Which provider served each face goes to the monitor's run information.
        fonts->Chain().SetMessageSink([this](const std::string& line) {
            // m_message_sink is read for each line, so a sink set or removed later takes effect.
            // The lambda holds the core's address and must not be called after the core is gone.
            if (m_message_sink) m_message_sink->AddToGroup("fonts", line);
        });
        m_fonts = std::move(fonts);
        // A text state installed earlier is left in place. Otherwise m_text.fonts is a plain
        // pointer and m_text_fonts owns the object, so the two have to change together.
        if (m_text.fonts == nullptr) {
            auto view = std::make_shared<FontsTextState<PaginationFonts>>(*m_fonts, &m_text.last_metrics);
            m_text.fonts = view.get();
            m_text_fonts = std::move(view);
        }
    }
    return *m_fonts;
}

PaginationFonts::PaginationFonts(iFlowDocument* document, FT::FreeTypeLibrary* library)
    : m_document(document), m_library(library) {
    // The document may name the family to try first for a requested one.
    if (document != nullptr)
        m_substitute = [document](StringRef family, std::string& substitute) {
            return document->GetNamedValue(family, substitute);
        };
}

PaginationFonts::~PaginationFonts() = default;

void PaginationFonts::BuildChain(const LayoutFontData& data) {
    EmbeddedFontLookup lookup;
    if (m_document != nullptr) {
        iFlowDocument* document = m_document;
        lookup = [document](StringRef family, bool bold, bool italic) {
            return EmbeddedFontBytesOf(document->EmbeddedFontFor(family, bold, italic));
        };
    }
    BuildLayoutFontChain(m_chain, m_library, std::move(lookup), data);
}

UInt32 PaginationFonts::LayoutMode() const { return m_document != nullptr ? m_document->LayoutMode() : 0; }

// Turns a list of wanted libraries into the names to leave out, because the chain takes
// exclusions. With providers A and B and a wish for A, the result is B and BoxFontLibrary. An
// empty wish restricts nothing.
LayoutFontChain::Exclusions PaginationFonts::ExclusionsFor(const Libraries& libraries) const {
    LayoutFontChain::Exclusions exclusions;
    if (libraries.empty()) return exclusions;
    for (const LayoutFontChain::ProviderPtr& provider : m_chain.Providers()) {
        const StringRef name = provider->GetName();
        if (!FontsListed(libraries, name) && !FontsListed(exclusions, name)) exclusions.push_back(name);
    }
    // The box library can be the chain's fallback instead of a listed provider, so the loop may
    // not meet it and it is named here.
    if (!FontsListed(libraries, "BoxFontLibrary") && !FontsListed(exclusions, "BoxFontLibrary"))
        exclusions.push_back("BoxFontLibrary");
    return exclusions;
}

bool PaginationFonts::FindFont(const iTextStyle& style, FontRequest& request, const Libraries& libraries) {
    const LayoutFontChain::Exclusions exclusions = ExclusionsFor(libraries);
    std::string substitute;
    // A lookup that returns false may have written to the string, so it is emptied to mean no
    // substitute.
    if (m_substitute && !m_substitute(request.GetFamilyName(), substitute)) substitute.clear();
    const bool found = m_chain.SelectStyleFont(style.GetFontSize(), request, exclusions,
                                               StringRef(substitute.data(), static_cast<UInt32>(substitute.size())),
                                               kResolution, m_current_face);
    // On failure m_active_request and m_found_for_codepoints keep the values of the last
    // successful lookup.
    if (!found) return false;
    const UInt32 base = m_current_face->GetSymbolBase();
    // The stored request has to name the codes under which such a face holds its glyphs; bases 0
    // and 0xF000 get no remapping. This changes the caller's request, so the Try methods pass a
    // local one.
    if (m_current_face->IsSymbolFont() && base != 0 && base != 0xF000)
        RemapIntoSymbolRange(request.GetCodepoints(), base);
    m_active_request = request;
    // An empty set means the face was accepted without asking for characters; SetCurrentTextStyle
    // uses this to decide whether a forced switch needs a new search.
    m_found_for_codepoints = !request.GetCodepoints().IsEmpty();
    ApplyFaceSize();
    return true;
}

void PaginationFonts::ApplyFaceSize() {
    // Also stops a loop: for script text in mode 1 ScaledFontSize asks for the current face, and
    // without one that would start another style switch.
    if (!m_current_face) return;
    const UInt32 size = static_cast<UInt32>(std::max(0, ScaledFontSize()));
    // Both dimensions share one 64-bit value, the form GetCharSize is compared in: 12 pt is 768 in
    // 26.6 units, giving 0x0000030000000300. An unchanged size is not set again.
    const UInt64 wanted = static_cast<UInt64>(size) << 32 | size;
    if (m_current_face->GetCharSize() != wanted) m_current_face->SetCharSize(size, size);
    if (m_current_face->GetResolution() != kResolution) m_current_face->SetResolution(kResolution);
}

bool PaginationFonts::TryStyleFace(const SimpleTextStyle& style, bool any_coverage, const Libraries& libraries,
                                   const CodepointSet* codepoints) {
    FontRequest request;
    // The collected characters go in only when the caller gives no coverage rule of its own.
    // `any_coverage` wins over `codepoints`, which is then ignored.
    FontsBuildRequest(style, request, (any_coverage || codepoints != nullptr) ? nullptr : &m_char_sets);
    request.ClearOption();
    if (codepoints != nullptr && !any_coverage) request.GetCodepoints() = *codepoints;
    return FindFont(style, request, libraries);
}

bool PaginationFonts::TryStyleFont(const iTextStyle& style, bool suppress, const Libraries& libraries,
                                   const CodepointSet* codepoints) {
    FontRequest request;
    FontsBuildRequest(style, request, (suppress || codepoints != nullptr) ? nullptr : &m_char_sets);
    request.ClearOption();
    if (codepoints != nullptr && !suppress) request.GetCodepoints() = *codepoints;
    return FindFont(style, request, libraries);
}

void PaginationFonts::ResolveFallbackFont(const iTextStyle& style) {
    FontRequest own;
    // This request serves only to get the style's collected characters; the lookups build their
    // own. Each attempt goes through TryStyleFace, so a success leaves its face in m_current_face.
    FontsBuildRequest(style, own, &m_char_sets);
    Layout::ResolveFallbackFont(style, own.GetCodepoints(),
                                [this](const SimpleTextStyle& s, bool any, const Libraries& libs,
                                       const CodepointSet* cps) { return TryStyleFace(s, any, libs, cps); });
}

bool PaginationFonts::SetCurrentTextStyle(const iTextStyle& style, bool force) {
    // Styles are compared by address, not by content. With a face in place nothing is done, except
    // that a forced call looks again when the face was chosen for particular characters, since
    // force drops that demand.
    if ((&style == m_current_style || &style == &m_working_style) && m_current_face) {
        if (!force || !m_found_for_codepoints) return false;
    }
    if (&style != &m_working_style) m_working_style.CopyFrom(style);
    m_current_style = &style;

    FontRequest request;
    FontsBuildRequest(m_working_style, request, force ? nullptr : &m_char_sets);
    const bool differs = !m_has_last_request || !(request == m_last_request);
    m_last_request = request;
    m_has_last_request = true;

    // The size is not part of the request, so the same face may only need resizing. Going from 10
    // to 12 pt returns true, repeating 12 pt returns false.
    if (!differs && m_current_face) {
        const UInt64 before = m_current_face->GetCharSize();
        ApplyFaceSize();
        return m_current_face->GetCharSize() != before;
    }
    if (ReuseFaceChoice(request, force)) return true;
    if (!TryStyleFont(m_working_style, force, {}, nullptr)) ResolveFallbackFont(m_working_style);
    if (!m_current_face) return false;
    // A fallback found for any coverage still owes the style's characters:
    // the output's request names them, so a later stage can see what the
    // face lacks.
    if (!force) KeepRequiredCodepoints(request.GetCodepoints());
    // Comes after the lookup because FindFont replaces m_active_request, and before KeepFaceChoice
    // so that the kept copy includes it.
    AddMathStyling(m_active_request, m_working_style, m_current_face->IsBoxFont());
    m_face_covers =
        request.GetCodepoints().IsEmpty() || force || m_current_face->CoversCodepoints(request.GetCodepoints());
    KeepFaceChoice(request, force);
    return true;
}

// The lookup depends on the request and, past it, on the size and the
// styling a mathematical class keeps out of the request.
bool PaginationFonts::ReuseFaceChoice(const FontRequest& request, bool force) {
    for (std::size_t i = m_face_choices.size(); i-- > 0;) {
        FaceChoice& choice = m_face_choices[i];
        if (choice.m_force != force || choice.m_size != m_working_style.GetFontSize() ||
            choice.m_text_class != m_working_style.GetTextClass() || choice.m_bold != m_working_style.GetBold() ||
            choice.m_italic != m_working_style.GetItalic() || !(choice.m_request == request))
            continue;
        // The fields are copied before the rotation, since `choice` refers to a slot that then
        // holds another entry.
        m_current_face = choice.m_face;
        m_active_request = choice.m_active_request;
        m_found_for_codepoints = choice.m_found_for_codepoints;
        m_face_covers = choice.m_face_covers;
        // Moves the hit to the end and keeps the order of the others: A B C with a hit on A
        // becomes B C A.
        if (i + 1 != m_face_choices.size()) std::rotate(m_face_choices.begin() + i, m_face_choices.begin() + i + 1,
                                                        m_face_choices.end());
        // Choices can share a face object that was resized for another style in the meantime.
        ApplyFaceSize();
        return true;
    }
    return false;
}

void PaginationFonts::KeepFaceChoice(const FontRequest& request, bool force) {
    // At 16 entries the front one goes, the one unused for longest because hits move to the end.
    if (m_face_choices.size() == kFaceChoices) m_face_choices.erase(m_face_choices.begin());
    FaceChoice choice;
    choice.m_request = request;
    choice.m_size = m_working_style.GetFontSize();
    choice.m_text_class = m_working_style.GetTextClass();
    choice.m_bold = m_working_style.GetBold();
    choice.m_italic = m_working_style.GetItalic();
    choice.m_force = force;
    choice.m_face = m_current_face;
    choice.m_active_request = m_active_request;
    choice.m_found_for_codepoints = m_found_for_codepoints;
    choice.m_face_covers = m_face_covers;
    m_face_choices.push_back(std::move(choice));
}

void PaginationFonts::KeepRequiredCodepoints(const CodepointSet& required) {
    if (required.IsEmpty()) return;
    // A copy, because the remapping works in place and the caller still needs the original codes
    // for the coverage check and the kept choice.
    CodepointSet wanted = required;
    const UInt32 base = m_current_face->GetSymbolBase();
    if (m_current_face->IsSymbolFont() && base != 0 && base != 0xF000) RemapIntoSymbolRange(wanted, base);
    m_active_request.AddCodepointSet(wanted);
}

const FT::FreeTypeFacePtr& PaginationFonts::CurrentFontFace() {
    if (!m_current_face) {
        if (m_document != nullptr) {
            m_base_style.CopyFrom(m_document->DefaultTextStyle());
        }
        // Replaces the working style and the current style too, not just the face.
        SetCurrentTextStyle(m_base_style);
    }
    if (!m_current_face)
        KZR_THROW(LayoutException, "false", "Cannot load font, and cannot find any fallback fonts.");
    if (m_current_face->GetResolution() != kResolution) m_current_face->SetResolution(kResolution);
    return m_current_face;
}

FT::FreeTypeFace* PaginationFonts::CurrentFaceOrNull() {
    try {
        return CurrentFontFace().get();
    } catch (const LayoutException&) {
        return nullptr;
    }
}

FT::FreeTypeFacePtr PaginationFonts::FallbackFaceFor(const iTextStyle& style) {
    FontRequest request;
    BuildFontRequest(style, request, nullptr);
    // Any face of the box library may answer, whatever it covers.
    request.ClearOption();
    request.ClearCodepoints();
    // Points to 26.6 units, with negative sizes clamped to 0: 10.5 pt gives 672. Script scaling is
    // not applied here.
    const UInt32 size = static_cast<UInt32>(std::max(0, RoundHalfEvenSaturated(style.GetFontSize() * 64)));
    FT::FreeTypeFacePtr face = m_chain.GetFontFace(request, size, kResolution, ExclusionsFor({"BoxFontLibrary"}));
    if (!face || face->IsBoxFont()) return nullptr;
    // Runs set in it name it in their output: it lives as long as the context.
    return m_used_faces.Record(face);
}

FT::FreeTypeFacePtr PaginationFonts::SystemFaceFor(const iTextStyle& style, UInt32 code_point) {
    const LayoutFontChain::ProviderPtr& system = m_chain.SystemProvider();
    if (!system) return nullptr;
    FontRequest request;
    BuildFontRequest(style, request, nullptr);
    request.ClearOption();
    request.ClearCodepoints();
    request.AddCodepoints(&code_point, 1);
    const UInt32 size = static_cast<UInt32>(std::max(0, RoundHalfEvenSaturated(style.GetFontSize() * 64)));
    FT::FreeTypeFacePtr face;
    try {
        // Bypasses the chain, so neither its order nor its exclusions nor the substitute family
        // play a part.
        face = system->FindFont(request, size, kResolution);
    } catch (const FT::FreeTypeException&) {
        return nullptr;  // a face that does not load is no face
    }
    if (!face || face->IsBoxFont() || !face->HasCodepoint(code_point)) return nullptr;
    return m_used_faces.Record(face);
}

FT::FreeTypeFacePtr PaginationFonts::CurrentFontFaceForOutput() { return m_used_faces.Record(CurrentFontFace()); }

// The kept choices go as well, and without a last request the next switch takes the full path. The
// working style, the character sets and the faces recorded for output remain.
void PaginationFonts::DropCurrentFace() {
    m_current_face.reset();
    m_face_choices.clear();
    m_current_style = nullptr;
    m_has_last_request = false;
}

FaceLineValues PaginationFonts::CurrentFaceValues() { return FaceLineValuesOf(*CurrentFontFace()); }

Int32 PaginationFonts::ScaledFontSize() {
    const ScriptPosition position = FontsScriptPosition(m_working_style);
    const UInt32 mode = LayoutMode();
    FaceLineValues values;
    const FaceLineValues* face = nullptr;
    // Only mode 1 sizes script text from the face's own values.
    if (position != ScriptPosition::e_normal && mode == 1) {
        values = CurrentFaceValues();
        face = &values;
    }
    // m_text_scale is an output of this call, so TextScale() matches the working style only after
    // it.
    return Layout::ScaledFontSize(m_working_style.GetFontSize(), position, static_cast<Int32>(mode), face,
                                  m_text_scale);
}

Int32 PaginationFonts::ScriptBaselineShift(double ascent_pt, double descent_pt) {
    const ScriptPosition position = FontsScriptPosition(m_working_style);
    if (position == ScriptPosition::e_normal) return 0;
    const UInt32 mode = LayoutMode();
    FaceLineValues values;
    const FaceLineValues* face = nullptr;
    // Modes 2 and 3 work without face values. Mode 0 gets them here, although ScaledFontSize does
    // not take them in that mode.
    if (mode != 2 && mode != 3) {
        values = CurrentFaceValues();
        face = &values;
    }
    return Layout::ScriptBaselineShift(m_working_style.GetFontSize(), position, static_cast<Int32>(mode), face,
                                       ascent_pt, descent_pt);
}

// Style characters -------------------------------------------------------------------

void PaginationFonts::RefreshStyleCharSets() {
    const UInt32 revision = m_revision ? m_revision() : 0;
    if (!m_char_sets.NeedsRefresh(revision)) return;
    if (m_roots)
        CollectCharsPerStyle(m_roots());
    else if (m_document != nullptr)
        CollectCharsPerStyle({&m_document->RootNode()});
    // Marked last, so a collection that throws is tried again at the next call.
    m_char_sets.MarkRefreshed(revision);
}

namespace {

std::string FontsTabLeaders(const SimpleParagraph& paragraph) {
    std::string leaders;
    const iParagraphStyle* style = paragraph.GetStyleHandle().ParagraphStyle();
    if (style == nullptr) return leaders;
    const TabStopsView tabs = style->GetTabStops();
    for (UInt32 i = 0; i < tabs.m_count; ++i) {
        const StringRef fill = tabs.m_tabs[i].GetFillString();
        leaders.append(fill.data(), fill.size());
    }
    return leaders;
}

const SimpleParagraph* FontsParagraphOf(const iConstElement& element) {
    if (!element.IsKind(TypeId::kParagraph)) return nullptr;
    const iContentNode* node = element.AsContentNode();
    return node != nullptr ? static_cast<const SimpleParagraph*>(node) : nullptr;
}

}  // namespace

void PaginationFonts::CollectCharsPerStyle(const std::vector<const iConstElement*>& roots) {
    m_char_sets.Clear();
    m_face_choices.clear();
    const auto visit = [this](const iConstElement& element) {
        if (element.IsKind(TypeId::kTextRun)) {
            const iTextStyle* style = element.GetTextStyle();
            if (style == nullptr) return;
            const auto& run = static_cast<const SimpleTextRun&>(element);
            std::string leaders;
            const StringRef text = run.GetText();
            // Leaders matter just where there is a tab, so a run without one, or without a
            // paragraph as its parent, adds its text alone.
            if (const iContentNodeBase* parent = run.GetParent(); parent != nullptr && text.Contains('\t')) {
                if (const iContentNode* node = parent->AsContentNode())
                    if (const SimpleParagraph* paragraph = FontsParagraphOf(*node))
                        leaders = FontsTabLeaders(*paragraph);
            }
            CollectStyleChars(text, *style, StringRef(leaders.data(), static_cast<UInt32>(leaders.size())));
            return;
        }
        if (const SimpleParagraph* paragraph = FontsParagraphOf(element)) {
            const SimpleListItemInfo* info = paragraph->GetListItemInfo();
            if (info == nullptr) return;
            const std::string& label = info->GetStoredLabel();
            // CachedLabelStyle is not const, hence the cast. The label's own style wins, then the
            // paragraph's, and with neither the label is skipped.
            const iTextStyle* style = const_cast<SimpleListItemInfo*>(info)->CachedLabelStyle(0).TextStyle();
            if (style == nullptr) style = paragraph->GetTextStyle();
            if (style == nullptr || label.empty()) return;
            // A label with a tab ("1.\t") draws the paragraph's leaders too.
            std::string leaders;
            if (label.find('\t') != std::string::npos) leaders = FontsTabLeaders(*paragraph);
            CollectStyleChars(StringRef(label.data(), static_cast<UInt32>(label.size())), *style,
                              StringRef(leaders.data(), static_cast<UInt32>(leaders.size())));
        }
    };
    for (const iConstElement* root : roots)
        if (root != nullptr)
            VisitContentDepthFirst(*root, [&visit](const iConstElement& e, UInt32, UInt32) { visit(e); });
}

void PaginationFonts::CollectStyleChars(StringRef utf8, const iTextStyle& style, StringRef tab_leaders) {
    // The fallback families are asked for the characters of the sets.
    m_face_choices.clear();
    // Stays null when no face is found or the face is a symbol font, whose codes do not stand for
    // ordinary characters.
    const CodepointSet* coverage = nullptr;
    if (!IsMathTextClass(style.GetTextClass())) {
        FontRequest request;
        BuildFontRequest(style, request, nullptr);
        request.ClearOption();
        request.AllowStyleMismatch();
        request.SetSkipCatchAll(true);
        const UInt32 size = static_cast<UInt32>(std::max(0, RoundHalfEvenSaturated(style.GetFontSize() * 64)));
        // Looks for the style's own face with the box library left out, so that the coverage does
        // not describe the last resort.
        FT::FreeTypeFacePtr face = m_chain.GetFontFace(request, size, kResolution, {StringRef("BoxFontLibrary")});
        if (face && !face->IsSymbolFont()) coverage = &face->GetCodepointCoverage();
        // `coverage` points into the face, so this call has to stay inside the block in which
        // `face` keeps it alive.
        m_char_sets.CollectStyleChars(utf8, style, coverage, tab_leaders);
        return;
    }
    // Mathematical text is drawn in its alphanumeric forms: those are the
    // characters a face must have.
    const std::string transformed =
        MapMathAlphanumerics(std::string_view(utf8.data(), utf8.size()), style.GetTextClass(), style.GetFlags());
    // The mapped text is stored under the unchanged style, the one later requests are built from,
    // and without a coverage.
    m_char_sets.CollectStyleChars(StringRef(transformed.data(), static_cast<UInt32>(transformed.size())), style,
                                  nullptr, tab_leaders);
}

}  // namespace kzr::Layout
