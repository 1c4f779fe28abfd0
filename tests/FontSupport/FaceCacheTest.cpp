// The face records of FreeTypeLibrary and the caching provider in front of
// them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Common/UString.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/iDataProvider.h"
#include "FontSupport/CachedFontProvider.h"
#include "FontSupport/FontSupportLimits.h"
#include "FontSupport/FontTestSupport.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/FreeTypeLock.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"
#include "Support/Missing.h"

namespace kzr::FT {
namespace {

using test::Bytes;

// Serves fonts from memory by path and counts the reads.
class MemoryFonts : public Filters::iDataProvider {
public:
    // The count rises before the lookup, so asking for an unknown path is a read too. Such a path
    // gives null, which the library has to take as a font that cannot be read.
    Filters::FilterPtr GetDataForPath(const char* path) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_reads;
        const auto it = m_fonts.find(path);
        if (it == m_fonts.end()) return nullptr;
        return std::make_unique<Filters::ExtBufInputFilter>(it->second.data(), it->second.size());
    }
    // Adding a path again replaces its bytes.
    void Add(const std::string& path, Bytes bytes) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fonts[path] = std::move(bytes);
    }
    // The counter is atomic, so reading it needs no lock and the method can be const.
    int Reads() const { return m_reads.load(); }

private:
    // Guards the map: ThreadsShareTheRecords has the library call the provider from several
    // threads at once.
    std::mutex m_mutex;
    std::map<std::string, Bytes> m_fonts;
    std::atomic<int> m_reads{0};
};

// The family goes into the name records, so a test can tell from an opened face which font it came
// from.
Bytes Font(const std::string& family) {
    test::FontRecipe recipe;
    recipe.names = test::StandardNames(family, "Regular", family, family);
    return test::BuildFont(recipe);
}

// An empty text leaves the set of code points empty, so the request demands no coverage. Tests
// that only need some face opened use the family "x" this way: GetFace opens the source it is
// given even if the family differs.
FontRequest Request(const char* family, const char* text = "") {
    FontRequest r;
    r.SetFamilyName(family);
    r.GetCodepoints().AddText(text);
    return r;
}

class FaceCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_library = std::make_unique<FreeTypeLibrary>(UString(), nullptr);
        m_fonts = std::make_shared<MemoryFonts>();
        // Twelve fonts are more than the eight faces the library keeps alive, so a test can push a
        // face out by opening others.
        for (int i = 0; i < 12; ++i) m_fonts->Add("font" + std::to_string(i), Font("Family " + std::to_string(i)));
    }

    // Builds a new FaceSource on each call, so a cache hit rests on provider and path being equal,
    // not on one shared object. The data pointer starts out null, which makes the library find the
    // bytes itself, and it is dropped on return, so the helper keeps no font data alive.
    FreeTypeFacePtr Get(const std::string& path, const FontRequest& request, FaceSizeKey key = kMeasuringSizeKey,
                        const SymbolMapping* mapping = nullptr) {
        FaceSource source(m_fonts, path);
        FontDataPtr data;
        return m_library->GetFace(source, request, key, data, mapping);
    }

    std::unique_ptr<FreeTypeLibrary> m_library;
    std::shared_ptr<MemoryFonts> m_fonts;
};

TEST_F(FaceCacheTest, LiveFacesAreSharedAndDataIsReadOnce) {
    const FontRequest request = Request("Family 0", "AB");
    FreeTypeFacePtr first = Get("font0", request);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetFamilyName().ToString(), "Family 0");
    // The comparison is by pointer: the same face object comes back, not an equal one.
    EXPECT_EQ(Get("font0", request), first);
    EXPECT_EQ(m_library->GetCachedFace(request, kMeasuringSizeKey), first);
    // Another size is another face of the same data.
    const FreeTypeFacePtr large = Get("font0", request, FaceSizeKey(64000, 144));
    ASSERT_NE(large, nullptr);
    EXPECT_NE(large, first);
    EXPECT_TRUE(large->MatchesSizeKey(FaceSizeKey(64000, 144)));
    // Three GetFace calls for two sizes have cost a single read, since the data is cached apart
    // from the faces.
    EXPECT_EQ(m_fonts->Reads(), 1);

    // Once nobody holds it (the recent list let go of it too), a new face is
    // opened from the cached data.
    std::weak_ptr<FreeTypeFace> gone = first;
    // The weak pointer taken above does not keep the face alive, so it shows when the last owner
    // lets go. After this reset only the library can still hold the face.
    first.reset();
    // Eight newer faces fill the recent list and push the face of font0 out.
    for (int i = 1; i <= 8; ++i) Get("font" + std::to_string(i), Request("x"));
    EXPECT_TRUE(gone.expired());
    // Taken after the loop, because opening the eight other fonts caused reads of its own.
    const int reads = m_fonts->Reads();
    const FreeTypeFacePtr again = Get("font0", request);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetFamilyName().ToString(), "Family 0");
    EXPECT_EQ(m_fonts->Reads(), reads);
}

