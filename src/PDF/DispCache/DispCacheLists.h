#pragma once
// kzr::PDF::DispCacheLists: the lists of a document's display cache, as
// one display-list reader reads them. The page's view comes from GetView
// (which registers the reader with the page's Disp and starts its job),
// nested views from FindDispView in the same Disp; the bottom view is given
// back with ReleaseReader, and the page's unfinished job may be abandoned.
//
// Refs are accepted only when the view's Disp registered them
// (Disp::IsKnownRef); bytes are mapped from the Disp's content file range
// by range. Each source opened for the page is one level of this reader in
// the file (DispReaderLevel): the file keeps what the level mapped last
// until the level reads on or closes.
#include "PDF/DispCache/DispListReader.h"

namespace kzr::PDF {

class DispCache;
class DispView;

class DispCacheLists final : public IDispListProvider {
public:
    DispCacheLists() = default;
    ~DispCacheLists() override;

    DispRecordSourcePtr OpenPage(const Page& page) override;
    // A content object read on its own gets a Disp of its own.
    DispRecordSourcePtr OpenObject(SDF::Obj* object, const Page* page) override;
    DispRecordSourcePtr OpenNested(SDF::Obj* object) override;
    void Release(IDispRecordSource& bottom) override;
    void AbandonPage() override;
    // The image cache of the page's Disp while a page is open.
    DispImageCache* GetImageCache() override;
    // The identity GetView registers with the Disp's files.
    const void* GetReaderKey() const noexcept override { return this; }

    // A source over one view of the cache (tests read views through it).
    static DispRecordSourcePtr OpenView(DispView& view);

private:
    DispRecordSourcePtr OpenBottom(SDF::Obj* object);
    // A source over view that is a level of this reader.
    DispRecordSourcePtr OpenLevel(DispView& view);

    DispCache* mp_cache = nullptr;
    DispView* mp_bottom = nullptr;
    SDF::Obj* mp_bottom_key = nullptr;
    // The key of the last bottom list, for AbandonPage.
    SDF::Obj* mp_abandon_key = nullptr;
};

}  // namespace kzr::PDF
