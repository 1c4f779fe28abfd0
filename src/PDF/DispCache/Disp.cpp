#include <algorithm>
#include <cstdint>
#include <exception>

#include "Common/RecursiveSharedMutex.h"
#include "PDF/Content/ContentResources.h"
#include "PDF/DispCache/CacheStorage.h"
#include "PDF/DispCache/DispCache.h"
#include "PDF/DispCache/InterruptedException.h"
#include "PDF/Image/ImageSlicePlan.h"
#include "SDF/CacheInvalidator.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::PDF {

namespace {

// The document's reader/writer lock of the key, taken shared without
// waiting; null when there is no document or a writer holds it.
Common::RecursiveSharedMutex* TryLockDocument(SDF::Obj* key) {
    SDF::SDFDoc* doc = key ? key->GetDoc() : nullptr;
    SDF::SDFDocImpl* impl = doc ? doc->GetImpl() : nullptr;
    if (!impl) return nullptr;
    Common::RecursiveSharedMutex& mutex = impl->GetSharedMutex();
    return mutex.timed_lock_shared(0) ? &mutex : nullptr;
}

}  // namespace

iDispParse::~iDispParse() = default;

Disp::Disp(DispCache* cache, SDF::Obj* key, Int32 page, const std::string& folder, bool disk, UInt64 generation)
    : m_cache(cache),
      m_key(key),
      m_page(page),
      m_images(std::make_unique<DispImageCache>(
          [this] { EnsureImageStorage(); },
          [this](const CachedImage& image, UInt64 key, bool fresh, const void* reader) {
              return AllocatePyramid(image, key, fresh, reader);
          })),
      m_image_file(std::make_unique<ImageCacheFile>(cache, page, disk)),
      m_content_file(std::make_unique<ContentCacheFile>(cache, page, disk)),
      m_folder(folder),
      m_identifier(std::make_unique<SDF::DispCacheIdentifier>(key)),
      m_generation(generation) {}

Disp::~Disp() {
    // The thread may still be leaving Finish: it is joined before anything
    // of the Disp goes.
    Join();
    // No render holds an entry now (each is a user); the entries go before
    // the objects they may name.
    m_images.reset();
    {
        std::lock_guard<std::recursive_mutex> lock(m_cache->m_mutex);
        m_cache->m_idle.erase(this);
    }
    m_views.clear();
    m_cache->DeleteFile(*m_content_file);
    m_cache->DeleteFile(*m_image_file);
    for (SDF::Obj* obj : m_owned) SDF::ReleaseObj(obj);
}

DispView* Disp::StartJob(SDF::Obj* key) {
    auto& slot = m_views[key];
    slot = std::make_unique<DispView>(key, this);
    DispView* view = slot.get();
    if (!m_thread_started) {
        AddUser();
        m_thread_started = true;
        std::lock_guard<std::mutex> lock(m_thread_mutex);
        if (m_thread && m_thread->joinable()) m_thread->detach();
        m_thread = std::make_unique<std::thread>(&Disp::Run, this, view);
    }
    return view;
}

void Disp::Run(DispView* view) {
    // (The thread would be named "DispCache" here; nothing names threads.)
    m_cache->JobStarted();
    try {
        if (!m_content_file->GetStorage()) {
            try {
                m_cache->Create(*m_content_file, ContentFileName(), kContentChunkBytes, m_page);
            } catch (...) {
                m_current_view = view;
                StopView();
                Finish();
                return;
            }
        }
        if (Common::RecursiveSharedMutex* lock = TryLockDocument(m_key)) {
            try {
                ContentResources resources(m_key->GetDoc());
                DoParse(view, resources, DispRecursionSet());
            } catch (...) {
                lock->unlock_shared();
                throw;
            }
            lock->unlock_shared();
            Finish();
            return;
        }
        // A writer holds the document: no parse, the readers read the content.
        m_current_view = view;
        StopView();
        Finish();
    } catch (const InterruptedException&) {
        if (!m_current_view) m_current_view = view;
        StopOpenViews();
        Finish();
    } catch (...) {
        StopOpenViews();
        Finish();
    }
}

