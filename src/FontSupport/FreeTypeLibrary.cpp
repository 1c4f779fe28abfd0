/*
 * Opens FreeType faces for font requests and shares them by source and size. FreeTypeHandle owns
 * the FreeType library and serialises opening and closing of faces on it. FreeTypeLibrary::GetFace
 * first searches its records, then reads and opens the font with no records lock held, and
 * searches again before it registers the result. Records hold faces weakly, while the recent list
 * keeps a bounded number alive. m_records_mutex guards these records, m_mutex the cache folder and
 * the web font provider. One library sits in a process-wide slot that Create, Release and
 * GetFreeTypeLibrary swap or copy under its mutex.
 */
#include "FontSupport/FreeTypeLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "Common/Exception.h"
#include "Common/NormalizedPath.h"
#include "Common/PathOps.h"
#include "Common/WorkerVar.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "Filters/iDataProvider.h"
#include "FontSupport/CachedFontProvider.h"
#include "FontSupport/FontMatcher.h"
#include "FontSupport/FontSupportLimits.h"
#include "FontSupport/FreeTypeException.h"
#include "FontSupport/FreeTypeHandle.h"
#include "FontSupport/FreeTypeLock.h"

namespace kzr::FT {

namespace {

// A function-local static is built on first use, so the slot and its mutex work even when called
// during the start-up of other static objects.
std::mutex& LibrarySlotMutex() noexcept {
    static std::mutex m;
    return m;
}

std::shared_ptr<FreeTypeLibrary>& LibrarySlot() noexcept {
    static std::shared_ptr<FreeTypeLibrary> slot;
    return slot;
}

// FreeType hands these callbacks its memory record and, for realloc, the old size; the C heap
// needs neither.
void* MemoryAlloc(FT_Memory, long size) { return std::malloc(static_cast<std::size_t>(size)); }
void MemoryFree(FT_Memory, void* block) { std::free(block); }
void* MemoryRealloc(FT_Memory, long, long new_size, void* block) {
    return std::realloc(block, static_cast<std::size_t>(new_size));
}

}  // namespace

// The memory record is allocated apart because FreeType keeps its address and calls through it for
// as long as the library lives. It is zeroed first, so the fields not set below are null.
FreeTypeHandle::FreeTypeHandle() {
    m_memory = static_cast<FT_Memory>(std::calloc(1, sizeof(FT_MemoryRec_)));
    if (!m_memory) {
        Common::ReportText<Common::BadAllocException>(KZR_SITE("m_memory", "FreeTypeHandle"), "Bad Allocation");
    }
    m_memory->alloc = MemoryAlloc;
    m_memory->free = MemoryFree;
    m_memory->realloc = MemoryRealloc;
    // A constructor that throws gets no destructor call, so the memory record must be freed here
    // before the error is reported.
    if (const FT_Error error = FT_New_Library(m_memory, &m_library)) {
        std::free(m_memory);
        m_memory = nullptr;
        ReportFreeTypeError(KZR_SITE("Freetype Library Inititialization Failed: ", ""), error);
    }
    // FT_New_Library registers no font drivers; without this call no font format could be opened.
    // It must also come before the property below, which is addressed to the "cff" module by name.
    FT_Add_Default_Modules(m_library);
    // Stems of CFF glyphs keep their designed weight at every size.
    FT_Bool no_stem_darkening = 1;
    FT_Property_Set(m_library, "cff", "no-stem-darkening", &no_stem_darkening);
}

FreeTypeHandle::~FreeTypeHandle() {
    // FreeType frees its own objects through m_memory's callbacks, so the record has to outlast
    // this call.
    FT_Done_Library(m_library);
    std::free(m_memory);
}

// The mutex is picked afresh at each call, so SetFaceMutex affects only later locks; it belongs
// before the first face is opened. Being recursive, it lets a thread that already holds the shared
// mutex open or close faces without blocking itself.
std::unique_lock<std::recursive_mutex> FreeTypeHandle::LockFaces() {
    std::recursive_mutex* shared = m_shared_mutex.load();
    return std::unique_lock<std::recursive_mutex>(shared ? *shared : m_own_mutex);
}

int FreeTypeHandle::OpenFace(const FT_Open_Args& args, long face_index, FT_Face* face) {
    const std::unique_lock<std::recursive_mutex> lock = LockFaces();
    return FT_Open_Face(m_library, &args, face_index, face);
}

// Locking may throw, and this function is noexcept and reached from clean-up, so the error has to
// end here.
void FreeTypeHandle::DoneFace(FT_Face face) noexcept {
    if (!face) return;
    try {
        const std::unique_lock<std::recursive_mutex> lock = LockFaces();
        FT_Done_Face(face);
    } catch (const std::system_error&) {
        // A mutex that cannot be locked: the face is closed with its handle.
    }
}

FreeTypeLibrary::FreeTypeLibrary(UString cache_path, PDF::TaskPool* task_pool)
    : m_cache_path(std::move(cache_path)),
      m_task_pool(task_pool),
      m_handle(std::make_shared<FreeTypeHandle>()),
      m_cached_provider(std::make_unique<FontSupport::CachedFontProvider>(this)),
      m_font_data(kFontDataCacheBytes) {}

// Web font providers were built with the bare pointer of m_cached_provider, so the current and the
// retired ones are let go before it.
FreeTypeLibrary::~FreeTypeLibrary() {
    m_request_sources.clear();
    // Faces kept here release their FreeType faces now; faces held elsewhere
    // keep the handle alive until they go.
    m_recent_faces.clear();
    m_web_font_provider.reset();
    m_retired_web_font_providers.clear();
    m_cached_provider.reset();
}

void* FreeTypeLibrary::GetHandle() const noexcept { return m_handle->Get(); }

void FreeTypeLibrary::SetFreeTypeMutex(std::recursive_mutex* mutex) noexcept { m_handle->SetFaceMutex(mutex); }

// The numbers come from the FreeType library that is running, which can differ from the headers
// this was compiled with.
std::string FreeTypeLibrary::GetFreeTypeVersion() const {
    FT_Int major = 0, minor = 0, patch = 0;
    FT_Library_Version(m_handle->Get(), &major, &minor, &patch);
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

UString FreeTypeLibrary::GetFolder() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cache_path;
}

namespace {

bool SameText(const UString& a, const UString& b) {
    return a.GetLength() == b.GetLength() && a.CompareN(b, -1) == 0;
}

}  // namespace

// A web font provider gets its folder when it is made. A real change therefore sets the present
// one aside, and the next GetWebFontProvider makes another with the new folder; giving the same
// folder again keeps the provider.
void FreeTypeLibrary::SetFolder(const UString& folder) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (SameText(m_cache_path, folder)) return;
    m_cache_path = folder;
    RetireWebFontProvider();
}

