#pragma once
// kzr::Layout::RC2Flow: turns the rich text of an annotation (an XHTML fragment
// with style attributes, or plain text) and its default text settings into a
// flow document that pagination lays out. All the building happens in the
// constructor; afterwards the document does not change through this class.
//
// The text and the settings come from documents and are untrusted: the text
// is bounded (kMaxRichTextBytes), invalid UTF-8 and character references to
// NUL or surrogates become U+FFFD, and nesting is bounded by the XML parser.
// Markup the parser rejects throws "XML Parsing error" out of the constructor
// and leaves nothing behind.
#include <memory>

#include "Common/RichTextDefaults.h"
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Layout/RichText/iFlowDocumentProvider.h"

namespace kzr::Layout {

class RCToFlowImpl;

// Rich text longer than this is cut (at a character boundary) before reading;
// the plain contents, which carry no markup, are cut at the smaller bound.
constexpr UInt64 kMaxRichTextBytes = UInt64(16) << 20;
constexpr UInt64 kMaxRichContentsBytes = UInt64(4) << 20;

class RC2Flow final : public iFlowDocumentProvider {
public:
    // `text` is UTF-8: markup when its first byte is "<", else plain text
    // (then the defaults' wrapped lines win when not empty).
    RC2Flow(StringRef text, const Common::RichTextDefaults& defaults);
    RC2Flow(const RC2Flow&) = delete;
    RC2Flow& operator=(const RC2Flow&) = delete;
    ~RC2Flow() override;

    iFlowDocument* GetFlowDocument() override;
    iFlowDocument* GetDocumentForLayout() override;
    std::shared_ptr<SimpleFlowDocument> GetSharedDocument() override;
    bool IsReady() const override;
    void OnRelease() override;
    bool IsUnwrapped() const override;

    // The document itself (never null after construction).
    SimpleFlowDocument& Document();
    // A vertical centring was asked for; the appearance code centres itself.
    bool IsVerticallyCentred() const;

private:
    std::unique_ptr<RCToFlowImpl> m_impl;
};

}  // namespace kzr::Layout
