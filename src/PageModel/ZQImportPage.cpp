// The page-level import: the element loop over a toolkit page's content and
// what each element becomes in the page model.
#include "PageModel/ZQImport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/GState.h"
#include "PDF/Font/Font.h"
#include "PDF/Page.h"
#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnFont.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQBridge.h"
#include "PageModel/ZQCharArray.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQGState.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQGroup.h"
#include "PageModel/ZQMatrix.h"
#include "PageModel/ZQObj.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQParaStyle.h"
#include "PageModel/ZQPath.h"
#include "PageModel/ZQPathPage.h"
#include "PageModel/ZQText.h"
#include "PageModel/ZQTextParse.h"
#include "PageModel/ZQVis.h"
#include "PageModel/ZQVisList.h"
#include "SDF/Obj.h"

namespace kzr::PageModel {

namespace {

constexpr const char* kImportFile = "zqpage-vantrel";
// Forms nest; the reader bounds its levels, and the import has its own
// bound so that its recursion never runs deep.
constexpr int kMaxFormDepth = 32;

// State of one text object (BT to ET), local to one pass.
struct TextObjectState {
    bool textSeen = false;
    bool matrixChanged = false;
    float offsetX = 0;
    float offsetY = 0;
    float prevFontSize = 0;
    ZQMatrix textMatrix{1, 0, 0, 1, 0, 0};
    ZQMatrix prevRender{1, 0, 0, 1, 0, 0};
};

ZQMatrix FromToolkit(const Common::Matrix2D& m) {
    return ZQMatrix{static_cast<float>(m.a), static_cast<float>(m.b), static_cast<float>(m.c),
                    static_cast<float>(m.d), static_cast<float>(m.h), static_cast<float>(m.v)};
}

ZQImportData* Data(ZQPage* page) { return zqPageImportData(page); }

void LinkLast(ZQPage* page, ZQVis* vis) {
    zqVisInsertAfter(page, page->insertion, vis);
    page->insertion = vis;
}

int AppendToPath(void* context, int type, const float* values, int count) {
    return zqPathAppend(static_cast<ZQPage*>(context), static_cast<std::uint8_t>(type), values,
                        static_cast<std::uint32_t>(count));
}

void MakeGStateMarker(ZQPage* page, std::uint8_t kind, std::int32_t index) {
    ZQVis* vis = zqVisCreate(page->pool, kind, nullptr);
    if (!vis) return;
    zqVisSetSeq(vis, static_cast<std::uint32_t>(index));
    vis->seqLast = static_cast<std::uint32_t>(index);
    (void)zqNextUid();
    LinkLast(page, vis);
}

const char* NameText(SDF::Obj* obj) { return zqCosNameText(obj); }

// The graphics state of the element into the page: the state record, and the
// line and text settings painting and the text parser read.
void ImportState(ZQPage* page, PDF::Element* element) {
    PDF::GState& gs = element->GetGState();
    zqImportGState(page->gstate, gs, element);
    ZQImportData* data = Data(page);
    ZQLineState line{};
    line.join = static_cast<std::uint8_t>(gs.GetLineJoin());
    line.cap = static_cast<std::uint8_t>(gs.GetLineCap());
    line.joinCapWord = static_cast<std::uint32_t>(line.join) | (static_cast<std::uint32_t>(line.cap) << 8);
    if (data) {
        std::vector<double> dashes;
        gs.GetDashArray(dashes);
        const std::size_t n = std::min<std::size_t>(dashes.size(), kZQMaxDash);
        for (std::size_t i = 0; i < n; ++i) data->dash[i] = static_cast<float>(dashes[i]);
        line.dash = n ? data->dash : nullptr;
        line.dashCount = static_cast<std::int32_t>(n);
    }
    zqPathSetLineState(page, &line);
    ZQPathPage* paint = zqPathPageState(page);
    ZQTextState text = paint ? paint->text : ZQTextState{};
    text.charSpacing = static_cast<float>(gs.GetCharSpacing());
    text.wordSpacing = static_cast<float>(gs.GetWordSpacing());
    text.rise = static_cast<float>(gs.GetTextRise());
    text.fontSize = static_cast<float>(gs.GetFontSize());
    text.renderMode = static_cast<std::uint8_t>(gs.GetTextRenderMode());
    zqTextSetState(page, &text);
}

// The engine copy of a content dictionary within what the page may still
// copy; null once the page has copied its share (the point is dropped).
ZQDict* CopyFromContent(ZQPage* page, SDF::Obj* dict) {
    ZQImportData* data = Data(page);
    if (!data) return nullptr;
    const std::int64_t left = kZQImportMaxPageValues - data->valuesCopied;
    if (left <= 0) return nullptr;
    std::int32_t used = 0;
    const auto budget = static_cast<std::int32_t>(std::min<std::int64_t>(left, kZQImportMaxValues));
    ZQDict* copy = zqImportCosDict(page->doc, dict, budget, &used);
    data->valuesCopied += used;
    return copy;
}

// MorwenObject, MorwenTw, MorwenCID, MorwenFontSize: 1 when taken.
int HandleDict(ZQParseContext* context, ZQPage* page, const char* tag, SDF::Obj* dict) {
    if (!tag) return 0;
    if (std::strcmp(tag, "MorwenObject") == 0) {
        if (!dict || !dict->IsDict()) return 1;
        if (zqPageHasValidStructure(page)) {
            // Styles, galleys and fields go to the style reader; a damaged
            // one is left behind with its status, the import goes on.
            if (ZQDict* copy = CopyFromContent(page, dict)) zqStyleHandleDict(context, copy);
            return 1;
        }
        SDF::Obj* type = zqCosGet(dict, "Type", kZQName);
        if (!type) {
            vqnClearError();
            return 0;
        }
        if (zqCosIsName(type, "TextAttribs")) context->attribDict = CopyFromContent(page, dict);
        return 1;
    }
    if (std::strcmp(tag, "MorwenTw") == 0) {
        SDF::Obj* tw = dict ? zqCosGetNumber(dict, "Tw") : nullptr;
        if (!tw) return 0;
        page->paint.text.wordSpacing = zqCosNumberF(tw);
        return 1;
    }
    if (std::strcmp(tag, "MorwenCID") == 0) {
        SDF::Obj* ci = dict ? zqCosGetNumber(dict, "CI") : nullptr;
        if (!ci) return 0;
        page->cid = zqCosNumberI(ci);
        return 1;
    }
    if (std::strcmp(tag, "MorwenFontSize") == 0) {
        SDF::Obj* v = dict ? zqCosGetNumber(dict, "v") : nullptr;
        if (v) context->fontSize = zqCosNumberF(v);
        return 1;
    }
    return 0;
}

int HandleTag(ZQParseContext* context, ZQPage* page, SDF::Obj* tagObj) {
    const char* tag = NameText(tagObj);
    if (!tag) return 0;
    if (!zqPageHasValidStructure(page)) {
        context->attribDict = nullptr;
        return 1;
    }
    std::uint32_t bit = 0;
    switch (zqImportTagAction(tag, &bit)) {
    case kZQTagNotTaken:
        return 0;
    case kZQTagAttribsEnd:
        context->attribDict = nullptr;
        return 1;
    case kZQTagBreak:
        ++context->pendingBreaks;
        break;
    case kZQTagTab:
        ++context->pendingTabs;
        break;
    case kZQTagFlag:
        break;
    }
    context->flags |= bit;
    return 1;
}

void ImportText(ZQParseContext* context, ZQPage* page, PDF::Element* element, TextObjectState& text) {
    // Characters and their origins in page space.
    std::uint64_t count = 0;
    for (PDF::CharIterator it = element->GetCharIterator(); !it.IsEnd(); it.Next()) ++count;
    ZQCharArray* chars = zqCharArrayAlloc(page->pool, count, kImportFile, 118);
    if (!chars && count) return;
    const ZQMatrix ctm = FromToolkit(element->GetCTM());
    const ZQMatrix tm = FromToolkit(element->GetTextMatrix());
    ZQMatrix trm;
    zqMatrixMultiply(&trm, &tm, &ctm);
    std::uint64_t i = 0;
    for (PDF::CharIterator it = element->GetCharIterator(); !it.IsEnd() && i < count; it.Next(), ++i) {
        ZQCharEntry& e = zqCharEntries(chars)[i];
        e.code = e.displayCode = static_cast<std::uint16_t>(it.GetCharCode());
        zqMatrixApply(&e.startX, &e.startY, &trm, static_cast<float>(it.GetGlyphX()), static_cast<float>(it.GetGlyphY()));
        e.endX = e.startX;
        e.endY = e.startY;
    }
    PDF::GState& gs = element->GetGState();
    ImportState(page, element);
    ZQGState* state = page->gstate;
    ZQPathPage* paint = zqPathPageState(page);
    if (!paint) return;
    ZQTextState& ts = paint->text;
    ts.font = PDF::zqDocFontForFont(page->doc, gs.GetFont());

    if (element->HasTextMatrix()) {
        text.textMatrix = tm;
        text.offsetX = text.offsetY = 0;
        state->textMatrix = text.textMatrix;
        zqTextRenderMatrix(state, &ts);
        text.matrixChanged = true;
    } else if (text.matrixChanged) {
        if (!text.textSeen || std::fabs(ts.fontSize - text.prevFontSize) >= 0.0005f) {
            state->textMatrix = text.textMatrix;
            zqTextRenderMatrix(state, &ts);
        } else {
            ts.trm = text.prevRender;
        }
    } else if (!text.textSeen) {
        const ZQMatrix scale{ts.fontSize, 0, 0, ts.fontSize, 0, 0};
        zqMatrixMultiply(&ts.trm, &scale, &state->ctm);
    } else {
        ts.trm = text.prevRender;
    }
    if (count) {
        ts.trm.h = zqCharEntries(chars)[0].startX;
        ts.trm.v = zqCharEntries(chars)[0].startY;
    }
    page->elementIndex = element->GetOperatorIndex();

    const bool multiByte = static_cast<std::uint64_t>(std::max(0, element->GetTextDataSize())) != count;
    zqTextParse(context, chars, 1, multiByte ? 1 : 0);
    zqTextOwnChars(page);
    text.prevFontSize = ts.fontSize;
    text.prevRender = ts.trm;
    text.textSeen = true;
}

void ImportForm(ZQParseContext* context, PDF::ElementReader* reader, PDF::Element* element, int depth);

void ImportLevel(ZQParseContext* context, PDF::ElementReader* reader, int insideForm, int depth) {
    ZQPage* page = zqParseGetPage(context);
    if (!page || !reader) return;
    if (page->removedIndices) vqnBufferReset(page->removedIndices);
    reader->SwapParserOption(false);
    zqGStateReset(page);
    TextObjectState text;
    while (PDF::Element* element = reader->Next()) {
        const std::int32_t index = element->GetOperatorIndex();
        page->elementIndex = index;
        switch (element->GetType()) {
        case PDF::Element::e_path:
            ProcessPath(context, element);
            break;
        case PDF::Element::e_text_begin:
            zqPageAddTextSpan(page, index);
            text = TextObjectState();
            break;
        case PDF::Element::e_text:
            ImportText(context, page, element, text);
            break;
        case PDF::Element::e_text_new_line: {
            const auto offset = element->GetNewTextLineOffset();
            text.textMatrix = FromToolkit(element->GetTextMatrix());
            text.offsetX += static_cast<float>(offset.first);
            text.offsetY += static_cast<float>(offset.second);
            const ZQMatrix m = FromToolkit(element->GetTextMatrix());
            zqMatrixApply(&text.textMatrix.h, &text.textMatrix.v, &m, text.offsetX, text.offsetY);
            text.matrixChanged = true;
            break;
        }
        case PDF::Element::e_text_end: {
            // The last text of the object reaches to its ET, so that the
            // writer replaces the whole object.
            ZQVis* last = page->insertion;
            if (last && last->kind == kZQVisText && page->spanCount > 0 && page->spans[page->spanCount - 1].end == 0) {
                last->seqLast = static_cast<std::uint32_t>(index);
                page->spans[page->spanCount - 1].end = index;
            }
            break;
        }
        case PDF::Element::e_image:
            zqImportImage(page, page->doc, element, 1);
            break;
        case PDF::Element::e_inline_image:
            if (ZQImportData* data = Data(page)) data->inlineImages++;
            break;
        case PDF::Element::e_form:
            ImportForm(context, reader, element, depth);
            break;
        case PDF::Element::e_group_begin:
            zqGStateSave(page);
            if (insideForm) MakeGStateMarker(page, kZQVisGSave, index);
            break;
        case PDF::Element::e_group_end:
            zqGStateRestore(page);
            if (insideForm) MakeGStateMarker(page, kZQVisGRestore, index);
            break;
        case PDF::Element::e_marked_content_point:
            zqImportMarkedPoint(context, element->GetMCTag(), element->GetMCPropertyDict());
            break;
        default:
            break;
        }
    }
}

void ImportForm(ZQParseContext* context, PDF::ElementReader* reader, PDF::Element* element, int depth) {
    ZQPage* page = zqParseGetPage(context);
    if (depth >= kMaxFormDepth) return;
    reader->FormBegin();
    if (ZQImportData* data = Data(page)) data->forms++;
    ZQVis* before = page->insertion;
    ImportLevel(context, reader, 1, depth + 1);
    ZQVis* first = before ? zqVisNext(before) : nullptr;
    if (first) {
        if (ZQFormGroup* form = zqGroupCreateFormGroup(page, first, nullptr, 1))
            form->formObject = element->GetXObject();
    }
    reader->End();
}

}  // namespace

int zqImportMarkedPoint(ZQParseContext* context, SDF::Obj* tag, SDF::Obj* dict) {
    ZQPage* page = zqParseGetPage(context);
    if (!page) return 0;
    if (dict && HandleDict(context, page, NameText(tag), dict)) return 1;
    return HandleTag(context, page, tag);
}

void zqImportGState(ZQGState* state, PDF::GState& gs, PDF::Element* element) {
    if (!state || !element) return;
    zqImportColour(&state->strokeColour, gs.GetStrokeColorSpace(), gs.GetStrokeColor());
    zqImportColour(&state->fillColour, gs.GetFillColorSpace(), gs.GetFillColor());
    state->ctm = FromToolkit(element->GetCTM());
    float sx = 0, sy = 0;
    zqMatrixScales(&state->ctm, &sx, &sy);
    state->lineWidth = static_cast<float>(gs.GetLineWidth()) * std::max(std::fabs(sx), std::fabs(sy));
    state->miterLimit = static_cast<float>(gs.GetMiterLimit());
    state->horizontalScaling = static_cast<float>(gs.GetHorizontalScale());
}

void ProcessPath(ZQParseContext* context, PDF::Element* element) {
    ZQPage* page = zqParseGetPage(context);
    if (!page || !element) return;
    zqPathStart(page);
    ImportState(page, element);
    const std::int32_t coordCount = element->GetPathPointCount();
    if (coordCount <= 0) return;
    const ZQMatrix ctm = FromToolkit(element->GetCTM());
    if (zqImportPathData(&ctm, element->GetPathTypes(), element->GetPathTypesCount(), element->GetPathPoints(),
                         coordCount, &AppendToPath, page) != 0)
        return;
    const std::uint16_t kind = zqImportPaintCode(element->IsClippingPath(), element->IsClipWindingFill(),
                                                 element->IsFilled(), element->IsStroked(), element->IsWindingFill());
    ZQPathVis* vis = nullptr;
    zqPathPaint(page, 0, kind, &vis);
    if (vis) vis->seqFirst = vis->seqLast = static_cast<std::uint32_t>(element->GetOperatorIndex());
}

ZQVis* zqImportImage(ZQPage* page, ZQDoc* doc, PDF::Element* element, int link) {
    if (!page || !element) return nullptr;
    ZQVis* vis = zqVisCreate(doc ? doc->pool : page->pool, kZQVisImage, zqParseCurrentOC(page->parse));
    if (!vis) return nullptr;
    auto* image = static_cast<ZQImage*>(vis);
    if (zqImagePicInfo(vis, page) != 0) return nullptr;
    if (image->picInfo) {
        image->picInfo->width = element->GetImageWidth();
        image->picInfo->height = element->GetImageHeight();
    }
    (void)zqNextUid();
    image->dict = element->GetXObject();
    vis->seqFirst = vis->seqLast = static_cast<std::uint32_t>(element->GetOperatorIndex());
    image->imageByte = 1;
    image->matrix = FromToolkit(element->GetCTM());
    zqImageQuad(vis);
    if (link) LinkLast(page, vis);
    return vis;
}

void zqImportElements(ZQParseContext* context, PDF::ElementReader* reader, int insideForm) {
    ImportLevel(context, reader, insideForm, 0);
}

int zqPageLoadContent(ZQPage* page) {
    if (!page) return vqnClearError();
    if (page->contentLoaded) return vqnClearError();
    ZQParseContext* context = page->parse;
    if (context) {
        context->attribDict = nullptr;
        context->pendingBreaks = 0;
        context->pendingTabs = 0;
        context->flags = 0;
        zqParseResetIndices(context);
    }
    int result = 0;
    bool raised = false;
    try {
        if (page->toolkitPage && context) {
            PDF::ElementReader reader;
            reader.Begin(*page->toolkitPage);
            zqImportElements(context, &reader, 0);
            reader.End();
        }
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) {
            // Out of memory is no damage of the page; the page is finished
            // as after damage all the same.
        }
        std::cout << e.GetMessage() << "\n";
        raised = true;
    } catch (...) {
        std::cout << "Unknown Exception\n";
        raised = true;
    }
    page->contentLoaded = 1;
    result = raised ? 1 : vqnClearError();
    return result;
}

}  // namespace kzr::PageModel
