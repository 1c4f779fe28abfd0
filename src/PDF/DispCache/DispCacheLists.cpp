#include "PDF/DispCache/DispCacheLists.h"

#include <algorithm>
#include <optional>

#include "Common/Exception.h"
#include "PDF/DispCache/CacheStorage.h"
#include "PDF/DispCache/DispCache.h"
#include "PDF/Page.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

constexpr const char* kSourceFile = "PDF/DispCache/DispCacheLists";

class DispViewSource final : public IDispRecordSource {
public:
    // With a reader, the source is one level of it: the bytes it reads stay
    // held on the reader's chunk stack in the content file.
    DispViewSource(DispView& view, const void* reader) : m_view(view), m_disp(*view.GetDisp()) {
        if (reader) m_level.emplace(m_disp, reader);
    }

    DispSpan NextRange(const UInt8* cancel) override {
        if (m_begin == m_end) {
            m_mapping.reset();
            UInt64 begin = 0;
            UInt64 end = 0;
            if (m_view.Next(m_position, begin, end, cancel) != DispReadStatus::kRange) return DispSpan{};
            if (end <= begin) return DispSpan{};
            m_begin = begin;
            m_end = end;
        }
        // A range lies in one segment of the file; a range that does not is
        // read piece by piece and a record across two pieces is malformed.
        const UInt8* at = nullptr;
        const UInt8* segment_end = nullptr;
        ContentCacheFile& file = m_disp.GetContentFile();
        if (m_level && m_level->IsOpen()) at = file.Fetch(m_begin, segment_end, m_level->GetReader());
        // No level (or the reader's stack went with its registration): the
        // source holds the mapping itself.
        if (!at) {
            m_mapping = file.MapForReader(m_begin, at, segment_end);
            if (!m_mapping) at = nullptr;
        }
        if (!at || segment_end <= at) {
            m_begin = m_end;
            throw DispListFormatException("Display-list range outside its file");
        }
        const UInt64 n = std::min<UInt64>(m_end - m_begin, static_cast<UInt64>(segment_end - at));
        m_begin += n;
        return DispSpan{at, at + n};
    }

    bool ResolveRef(UInt64 raw, SDF::Obj*& object) const override {
        object = nullptr;
        if (raw == 0) return true;
        if (!m_disp.IsKnownRef(raw)) return false;
        object = reinterpret_cast<SDF::Obj*>(raw);
        return true;
    }

    const void* GetKey() const noexcept override { return &m_view; }
    DispView& GetView() const noexcept { return m_view; }

private:
    DispView& m_view;
    Disp& m_disp;
    DispReadPosition m_position;
    UInt64 m_begin = 0;
    UInt64 m_end = 0;
    // Holds the mapped bytes when the source is no level of a reader.
    std::shared_ptr<CacheStorageView> m_mapping;
    std::optional<DispReaderLevel> m_level;
};

}  // namespace

DispCacheLists::~DispCacheLists() = default;

DispRecordSourcePtr DispCacheLists::OpenView(DispView& view) { return std::make_unique<DispViewSource>(view, nullptr); }

DispRecordSourcePtr DispCacheLists::OpenLevel(DispView& view) {
    return std::make_unique<DispViewSource>(view, GetReaderKey());
}

DispRecordSourcePtr DispCacheLists::OpenBottom(SDF::Obj* object) {
    SDF::SDFDoc* doc = object ? object->GetDoc() : nullptr;
    DispCache* cache = doc ? EnsureDispCache(*doc) : nullptr;
    if (!cache) {
        throw CacheException("cache", kSourceFile, "Begin", "No display cache for this document", __LINE__);
    }
    DispView* view = cache->GetView(object, this);
    if (!view) throw CacheException("view", kSourceFile, "Begin", "No display view", __LINE__);
    mp_cache = cache;
    mp_bottom = view;
    mp_bottom_key = object;
    mp_abandon_key = object;
    return OpenLevel(*view);
}

DispRecordSourcePtr DispCacheLists::OpenPage(const Page& page) { return OpenBottom(page.GetSDFObj()); }

DispRecordSourcePtr DispCacheLists::OpenObject(SDF::Obj* object, const Page*) { return OpenBottom(object); }

DispRecordSourcePtr DispCacheLists::OpenNested(SDF::Obj* object) {
    if (!mp_cache || !mp_bottom_key || !object) return nullptr;
    SDF::Obj* resolved = object->Resolve(true);
    for (SDF::Obj* key : {object, resolved}) {
        if (!key) continue;
        try {
            return OpenLevel(*mp_cache->FindDispView(key, mp_bottom_key));
        } catch (const Common::Exception&) {
            // Never parsed under this key: the other form of the object may be.
        }
    }
    return nullptr;
}

void DispCacheLists::Release(IDispRecordSource& bottom) {
    if (!mp_cache) return;
    DispView& view = static_cast<DispViewSource&>(bottom).GetView();
    mp_cache->ReleaseReader(this, &view);
    mp_bottom = nullptr;
    mp_bottom_key = nullptr;
}

DispImageCache* DispCacheLists::GetImageCache() {
    Disp* disp = mp_bottom ? mp_bottom->GetDisp() : nullptr;
    return disp ? &disp->GetImages() : nullptr;
}

void DispCacheLists::AbandonPage() {
    if (mp_cache && mp_abandon_key) mp_cache->AbandonView(mp_abandon_key);
    mp_abandon_key = nullptr;
}

}  // namespace kzr::PDF
