/*
 * Maps content objects to shared Disps, starts their jobs and keeps the bytes of their stores
 * under one limit. A reader comes in through GetView, which finds or makes the Disp and counts a
 * user, and leaves through ReleaseReader; a Disp whose last user is gone enters the idle set, from
 * which MakeRoom evicts when Create or Resize needs space. m_mutex guards the map, the idle set
 * and the byte account, and is taken before a Disp's m_users_mutex. A running job takes m_mutex to
 * finish, so its thread is joined without it.
 */
#include "PDF/DispCache/DispCache.h"

#include <cstdint>
#include <cstdlib>

#include "PDF/DispCache/CacheStorage.h"
#include "PDF/DispCache/DispListBuilder.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::PDF {

namespace {

// The address itself is the key, so a lookup does not read the object; null gives 0.
UInt64 KeyOf(const SDF::Obj* obj) noexcept { return static_cast<UInt64>(reinterpret_cast<std::uintptr_t>(obj)); }

UInt64 StorageSize(const BasicCacheFile& file) {
    const CacheStorage* storage = file.GetStorage();
    return storage ? storage->Size() : 0;
}

// Worked out in 64 bits because pages are Int32: from -1 to 2147483647 is 2147483648, one more
// than an Int32 holds.
Int64 Distance(Int64 a, Int64 b) noexcept { return a > b ? a - b : b - a; }

}  // namespace

// Sorting by page puts the Disps farthest from any page at the two ends, which MakeRoom relies on;
// the address keeps two Disps of one page apart. The order reads m_page through the pointer, so a
// Disp must leave the set before it is destroyed.
bool DispCache::IdleOrder::operator()(const Disp* a, const Disp* b) const {
    if (a->m_page != b->m_page) return a->m_page < b->m_page;
    return reinterpret_cast<std::uintptr_t>(a) < reinterpret_cast<std::uintptr_t>(b);
}

DispCache::DispCache(Int64 disk_limit, bool disk_caching, std::string folder)
    : m_folder(std::move(folder)), m_disk_limit(disk_limit), m_disk_caching(disk_caching) {}

DispCache::~DispCache() {
    // Jobs take m_mutex on their way out: they are joined without it.
    std::vector<std::shared_ptr<Disp>> disps;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        for (auto& entry : m_disps) disps.push_back(entry.second);
        m_disps.clear();
    }
    // Jobs are told to stop before the first join, so that they wind down side by side.
    for (auto& disp : disps)
        if (!disp->IsDone()) disp->Cancel();
    for (auto& disp : disps) disp->Join();
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_idle.clear();
    }
    // ~Disp locks m_mutex and calls DeleteFile, so the Disps held here go while the cache's
    // members still exist, and before the folder of their files is removed.
    disps.clear();
    if (!m_folder.empty()) {
        ForgetCacheFolder(m_folder);
        RemoveCacheFolder(m_folder);
    }
}

Int32 DispCache::PageOf(SDF::Obj* content) {
    // A page is filed under its number; other content under the page being
    // drawn, which is what uses it.
    try {
        SDF::SDFDoc* doc = content ? content->GetDoc() : nullptr;
        SDF::SDFDocImpl* impl = doc ? doc->GetImpl() : nullptr;
        if (impl && content->GetType() == SDF::Obj::e_dict) {
            SDF::Obj* page = content;
            UInt32 number = 0;
            // A number above 0x7fffffff would not fit the Int32 result; it falls through to the
            // current page, which is -1 when none is set.
            if (impl->m_caches.m_page_cache.Lookup(page, number) && number <= 0x7fffffffu)
                return static_cast<Int32>(number);
        }
    } catch (const Common::Exception&) {
        // A damaged page tree: filed under the page being drawn.
    }
    return GetCurrentPage();
}

// The caller holds m_mutex, since this writes m_disps. The map owns the Disp; the raw pointer
// returned is good while an entry or another shared copy keeps it.
Disp* DispCache::CreateDisp(SDF::Obj* content, UInt64 generation, Int32 page) {
    auto made = std::make_shared<Disp>(this, content, page, m_folder, m_disk_caching, generation);
    m_disps[KeyOf(content)] = made;
    return made.get();
}

