#pragma once
// kzr::PDF::TextExtractorImpl: turns the content of one page into text runs.
// It reads the page element by element, keeps a stack of clipping
// rectangles, the run state of the text element being read and the word
// being built; every character of a visible text element becomes a glyph
// record, glyphs gather into words and runs, and each finished run goes to
// the layout builder, which groups runs into lines and paragraphs.
//
// Two users: the facade TextExtractor (PDF/Text/TextExtractor.h), which
// extracts a whole page into an ExtractedText, and the converter, which
// keeps a TextExtractorLite (PDF/Text/TextExtractorLite.h) for its life and
// restarts it at every page with BeginConverterPage; single text elements
// enter through AddTextElement.
//
// The page content is untrusted: forms nest at most kMaxFormDepth deep and
// never into themselves, clip saves and image regions are bounded, and a
// page keeps at most kMaxPageGlyphs glyphs (PDF/Text/TextLimits.h). A
// failure inside a text object ends that text object and inside a form that
// form; the pass goes on with the next element.
//
// One thread at a time. The document's glyph-box cache guards itself.
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "Common/UString.h"
#include "PDF/Page.h"
#include "PDF/Rect.h"
#include "PDF/Text/Block.h"
#include "PDF/Text/GlyphContext.h"
#include "PDF/Text/LayoutBuilder.h"
#include "PDF/Text/RecognizedZones.h"
#include "PDF/Text/TRunState.h"
#include "PDF/Text/TextLimits.h"
#include "SDF/SDFFwd.h"

namespace kzr {
class JsonDom;
}

namespace kzr::SDF {
class GlyphBboxCache;
}

namespace kzr::PDF {

class CharIterator;
class Element;
class ElementReader;
class GState;
class IElementReader;
class OCGContext;

// A clip entry: a rectangle in page space and one more value.
struct ClipBox {
    Rect m_rect;
    double m_extra = 0.0;
};

// The processing flags (the stored word: a set bit turns the behaviour on).
enum TextFlag : UInt32 {
    e_text_expand_ligatures = 0x01,
    e_text_remove_duplicates = 0x02,
    e_text_keep_punctuation = 0x04,
    e_text_no_clip_tracking = 0x08,
    e_text_keep_invisible = 0x10,
    e_text_map_unicode = 0x40,
    e_text_no_watermark_skip = 0x80,
    e_text_geometric_order = 0x100,
    e_text_tj_adjusts_gap = 0x200,
};

// Flag words of the converter's pages.
constexpr UInt32 kConverterPageFlags = 0xFFFFFFFF;
constexpr UInt32 kConverterContentOrderFlags = 0xFFFFFEFF;

// The selection boxes of the document's fonts, read from its glyph-box
// cache (null: none).
class DocumentSelectionBoxes : public iSelectionBoxes {
public:
    bool Find(const SDF::Obj* font, Rect& box) const override;
    SDF::GlyphBboxCache* mp_cache = nullptr;  // not owned
};

// Indices of TextExtractorImpl::m_zone_options.
enum ZoneOption : int {
    e_zone_has_recognized = 0,
    e_zone_discard_text = 1,
    e_zone_image_zones = 2,
    e_zone_skip_page_sized_images = 3,
    e_zone_skip_images_with_text = 4,
    e_zone_skip_images_with_text_loose = 5,
    e_zone_remove_text_under_images = 6,
    e_zone_option_count = 7
};

// The result buffer written by AddElementRecord: one flat vector of doubles,
// each record a fixed header and its geometry.
struct ElementRecords {
    // An open group: two words the caller fills.
    using Group = std::pair<UInt64, UInt64>;
    struct GroupLink {
        UInt64 m_record_start = 0;
        Group m_group;
    };

    std::vector<double> m_result;
    UInt64 m_record_start = 0;
    bool m_no_quad = false;
    Int32 m_element_ordinal = 0;
    Int32 m_second_counter = 0;
    Int32 m_style_value = 0;
    bool m_style_flag = false;
    std::deque<Group> m_open_groups;  // innermost last
    std::list<GroupLink> m_group_links;
};

class TextExtractorImpl {
public:
    TextExtractorImpl();
    TextExtractorImpl(const TextExtractorImpl&) = delete;
    TextExtractorImpl& operator=(const TextExtractorImpl&) = delete;
    virtual ~TextExtractorImpl();

