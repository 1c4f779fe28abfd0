#pragma once
// The display cache of a document: one kzr::PDF::Disp per cached content
// object (a parse job on its own thread with its two cache files), one
// kzr::PDF::DispView per content stream a job parses (the readers' handle on
// that stream's records while they are being written), and the byte limit
// and eviction of all cache files of the document.
//
// Lock order: the cache's m_mutex before a Disp's m_users_mutex or
// m_cancel_mutex; a Disp's m_mutex before the cache's m_mutex. A view's
// mutex and a Disp's ref mutex are leaves: nothing else is locked while one
// is held. A job thread takes the document's shared lock with time-out 0
// and never waits for a writer; no exception leaves it. A Disp is never
// destroyed (its job joined) with the cache's m_mutex held: a job may still
// take it on its way out after its Disp went idle.
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "Common/Types.h"
#include "PDF/DispCache/DispCacheFiles.h"
#include "PDF/DispCache/DispImageCache.h"
#include "PDF/DispCache/DispListOutput.h"
#include "SDF/DocCacheState.h"
#include "SDF/SDFFwd.h"

namespace kzr::SDF {
class DispCacheIdentifier;
}  // namespace kzr::SDF

namespace kzr::PDF {

class ContentResources;
class Disp;
class DispCache;
class DispView;

// The content objects a parse is inside of (as DispListBuilder.h has it).
using DispRecursionSet = std::set<SDF::Obj*>;

// A reader's place in a view: the index of the range it reads (the closed
// ranges, then the open one at index ranges.size()) and the logical position
// up to which it has consumed bytes.
struct DispReadPosition {
    UInt64 m_range = 0;
    UInt64 m_offset = 0;
};

// What DispView::Next answers.
enum class DispReadStatus {
    kRange,        // [begin, end) of the content file may be read now
    kEnd,          // the list is complete and every byte was read
    kInterrupted,  // nothing readable yet and the caller's cancel byte is set
};

// The readers' handle on the records of one content stream.
class DispView {
public:
    DispView(SDF::Obj* key, Disp* disp);
    DispView(const DispView&) = delete;
    DispView& operator=(const DispView&) = delete;
    ~DispView();

    // The read step: the next bytes after pos (logical positions in the
    // Disp's content file), advancing pos past them. Waits on the view's
    // condition while nothing is readable and no end is set; answers
    // kInterrupted instead of waiting when *interrupt (may be null) is set.
    // Once all is read: throws a copy of the stored error of a failed view,
    // CacheException "Caching Failed for this DispView, revert to
    // ElementReader" for a caching-failed one, kEnd for a complete one.
    DispReadStatus Next(DispReadPosition& pos, UInt64& begin, UInt64& end, const UInt8* interrupt);

    // Closes the open range (appends it to the ranges when not empty).
    void PublishRange();
    // The open range starts at position (nothing appended); readers are
    // not woken, there is nothing new for them.
    void RestartAt(Int64 position);
    // The open range grows to position.
    void SetReadable(Int64 position);

    SDF::Obj* GetKey() const noexcept { return m_key; }
    Disp* GetDisp() const noexcept { return m_disp; }

    // Snapshots under the view's mutex (tests and the reader's decisions).
    bool IsComplete() const;
    bool IsFailed() const;
    bool IsCachingFailed() const;
    // Complete, failed or caching-failed: never parsed again.
    bool HasEnded() const;
    Int64 GetReadable() const;
    Int64 GetPublished() const;
    std::vector<std::pair<UInt64, UInt64>> GetRanges() const;
    // A copy of the stored error (meaningful when failed).
    Common::Exception GetError() const;

private:
    friend class Disp;
    friend class DispCache;

