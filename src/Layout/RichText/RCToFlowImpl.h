#pragma once
// kzr::Layout::RCToFlowImpl: the building behind RC2Flow. It keeps the state
// of the reading (the open paragraph and its character counts, the container
// paragraphs go into, the aligning box) and the document it builds.
#include <memory>
#include <string>

#include "Common/RichTextDefaults.h"
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Layout/RichText/iFlowDocumentProvider.h"

namespace kzr::Layout {

class iContentNode;
class iParagraphStyle;
class iTextStyle;
class SimpleFloatingBox;
class SimpleParagraph;

// Paragraphs, runs and signals one rich text may make; later text is dropped.
constexpr UInt64 kMaxRichTextNodes = UInt64(1) << 16;
// Horizontal scaling above this factor is clamped.
constexpr double kMaxRichTextScale = 100.0;

// U+0590..U+08FF and the other right-to-left blocks the paragraph direction
// is decided by.
bool IsRightToLeftCodePoint(UInt32 code) noexcept;
// Adds the code points of the UTF-8 text and those of them that are
// right-to-left; a byte that starts no sequence counts as one character.
void CountCharacters(StringRef text, UInt64& characters, UInt64& right_to_left) noexcept;

class RCToFlowImpl final : public iFlowDocumentProvider {
public:
    RCToFlowImpl(StringRef text, const Common::RichTextDefaults& defaults);
    RCToFlowImpl(const RCToFlowImpl&) = delete;
    RCToFlowImpl& operator=(const RCToFlowImpl&) = delete;
    ~RCToFlowImpl() override;

    iFlowDocument* GetFlowDocument() override;
    iFlowDocument* GetDocumentForLayout() override;
    std::shared_ptr<SimpleFlowDocument> GetSharedDocument() override;
    bool IsReady() const override { return true; }
    void OnRelease() override {}
    bool IsUnwrapped() const override { return m_unwrapped; }

    SimpleFlowDocument& Document() { return *m_doc; }
    bool IsVerticallyCentred() const { return m_centred; }

    // Used while the text is read.
    SimpleParagraph* OpenParagraph() const { return m_paragraph; }
    void AddRun(const std::string& text, const std::string& style);
    void AppendLineBreak();
    // Closes the open paragraph and opens the next one.
    void BreakParagraph();
    // Decides the direction of the open paragraph.
    void CloseParagraph();
    void ApplyStyleDeclarations(iTextStyle& target, const std::string& style);
    void ApplyDefaultStyleDeclarations(const std::string& style);
    void ApplyStyleProperty(iTextStyle& target, const std::string& name, const std::string& value);
    static void SetFontFromName(iTextStyle& target, const std::string& name);

private:
    void ReadPlainText(StringRef text);
    void OpenNewParagraph();
    bool HasRoom() const noexcept;
    iParagraphStyle& CurrentParagraphStyle();
    bool ContainerHasVisibleChild() const;
    void ApplyVerticalAlignment(const std::string& value);
    static double ClampFontSize(double size);

    std::shared_ptr<SimpleFlowDocument> m_document;
    SimpleFlowDocument* m_doc;
    SimpleFloatingBox* m_box = nullptr;
    iContentNode* m_container = nullptr;
    SimpleParagraph* m_paragraph = nullptr;
    // Code points of the open paragraph, and those that are right-to-left.
    UInt64 m_characters = 0;
    UInt64 m_right_to_left = 0;
    UInt64 m_nodes = 0;
    UInt8 m_opacity = 255;
    bool m_unwrapped = true;
    bool m_centred = false;
};

}  // namespace kzr::Layout