void Disp::StopOpenViews() noexcept {
    // Views the job left open (a cancel inside nested content) would keep
    // their readers waiting, and a view made complete here would end their
    // lists early: they become caching-failed, so their readers go on from
    // the content.
    std::lock_guard<std::recursive_mutex> lock(m_cache->m_mutex);
    for (auto& [key, view] : m_views) {
        (void)key;
        if (!view || view->HasEnded()) continue;
        {
            std::lock_guard<std::mutex> view_lock(view->m_mutex);
            view->m_caching_failed = true;
        }
        view->m_cond.notify_all();
    }
}

void Disp::DoParse(DispView* view, const ContentResources& resources, const DispRecursionSet& recursion) {
    if (IsCancelled()) throw InterruptedException();
    if (view->HasEnded()) return;
    DispView* const saved = m_current_view;
    if (saved) saved->PublishRange();
    m_current_view = view;
    view->RestartAt(m_written);

    // The enclosing view goes on after this one's records, also when an
    // error goes on up: its end state then covers its own records only, never
    // the nested ones written since its range was closed.
    auto restore_open = [&] {
        m_current_view = saved;
        if (saved) saved->RestartAt(m_written);
    };
    std::unique_ptr<iDispParse> parse;
    try {
        parse = m_cache->MakeParse(view->GetKey(), *this, resources, recursion);
        parse->BeginContent();
        for (bool more = true; more;) {
            if (IsCancelled()) throw InterruptedException();
            parse->Flush();
            more = false;
            for (;;) {
                const char* keyword = nullptr;
                try {
                    keyword = parse->ReadOperator();
                } catch (const Common::Exception&) {
                    // Damaged content: the content-stream reader stops with
                    // this error here, or resyncs in its own way. The view
                    // ends as caching-failed, so that its readers go on from
                    // the content stream at this point; the parent goes on.
                    if (parse->IsCommitted()) parse->PublishCommitted();
                    StopView();
                    restore_open();
                    return;
                }
                if (keyword && *keyword) {
                    if (parse->IsContentEnd()) break;
                    if (parse->OprDispatch(keyword)) continue;
                    if (parse->IsCommitted()) parse->PublishCommitted();
                    more = true;
                    break;
                }
                // The end of the data.
                if (parse->IsContentEnd()) break;
                if (parse->EndOfData()) continue;
                break;
            }
        }
        if (parse->IsCommitted()) parse->PublishCommitted();
        MarkViewComplete(view);
    } catch (const CacheException&) {
        StopView();
        restore_open();
        throw;
    } catch (const Common::Exception& e) {
        if (parse && parse->IsCommitted()) parse->PublishCommitted();
        StoreError(e);
        restore_open();
        return;
    } catch (const InterruptedException&) {
        restore_open();
        throw;
    } catch (const std::exception& e) {
        StoreError(Common::Exception("std::exception", __LINE__, __FILE__, "DoParse", e.what(), 0));
        restore_open();
        throw;
    } catch (...) {
        restore_open();
        throw;
    }
    restore_open();
}

void Disp::StopView() {
    DispView* view = m_current_view;
    if (!view) return;
    view->SetReadable(m_written);
    {
        std::lock_guard<std::mutex> lock(view->m_mutex);
        view->m_caching_failed = true;
    }
    view->m_cond.notify_all();
}

void Disp::StoreError(const Common::Exception& error) {
    DispView* view = m_current_view;
    if (!view) return;
    view->SetReadable(m_written);
    {
        std::lock_guard<std::mutex> lock(view->m_mutex);
        view->m_failed = true;
        view->m_error = error;
    }
    view->m_cond.notify_all();
}

void Disp::MarkViewComplete(DispView* view) {
    {
        std::lock_guard<std::mutex> lock(view->m_mutex);
        view->m_complete = true;
    }
    view->m_cond.notify_all();
}

void Disp::PublishRange() {
    if (m_current_view) m_current_view->PublishRange();
}

void Disp::SetReadable(Int64 readable) {
    if (m_current_view) m_current_view->SetReadable(readable);
}

void Disp::OpenOutput(UInt8*& begin, UInt8*& end) {
    m_content_file->GetSpace(static_cast<UInt64>(m_written), 0, begin, end);
}