TEST_F(FaceCacheTest, TheEightMostRecentFacesStayAlive) {
    std::vector<std::weak_ptr<FreeTypeFace>> faces;
    // Only weak pointers are stored, so a face that has not expired is being held by the library.
    for (int i = 0; i < 8; ++i) faces.push_back(Get("font" + std::to_string(i), Request("x")));
    for (const auto& face : faces) EXPECT_FALSE(face.expired());
    EXPECT_EQ(m_library->GetRecordCounts().recent_faces, kMaxRecentFaces);
    // Using face 0 again moves it to the front: face 1 is now the oldest.
    EXPECT_EQ(Get("font0", Request("x")), faces[0].lock());
    faces.push_back(Get("font8", Request("x")));
    // The order before font8 was 0, 7, 6, 5, 4, 3, 2, 1 from newest to oldest. The ninth face
    // pushes out face 1, and faces 0 and 2 to 8 make eight again.
    EXPECT_FALSE(faces[0].expired());
    EXPECT_TRUE(faces[1].expired());
    for (int i = 2; i <= 8; ++i) EXPECT_FALSE(faces[i].expired()) << i;
    EXPECT_EQ(m_library->GetRecordCounts().recent_faces, kMaxRecentFaces);
}

TEST_F(FaceCacheTest, CoverageRefusesWithoutReading) {
    const FreeTypeFacePtr face = Get("font0", Request("Family 0", "AB"));
    ASSERT_NE(face, nullptr);
    const int reads = m_fonts->Reads();
    // Z is refused from the coverage recorded when font0 was first opened. That is why the read
    // count stays the same, while a request within the coverage still gets the shared face.
    EXPECT_EQ(Get("font0", Request("Family 0", "Z")), nullptr);
    EXPECT_EQ(Get("font0", Request("Family 0", "A \xC2\xA0")), face);
    EXPECT_EQ(m_fonts->Reads(), reads);
    // A source never seen is read and refused by the face's own coverage.
    EXPECT_EQ(Get("font1", Request("Family 1", "Z")), nullptr);
}

TEST_F(FaceCacheTest, SourcesWhoseProviderWentAreForgotten) {
    const FontRequest request = Request("Family 3");
    ASSERT_NE(Get("font3", request), nullptr);
    EXPECT_EQ(m_library->GetRecordCounts().requests, 1u);
    EXPECT_EQ(m_library->GetRecordCounts().sources, 1u);
    // This was the only owner outside the library. The records must not keep a provider alive, or
    // the lookup below would still find the source.
    m_fonts.reset();
    // No record exists for Family 4, so the lookup does not touch the source of font3 and its
    // record stays.
    EXPECT_EQ(m_library->GetCachedFace(Request("Family 4"), kMeasuringSizeKey), nullptr);
    EXPECT_EQ(m_library->GetRecordCounts().sources, 1u);  // not reached yet
    // This lookup reaches the source, finds its provider gone, and drops both the request and the
    // source, although the face was opened only a moment ago.
    EXPECT_EQ(m_library->GetCachedFace(request, kMeasuringSizeKey), nullptr);
    EXPECT_EQ(m_library->GetRecordCounts().requests, 0u);
    EXPECT_EQ(m_library->GetRecordCounts().sources, 0u);
}

