#include "PDF/DispCache/CacheStorage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "CacheFileFakes.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

using kzr::support::ScratchDir;

bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

UInt64 FileLength(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<UInt64>(st.st_size) : ~UInt64{0};
}

// Blocks are never joined; a range that does not fit the rest of a block
// goes to the next one whole.
TEST(CacheStorageMem, ViewsStayInOneBlock) {
    MemStorage store;
    store.Resize(4096);
    store.Resize(4096);  // the current size: no block
    EXPECT_EQ(store.GetBlockCount(), 1u);
    store.Resize(12288);
    EXPECT_EQ(store.GetBlockCount(), 2u);
    EXPECT_EQ(store.Size(), 12288u);

    auto first = store.CreateView(0, 4096);
    auto at_end = store.CreateView(4000, 96);   // ends at the block's end: stays
    auto crossing = store.CreateView(4000, 97); // one more: start of the next block
    auto second = store.CreateView(4096, 8192);
    EXPECT_EQ(at_end->Ptr(0), first->Ptr(4000));
    EXPECT_EQ(crossing->Ptr(0), second->Ptr(0));

    // Growth never moves what views see.
    std::memset(first->Ptr(0), 0x5A, 4096);
    store.Resize(1 << 20);
    EXPECT_EQ(first->Ptr(0)[4095], 0x5A);
    EXPECT_THROW(store.CreateView(1 << 20, 1), CacheException);
}

// Offsets of a heap store move by its base offset, and a sum past 64 bits
// is refused.
TEST(CacheStorageMem, StorageOffsetsAddTheBase) {
    const struct {
        UInt64 base;
        UInt64 offset;
        UInt64 expected;
    } cases[] = {{0, 0, 0}, {0, 4096, 4096}, {262144, 10, 262154}, {~UInt64{0} - 5, 5, ~UInt64{0}}};
    for (const auto& c : cases) {
        const MemStorage store(c.base);
        EXPECT_EQ(store.GetBaseOffset(), c.base);
        EXPECT_EQ(store.ToStorageOffset(c.offset), c.expected) << c.base << " + " << c.offset;
    }
    EXPECT_EQ(MemStorage().ToStorageOffset(77), 77u);
    EXPECT_THROW(MemStorage(~UInt64{0} - 5).ToStorageOffset(6), DispCacheResourceException);
}

TEST(CacheStorageSizes, FootprintAndGrowSize) {
    ScratchDir dir("kzr-cachestore");
    const UInt64 page = CachePageSize();
    DiskStorage disk(dir.File("f.kzr"), 262144);
    MemStorage mem;
    mem.Resize(262144);
    const CacheSegments segments{{0, 1, {}}, {page, page, {}}, {2 * page, page + 1, {}}};
    EXPECT_EQ(disk.Footprint(segments), 4 * page);  // 4096 + 4096 + 8192 with 4 KiB pages
    EXPECT_EQ(mem.Footprint(segments), 262144u);    // its own blocks
    EXPECT_EQ(disk.GrowSize(100), 524288u);
    EXPECT_EQ(mem.GrowSize(100), 262244u);
    EXPECT_EQ(disk.GrowSize(600000), 862144u);
    EXPECT_EQ(RoundUpToPages(0), 0u);
    EXPECT_EQ(RoundUpToPages(1), page);
    EXPECT_EQ(RoundUpToPages(page), page);
    EXPECT_EQ(RoundUpToPages(~UInt64{0}) % page, 0u);  // saturates on a page multiple
}