    SDF::Obj* m_key;
    Disp* m_disp;
    Int64 m_readable = 0;
    Int64 m_published = 0;
    bool m_failed = false;
    bool m_caching_failed = false;
    bool m_complete = false;
    Common::Exception m_error;
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<std::pair<UInt64, UInt64>> m_ranges;
};

// The parse of one content object as DoParse drives it: the display-list
// builder behind a seam, so that the loop can be tested on its own.
class iDispParse {
public:
    virtual ~iDispParse();
    // Begins the content (resources, first input).
    virtual void BeginContent() = 0;
    // Clears the operands and reads up to the next keyword; "" at the end of
    // the data. A read error throws Common::Exception; the next call goes on
    // after it.
    virtual const char* ReadOperator() = 0;
    // The keyword goes to the builder; false ends the turn.
    virtual bool OprDispatch(const char* keyword) = 0;
    // Set when the data ended inside an array or dictionary operand.
    virtual bool IsContentEnd() const = 0;
    // At the end of the data: true when the next stream of a contents array
    // was opened and reading goes on; false when the parse ends.
    virtual bool EndOfData() = 0;
    // The record writer.
    virtual void Flush() = 0;
    virtual bool IsCommitted() const = 0;
    virtual void PublishCommitted() = 0;
};

// Makes the parse of key for a Disp (by default over DispListBuilder).
using DispParseFactory = std::unique_ptr<iDispParse> (*)(
    SDF::Obj* key, Disp& disp, const ContentResources& resources, const DispRecursionSet& recursion);

// One cached content object: its parse job, views and cache files.
class Disp final : public iDispListTarget {
public:
    // Files without storage, no thread, no users; the identifier is
    // registered with the object's document.
    Disp(DispCache* cache, SDF::Obj* key, Int32 page, const std::string& folder, bool disk, UInt64 generation);
    Disp(const Disp&) = delete;
    Disp& operator=(const Disp&) = delete;
    // Deletes the files through the cache (their sizes leave its account).
    ~Disp() override;

    // Caller holds the cache's m_mutex: (re)creates the view of key and, on
    // the first call, adds the job as a user and starts the thread.
    DispView* StartJob(SDF::Obj* key);
    // The job thread's body.
    void Run(DispView* view);
    // Parses one content object into view (nested content is parsed by the
    // builder through here on the job thread).
    void DoParse(DispView* view, const ContentResources& resources, const DispRecursionSet& recursion);

    // End states of the current view.
    void StopView();
    void StoreError(const Common::Exception& error);
    void MarkViewComplete(DispView* view);

    // Users (the running job and each registered reader).
    void AddUser();
    void ReleaseUser();
    // The end of the job: completes the current view, counts the job out,
    // releases its use and marks it done (the thread is joined by whoever
    // destroys the Disp).
    void Finish() noexcept;
    // Joins the job thread when it can be joined.
    void Join();

    // Asks the job to stop; it notices at its next check.
    void Cancel();
    bool IsCancelled() const noexcept { return m_cancel.load(std::memory_order_relaxed) != 0; }
    bool IsDone() const noexcept { return m_done.load(std::memory_order_acquire); }

    // The record writer's side (job thread): the content file, m_written,
    // the current view's open range and the first chunk at m_written.
    ContentCacheFile& GetContentFile() override { return *m_content_file; }
    Int64 GetWritten() const override { return m_written; }
    void SetWritten(Int64 written) override { m_written = written; }
    void PublishRange() override;
    void SetReadable(Int64 readable) override;
    void OpenOutput(UInt8*& begin, UInt8*& end) override;
    // Gives the image file its storage when it has none.
    void EnsureImageStorage();
    // The decoded images of the list's renders; their pyramids live in the
    // image file (storage made on first use).
    DispImageCache& GetImages() noexcept { return *m_images; }

    // Refs of the list: every object a record names is registered first; a
    // reader accepts a ref only when it is known (0 never is).
    void RegisterRef(const SDF::Obj* ref);
    bool IsKnownRef(const SDF::Obj* ref) const;
    bool IsKnownRef(UInt64 ref) const;
    // Takes an object made during the parse (an operand); it lives as long
    // as the Disp and is registered as a ref.
    void AdoptObject(SDF::Obj* obj);