void FreeTypeLibrary::SetWebFontBase(const UString& base) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (SameText(m_web_font_base, base)) return;
    m_web_font_base = base;
    RetireWebFontProvider();
}

UString FreeTypeLibrary::GetWebFontBase() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_web_font_base;
}

// The caller holds m_mutex. Moving from the pointer leaves it null, which is what makes
// GetWebFontProvider build a new provider; with none present nothing happens.
void FreeTypeLibrary::RetireWebFontProvider() {
    // Kept until the library goes: references handed out stay valid.
    if (m_web_font_provider) m_retired_web_font_providers.push_back(std::move(m_web_font_provider));
}

// The caller holds m_mutex, since the cache path is read here without locking.
std::shared_ptr<WebFontProvider> FreeTypeLibrary::MakeWebFontProvider() const {
    const std::string folder = m_cache_path.ConvertToUtf8();
    return std::make_shared<WebFontProvider>(m_cached_provider.get(), StringRef(folder), m_task_pool);
}

// Picks the guard of the folder list: the mutex given from outside, else m_mutex. Neither is
// recursive, so the folder methods must not be called with the chosen one held. The acquire load
// pairs with the release store in SetFontLibraryMutex.
std::mutex& FreeTypeLibrary::FolderMutex() const noexcept {
    std::mutex* font_file_mutex = m_font_file_mutex.load(std::memory_order_acquire);
    return font_file_mutex ? *font_file_mutex : m_mutex;
}

void FreeTypeLibrary::SetFontLibraryMutex(std::mutex* font_file_mutex) noexcept {
    // Set once at initialisation, before the folders are first given.
    m_font_file_mutex.store(font_file_mutex, std::memory_order_release);
}