// Adds one user and one reader entry per call, to be given back by one ReleaseReader. A new Disp
// has two users at first, its job and this reader, so it cannot become idle before both have left.
DispView* DispCache::GetView(SDF::Obj* content, const void* reader) {
    const Int32 page = PageOf(content);
    std::shared_ptr<Disp> old;
    DispView* view = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        const UInt64 key = KeyOf(content);
        auto it = m_disps.find(key);
        Disp* disp = nullptr;
        // An invalid Disp is replaced only when idle; while it has users, later readers share it
        // as it is.
        if (it == m_disps.end() || (it->second->IsInvalid() && m_idle.count(it->second.get()))) {
            UInt64 generation = 0;
            if (it != m_disps.end()) {
                // The copy keeps the old Disp alive past the erase below: destroying it here would
                // join its thread under m_mutex. The next generation goes into the new file names,
                // because the old files still exist until the old Disp is reset.
                old = it->second;
                generation = old->m_generation + 1;
                m_idle.erase(old.get());
                m_disps.erase(it);
            }
            disp = CreateDisp(content, generation, page);
            view = disp->StartJob(content);
        } else {
            disp = it->second.get();
            m_idle.erase(disp);
            // A finished job's thread has left Finish once it is done.
            if (disp->IsDone()) disp->Join();
            view = disp->FindView(content);
            if (!view) {
                // Nothing will parse it: its reader goes on from the content.
                auto& slot = disp->m_views[content];
                slot = std::make_unique<DispView>(content, disp);
                view = slot.get();
                std::lock_guard<std::mutex> view_lock(view->m_mutex);
                view->m_caching_failed = true;
                view->m_complete = true;
            }
        }
        // Counted before m_mutex is released, so that MakeIdle, which checks the users under that
        // lock, cannot file the Disp as idle in between.
        disp->AddUser();
        std::lock_guard<std::mutex> users(disp->m_users_mutex);
        disp->m_content_file->AddReader(reader);
        disp->m_image_file->AddReader(reader);
    }
    if (old) {
        if (!old->IsDone()) old->Cancel();
        old->Join();
        old.reset();
    }
    return view;
}

DispView* DispCache::FindDispView(const SDF::Obj* key, const SDF::Obj* parent) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto it = m_disps.find(KeyOf(parent));
    if (it == m_disps.end()) KZR_FAIL("FindDispView failed - parent not in cache");
    DispView* view = it->second->FindView(key);
    if (!view) KZR_FAIL("Requested SDF::Obj was never parsed by DispCache!");
    return view;
}

// Used for content nested in a Disp's own. When the Disp's thread was started before, StartJob
// adds just an empty view, and no new thread is made for it.
DispView* DispCache::GetOrStartView(SDF::Obj* key, Disp& disp) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (DispView* view = disp.FindView(key)) return view;
    return disp.StartJob(key);
}

void DispCache::ReleaseReader(const void* reader, DispView* view) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The inner block ends before ReleaseUser because that locks the same non-recursive
    // m_users_mutex. m_mutex stays held: MakeIdle locks it again, which a recursive mutex allows.
    Disp* disp = view->GetDisp();
    {
        std::lock_guard<std::mutex> users(disp->m_users_mutex);
        disp->m_content_file->RemoveReader(reader);
        disp->m_image_file->RemoveReader(reader);
    }
    disp->ReleaseUser();
}

// Cancels an unfinished job and waits until its Disp has no users, but does nothing when no more
// than one job runs. The caller must not hold m_mutex, since a single unlock would then not free
// it for the job, and must not keep a view of this Disp, since the wait ends only at zero users.
void DispCache::AbandonView(const SDF::Obj* key) {
    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    auto it = m_disps.find(KeyOf(key));
    if (it == m_disps.end() || m_running_jobs <= 1) return;
    std::shared_ptr<Disp> disp = it->second;
    if (disp->IsDone()) return;
    disp->Cancel();
    // Out of the map, the Disp gets no new readers, and MakeRoom passes it over when it turns up
    // in the idle set.
    m_disps.erase(it);
    lock.unlock();
    disp->Join();
    lock.lock();
    // Other readers may still hold it; it goes once the last one leaves.
    m_cond.wait(lock, [&] { return m_idle.count(disp.get()) != 0; });
    m_idle.erase(disp.get());
    lock.unlock();
    disp.reset();
}

void DispCache::MakeIdle(Disp& disp) {
    {
        // ReleaseUser has let go of m_users_mutex by now, so both locks can be taken in the usual
        // order and the count read again.
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // A reader may have come between the last release and here.
        {
            std::lock_guard<std::mutex> users(disp.m_users_mutex);
            if (disp.m_users != 0) return;
        }
        m_idle.insert(&disp);
    }
    m_cond.notify_all();
}

void DispCache::JobStarted() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    ++m_running_jobs;
}

void DispCache::JobFinished() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    --m_running_jobs;
}

std::unique_ptr<iDispParse> DispCache::MakeParse(SDF::Obj* key, Disp& disp, const ContentResources& resources,
                                                 const DispRecursionSet& recursion) {
    // The factory is fetched under m_mutex but called after GetParseFactory has released it; a
    // null one selects the display-list builder.
    DispParseFactory factory = GetParseFactory();
    if (!factory) factory = MakeDispListBuilderParse;
    return factory(key, disp, resources, recursion);
}