    // Page set-up: resets the per-page state for page with the stored flag
    // word; the first clip entry is the crop box cut by clip (may be null).
    // False when clip misses the crop box.
    bool PreparePage(const Page& page, const Rect* clip, UInt32 flags);
    // The converter's page start: PreparePage without clip, with the
    // content-order flag word when *content_order is non-zero (null: not
    // given).
    bool BeginConverterPage(const Page& page, const UInt8* content_order);
    // Keeps why the page's content is not read whole ("what: message"),
    // unless an earlier failure was kept; message may be null.
    void NoteContentFailure(const char* what, const char* message);

    // The page pass over the elements of m_reader. visited_forms holds the
    // forms being read; it is given back unchanged. cancel may be null.
    void ProcessElements(std::set<SDF::Obj*>& visited_forms, const UInt8* cancel);
    // One element inside a text object; false only for the text object's end.
    bool ProcessTextElement(Element& element, IElementReader& reader);
    // The converter's entry for one text element: resets the element count,
    // the string offset and the run state, then ProcessTextElement.
    void AddTextElement(Element& element, IElementReader& reader);

    // Glyph intake: moves m_word into the holder's run, creating the run
    // when the holder is empty.
    void FlushWord(BlockPtr& run_holder);
    // Ends an open ActualText span, giving the joined run its characters.
    void ApplyActualText();
    // Reports a font's character code to the collector, once per page.
    void RecordCharUse(UInt32 font_object_number, UInt16 code);

    // Appends a record header and geometry to m_records.
    void AddElementRecord(const double bbox[4], const double quad[8], bool no_quad);

    // Glyphs dropped on this page because the page passed its glyph limit.
    Int64 GetDroppedGlyphCount() const noexcept { return m_dropped_glyphs; }
    // Glyphs left out on this page because their boxes were not finite.
    Int64 GetUnplaceableGlyphCount() const noexcept { return m_unplaceable_glyphs; }
    // Glyph records one page may make: kMaxPageGlyphs unless a caller (a
    // test, a tighter service) lowers it.
    Int64 m_max_page_glyphs = kMaxPageGlyphs;

    // The fields, in the order of the extractor's record.
    std::unique_ptr<ElementReader> m_reader;
    WordFrag m_word;
    std::vector<ClipBox> m_clip_rects;  // first: page box; last: current clip
    std::deque<UInt64> m_save_counts;   // per form level: open saves
    std::vector<std::unique_ptr<Table, BlockDeleter>> m_tables;
    std::list<std::shared_ptr<Figure>> m_zones_in;
    bool m_pending_space = false;
    bool m_right_to_left = false;
    double m_page_width = 0.0;
    Common::Matrix2D m_mirror;
    Common::Matrix2D m_mirror_inverse;
    SDF::GlyphBboxCache* mp_glyph_boxes = nullptr;  // the document's, not owned
    UInt32 m_flags = 0xFFFFFFFF;
    UInt8 m_zone_options[e_zone_option_count] = {0, 1, 0, 0, 0, 1, 0};
    UString m_language_code;
    // Why the page's content was not read whole (empty when it was).
    std::string m_content_failure;
    bool m_use_actual_text = true;
    bool m_in_actual_text = false;
    UString m_actual_text;
    UInt64 m_actual_text_position = 0;  // reset whenever a text is captured or dropped
    std::map<UInt32, std::set<UInt16>> m_codes_seen;
    std::map<UInt32, std::vector<UInt16>>* mp_char_collector = nullptr;  // not owned
    Int32 m_skip_depth = 0;
    TRunState m_run_state;
    UInt64 m_element_count = 0;
    UInt64 m_next_run_id = 0;
    Int32 m_char_offset = 0;
    LayoutBuilder m_builder;
    Int32 m_glyph_index = 0;
    // The page, its font selection boxes and its image regions.
    GlyphContext m_glyph_context;

    // The page being read, kept beside m_reader.
    Page m_page;
    ElementRecords m_records;
    DocumentSelectionBoxes m_selection_boxes;

    // Hands the open paragraph of the builder to its layout.
    void FlushBuilder();