bool FreeTypeLibrary::SetFontFolders(const std::vector<UString>& folders) {
    // The copy is made before locking and swapped in, so the lock covers no allocation. Locals die
    // in reverse order, so the old list is freed after the mutex is released.
    std::vector<UString> copy(folders);
    std::lock_guard<std::mutex> lock(FolderMutex());
    m_font_folders.swap(copy);
    return true;
}

std::vector<UString> FreeTypeLibrary::GetFontFolders() const {
    std::lock_guard<std::mutex> lock(FolderMutex());
    return m_font_folders;
}

// The reference is used after the lock has gone. That works because a replaced provider is retired
// rather than destroyed.
WebFontProvider& FreeTypeLibrary::GetWebFontProvider() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_web_font_provider) m_web_font_provider = MakeWebFontProvider();
    return *m_web_font_provider;
}

// Asks only a provider that already exists; false also means that none has been made yet, and none
// is made here.
bool FreeTypeLibrary::HasWebFonts() {
    // The provider reads its index on first use: one caller at a time.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_web_font_provider && m_web_font_provider->HasFonts();
}

UString FreeTypeLibrary::GetLocalWebFontAddress() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_local_web_font_address;
}

namespace {

// The "file://" address of the folder whose "fonts.json" a font matcher
// accepts; empty when the candidate has none.
std::string LocalWebFontAddress(const UString& candidate) {
    // A standard exception from any step counts as an unusable candidate and gives an empty
    // string, so that the caller can go on to the next one.
    try {
        std::string path = candidate.ConvertToUtf8();
        if (path.empty()) return std::string();
        // A candidate may name the folder or the JSON file itself; only text that does not end in
        // "fonts.json" gets it appended.
        if (!StringRef(path).EndsWith(StringRef("fonts.json")))
            path = NormalizedPath(StringRef(path)).Append(StringRef("fonts.json")).AsStringRef().ToString();
        // The address is read back as a URL: it must name an absolute path.
        path = PathOps::AbsolutePath(StringRef(path));
        AlignedBuffer<16> bytes;
        if (!WebFontProvider::Fetch(StringRef("file://" + path), bytes)) return std::string();
        const WorkerVar json = WorkerVar::FromJson(
            StringRef(reinterpret_cast<const char*>(bytes.GetData()), static_cast<UInt32>(bytes.GetCapacity())));
        if (!json.IsDict()) return std::string();
        // The matcher is not used afterwards. It is built because an exception from its
        // constructor rejects the JSON through the catch below.
        const FontSupport::FontMatcher matcher(json);
        std::string address = "file://";
        for (const char c : GetDirectoryPart(StringRef(path)).TrimRight(StringRef("/"))) {
            // Escaped, so that the path reads back unchanged.
            if (c == '%' || c == '?' || c == '#') {
                static const char kHex[] = "0123456789ABCDEF";
                address += '%';
                address += kHex[static_cast<unsigned char>(c) >> 4];
                address += kHex[static_cast<unsigned char>(c) & 15];
            } else {
                address += c;
            }
        }
        return address + "/";
    } catch (const std::exception&) {
        return std::string();
    }
}

}  // namespace

// The first usable candidate wins. Returns false when the present provider already has a "file:"
// base, which leaves everything as it was, or when no candidate fits, which leaves the local
// address empty.
bool FreeTypeLibrary::SetUpLocalWebFonts(const std::vector<UString>& candidates) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_web_font_provider && StringRef(m_web_font_provider->GetBaseURL()).StartsWith(StringRef("file:")))
            return false;
        m_local_web_font_address = UString();
    }
    // Candidates are read from disk with m_mutex released, so other callers are not held up by
    // file access.
    std::string address;
    for (const UString& candidate : candidates) {
        address = LocalWebFontAddress(candidate);
        if (!address.empty()) break;
    }
    if (address.empty()) return false;
    // Another thread may have made a provider while the lock was released; retiring it keeps
    // references to it valid. The new provider gets its base address before the lock goes, so no
    // other caller sees it without one.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_local_web_font_address = UString(address, UString::e_utf8);
    RetireWebFontProvider();
    m_web_font_provider = MakeWebFontProvider();
    m_web_font_provider->SetBaseURL(StringRef(address));
    return true;
}

bool FreeTypeLibrary::HasWebFontProvider() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_web_font_provider != nullptr;
}

