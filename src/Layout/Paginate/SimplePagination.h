#pragma once
// kzr::Layout::SimplePagination: paginates one flow document, one page per
// call, and can go back to the start of an earlier page when a page cache is
// kept. It is also the layout's font provider: lookups go to the context's
// providers.
//
// A body that never ends cannot paginate for ever: the pagination stops at
// the settings' page cap, and when pages stop drawing anything while the
// body goes on, it stops early; PaginateAll reports either as
// PaginationErrorException.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/Types.h"
#include "FontSupport/iFontProvider.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationMonitor.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/iResourceProvider.h"

namespace kzr::Layout {

KZR_DECLARE_EXCEPTION(PaginationErrorException, "PaginationError");

class DocumentSection;
class FontReplacingContentStream;
class iBasicContentHandler;
class iComment;
class iContentNode;
class iFlowDocument;
class iPaginationDescription;
class iSectionDescription;
class SimplePagination;
class PaginationOutputGate;

class iPagination : public FontSupport::iFontProvider {
public:
    virtual PaginationContext& GetPaginationContext() = 0;
    virtual const PaginationContext& GetPaginationContext() const = 0;
    virtual void AddFontProvider(std::shared_ptr<FontSupport::iFontProvider> provider) = 0;
    virtual void AddWebFontSource(StringRef base_url) = 0;
    virtual void EnableFontReplacement(bool replace_all) = 0;
    virtual void SetContentHandler(iContentHandler* handler) = 0;
    virtual void Restart() = 0;
    virtual void SetTotalPageCount(Int32 count) = 0;
    virtual void SetSectionPageCount(Int32 count) = 0;
    virtual FT::FreeTypeLibrary* GetFontLibrary() const = 0;
    // 1 when a page was produced, 0 when pagination was already complete.
    virtual int PaginateNextPage() = 0;
    virtual void Finish() = 0;
    virtual bool IsComplete() const = 0;
    // Returns the page actually restored.
    virtual UInt32 RewindToPage(UInt32 page) = 0;
    virtual void EnablePageCache() = 0;
    virtual const DocumentSection* GetCurrentSectionNode() const = 0;
    virtual UInt32 GetPageCounter() const = 0;
    virtual bool IsCurrentPageCached() const = 0;
    virtual UInt32 GetCachedPageCount() const = 0;
    virtual void DropCachedPage(UInt32 page) = 0;
    virtual bool TextMapsAgree() const = 0;
    virtual void OnResourceChanged(iConstElement* element) = 0;
};

// Fills one page from the pagination's body section (header, body with
// footnotes, footer); sets the body to none when the last section is done.
class iPageContentPlacement {
public:
    virtual ~iPageContentPlacement() = default;
    virtual void PlacePageContent(SimplePagination& pagination, const iSectionDescription& section) = 0;
    // The working copy a pagination continues with for a section: the
    // section's own working section, none when that is not one.
    virtual iMutableElement* MakeBodySection(PaginationContext& context, DocumentSection& section);
};

// Why a pagination ended.
enum class PaginationStop : UInt8 {
    eNotStopped = 0,
    eComplete = 1,   // the last section was placed (or Finish, or a change)
    ePageLimit = 2,  // the page cap was reached with content left
    eNoProgress = 3, // pages went on drawing nothing while the body went on
    ePlacementError = 4,  // the page placement reported that content could not be paginated
};

class SimplePagination final : public iPagination, public iResourceChangeListener {
public:
    // Consecutive pages that draw nothing before the pagination gives up.
    static constexpr UInt32 kMaxEmptyPages = 64;

    SimplePagination(iFlowDocument& document, iPaginationDescription& description, iContentHandler* handler,
                     PaginationMonitor* monitor, const PaginationSettings& settings);
    SimplePagination(const SimplePagination&) = delete;
    SimplePagination& operator=(const SimplePagination&) = delete;
    ~SimplePagination() override;

    // iFontProvider
    FT::FreeTypeFacePtr FindFont(const FontRequest& request, UInt32 char_size, UInt32 resolution) override;
    StringRef GetName() const override { return "SimplePaginationAggregatedProvider"; }

    // iPagination
    PaginationContext& GetPaginationContext() override { return m_context; }
    const PaginationContext& GetPaginationContext() const override { return m_context; }
    void AddFontProvider(std::shared_ptr<FontSupport::iFontProvider> provider) override;
    void AddWebFontSource(StringRef base_url) override;
    void EnableFontReplacement(bool replace_all) override;
    // The font-replacing stage, none until replacement is enabled.
    const FontReplacingContentStream* FontReplacing() const { return m_font_replacing.get(); }
    void SetContentHandler(iContentHandler* handler) override;
    void Restart() override;
    void SetTotalPageCount(Int32 count) override { m_context_core.m_total_page_count = count; }
    void SetSectionPageCount(Int32 count) override { m_context_core.m_section_page_count = count; }
    FT::FreeTypeLibrary* GetFontLibrary() const override { return m_context_core.FontLibrary(); }
    int PaginateNextPage() override;
    void Finish() override;
    bool IsComplete() const override { return m_body == nullptr; }
    UInt32 RewindToPage(UInt32 page) override;
    void EnablePageCache() override;
    const DocumentSection* GetCurrentSectionNode() const override;
    UInt32 GetPageCounter() const override { return m_context_core.m_page_counter; }
    bool IsCurrentPageCached() const override;
    UInt32 GetCachedPageCount() const override;
    void DropCachedPage(UInt32 page) override;
    bool TextMapsAgree() const override;
    void OnResourceChanged(iConstElement* element) override;