TEST(CacheStorageDisk, StartsAtItsSizeAndIsRemovedWithTheStorage) {
    ScratchDir dir("kzr-cachestore");
    const std::string empty_path = dir.File("DispCache-Images#3_0.kzr");
    const std::string content_path = dir.File("DispCache-ContentStreams#3_0.kzr");
    {
        auto empty = CreateStorage(empty_path, 0, true);
        auto content = CreateStorage(content_path, 262144, true);
        EXPECT_EQ(empty->Size(), 0u);
        EXPECT_EQ(FileLength(empty_path), 0u);
        EXPECT_EQ(content->Size(), 262144u);
        EXPECT_EQ(FileLength(content_path), 262144u);
        struct stat st;
        ASSERT_EQ(::stat(content_path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        // A view of length 0 covers the whole (here empty) file.
        EXPECT_NE(empty->CreateView(0, 0), nullptr);
        // Growth is by the size asked for; the file follows.
        empty->Resize(3 * CachePageSize());
        EXPECT_EQ(FileLength(empty_path), 3 * CachePageSize());
        empty->Resize(CachePageSize());  // never shrinks
        EXPECT_EQ(empty->Size(), 3 * CachePageSize());
    }
    EXPECT_FALSE(Exists(empty_path));
    EXPECT_FALSE(Exists(content_path));
    EXPECT_TRUE(Exists(dir.Path().string()));
}

TEST(CacheStorageDisk, ReusesItsOwnFileCutToSize) {
    ScratchDir dir("kzr-cachestore");
    const std::string path = dir.File("DispCache-ContentStreams#5_0.kzr");
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 3 * 262144), 0);
    ::close(fd);
    auto store = CreateStorage(path, 262144, true);
    EXPECT_EQ(FileLength(path), 262144u);
    auto view = store->CreateView(0, 262144);
    EXPECT_EQ(view->Ptr(0)[262143], 0);
}

// A reused image file (made with size 0) is kept as it is: views see its
// whole length, and growth keeps its bytes.
TEST(CacheStorageDisk, ReusedFileOfSizeZeroKeepsItsLength) {
    ScratchDir dir("kzr-cachestore");
    const std::string path = dir.Write("DispCache-Images#5_0.kzr", std::string(8192, 'x'));
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    auto store = CreateStorage(path, 0, true);
    EXPECT_EQ(store->Size(), 0u);
    auto whole = store->CreateView(0, 0);
    EXPECT_EQ(whole->Ptr(0)[8191], 'x');
    EXPECT_NE(store->CreateView(4096, 4096), nullptr);
    EXPECT_THROW(store->CreateView(4096, 8192), CacheException);
    store->Resize(4 * 4096);
    EXPECT_EQ(FileLength(path), 4 * 4096u);
    auto grown = store->CreateView(0, 4 * 4096);
    EXPECT_EQ(grown->Ptr(0)[8191], 'x');
    EXPECT_EQ(grown->Ptr(0)[8192], 0);
}

// With room on the file system a growth claims no blocks, and the bytes are
// counted until the store goes; the bytes read as zero either way.
TEST(CacheStorageDisk, GrowthWithRoomClaimsNoBlocks) {
    ScratchDir dir("kzr-cachestore");
    struct statvfs vfs;
    ASSERT_EQ(::statvfs(dir.Path().c_str(), &vfs), 0);
    if (static_cast<UInt64>(vfs.f_bavail) * vfs.f_frsize < (UInt64{1} << 30)) {
        GTEST_SKIP() << "less than 1 GiB free here: every growth reserves its blocks";
    }
    const UInt64 before = GetSparseCacheBytes();
    const std::string path = dir.File("DispCache-ContentStreams#9_0.kzr");
    {
        auto store = CreateStorage(path, 262144, true);
        store->Resize(524288);
        EXPECT_EQ(GetSparseCacheBytes(), before + 524288);
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 524288);
        EXPECT_EQ(st.st_blocks, 0);
        auto view = store->CreateView(262144, 262144);
        EXPECT_EQ(view->Ptr(0)[262143], 0);
        view->Ptr(0)[0] = 1;
    }
    EXPECT_EQ(GetSparseCacheBytes(), before);
}

// Views outlive Close; new views need Open; the file keeps its bytes across.
TEST(CacheStorageDisk, CloseReleasesTheMappingAndOpenRestoresIt) {
    ScratchDir dir("kzr-cachestore");
    auto store = CreateStorage(dir.File("c.kzr"), 8192, true);
    auto before = store->CreateView(4096, 4096);
    std::memcpy(before->Ptr(0), "kept", 4);
    store->Close();
    EXPECT_FALSE(store->IsOpen());
    std::memcpy(before->Ptr(4), "!", 1);  // still mapped
    try {
        store->CreateView(0, 4096);
        ADD_FAILURE() << "a closed storage made a view";
    } catch (const CacheException& e) {
        EXPECT_STREQ(e.what(), "Unexpected: file mapping is null.");
        EXPECT_STREQ(e.GetConditionalExpression(), "Null pointer dereference");
        EXPECT_STREQ(e.GetFileName(), "PDF/DispCache/DispCacheDiskStorage");
        EXPECT_STREQ(e.GetFunction(), "DiskStorageView");
        EXPECT_EQ(e.GetLineNumber(), 112);
    }
    before.reset();
    store->Open();
    EXPECT_TRUE(store->IsOpen());
    auto after = store->CreateView(4096, 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(after->Ptr(0)), 5), "kept!");
    // A view past the file's end would fault when touched: refused.
    EXPECT_THROW(store->CreateView(4096, 8192), CacheException);
    EXPECT_THROW(store->CreateView(3 * 4096 * 4, 0), CacheException);
}

