/*
 * Keeps display lists in memory and hands out sources that can follow a list while another thread
 * still writes it. Open finds the list by its resolved object and returns a source with its own
 * position; the writer adds ranges under m_mutex and signals m_grown, on which NextRange waits.
 * Spans point straight into the stored ranges, so a list must not be set or started again while it
 * is read, and the DispMemoryLists must outlive its sources.
 */
#include "PDF/DispCache/DispMemoryLists.h"

#include <chrono>

#include "Common/Exception.h"
#include "PDF/DispCache/DispImageCache.h"
#include "PDF/Page.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

const SDF::Obj* KeyOf(SDF::Obj* object) {
    if (!object) return nullptr;
    // A reference and the object it leads to have to find the same list; where Resolve gives
    // nothing, the object itself is the key.
    SDF::Obj* resolved = object->Resolve(true);
    return resolved ? resolved : object;
}

}  // namespace

struct DispMemoryLists::List {
    // A deque, since push_back leaves the existing vectors in place: a span handed out earlier
    // stays valid while Append runs.
    std::deque<std::vector<UInt8>> ranges;
    // Starts true, so a list made by Append alone ends after what it holds; StartList is what
    // makes readers wait.
    bool finished = true;
    bool failed = false;
};

// One reader's position in a list.
class DispMemorySource final : public IDispRecordSource {
public:
    DispMemorySource(DispMemoryLists& lists, DispMemoryLists::List& list) : m_lists(lists), m_list(list) {}

    DispSpan NextRange(const UInt8* cancel) override {
        std::unique_lock<std::mutex> lock(m_lists.m_mutex);
        for (;;) {
            if (m_next < m_list.ranges.size()) {
                const std::vector<UInt8>& range = m_list.ranges[m_next++];
                // An empty span means the end of the list, so an empty range has to be passed
                // over.
                if (range.empty()) continue;
                return DispSpan{range.data(), range.data() + range.size()};
            }
            // Looked at once the stored ranges run out, and before finished, so a list that is
            // both failed and finished still throws.
            if (m_list.failed) {
                throw DispListFormatException("Caching Failed for this DispView, revert to ElementReader");
            }
            if (m_list.finished) return DispSpan{};
            // The cancel byte is set by another thread without a lock or a
            // notification.
            if (cancel && __atomic_load_n(cancel, __ATOMIC_RELAXED) != 0) return DispSpan{};
            // Gives up the mutex during the wait so that Append can get in.
            m_lists.m_grown.wait_for(lock, std::chrono::milliseconds(5));
        }
    }

    bool ResolveRef(UInt64 raw, SDF::Obj*& object) const override {
        object = nullptr;
        if (raw == 0) return true;
        std::lock_guard<std::mutex> lock(m_lists.m_mutex);
        auto it = m_lists.m_refs.find(raw);
        // An unmapped value is refused with object left null, unlike 0, which is accepted as no
        // object.
        if (it == m_lists.m_refs.end()) return false;
        object = it->second;
        return true;
    }

    // The List sits behind a unique_ptr, so its address stays the same as the map grows, and
    // sources over one list share a key.
    const void* GetKey() const noexcept override { return &m_list; }

private:
    DispMemoryLists& m_lists;
    DispMemoryLists::List& m_list;
    std::size_t m_next = 0;
};

DispMemoryLists::DispMemoryLists() = default;
// Defined here, where List and DispImageCache are complete, as the unique_ptr members need.
DispMemoryLists::~DispMemoryLists() = default;

DispMemoryLists::List* DispMemoryLists::Find(SDF::Obj* key) const {
    auto it = m_lists.find(KeyOf(key));
    return it == m_lists.end() ? nullptr : it->second.get();
}

DispMemoryLists::List& DispMemoryLists::Get(SDF::Obj* key) {
    std::unique_ptr<List>& slot = m_lists[KeyOf(key)];
    if (!slot) slot = std::make_unique<List>();
    return *slot;
}

void DispMemoryLists::SetList(SDF::Obj* key, std::vector<std::vector<UInt8>> ranges) {
    std::lock_guard<std::mutex> lock(m_mutex);
    List& list = Get(key);
    list.ranges.clear();
    for (auto& range : ranges) list.ranges.push_back(std::move(range));
    list.finished = true;
    list.failed = false;
}

void DispMemoryLists::StartList(SDF::Obj* key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    List& list = Get(key);
    list.ranges.clear();
    list.finished = false;
    list.failed = false;
}

void DispMemoryLists::Append(SDF::Obj* key, std::vector<UInt8> range) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Get(key).ranges.push_back(std::move(range));
    }
    m_grown.notify_all();
}

void DispMemoryLists::Finish(SDF::Obj* key) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Get(key).finished = true;
    }
    m_grown.notify_all();
}

void DispMemoryLists::Fail(SDF::Obj* key) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Get(key).failed = true;
    }
    m_grown.notify_all();
}

void DispMemoryLists::MapRef(UInt64 raw, SDF::Obj* object) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refs[raw] = object;
}

void DispMemoryLists::EnableImageCache() {
    if (!mp_images) mp_images = std::make_unique<DispImageCache>();
}

DispRecordSourcePtr DispMemoryLists::Open(SDF::Obj* object) {
    std::lock_guard<std::mutex> lock(m_mutex);
    List* list = Find(object);
    if (!list) return nullptr;
    // Counts successful opens, nested ones included.
    ++m_opens;
    return std::make_unique<DispMemorySource>(*this, *list);
}

DispRecordSourcePtr DispMemoryLists::OpenPage(const Page& page) {
    DispRecordSourcePtr source = Open(page.GetSDFObj());
    // HybridReader catches this type and goes over to the page content.
    if (!source) throw DispListFormatException("No display list for the page");
    return source;
}

DispRecordSourcePtr DispMemoryLists::OpenObject(SDF::Obj* object, const Page*) {
    DispRecordSourcePtr source = Open(object);
    if (!source) throw DispListFormatException("No display list for the object");
    return source;
}

// A missing nested list is not thrown: the caller gets null and decides.
DispRecordSourcePtr DispMemoryLists::OpenNested(SDF::Obj* object) { return Open(object); }

void DispMemoryLists::Release(IDispRecordSource&) { ++m_releases; }

}  // namespace kzr::PDF