void DispCache::SetParseFactory(DispParseFactory factory) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_parse_factory = factory;
}

DispParseFactory DispCache::GetParseFactory() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_parse_factory;
}

// Byte limit ------------------------------------------------------------------

void DispCache::Create(BasicCacheFile& file, const std::string& name, UInt64 size, Int32 page) {
    // Declared before the lock, so evicted Disps go (and their jobs are
    // joined) after m_mutex is released.
    std::vector<std::shared_ptr<Disp>> evicted;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Tested on the unrounded size: with a limit of 1000, 750 passes and 751 is refused. Nothing
    // is booked yet, so there is nothing to take back.
    if (static_cast<double>(size) > 0.75 * static_cast<double>(m_disk_limit))
        throw CacheException("sz > .75*m_disk_limit", __FILE__, "Create",
                             "This cache file exceeds 75% of total cache limit, not worth it", __LINE__);
    const Int64 rounded = static_cast<Int64>(RoundUpToPages(size));
    // Booked before MakeRoom so that eviction aims at the total with this file in it; both failure
    // paths below take the same amount off again.
    m_curr_disk_sz += rounded;
    MakeRoom(page, evicted);
    if (m_curr_disk_sz > m_disk_limit) {
        m_curr_disk_sz -= rounded;
        throw CacheException("m_curr_disk_sz > m_disk_limit", __FILE__, "Create",
                             "Exceeded limit, could not create cache", __LINE__);
    }
    std::unique_ptr<CacheStorage> storage;
    try {
        storage = CreateStorage(name, static_cast<UInt64>(rounded), file.IsDisk());
    } catch (const DispCacheResourceException& e) {
        m_curr_disk_sz -= rounded;
        throw CacheException(e, __FILE__, "Create", "Could not create file mapping", __LINE__);
    }
    // A storage the file had leaves the account with it.
    const Int64 replaced = static_cast<Int64>(StorageSize(file));
    const Int64 real = static_cast<Int64>(storage->Size());
    file.SetStorage(std::move(storage));
    // Swaps the booking for the store's real size. A memory store starts empty, so a booking of
    // 8192 changes by 0 - 8192 and its bytes are counted later, as Resize grows it.
    m_curr_disk_sz += real - rounded - replaced;
}

void DispCache::Resize(BasicCacheFile& file, UInt64 new_size) {
    std::vector<std::shared_ptr<Disp>> evicted;  // goes after the lock, as in Create
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const Int64 old = static_cast<Int64>(StorageSize(file));
    const Int64 rounded = static_cast<Int64>(RoundUpToPages(new_size));
    // With 4096-byte pages, a store of 8192 asked for 10000 bytes is rounded to 12288, and 4096
    // are booked.
    const Int64 growth = rounded - old;
    m_curr_disk_sz += growth;
    MakeRoom(file.GetPage(), evicted);
    if (m_curr_disk_sz > m_disk_limit) {
        m_curr_disk_sz -= growth;
        throw CacheException("m_curr_disk_sz > m_disk_limit", __FILE__, "Resize",
                             "Exceeded limit, could not resize cache", __LINE__);
    }
    try {
        file.EnsureSize(new_size);
    } catch (const DispCacheResourceException& e) {
        m_curr_disk_sz -= growth;
        throw CacheException(e, __FILE__, "Resize", "Could not Resize file mapping", __LINE__);
    }
    // The account stands at rounded for this file, and the store may have ended up at another
    // length: at 16384 instead of 12288, another 4096 are added.
    m_curr_disk_sz += static_cast<Int64>(StorageSize(file)) - rounded;
}

void DispCache::DeleteFile(BasicCacheFile& file) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The size is read before the store goes. A file without a store takes off 0, so ~Disp may
    // call this again after MakeRoom has.
    m_curr_disk_sz -= static_cast<Int64>(StorageSize(file));
    file.SetStorage(nullptr);
}