FaceRecordCounts FreeTypeLibrary::GetRecordCounts() const {
    std::lock_guard<std::mutex> lock(m_records_mutex);
    FaceRecordCounts counts;
    counts.requests = static_cast<UInt32>(m_request_sources.size());
    counts.sources = static_cast<UInt32>(m_source_records.size());
    counts.recent_faces = static_cast<UInt32>(m_recent_faces.size());
    counts.data_bytes = m_font_data.GetTotal();
    return counts;
}

// The caller holds m_records_mutex. The pointer leads into the map and is good only until that
// entry is erased or the mutex released, so GetFace copies the source at once.
const FaceSource* FreeTypeLibrary::FindSourceForRequest(const FontRequest& request) {
    const auto it = m_request_sources.find(request);
    if (it == m_request_sources.end()) return nullptr;
    if (it->second.HasPath() && it->second.provider.expired()) {
        // The provider that could read the font again has gone.
        m_source_records.erase(it->second);
        // This entry goes last because the source record was erased by the key stored in it. Faces
        // in use are unaffected, as the record held them only weakly.
        m_request_sources.erase(it);
        return nullptr;
    }
    return &it->second;
}

// The caller holds m_records_mutex. Expired entries are removed on every call, a side effect
// RegisterFace relies on. Sizes are compared as they are now, so a face that its user has resized
// is found under its new size.
FreeTypeFacePtr FreeTypeLibrary::FindLiveFace(SourceRecord& record, FaceSizeKey key) {
    auto& faces = record.faces;
    faces.erase(std::remove_if(faces.begin(), faces.end(), [](const std::weak_ptr<FreeTypeFace>& w) { return w.expired(); }),
                faces.end());
    for (const std::weak_ptr<FreeTypeFace>& weak : faces) {
        FreeTypeFacePtr face = weak.lock();
        // An owner on another thread may drop the face after the clean-up above, so lock() can
        // still give null.
        if (face && face->MatchesSizeKey(key)) return face;
    }
    return nullptr;
}

// Walks the recorded requests from lower up to but not including upper, with CompareFontEntries as
// "less than", and returns the first live face of the right size whose source covers the code
// points. The caller holds m_records_mutex.
FreeTypeFacePtr FreeTypeLibrary::FindFaceForRequest(const FontRequest& request, FaceSizeKey key) {
    const auto [lower, upper] = request.GetKeyRange();
    // Options that cannot be bracketed (stored data only) find nothing.
    if (CompareFontEntries(upper, lower)) return nullptr;
    for (auto it = m_request_sources.lower_bound(lower); it != m_request_sources.end() && CompareFontEntries(it->first, upper);
         ++it) {
        const auto record = m_source_records.find(it->second);
        // A request can outlive its source record, because RegisterFace prunes source records
        // without touching requests; such an entry is passed over.
        if (record == m_source_records.end() || !record->second.coverage.Covers(request.GetCodepoints())) continue;
        if (FreeTypeFacePtr face = FindLiveFace(record->second, key)) return face;
    }
    return nullptr;
}

// The caller holds m_records_mutex. `add` is true only for a newly opened face; a face found in
// the records is already listed, and adding it again would duplicate it.
void FreeTypeLibrary::RegisterFace(const FontRequest& request, const FreeTypeFacePtr& face, bool add) {
    const FaceSource& source = face->GetFaceSource();
    // Without a path there is nothing to read the font from again, so only its data is kept, under
    // the request's cache key. GetFace looks under that key when the path finds nothing.
    if (!source.HasPath()) {
        m_font_data.Put(request.GetCacheKey().GetStringRef(), face->GetDataOwner());
        return;
    }
    // A request that is not cacheable gets no short cut here, but its source is still recorded
    // below.
    if (request.IsCacheable()) {
        // A short cut only: emptied when full rather than grown without end.
        if (m_request_sources.size() >= kMaxRequestRecords && !m_request_sources.count(request))
            m_request_sources.clear();
        m_request_sources[request] = source;
    }
    // When full, records without a live face are dropped. Those with one stay, so the map can
    // exceed the limit while that many fonts are in use. A default key is passed because only the
    // clean-up inside FindLiveFace matters here.
    if (m_source_records.size() >= kMaxSourceRecords && !m_source_records.count(source)) {
        for (auto it = m_source_records.begin(); it != m_source_records.end();) {
            FindLiveFace(it->second, FaceSizeKey());
            it = it->second.faces.empty() ? m_source_records.erase(it) : std::next(it);
        }
    }
    SourceRecord& record = m_source_records[source];
    if (add) record.faces.push_back(face);
    // The first face to bring a coverage settles it for the source; the same goes for the symbol
    // ranges. Later faces are given these instead of working them out again.
    if (record.coverage.IsEmpty()) record.coverage = face->GetCodepointCoverage();
    if (face->HasSymbolRanges() && record.symbol_mapping.ranges.empty()) record.symbol_mapping = *face->GetSymbolMapping();
    m_font_data.Put(source.GetPath(), face->GetDataOwner());
}