// Reopening checks the file as its creation did: a link put in its place
// leaves the storage closed, and its views are the CacheException readers
// fall back on.
TEST(CacheStorageDisk, ReopenFollowsNoLink) {
    ScratchDir dir("kzr-cachestore");
    const std::string path = dir.File("c.kzr");
    auto store = CreateStorage(path, 4096, true);
    store->Close();
    const std::string moved = dir.File("moved");
    ASSERT_EQ(::rename(path.c_str(), moved.c_str()), 0);
    ASSERT_EQ(::symlink(moved.c_str(), path.c_str()), 0);
    store->Open();
    EXPECT_FALSE(store->IsOpen());
    EXPECT_THROW(store->CreateView(0, 4096), CacheException);
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::rename(moved.c_str(), path.c_str()), 0);
    store->Open();
    EXPECT_TRUE(store->IsOpen());
    EXPECT_NE(store->CreateView(0, 4096), nullptr);
}

// Places a disk storage must not use: each ends as the resource failure the
// cache turns into CacheException, and touches nothing outside.
struct RefusedPlace {
    const char* name;
    void (*prepare)(const std::string& folder, const std::string& target);
};

const RefusedPlace kRefusedPlaces[] = {
    {"folder writable by others", [](const std::string& f, const std::string&) { ::chmod(f.c_str(), 0777); }},
    {"folder writable by its group", [](const std::string& f, const std::string&) { ::chmod(f.c_str(), 0770); }},
    {"link at the file's name",
     [](const std::string& f, const std::string& t) { ASSERT_EQ(::symlink(t.c_str(), (f + "/c.kzr").c_str()), 0); }},
    {"hard link at the file's name",
     [](const std::string& f, const std::string& t) { ASSERT_EQ(::link(t.c_str(), (f + "/c.kzr").c_str()), 0); }},
    {"folder missing", [](const std::string& f, const std::string&) { ::rmdir(f.c_str()); }},
};

class CacheStorageRefused : public ::testing::TestWithParam<RefusedPlace> {};