    // Reads the recognised zones of page, a JSON array, into m_tables,
    // m_zones_in and m_language_code and sets e_zone_has_recognized
    // (PDF/Text/RecognizedZones.h has the format and the errors).
    void SetRecognizedZones(const Page& page, const JsonDom& root);
    // The same from JSON text (not an array, or no JSON: "Expected JSON
    // array"); the parsed document is freed in every case.
    void SetRecognizedZonesText(const Page& page, StringRef text);
    // The recognised tables as FindZone compares them with glyph boxes.
    RecognizedZoneIndex m_zone_index;

protected:
    // Hooks to the layout builder, the glyph boxes and the page's figures
    // (TextExtractorLinks.cpp).
    void ResetBuilder(const Page& page, UInt32 flags);
    void HandRunToBuilder(BlockPtr& run);
    void ClearJoinTarget();
    static SDF::GlyphBboxCache* FindGlyphBoxes(const Page& page);
    void RecordFigure(const Rect& bounds, UInt64 element_count, bool transparent);
    // The glyph's box in glyph space; true when the glyph has ink. no_outline
    // as for GlyphBboxCache::GetCharBBox.
    bool GlyphBox(const CharIterator& character, IElementReader& reader, Rect& box, bool visible,
                  bool* no_outline = nullptr);
    // The glyph's box from the font's metrics, in text space.
    void MetricBox(const CharIterator& character, IElementReader& reader, Rect& box);
    void SetUnitsPerEm(const Font& font, Int32 units_per_em);
    void UpdateSelectionBox(const Font& font);
    // The zone or cell of a reading-frame box, or null.
    Block* FindZone(const Rect& reading_box);
    // The intake's glyph store (WordFrag::AddGlyph on m_word).
    void AddGlyphToWord(const RectRecord& box, const Quad& quad, const Quad& sel_quad, UInt16 unit,
                        Int32 offset, double baseline, bool append);
    // Puts each stretch of right-to-left units of one glyph's value in
    // reverse order, in place; other units keep their positions.
    static void ReverseRightToLeftStretches(UInt16* units, Int32 count);
    // A run's axis-aligned flag and its quad from the element box.
    static void SetRunGeometry(BlockPtr& run, bool axis_aligned, bool is_identity, const Common::Matrix2D& tm,
                               const Rect& element_box);

private:
    // Marked-content begin and end inside or outside a text object.
    void MarkedContentBegin(Element& element);
    void MarkedContentEnd();
    void ProcessForm(Element& element, std::set<SDF::Obj*>& visited_forms, const UInt8* cancel);
    void TrackClipAndImages(Element& element);
    // Records an image region cut by the current clip; false when it has
    // no box or lies outside the clip.
    bool AddFigure(Element& element);
    void PushSave();
    void PopSave();
    // Text element helpers.
    void ProcessText(Element& element, IElementReader& reader);
    void CountOnly(Element& element, bool report_codes_only);
    void EndActualTextState();
    void HandRun(BlockPtr& run, bool set_geometry, bool axis_aligned, bool is_identity,
                 const Common::Matrix2D& tm, const Rect& element_box);
    bool TakeGlyphBudget();
    void NoteDroppedGlyphs(Int64 count);

    Int32 m_form_depth = 0;
    Int64 m_clip_overflow = 0;  // saves past kMaxClipDepth still open
    Int64 m_page_glyphs = 0;
    Int64 m_dropped_glyphs = 0;
    Int64 m_unplaceable_glyphs = 0;
    Int64 m_figure_count = 0;
};

// The page analysis: the page set-up, the recognised zones (zones_value,
// else zones_text when not empty), the page pass over a new reader of the
// page, the overlap repair, the recognised tables, the zones or image
// regions, and the builder's layouts as a chain of flows in creation order,
// each layout's blocks in reading order (content or geometric order by
// flag 0x100). Null when clip misses the crop box or no layout has a block.
// Errors of the zones reach the caller; failures inside the pass go to the
// warning report and the page keeps what was read before them. A set
// *cancel (cancel may be null) ends the analysis early with what was made.
std::unique_ptr<TextFlow> GetFlows(TextExtractorImpl& extractor, const Page& page, const Rect* clip, UInt32 flags,
                                   OCGContext* ocg, const JsonDom* zones_value, std::string_view zones_text,
                                   const UInt8* cancel);

// Fills state from a text element and its graphics state; full also sets
// the orientation, rotation, offsets, reading frame and colour. False when
// the text matrix is degenerate.
bool ComposeTRunState(const Element& element, const GState& gs, TRunState& state, bool full);

}  // namespace kzr::PDF