// The front is the latest used. With a limit of 3 and A, B, C held, using C gives C, A, B, while a
// new D moves C to `dropped` and leaves D, A, B. The caller must let `dropped` go only after
// unlocking.
void FreeTypeLibrary::PushRecent(const FreeTypeFacePtr& face, std::vector<FreeTypeFacePtr>& dropped) {
    const auto it = std::find(m_recent_faces.begin(), m_recent_faces.end(), face);
    if (it != m_recent_faces.end()) {
        m_recent_faces.erase(it);
    } else {
        while (m_recent_faces.size() >= kMaxRecentFaces) {
            dropped.push_back(std::move(m_recent_faces.back()));
            m_recent_faces.pop_back();
        }
    }
    m_recent_faces.push_front(face);
}

namespace {

// Reads the rest of the stream after the `bytes` already read, as the chunks
// come (a stream of unknown size, or one that did not end where it said).
void ReadRemainingFontData(const FaceSource& source, Filters::FilterReader& reader, std::vector<unsigned char>& bytes,
                           bool ended) {
    while (!ended) {
        const size_t at = bytes.size();
        // The limit is tested for a whole chunk before the buffer grows, even if fewer bytes are
        // left in the stream.
        if (at + kFontDataReadChunk > kMaxFontDataBytes) {
            Common::Report(KZR_SITE("size <= kMaxFontDataBytes", "ReadFontData"),
                           "Font data of %s is larger than %llu bytes", source.path.c_str(),
                           static_cast<unsigned long long>(kMaxFontDataBytes));
        }
        bytes.resize(at + kFontDataReadChunk);
        const UInt64 got = reader.Read(bytes.data() + at, kFontDataReadChunk);
        bytes.resize(at + got);
        // A read shorter than asked marks the end. A stream of exactly two chunks therefore takes
        // a third read, which returns 0.
        ended = got < kFontDataReadChunk;
    }
}

// A face takes the buffer's capacity as the font's length, so the bytes move from the growing
// vector to a buffer of their exact size. No bytes give null, which GetFace treats as no font.
FontDataPtr CopyFontData(const unsigned char* bytes, size_t size) {
    if (size == 0) return nullptr;
    auto data = std::make_shared<FontData>();
    data->Allocate(static_cast<UInt32>(size));
    std::memcpy(data->GetData(), bytes, size);
    return data;
}

}  // namespace

