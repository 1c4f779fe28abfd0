#pragma once
// Writing the page model back into the page's content. The page's injector
// (its `writer`) keeps the sorted element indices whose content is replaced
// (edited galleys, changed paths and images, removed visuals) and a work
// list of injection items, each a run of visuals written at one element
// index; the toolkit's rewrite pass (PDF/Content/ElementInjector.h) copies
// every other element and asks the injector what to write in between.
//
// Items: a changed path or image is one item at its own index; a galley's
// lines are one text item at the first index the galley covers; a galley
// made in the model is written after the last element
// (PDF::kInjectAfterLast).
//
// Writing for saving shows no invisibles: spaces are written as spaces in
// their own font and nothing of the synthetic control font (breaks, tabs,
// marks) is written. A visual under a CTM that cannot be inverted is not
// written; the pass counts it and the write-back answers status 19.
//
// Every function takes null; statuses are the engine's (0 success).
#include <cstdint>

#include "PDF/Content/ElementInjector.h"

namespace kzr::PageModel {

struct VqnBuffer;
struct VqnChainBlock;
struct ZQDoc;
struct ZQPage;
struct ZQVis;
class ElementInjector;

struct ZQInjectionItem {
    // ZQVis* entries, in content order; the first one's kind picks the writer.
    VqnBuffer* visuals;
    std::int32_t elementIndex;
    std::uint8_t textBegun;
    std::int32_t visualCursor;
    std::uint8_t builderWasInText;
    float rise;
    std::uint8_t highlightPending;
    float highlightColour[3];
    float highlightExtra[3];
    double highlightQuad[8];
    ElementInjector* owner;
    // The text writer's run being written (ZQTJRun, heap), its next piece,
    // and whether the builder is inside a TJ array of it.
    void* run;
    std::uint32_t pieceCursor;
    std::uint8_t inArray;
    std::uint8_t textClosed;
    // The visual the current run belongs to (for the highlight).
    ZQVis* runVisual;
    // A free-standing TJ array the item owns (an invisibles marker).
    void* ownedArray;
};

class ElementInjector final : public PDF::IElementInjector {
public:
    explicit ElementInjector(ZQPage* page);
    ElementInjector(const ElementInjector&) = delete;
    ElementInjector& operator=(const ElementInjector&) = delete;
    ~ElementInjector();

    bool IsReplaced(std::int32_t index) override;
    bool Inject(std::int32_t index, PDF::ElementBuilder& builder) override;
    void Reset() override;

    // Draw a highlight behind changed form-field text.
    std::uint8_t highlight = 0;
    VqnChainBlock* pool = nullptr;
    // Sorted, without duplicates; null with count 0 for none.
    std::int32_t* replaced = nullptr;
    std::int32_t replacedCount = 0;
    std::int32_t indexCursor = 0;
    std::int32_t itemCursor = 0;
    // ZQInjectionItem* entries, ascending by element index.
    VqnBuffer* items = nullptr;
    ZQPage* page = nullptr;
    // Set for a write-back that is saved: no invisibles markers.
    std::uint8_t forSave = 1;
    // Visuals of this pass left out because their CTM is singular.
    std::int32_t singularCount = 0;
};

// Creates the page's injector when it has none and rebuilds its replaced
// indices from the page's galleys, changed paths and images and removed
// indices; the index cursor returns to 0. Status.
int zqPagePrepareInjection(ZQPage* page);
// Frees the page's injector with its indices and work list; the page's
// pointer is cleared.
void zqPageInjectorFree(ZQPage* page);
// The page's injector, or null.
ElementInjector* zqPageInjector(const ZQPage* page);

// Appends an item of count visuals (copied) at the element index; items
// must come in ascending index order (a lower index than the last item's is
// refused with status 19). Status.
int zqInjectorAddItem(ElementInjector* injector, std::int32_t elementIndex, ZQVis* const* visuals,
                      std::int32_t count);
// Empties the work list.
void zqInjectorClearItems(ElementInjector* injector);

// Prepares the page's injector and fills its work list from the page's
// changes (see the items above). Status.
int zqPageCollectInjection(ZQPage* page);

// Runs the rewrite pass over the page's content with the injector's
// replaced indices and work list as they stand (zqPageWriteBack collects
// them first); forSave as the injector's. The same statuses as
// zqPageWriteBack. After a pass the page's visuals still carry the element
// indices of the content they were read from: import the page anew before
// writing it again.
int zqPageRunInjection(ZQPage* page, int forSave);

// Rewrites the page's content in its toolkit document from the page model:
// collects the injection and runs the rewrite pass; forSave as the
// injector's. Then the document's scratch dictionary loses its working
// entries, which have no meaning in a file. Status: 0; 19 when a visual was
// left out for a singular CTM (the rest is written); 14 when the page has
// no toolkit page; 1 with the message when the toolkit failed.
int zqPageWriteBack(ZQPage* page, int forSave);

// Drops the scratch's "TJ Array" after a pass. The scratch is kept outside
// the file; its other entries stay, as records point into them.
void zqDocDropScratchWork(ZQDoc* doc);

}  // namespace kzr::PageModel