    DispCache* GetCache() const noexcept { return m_cache; }
    SDF::Obj* GetKey() const noexcept { return m_key; }
    Int32 GetPage() const noexcept { return m_page; }
    UInt64 GetGeneration() const noexcept { return m_generation; }
    ImageCacheFile& GetImageFile() noexcept { return *m_image_file; }
    // Guards the image file's storage creation (taken before the cache's).
    std::recursive_mutex& GetMutex() noexcept { return m_mutex; }
    std::mutex& GetUsersMutex() noexcept { return m_users_mutex; }
    // The view the job writes now (job thread only; null between views).
    DispView* GetCurrentView() const noexcept { return m_current_view; }
    void SetCurrentView(DispView* view) noexcept { m_current_view = view; }
    UInt64 GetUserCount();
    // The identifier says the content changed since the list was made.
    bool IsInvalid();
    // The view of key, null when none (caller holds the cache's mutex).
    DispView* FindView(const SDF::Obj* key) const;

    // File names of the two cache files.
    std::string ContentFileName() const;
    std::string ImageFileName() const;

private:
    friend class DispCache;

    // Every view the job leaves open becomes caching-failed.
    void StopOpenViews() noexcept;
    // A buffer of the image file for the pyramid of image (its cache key),
    // as reader may use it now.
    void* AllocatePyramid(const CachedImage& image, UInt64 key, bool fresh, const void* reader);

    DispCache* m_cache;
    SDF::Obj* m_key;
    Int32 m_page;
    DispView* m_current_view = nullptr;
    std::vector<SDF::Obj*> m_owned;  // released with the Disp
    std::unique_ptr<DispImageCache> m_images;
    std::map<const SDF::Obj*, std::unique_ptr<DispView>> m_views;  // under the cache's mutex
    UInt64 m_users = 0;
    Int64 m_written = 0;
    bool m_thread_started = false;
    std::unique_ptr<ImageCacheFile> m_image_file;
    std::unique_ptr<ContentCacheFile> m_content_file;
    std::string m_folder;
    std::unique_ptr<std::thread> m_thread;
    std::mutex m_thread_mutex;  // guards m_thread; a leaf
    std::recursive_mutex m_mutex;
    std::mutex m_users_mutex;
    std::atomic<bool> m_done{false};
    std::unique_ptr<SDF::DispCacheIdentifier> m_identifier;
    UInt64 m_generation;
    std::atomic<UInt8> m_cancel{0};
    std::mutex m_cancel_mutex;
    // Refs of the list; a leaf lock.
    mutable std::mutex m_refs_mutex;
    std::unordered_set<UInt64> m_refs;
};

// The display cache of one document; the document holds it.
class DispCache final : public iDispCacheSpace, public SDF::iDocOwnedCache {
public:
    static constexpr UInt64 kDefaultMaxEntries = 500;
    static constexpr Int64 kDefaultDiskLimit = 536870912;

    // With disk caching, folder is the cache folder (made by the caller);
    // empty means heap storages.
    DispCache(Int64 disk_limit, bool disk_caching, std::string folder);
    DispCache(const DispCache&) = delete;
    DispCache& operator=(const DispCache&) = delete;
    // Cancels and joins every job, drops the entries, removes the folder.
    ~DispCache() override;

    // Finds or creates the Disp of content, registers reader (an identity
    // the cache files key their reading state by) and starts the job.
    DispView* GetView(SDF::Obj* content, const void* reader);
    // The view of a stream that the parent's job parsed; throws when the
    // parent has no Disp or the stream was never parsed.
    DispView* FindDispView(const SDF::Obj* key, const SDF::Obj* parent);
    // The view of key in disp, starting it when missing (an ended view is
    // answered as it is: DoParse does not parse it again).
    DispView* GetOrStartView(SDF::Obj* key, Disp& disp);
    // Unregisters a reader from both files of the view's Disp and releases
    // its use.
    void ReleaseReader(const void* reader, DispView* view);
    // Drops an unfinished job when other jobs run too (after ReleaseReader).
    void AbandonView(const SDF::Obj* key);

    // Byte limit: gives a file its storage / grows it, evicting idle Disps
    // farthest from the page drawn; CacheException when it cannot. Never
    // called with m_mutex held: the evicted Disps go after it is released.
    void Create(BasicCacheFile& file, const std::string& name, UInt64 size, Int32 page) override;
    void Resize(BasicCacheFile& file, UInt64 new_size) override;
    // Deletes a file's storage and takes its size off the account.
    void DeleteFile(BasicCacheFile& file);