// Null when the provider has gone, has no stream for the path, or the stream is empty. GetFace
// calls this without the records mutex, as it may read a whole file.
FontDataPtr FreeTypeLibrary::ReadFontData(const FaceSource& source) {
    const std::shared_ptr<Filters::iDataProvider> provider = source.provider.lock();
    if (!provider) return nullptr;
    Filters::FilterPtr filter = provider->GetDataForPath(source.path.c_str());
    if (!filter) return nullptr;
    // A stream that tells its size (a font file) is read straight into a
    // buffer of that size: a system font of several megabytes was otherwise
    // zero-filled, grown and copied once more. The bytes kept are those the
    // chunked loop below would keep: all the stream has.
    const Int64 expected = Filters::GetSeekableSize(*filter);
    Filters::FilterReader reader(filter.get());
    std::vector<unsigned char> bytes;
    // The sum is the largest size the chunked loop would test, so both ways accept the same fonts.
    // With chunks of 10 and 25 bytes, 25 / 10 * 10 + 10 = 30, and the loop's last test is 20 + 10.
    // A size of zero or less counts as unknown.
    if (expected > 0 && static_cast<UInt64>(expected) / kFontDataReadChunk * kFontDataReadChunk +
                                kFontDataReadChunk <= kMaxFontDataBytes) {
        const UInt64 size = static_cast<UInt64>(expected);
        auto data = std::make_shared<FontData>();
        data->Allocate(static_cast<UInt32>(size));
        UInt64 at = 0;
        bool ended = false;
        while (at < size && !ended) {
            const UInt64 ask = std::min<UInt64>(kFontDataReadChunk, size - at);
            const UInt64 got = reader.Read(data->GetData() + at, ask);
            at += got;
            ended = got < ask;
        }
        // Past the size told, the stream must end.
        unsigned char probe = 0;
        // The usual case ends here with no second copy: all bytes told have arrived and one more
        // read finds nothing.
        if (!ended && reader.Read(&probe, 1) == 0) return data;
        // Shorter or longer than it said: what it gave is what counts.
        bytes.assign(data->GetData(), data->GetData() + at);
        // The probe took this byte out of the stream, so it must be kept. If 100 bytes were told
        // and 130 come, the result is 100 + 1 + 29; if only 60 come, `ended` is set and the 60 are
        // kept.
        if (!ended) bytes.push_back(probe);
        // The first buffer is released before the vector grows, so the two are not held together.
        data.reset();
        ReadRemainingFontData(source, reader, bytes, ended);
        return CopyFontData(bytes.data(), bytes.size());
    }
    ReadRemainingFontData(source, reader, bytes, false);
    return CopyFontData(bytes.data(), bytes.size());
}

// `source` and `data` are also outputs: they are filled from the records, the data cache or the
// provider when they come in empty. `mapping` is applied only to a newly opened face. Null means
// that the code points are not covered or the font could not be read or opened.
FreeTypeFacePtr FreeTypeLibrary::GetFace(FaceSource& source, const FontRequest& request, FaceSizeKey key,
                                         FontDataPtr& data, const SymbolMapping* mapping) {
    // Faces dropped under the records mutex are released after it, so that
    // no FreeType call happens while it is held.
    std::vector<FreeTypeFacePtr> dropped;
    bool known_source = false;
    CodepointSet known_coverage;
    SymbolMapping known_mapping;
    {
        std::lock_guard<std::mutex> lock(m_records_mutex);
        if (!source.HasPath()) {
            // A caller that knows only the request gets the source recorded for it, through which
            // the font can be read again.
            if (const FaceSource* found = FindSourceForRequest(request)) source = *found;
        }
        // A face found again counts as used: it moves to the front of the
        // recent faces.
        if (request.ReusesCached()) {
            if (FreeTypeFacePtr face = FindFaceForRequest(request, key)) {
                PushRecent(face, dropped);
                return face;
            }
        }
        const auto record = m_source_records.find(source);
        if (record != m_source_records.end()) {
            // Refused without opening the font: the source cannot draw them.
            if (!record->second.coverage.Covers(request.GetCodepoints())) return nullptr;
            if (FreeTypeFacePtr face = FindLiveFace(record->second, key)) {
                // The face is already listed, so this only ties the request to its source and
                // refreshes the cached data.
                RegisterFace(request, face, false);
                PushRecent(face, dropped);
                return face;
            }
            // Coverage and ranges are copied because the record may be erased once the mutex is
            // released.
            known_source = true;
            known_coverage = record->second.coverage;
            known_mapping = record->second.symbol_mapping;
        }
        // Data given by the caller comes first, and an empty buffer counts as none.
        if (!data || data->GetCapacity() == 0) {
            data = m_font_data.Get(source.GetPath());
            if (!data) data = m_font_data.Get(request.GetCacheKey().GetStringRef());
        }
    }
    FreeTypeFacePtr face;
    try {
        if (!data || data->GetCapacity() == 0) data = ReadFontData(source);
        if (!data) return nullptr;
        face = std::make_shared<FreeTypeFace>(*this, data, source, key);
        if (mapping) {
            face->SetSymbolMapping(mapping->ranges, mapping->name);
        } else if (known_source) {
            // A face of a known symbol font gets the byte-code ranges its
            // coverage was worked out with.
            if (!known_mapping.ranges.empty()) face->SetSymbolMapping(known_mapping.ranges, known_mapping.name);
            // This has to follow SetSymbolMapping, which drops the coverage a face holds. With a
            // mapping from the caller the recorded coverage is not used, as it may belong to other
            // ranges.
            face->SetCoverage(known_coverage);
        }
        if (!face->CoversCodepoints(request.GetCodepoints())) return nullptr;
        // Makes sure the coverage exists before the mutex is taken: RegisterFace asks for it under
        // that mutex, outside this try.
        face->GetCodepointCoverage();
    } catch (const std::exception&) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(m_records_mutex);
    // Another thread may have opened the same face meanwhile: keep one.
    const auto record = m_source_records.find(source);
    if (record != m_source_records.end()) {
        if (FreeTypeFacePtr existing = FindLiveFace(record->second, key)) {
            // The surplus face is moved away rather than overwritten, as overwriting would release
            // it, and call FreeType, under the records mutex.
            dropped.push_back(std::move(face));
            face = std::move(existing);
            RegisterFace(request, face, false);
            PushRecent(face, dropped);
            return face;
        }
    }
    RegisterFace(request, face, true);
    PushRecent(face, dropped);
    return face;
}

