// Where the extractor meets the layout builder, the glyph boxes, the glyph
// intake, the character classes and the page's image regions. A line that
// fails with "... is not built yet" stands for an operation still to come;
// whoever builds it replaces only that line.
#include "Common/Exception.h"
#include "PDF/Content/Element.h"
#include "PDF/Page.h"
#include "PDF/Text/TextExtractor.h"
#include "PDF/Text/TextExtractorImpl.h"

namespace kzr::PDF {

// Layout builder.
void TextExtractorImpl::ResetBuilder(const Page&, UInt32) {}
void TextExtractorImpl::HandRunToBuilder(BlockPtr&) { KZR_FAIL("LayoutBuilder::AddBlock is not built yet"); }
void TextExtractorImpl::ClearJoinTarget() {}
void TextExtractorImpl::FlushBuilder() { KZR_FAIL("LayoutBuilder::FlushOpenBlocks is not built yet"); }
std::unique_ptr<TextFlow> TextExtractorImpl::TakeLayoutFlows(const UInt8*) { KZR_FAIL("TextLayout::Regroup is not built yet"); }

// Glyph boxes.
SDF::GlyphBboxCache* TextExtractorImpl::FindGlyphBoxes(const Page&) { return nullptr; }
bool TextExtractorImpl::GlyphBox(const CharIterator&, IElementReader&, Rect&, bool) { KZR_FAIL("GlyphBboxCache::GetCharBBox is not built yet"); }
void TextExtractorImpl::MetricBox(const CharIterator&, IElementReader&, Rect&) { KZR_FAIL("ComputeCharBox is not built yet"); }
void TextExtractorImpl::SetUnitsPerEm(const Font&, UInt32) { KZR_FAIL("GlyphBboxCache::SetUnitsPerEm is not built yet"); }
void TextExtractorImpl::UpdateSelectionBox(const Font&) { KZR_FAIL("GlyphBboxCache::GetSelectionBBox is not built yet"); }
Block* TextExtractorImpl::FindZone(const Rect&) {
    if (m_zones_in.empty()) return nullptr;
    KZR_FAIL("AssignBoxToZone is not built yet");
}

// Image regions.
void TextExtractorImpl::RecordFigure(const Rect&, UInt64, bool) {}

// Character classes.
bool TextExtractorImpl::IsWhitespaceUnit(UInt16) { KZR_FAIL("IsWhitespace is not built yet"); }
bool TextExtractorImpl::IsRightToLeftUnit(UInt16) { KZR_FAIL("IsRightToLeftChar is not built yet"); }

// Page text store.
std::shared_ptr<ExtractedText> TextExtractor::NewText() { return nullptr; }
void TextExtractor::ResetText(UInt32, Int32) {}
void TextExtractor::EmitToText(TextFlow*, GlyphContext*, const UInt8*) { KZR_FAIL("EmitFlows is not built yet"); }

}  // namespace kzr::PDF