TEST_F(FaceCacheTest, FontsThatCannotBeReadOrOpenedAreNotOffered) {
    // Three ways to fail: bytes that are no font, a path the provider does not know, and a file
    // path without a provider that does not exist. Each gives null instead of an exception.
    m_fonts->Add("garbage", Bytes(3000, 0x55));
    EXPECT_EQ(Get("garbage", Request("x")), nullptr);
    EXPECT_EQ(Get("nowhere", Request("x")), nullptr);
    FaceSource missing("/nonexistent/font.ttf");
    FontDataPtr data;
    EXPECT_EQ(m_library->GetFace(missing, Request("x"), kMeasuringSizeKey, data, nullptr), nullptr);
    // Earlier failures must not keep the library from opening a good font.
    EXPECT_NE(Get("font0", Request("x")), nullptr);
}

// A stream whose seek to its end reports `told` bytes, whatever it holds
// (0: it cannot seek).
class ToldSizeFilter : public Filters::ExtBufInputFilter {
public:
    // The size told is independent of the bytes held, so a test can make the stream overstate or
    // understate its length.
    ToldSizeFilter(const Bytes& bytes, Int64 told) : ExtBufInputFilter(bytes.data(), bytes.size()), m_told(told) {}
    bool CanSeek() override { return m_told != 0; }
    // A seek to the end is only noted and not passed on; Tell then answers with the told size. The
    // next seek elsewhere clears the flag and moves the real position, so reading after a size
    // query delivers the true bytes.
    void Seek(Int64 offset, int origin) override {
        m_at_end = origin == Filters::e_end;
        if (!m_at_end) ExtBufInputFilter::Seek(offset, origin);
    }
    Int64 Tell() override { return m_at_end ? m_told : ExtBufInputFilter::Tell(); }

private:
    Int64 m_told;
    bool m_at_end = false;
};

class ToldSizeFonts : public Filters::iDataProvider {
public:
    ToldSizeFonts(Bytes bytes, Int64 told) : m_bytes(std::move(bytes)), m_told(told) {}
    // Answers any path with a new filter over the same bytes, so each read starts at the
    // beginning.
    Filters::FilterPtr GetDataForPath(const char*) override { return std::make_unique<ToldSizeFilter>(m_bytes, m_told); }

private:
    Bytes m_bytes;
    Int64 m_told;
};

// The font data is the whole stream, read straight into place when the
// stream tells its size, and as it comes when it does not or tells wrong.
TEST(FaceDataTest, TheDataIsTheWholeStream) {
    const Bytes font = Font("Sized");
    // The cases pad the font up to a wanted size. A font larger than one chunk would get no
    // padding in the one-chunk case, and that case would no longer test its boundary.
    ASSERT_LT(font.size(), kFontDataReadChunk);
    // With C for the chunk size, the stream longer than it tells has 2C + 7 bytes but reports C +
    // 4. The C + 3 bytes left over are more than one further chunk, so a single extra read would
    // not be enough. The shorter stream has C + 5 bytes and reports C + 1005, so the space
    // reserved for it must shrink.
    const struct {
        const char* what;
        std::size_t size;
        Int64 told_delta;  // the size told minus the real one
        bool seekable;
    } kCases[] = {
        {"a small font that tells its size", font.size(), 0, true},
        {"one that cannot seek", font.size(), 0, false},
        {"exactly one read chunk", kFontDataReadChunk, 0, true},
        {"one byte past two chunks", 2 * kFontDataReadChunk + 1, 0, true},
        {"a stream longer than it tells", 2 * kFontDataReadChunk + 7, -Int64{kFontDataReadChunk} - 3, true},
        {"a stream longer by one byte", kFontDataReadChunk, -1, true},
        {"a stream shorter than it tells", kFontDataReadChunk + 5, 1000, true},
    };
    for (const auto& c : kCases) {
        // A face opens whatever follows the tables.
        Bytes bytes = font;
        // The filler changes from byte to byte, so data shifted by one place would not compare
        // equal.
        for (std::size_t i = bytes.size(); i < c.size; ++i) bytes.push_back(static_cast<UInt8>(i * 7));
        // A told size of 0 makes CanSeek answer false, which is how the case that cannot seek is
        // set up.
        const Int64 told = c.seekable ? static_cast<Int64>(bytes.size()) + c.told_delta : 0;
        auto fonts = std::make_shared<ToldSizeFonts>(bytes, told);
        // A new library for each case, since cached data from an earlier one would hide how this
        // stream is read.
        FreeTypeLibrary library(UString(), nullptr);
        FaceSource source(fonts, "sized");
        FontDataPtr data;
        const FreeTypeFacePtr face = library.GetFace(source, Request("Sized"), kMeasuringSizeKey, data, nullptr);
        ASSERT_NE(face, nullptr) << c.what;
        ASSERT_NE(data, nullptr) << c.what;
        // GetFace has filled data. Comparing up to its capacity also shows that no spare bytes
        // remain at the end when the told size was too large.
        EXPECT_EQ(Bytes(data->GetData(), data->GetData() + data->GetCapacity()), bytes) << c.what;
    }
}