TEST_P(CacheStorageRefused, GivesTheResourceFailure) {
    ScratchDir dir("kzr-cachestore");
    const std::string folder = dir.File("cache");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string target = dir.Write("target", "outside");
    GetParam().prepare(folder, target);
    try {
        CreateStorage(folder + "/c.kzr", 262144, true);
        ADD_FAILURE() << GetParam().name << " was used";
    } catch (const DispCacheResourceException& e) {
        EXPECT_STREQ(e.GetMessage(), "Could not Create file mapping");
        EXPECT_STREQ(e.GetConditionalExpression(), "&interprocess_exception != 0");
        EXPECT_EQ(e.GetLineNumber(), 581);
        EXPECT_STREQ(e.GetFunction(), "CreateStorage");
        EXPECT_STREQ(e.GetTypeName(), "DispCacheResourceException");
    }
    EXPECT_EQ(kzr::support::ReadFile(target), "outside");
    // Through the cache it is the CacheException readers fall back on.
    testfakes::FakeCacheSpace cache;
    ContentCacheFile file(&cache, 1, true);
    try {
        cache.Create(file, folder + "/c.kzr", 262144, 1);
        ADD_FAILURE() << GetParam().name << " was used";
    } catch (const CacheException& e) {
        EXPECT_STREQ(e.what(), "Could not create file mapping");
        EXPECT_STREQ(e.GetConditionalExpression(), "&interprocess_exception != 0");
    }
    EXPECT_EQ(file.GetStorage(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Places, CacheStorageRefused, ::testing::ValuesIn(kRefusedPlaces),
                         [](const ::testing::TestParamInfo<RefusedPlace>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c) name += std::isalnum(*c) ? *c : '_';
                             return name;
                         });

// In a folder of our own, trusted without a look, a link at the file's name
// is still refused; a forgotten folder is checked again.
TEST(CacheStorageDisk, TrustedFolderStillRefusesLinks) {
    ScratchDir dir("kzr-cachestore");
    const std::string folder = dir.File("cache");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string target = dir.Write("target", "outside");
    TrustCacheFolder(folder);
    ASSERT_EQ(::symlink(target.c_str(), (folder + "/soft.kzr").c_str()), 0);
    ASSERT_EQ(::link(target.c_str(), (folder + "/hard.kzr").c_str()), 0);
    EXPECT_THROW(CreateStorage(folder + "/soft.kzr", 4096, true), DispCacheResourceException);
    EXPECT_THROW(CreateStorage(folder + "/hard.kzr", 4096, true), DispCacheResourceException);
    EXPECT_EQ(kzr::support::ReadFile(target), "outside");
    {
        auto store = CreateStorage(folder + "/c.kzr", 4096, true);
        store->Close();
        ASSERT_EQ(::unlink((folder + "/c.kzr").c_str()), 0);
        ASSERT_EQ(::symlink(target.c_str(), (folder + "/c.kzr").c_str()), 0);
        store->Open();  // the link is not followed
        EXPECT_FALSE(store->IsOpen());
    }
    ForgetCacheFolder(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    EXPECT_THROW(CreateStorage(folder + "/d.kzr", 4096, true), DispCacheResourceException);
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    EXPECT_EQ(kzr::support::ReadFile(target), "outside");
}

// A full disk fails at growth, with the size kept, and never as a fault at
// a write: every byte the storage has counted can be written.
TEST(CacheStorageDisk, FullDiskFailsAtGrowthNotAtWrite) {
    ScratchDir dir("kzr-cachestore");
    const std::string mount = dir.File("small");
    ASSERT_EQ(::mkdir(mount.c_str(), 0700), 0);
    const auto answer = testfakes::RunOnSmallFileSystem(mount, 256, false, [&]() -> std::string {
        std::string out;
        auto store = CreateStorage(mount + "/c.kzr", 65536, true);
        try {
            store->Resize(1 << 20);
            out += "grew past the disk;";
        } catch (const DispCacheResourceException& e) {
            out += std::string(e.GetMessage()) + "|" + e.GetConditionalExpression() + "|" +
                   std::to_string(e.GetLineNumber()) + "|" + e.GetFunction() + "|" + e.GetFileName() + ";";
        }
        out += "size " + std::to_string(store->Size()) + " file " + std::to_string(FileLength(mount + "/c.kzr")) +
               ";";
        // What is left of the disk can still be taken and written whole.
        store->Resize(192 * 1024);
        auto view = store->CreateView(0, 192 * 1024);
        std::memset(view->Ptr(0), 0x77, 192 * 1024);
        out += "written";
        try {
            CreateStorage(mount + "/d.kzr", 1 << 20, true);
            out += ";made past the disk";
        } catch (const DispCacheResourceException& e) {
            out += std::string(";") + e.GetMessage() + (Exists(mount + "/d.kzr") ? " (left)" : "");
        }
        return out;
    });
    if (!answer) GTEST_SKIP() << "no private mount namespace here to make a small file system";
    // The toolkit's exceptions keep the source's last part.
    EXPECT_EQ(*answer,
              "Could not Resize file mapping|&interprocess_exception != 0|95|Resize|DispCacheDiskStorage;"
              "size 65536 file 65536;written;Could not Create file mapping");
}

TEST(CacheStorageDisk, ReadOnlyFolderIsRefused) {
    ScratchDir dir("kzr-cachestore");
    const std::string mount = dir.File("ro");
    ASSERT_EQ(::mkdir(mount.c_str(), 0700), 0);
    const auto answer = testfakes::RunOnSmallFileSystem(mount, 64, true, [&]() -> std::string {
        testfakes::FakeCacheSpace cache;
        ContentCacheFile file(&cache, 1, true);
        try {
            cache.Create(file, mount + "/DispCache-ContentStreams#1_0.kzr", 262144, 1);
        } catch (const CacheException& e) {
            return e.what();
        }
        return "made";
    });
    if (!answer) GTEST_SKIP() << "no private mount namespace here to make a read-only file system";
    EXPECT_EQ(*answer, "Could not create file mapping");
}

}  // namespace
}  // namespace kzr::PDF