    // Puts a Disp without users into the idle set and wakes waiters.
    void MakeIdle(Disp& disp);

    // The page being drawn (-1: none); the drawing code sets it.
    void SetCurrentPage(Int32 page);
    Int32 GetCurrentPage() const;

    // Tests and statistics.
    Int64 GetDiskSize() const;
    Int64 GetDiskLimit() const;
    void SetDiskLimit(Int64 limit);
    void SetMaxEntries(UInt64 entries);
    UInt64 GetIdleCount() const;
    UInt64 GetDispCount() const;
    Int32 GetRunningJobs() const;
    bool IsIdle(const Disp* disp) const;
    std::shared_ptr<Disp> FindDisp(const SDF::Obj* key) const;
    const std::string& GetFolder() const noexcept { return m_folder; }
    bool IsDiskCaching() const noexcept { return m_disk_caching; }

    // The parse DoParse runs (tests put a double here); null restores the
    // display-list builder.
    void SetParseFactory(DispParseFactory factory);
    DispParseFactory GetParseFactory() const;

    std::recursive_mutex& GetMutex() noexcept { return m_mutex; }
    std::condition_variable_any& GetCondition() noexcept { return m_cond; }

private:
    friend class Disp;

    struct IdleOrder {
        bool operator()(const Disp* a, const Disp* b) const;
    };

    // Caller holds m_mutex.
    Disp* CreateDisp(SDF::Obj* content, UInt64 generation, Int32 page);
    // The victims leave the map and the idle set into evicted, which the
    // caller lets go of only once m_mutex is released; the files of those the
    // map alone held leave the account at once.
    void MakeRoom(Int32 page, std::vector<std::shared_ptr<Disp>>& evicted);
    void JobStarted();
    void JobFinished();
    // The parse DoParse runs for key.
    std::unique_ptr<iDispParse> MakeParse(SDF::Obj* key, Disp& disp, const ContentResources& resources,
                                          const DispRecursionSet& recursion);
    // The page the Disp of content is filed under.
    Int32 PageOf(SDF::Obj* content);

    std::map<UInt64, std::shared_ptr<Disp>> m_disps;
    mutable std::recursive_mutex m_mutex;
    std::condition_variable_any m_cond;
    std::string m_folder;
    std::set<Disp*, IdleOrder> m_idle;
    Int64 m_disk_limit;
    UInt64 m_max_entries = kDefaultMaxEntries;
    Int64 m_curr_disk_sz = 0;
    Int32 m_current_page = -1;
    bool m_disk_caching;
    Int32 m_running_jobs = 0;
    DispParseFactory m_parse_factory = nullptr;
};

// One nesting level of an element reader in a Disp's content file: opened
// with a mark on the reader's chunk stack, left with Release (or the
// destructor), which pops the level's entry only while the Disp's content
// still has a record in its cache; a record that left the cache drops the
// reader's stack with the reader (RemoveReader) or with itself.
class DispReaderLevel {
public:
    DispReaderLevel(Disp& disp, const void* reader);
    DispReaderLevel(const DispReaderLevel&) = delete;
    DispReaderLevel& operator=(const DispReaderLevel&) = delete;
    ~DispReaderLevel();

    // Whether the mark was pushed (a registered reader below the level cap).
    bool IsOpen() const noexcept { return m_open; }
    const void* GetReader() const noexcept { return m_reader; }
    // Pops the level's entry, once. Takes the cache's mutex to find the
    // record and releases it before the file's lock is taken.
    void Release() noexcept;

private:
    DispCache* m_cache;
    const Disp* m_disp;
    const SDF::Obj* m_key;
    const void* m_reader;
    bool m_open;
};

// The document's display cache, made on first use with the document's byte
// limit and disk switch. The folder is <temporary folder>/<sub-folder>/
// "Vantrel-<pid>-<start seconds>-<uuid>", private to this user; a read-only
// or untrusted temporary folder gives heap storages instead, with one
// warning. Null for a document without implementation.
DispCache* EnsureDispCache(SDF::SDFDoc& doc);
// The document's cache when it has one.
DispCache* GetDispCache(SDF::SDFDoc& doc);

}  // namespace kzr::PDF