void Disp::EnsureImageStorage() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_image_file->GetStorage()) m_cache->Create(*m_image_file, ImageFileName(), 0, m_page);
}

void* Disp::AllocatePyramid(const CachedImage& image, UInt64 key, bool fresh, const void* reader) {
    MipMapImage mip;
    // The entry's key tells base image, mask and separations apart.
    mip.source = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(key));
    mip.flags = image.m_flags & (CachedImage::e_one_bit | CachedImage::e_spot_mode);
    mip.width = static_cast<UInt32>(std::max(image.m_width, 0));
    mip.height = static_cast<UInt32>(std::max(image.m_height, 0));
    mip.components = static_cast<UInt32>(std::max(image.m_output_channels, 0));
    mip.first_level = static_cast<UInt32>(std::max(image.m_first_level, 0));
    mip.last_level = static_cast<UInt32>(std::max({image.m_last_level, image.m_first_level, 0}));
    // The pipeline fills what the slice plan counts: a buffer sized any
    // other way is not handed out.
    if (MipMapBufferSize(mip) != parallel_pipeline::GetLevelStoreSize(image)) return nullptr;
    return m_image_file->GetMipMapBuffer(mip, fresh, reader);
}

void Disp::AddUser() {
    std::lock_guard<std::mutex> lock(m_users_mutex);
    if (m_users++ == 0) {
        m_content_file->Open();
        m_image_file->Open();
    }
}

void Disp::ReleaseUser() {
    {
        std::lock_guard<std::mutex> lock(m_users_mutex);
        if (m_users == 0) return;
        if (--m_users != 0) return;
        m_content_file->Close();
        if (m_image_file->GetStorage()) m_image_file->Close();
    }
    m_cache->MakeIdle(*this);
}

UInt64 Disp::GetUserCount() {
    std::lock_guard<std::mutex> lock(m_users_mutex);
    return m_users;
}

void Disp::Finish() noexcept {
    try {
        if (DispView* view = m_current_view) MarkViewComplete(view);
        m_cache->JobFinished();
        ReleaseUser();
    } catch (...) {
        // Closing a file does not fail in practice; the job ends regardless.
    }
    // The thread is not let go here: whoever destroys the Disp joins it, so
    // the Disp never goes while its thread is still on its way out.
    m_done.store(true, std::memory_order_release);
}

void Disp::Join() {
    std::lock_guard<std::mutex> lock(m_thread_mutex);
    if (!m_thread || !m_thread->joinable()) return;
    if (m_thread->get_id() == std::this_thread::get_id()) {
        m_thread->detach();
        return;
    }
    m_thread->join();
}

void Disp::Cancel() {
    std::lock_guard<std::mutex> lock(m_cancel_mutex);
    m_cancel.store(1, std::memory_order_relaxed);
}

void Disp::RegisterRef(const SDF::Obj* ref) {
    if (!ref) return;
    std::lock_guard<std::mutex> lock(m_refs_mutex);
    m_refs.insert(static_cast<UInt64>(reinterpret_cast<std::uintptr_t>(ref)));
}

bool Disp::IsKnownRef(UInt64 ref) const {
    if (ref == 0) return false;
    std::lock_guard<std::mutex> lock(m_refs_mutex);
    return m_refs.count(ref) != 0;
}

bool Disp::IsKnownRef(const SDF::Obj* ref) const {
    return IsKnownRef(static_cast<UInt64>(reinterpret_cast<std::uintptr_t>(ref)));
}

void Disp::AdoptObject(SDF::Obj* obj) {
    if (!obj) return;
    m_owned.push_back(obj);
    RegisterRef(obj);
}

bool Disp::IsInvalid() { return m_identifier->IsInvalid(); }

DispView* Disp::FindView(const SDF::Obj* key) const {
    auto it = m_views.find(key);
    return it == m_views.end() ? nullptr : it->second.get();
}

std::string Disp::ContentFileName() const {
    return ContentCacheFileName(m_folder, m_key ? m_key->GetObjNum() : 0, m_generation);
}

std::string Disp::ImageFileName() const {
    return ImageCacheFileName(m_folder, m_key ? m_key->GetObjNum() : 0, m_generation);
}

}  // namespace kzr::PDF