// Opens only what is already known: a source recorded for the request, or data kept under its
// cache key. Otherwise the result is null.
FreeTypeFacePtr FreeTypeLibrary::GetCachedFace(const FontRequest& request, FaceSizeKey key) {
    FaceSource source;
    FontDataPtr data;
    return GetFace(source, request, key, data, nullptr);
}

// Takes the faces of this size off the source's record and removes the request's short cut. It
// closes no face: users and the recent list keep theirs, and the source's coverage and cached data
// stay.
void FreeTypeLibrary::ForgetFaces(const FontRequest& request, FaceSizeKey key) {
    std::lock_guard<std::mutex> lock(m_records_mutex);
    if (const FaceSource* source = FindSourceForRequest(request)) {
        const auto record = m_source_records.find(*source);
        if (record != m_source_records.end()) {
            auto& faces = record->second.faces;
            faces.erase(std::remove_if(faces.begin(), faces.end(),
                                       [key](const std::weak_ptr<FreeTypeFace>& weak) {
                                           const FreeTypeFacePtr face = weak.lock();
                                           return !face || face->MatchesSizeKey(key);
                                       }),
                        faces.end());
        }
    }
    // Done last, because `source` points into this entry.
    m_request_sources.erase(request);
}

std::mutex& GetFontFileMutex() noexcept {
    static std::mutex font_file_mutex;
    return font_file_mutex;
}

void CreateFreeTypeLibrary(const UString& cache_path, PDF::TaskPool* task_pool) {
    // Built before the slot is touched, so if construction throws the previous library stays in
    // place.
    auto library = std::make_shared<FreeTypeLibrary>(cache_path, task_pool);
    // The PDF font layer calls FreeType on this library's handle under the
    // process-wide FreeType mutex: its faces open and close under it too.
    library->SetFreeTypeMutex(&GetFreeTypeMutex());
    std::shared_ptr<FreeTypeLibrary> previous;
    {
        std::lock_guard<std::mutex> lock(LibrarySlotMutex());
        // The old library's destructor may close faces and take the FreeType mutex, which should
        // not happen while the slot is locked. Anyone who still holds the old library can go on
        // using it.
        previous = std::move(LibrarySlot());
        LibrarySlot() = std::move(library);
    }
    // previous is dropped here, outside the slot's mutex.
}

// Empties the slot only; the library itself goes when its last holder lets go.
void ReleaseFreeTypeLibrary() noexcept {
    std::shared_ptr<FreeTypeLibrary> previous;
    {
        std::lock_guard<std::mutex> lock(LibrarySlotMutex());
        previous = std::move(LibrarySlot());
        LibrarySlot().reset();
    }
}

// Returns a share of its own, so the library stays alive through the caller's use even if it is
// replaced meanwhile. Null before the first creation and after a release.
std::shared_ptr<FreeTypeLibrary> GetFreeTypeLibrary() {
    std::lock_guard<std::mutex> lock(LibrarySlotMutex());
    return LibrarySlot();
}

bool AlwaysTrue() noexcept { return true; }
bool AlwaysTrue2() noexcept { return true; }
void WebFontHook(WebFontProvider&) noexcept {}

}  // namespace kzr::FT