// Evicts idle Disps, farthest page first, until the bytes and the number of idle entries are
// within their limits or nothing more may go. It may return with the account still over the limit,
// which the callers check. The caller holds m_mutex and lets evicted go after releasing it.
void DispCache::MakeRoom(Int32 page, std::vector<std::shared_ptr<Disp>>& evicted) {
    const bool drawing = m_current_page != -1;
    const Int64 centre = drawing ? m_current_page : page;
    // Idle Disps as near to the drawn page as the requesting one are kept: drawing page 10 for a
    // file of page 13 gives 3, so pages 7 to 13 stay.
    const Int64 tolerance = drawing ? Distance(m_current_page, page) : 0;
    for (;;) {
        // The idle Disps the map owns, lowest page first. Replaced or
        // abandoned ones wait in the idle set for their holder and are not
        // the map's to evict.
        std::vector<Disp*> idle;
        idle.reserve(m_idle.size());
        for (Disp* disp : m_idle) {
            auto it = m_disps.find(KeyOf(disp->m_key));
            if (it != m_disps.end() && it->second.get() == disp) idle.push_back(disp);
        }
        std::vector<Disp*> victims;
        bool settled = true;
        if (!idle.empty()) {
            // An estimate that counts each victim's files as gone. The account itself drops below
            // only for victims nobody else holds, so another pass may be needed.
            Int64 size = m_curr_disk_sz;
            std::size_t front = 0;
            std::size_t back = idle.size() - 1;
            bool stopped = false;
            // Around page 10 with tolerance 0, idle pages 2, 9, 11 and 15 go in the order 2, 15, 9
            // while a limit is exceeded; at equal distance the lower page goes. The last one left
            // is never taken, as front then meets back.
            while (front != back) {
                if (size <= m_disk_limit && idle.size() - victims.size() <= m_max_entries) break;
                const Int64 d_front = Distance(centre, idle[front]->m_page);
                const Int64 d_back = Distance(centre, idle[back]->m_page);
                const bool take_back = d_front < d_back;
                if ((take_back ? d_back : d_front) <= tolerance) {
                    stopped = true;  // all that is left is near enough
                    break;
                }
                Disp* candidate = take_back ? idle[back] : idle[front];
                victims.push_back(candidate);
                size -= static_cast<Int64>(StorageSize(*candidate->m_content_file) +
                                           StorageSize(*candidate->m_image_file));
                if (take_back)
                    --back;
                else
                    ++front;
            }
            // Another pass is pointless when the rest is near enough or nothing was taken;
            // otherwise the outer loop repeats while the bytes exceed the limit.
            settled = stopped || victims.empty();
        }
        for (Disp* victim : victims) {
            m_idle.erase(victim);
            auto it = m_disps.find(KeyOf(victim->m_key));
            // The entry exists, because victims were picked from Disps the map owns and m_mutex
            // has been held since.
            std::shared_ptr<Disp> taken = std::move(it->second);
            m_disps.erase(it);
            // Copies of an entry are made only under m_mutex: when the map
            // held the last one, nothing uses the files any more, and their
            // sizes leave the account now. The Disp itself goes once m_mutex
            // is released, since its job may still wait for it.
            if (taken.use_count() == 1) {
                DeleteFile(*taken->m_content_file);
                DeleteFile(*taken->m_image_file);
            }
            evicted.push_back(std::move(taken));
        }
        if (m_curr_disk_sz <= m_disk_limit || settled) return;
    }
}

void DispCache::SetCurrentPage(Int32 page) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // A value of -1 means that no page is being drawn: MakeRoom then measures from the requesting
    // file's page.
    m_current_page = page;
}

Int32 DispCache::GetCurrentPage() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_current_page;
}

Int64 DispCache::GetDiskSize() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Counts memory stores as well as disk files. The lock keeps out the provisional bookings of a
    // Create or Resize under way.
    return m_curr_disk_sz;
}

Int64 DispCache::GetDiskLimit() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_disk_limit;
}

void DispCache::SetDiskLimit(Int64 limit) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Evicts nothing by itself; a lower limit takes effect at the next Create or Resize.
    m_disk_limit = limit;
}

void DispCache::SetMaxEntries(UInt64 entries) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Bounds the idle Disps that MakeRoom leaves, even when the bytes are within their limit;
    // Disps in use are not counted.
    m_max_entries = entries;
}

UInt64 DispCache::GetIdleCount() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // May include a Disp that AbandonView has taken out of the map and is about to drop.
    return m_idle.size();
}

UInt64 DispCache::GetDispCount() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_disps.size();
}

Int32 DispCache::GetRunningJobs() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_running_jobs;
}

bool DispCache::IsIdle(const Disp* disp) const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The lookup may read the Disp's page to compare, so the pointer must name a live Disp.
    return m_idle.count(const_cast<Disp*>(disp)) != 0;
}

std::shared_ptr<Disp> DispCache::FindDisp(const SDF::Obj* key) const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto it = m_disps.find(KeyOf(key));
    // The copy keeps the Disp alive through an eviction, and its files in the account until it is
    // destroyed. It does not count as a user, so the files may be closed.
    return it == m_disps.end() ? nullptr : it->second;
}

}  // namespace kzr::PDF