    // iResourceChangeListener
    void NodeDeleted(iContentNode*) override {}
    void PropertyChanged(iContentNode*, UInt32) override {}
    void NodeChanged(iContentNode* node) override;

    // For the page content placement: the body section the next page
    // continues, footnote content carried to a later page.
    iMutableElement*& Body() { return m_body; }
    iMutableElement*& FootnoteContinuation() { return m_footnotes; }
    PaginationContextCore& Core() { return m_context_core; }
    iFlowDocument& Document() const { return *m_document; }
    iPaginationDescription& Description() const { return *m_description; }
    iContentHandler* ContentHandler() const { return m_handler; }
    PaginationMonitor* Monitor() const { return m_monitor; }
    const PaginationSettings& Settings() const { return m_settings; }

    // The page content placement in use (lent; none restores the default).
    void SetPagePlacement(iPageContentPlacement* placement);
    PaginationStop StopReason() const noexcept { return m_stop; }
    // One "{{comment}}" signal with the comment as JSON to the handler: 0
    // for a null comment (nothing sent), else 1.
    int EmitCommentSignal(const iComment* comment);

private:
    void SendCommentSignal(const iComment& comment, iBasicContentHandler& handler);
    void StartDocument();
    // The font-replacing stream asks the core's providers as they are now.
    void RefillReplacingProviders();
    void StorePageState(UInt32 page_num);
    void EndDocumentOnce();
    void StopAt(PaginationStop reason, const std::string& message);
    void Warn(const std::string& message);
    const DocumentSection* BodySectionNode() const;
    iPageContentPlacement& Placement();

    iFlowDocument* m_document;
    iPaginationDescription* m_description;
    std::unique_ptr<FontReplacingContentStream> m_font_replacing;
    iContentHandler* m_handler;
    iContentHandler* m_client_handler;
    PaginationMonitor* m_monitor;
    PaginationSettings m_settings;
    // Between the promise stream and the handler: counts what pages draw.
    std::unique_ptr<PaginationOutputGate> m_gate;
    PaginationContextCore m_context_core;
    PaginationContext m_context;
    iMutableElement* m_body = nullptr;
    iMutableElement* m_footnotes = nullptr;
    std::atomic<bool> m_first_page_pending{true};
    std::atomic<bool> m_document_open{true};
    bool m_listening = false;
    bool m_revision_source_set = false;
    iPageContentPlacement* m_placement = nullptr;
    std::unique_ptr<iPageContentPlacement> m_default_placement;
    PaginationStop m_stop = PaginationStop::eNotStopped;
    UInt32 m_empty_pages = 0;
};

// The document's content roots: the root group, then each section's headers
// and footers (first, even, odd page; headers first), each once.
std::vector<iContentNode*> PaginationContentRoots(iFlowDocument& document);
// What PaginateAll checks before it paginates: the content roots, then the
// special notes' content and the comments' content.
std::vector<iContentNode*> PaginationCheckRoots(iFlowDocument& document);

// Marks `count` randomly drawn nodes of the document (the root group and
// every node below it, depth first) with the content-changed flag 0x20, as a
// tracked deletion marks a node; the same seed marks the same nodes. A draw
// whose second number is odd marks nothing. Nesting past the layout's bound
// is not entered.
void RandomizeFlowDocument(iFlowDocument& document, UInt32 seed, UInt32 count);

// Paginates the whole document into `handler` (with the built-in font
// packs when the settings name no font source): checks it (a broken
// document raises BadDocumentException "broken flow doc" with its problems,
// one a line, before any output), creates the pagination,
// places every page (with `placement`, none: the default), ends the
// document. Raises PaginationErrorException when the pagination stopped at the page
// cap (unless the settings ask for a quiet cap), for want of progress or
// for a page placement that reported an error;
// the handler has seen the end of the document by then.
bool PaginateAll(iFlowDocument& document, iPaginationDescription& description, iContentHandler& handler,
                 const PaginationSettings& settings, PaginationMonitor* monitor = nullptr,
                 iPageContentPlacement* placement = nullptr);
// The same with `section` as the default section description of a
// description of its own.
bool PaginateWithSection(iFlowDocument& document, const iSectionDescription& section, iContentHandler& handler,
                         const PaginationSettings& settings, PaginationMonitor* monitor = nullptr,
                         iPageContentPlacement* placement = nullptr);

}  // namespace kzr::Layout