// Faces made from data without a path are found again by the request's
// cache key.
TEST_F(FaceCacheTest, DataWithoutAPathIsKeptUnderTheRequest) {
    const Bytes bytes = Font("Pathless");
    auto data = std::make_shared<FontData>();
    data->Allocate(static_cast<UInt32>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), data->GetData());
    const FontRequest request = Request("Pathless", "A");
    // A source with neither provider nor path, so the library cannot fetch the bytes again and
    // depends on the data passed in.
    FaceSource none;
    FontDataPtr given = data;
    std::weak_ptr<FreeTypeFace> first = m_library->GetFace(none, request, kMeasuringSizeKey, given, nullptr);
    ASSERT_FALSE(first.expired());
    // Both pointers to the data are dropped, so the test no longer keeps it alive. Once the eight
    // faces below have pushed the first face out, a new one can come only from data the library
    // kept.
    data.reset();
    given.reset();
    for (int i = 0; i < 8; ++i) Get("font" + std::to_string(i), Request("x"));
    ASSERT_TRUE(first.expired());
    const FreeTypeFacePtr again = m_library->GetCachedFace(request, kMeasuringSizeKey);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetFamilyName().ToString(), "Pathless");
    // The code points are part of the key: the same family with B instead of A is another request.
    EXPECT_EQ(m_library->GetCachedFace(Request("Pathless", "B"), kMeasuringSizeKey), nullptr);
}

// The byte-code ranges a provider gave for a source go with every face of it
// the library opens later, so that lookups agree with the coverage recorded.
TEST_F(FaceCacheTest, SymbolRangesAreRecordedPerSource) {
    // One range of two codes starting at 0x61, mapped to U+0041 onwards: 0x61 gives U+0041 and
    // 0x62 gives U+0042.
    const SymbolMapping mapping{"Kzr Dings", {{0x61, 2, 0x41}}};
    const FontRequest request = Request("Kzr Dings", "a");
    const FreeTypeFacePtr first = Get("font5", request, kMeasuringSizeKey, &mapping);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->HasSymbolRanges());
    // No mapping is passed here. The library opens this size itself and has to apply the ranges
    // recorded with the source.
    const FreeTypeFacePtr other_size = m_library->GetCachedFace(request, FaceSizeKey(64000, 300));
    ASSERT_NE(other_size, nullptr);
    EXPECT_NE(other_size, first);
    EXPECT_TRUE(other_size->HasSymbolRanges());
    EXPECT_EQ(other_size->GetMappedGlyphIndex('a'), 1u);  // through 0x61 -> U+0041
    // The code of b is 0x62, the second and last of the range, so this checks its upper end.
    EXPECT_TRUE(other_size->HasCodepoint('b'));
}

TEST_F(FaceCacheTest, ReuseOfAFaceRecordedForOtherCodePoints) {
    const FreeTypeFacePtr face = Get("font2", Request("Family 2", "AB"));
    FontRequest subset = Request("Family 2", "A");
    EXPECT_EQ(m_library->GetCachedFace(subset, kMeasuringSizeKey), nullptr);  // not an equal request
    // With this flag a face recorded for other code points will do, as long as it covers the
    // wanted ones: A lies within the font, Z does not. The style still has to match, so the italic
    // request finds nothing.
    subset.SetReuseCached(true);
    EXPECT_EQ(m_library->GetCachedFace(subset, kMeasuringSizeKey), face);
    FontRequest other = Request("Family 2", "Z");
    other.SetReuseCached(true);
    EXPECT_EQ(m_library->GetCachedFace(other, kMeasuringSizeKey), nullptr);
    FontRequest style = Request("Family 2", "A");
    style.AddStyle(StyleBits::kItalic).SetReuseCached(true);
    EXPECT_EQ(m_library->GetCachedFace(style, kMeasuringSizeKey), nullptr);
}

// However many requests and sources a run meets, the records stay bounded.
TEST_F(FaceCacheTest, RecordsAreBounded) {
    const Bytes bytes = Font("Bulk");
    // Goes 50 past the limit on sources. Each round has its own path and its own family, so source
    // and request records both grow although the font bytes are the same.
    for (UInt32 i = 0; i < kMaxSourceRecords + 50; ++i) {
        const std::string path = "bulk" + std::to_string(i);
        m_fonts->Add(path, bytes);
        ASSERT_NE(Get(path, Request(("Bulk " + std::to_string(i)).c_str())), nullptr) << i;
    }
    const FaceRecordCounts counts = m_library->GetRecordCounts();
    EXPECT_LE(counts.requests, kMaxRequestRecords);
    EXPECT_LE(counts.sources, kMaxSourceRecords);
    EXPECT_EQ(counts.recent_faces, kMaxRecentFaces);
    EXPECT_LE(counts.data_bytes, kFontDataCacheBytes);
    // The most recent ones still answer from the records.
    EXPECT_NE(m_library->GetCachedFace(Request(("Bulk " + std::to_string(kMaxSourceRecords + 49)).c_str()),
                                       kMeasuringSizeKey),
              nullptr);
}

TEST_F(FaceCacheTest, ThreadsShareTheRecords) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            std::vector<FreeTypeFacePtr> held;
            for (int i = 0; i < 150; ++i) {
                // Neighbouring threads start one font apart and change size each round, so
                // together they work on four fonts in two sizes and often meet on the same face.
                const int font = (t + i) % 4;
                const FaceSizeKey key(64000, (i % 2) ? 72 : 96);
                const FontRequest request = Request(("Family " + std::to_string(font)).c_str(), "A");
                FreeTypeFacePtr face = Get("font" + std::to_string(font), request, key);
                if (!face || !face->MatchesSizeKey(key) ||
                    face->GetFamilyName().ToString() != "Family " + std::to_string(font)) {
                    // Counted here and checked once after the threads have been joined.
                    ++wrong;
                }
                // The different intervals vary how long faces live: some die at once, some are
                // held for a few rounds. Every eleventh round also drops records that other
                // threads may be looking up.
                if (i % 3 == 0) held.push_back(face);
                if (i % 7 == 0) held.clear();
                if (i % 11 == 0) m_library->GetCachedFontProvider().ReleaseFaces(request, 64000, 96);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(FaceCacheTest, CachingProvider) {
    FontSupport::CachedFontProvider& provider = m_library->GetCachedFontProvider();
    EXPECT_EQ(provider.GetName(), StringRef("CachedFontProvider"));
    // The provider answers only from the library's records. Nothing has been opened yet, so both
    // lookups give null, and the provider of the fonts is not asked either.
    EXPECT_EQ(provider.FindFontByName("Family 0", 64000, 72), nullptr);
    EXPECT_FALSE(FontSupport::CachedFontProvider::AlwaysFalse());
    const FontRequest request = Request("Family 6", "A");
    EXPECT_EQ(provider.FindFont(request, 64000, 72), nullptr);
    EXPECT_EQ(m_fonts->Reads(), 0);

    const FreeTypeFacePtr face = FontSupport::CachedFontProvider::FindFaceForSource(
        provider, FaceSource(m_fonts, "font6"), request, 64000, 72, nullptr, nullptr);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(provider.FindFont(request, 64000, 72), face);
    // A separately built request with equal content hits the same record.
    EXPECT_EQ(provider.FindFont(Request("Family 6", "A"), 64000, 72), face);
    EXPECT_EQ(m_fonts->Reads(), 1);
    // Released: the request is forgotten, though its face is still held,
    // and the source's record no longer offers the face of that size.
    provider.ReleaseFaces(request, 64000, 72);
    // Holding the face does not bring the request back: the lookup goes by the records alone.
    EXPECT_EQ(provider.FindFont(request, 64000, 72), nullptr);
    const FreeTypeFacePtr fresh = FontSupport::CachedFontProvider::FindFaceForSource(
        provider, FaceSource(m_fonts, "font6"), request, 64000, 72, nullptr, nullptr);
    ASSERT_NE(fresh, nullptr);
    // The old face is still alive, so the two cannot share an address and the comparison proves
    // that a new one was opened.
    EXPECT_NE(fresh, face);
}

// A font file located by fontconfig (fc-match), handed to the library by
// path, is found again by the caching provider for an equal request.
TEST_F(FaceCacheTest, SystemFontByPathThroughTheCachingProvider) {
    if (!support::HaveTool("fc-match")) KZR_SKIP_MISSING("fc-match");
    const support::CommandResult match =
        support::RunCommand({"fc-match", "-f", "%{file}|%{family[0]}", "Liberation Sans:bold"});
    ASSERT_TRUE(match.ran && match.status == 0) << match.output;
    // fc-match prints the file and the first family name with a bar between them; the first bar
    // splits the two.
    const std::string file = match.output.substr(0, match.output.find('|'));
    const std::string family = match.output.substr(match.output.find('|') + 1);
    FontSupport::CachedFontProvider& provider = m_library->GetCachedFontProvider();
    FontRequest request = Request("Liberation Sans", "Hello");
    request.AddStyle(StyleBits::kBold);
    const FreeTypeFacePtr face = FontSupport::CachedFontProvider::FindFaceForSource(
        provider, FaceSource(StringRef(file)), request, 64000, 72, nullptr, nullptr);
    ASSERT_NE(face, nullptr) << file;
    // Compared with the family fc-match reported, because fontconfig substitutes another font when
    // the wanted one is not installed.
    EXPECT_EQ(face->GetFamilyName().ToString(), family);
    // The source was made from a path alone, so the face must report that same path.
    EXPECT_EQ(face->GetFaceSource().GetPath().ToString(), file);
    EXPECT_EQ(provider.FindFont(request, 64000, 72), face);
}

TEST(FreeTypeLibraryWebFontsTest, FolderChangeMakesANewProvider) {
    // The provider keeps its cache folder under the library's folder.
    const support::ScratchDir a("kzr-ftlib"), b("kzr-ftlib");
    const UString folder_a(a.Path().string(), UString::e_utf8), folder_b(b.Path().string(), UString::e_utf8);
    FreeTypeLibrary library(folder_a, nullptr);
    WebFontProvider& first = library.GetWebFontProvider();
    EXPECT_EQ(&library.GetWebFontProvider(), &first);
    // Setting the folder already in use keeps the provider. Only a real change drops it, and the
    // next GetWebFontProvider call makes the new one.
    library.SetFolder(folder_a);
    EXPECT_EQ(&library.GetWebFontProvider(), &first);
    library.SetFolder(folder_b);
    EXPECT_FALSE(library.HasWebFontProvider());
    EXPECT_EQ(library.GetFolder().ConvertToUtf8(), b.Path().string());
    WebFontProvider& second = library.GetWebFontProvider();
    EXPECT_NE(&second, &first);
}

// The global library opens and closes its faces under the process-wide
// FreeType mutex, which the PDF font layer holds around its FreeType calls.
TEST(FreeTypeLibraryGlobalTest, FacesOpenUnderTheProcessWideMutex) {
    CreateFreeTypeLibrary(UString(), nullptr);
    const std::shared_ptr<FreeTypeLibrary> library = GetFreeTypeLibrary();
    auto fonts = std::make_shared<MemoryFonts>();
    fonts->Add("f", Font("Global"));
    std::atomic<bool> opened{false};
    // Declared outside the block so that it can be joined after the lock is released. Joining
    // inside would wait forever for a thread that needs this mutex.
    std::thread opener;
    {
        FreeTypeLock hold;
        opener = std::thread([&] {
            FaceSource source(fonts, "f");
            FontDataPtr data;
            opened = library->GetFace(source, Request("Global"), kMeasuringSizeKey, data, nullptr) != nullptr;
        });
        // Gives the thread time to reach the mutex. If faces were opened without it, the flag
        // would most likely be set by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(opened.load());
    }
    opener.join();
    EXPECT_TRUE(opened.load());
    // Undoes CreateFreeTypeLibrary, so the global library does not carry over into other tests.
    ReleaseFreeTypeLibrary();
}

}  // namespace
}  // namespace kzr::FT
