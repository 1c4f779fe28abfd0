#include "Filters/DiskFilterStorage.h"

#include <string>

#include <gtest/gtest.h>

#include "Common/RefCounted.h"
#include "Common/UString.h"
#include "Filters/ExtBufInputFilter.h"
#include "FilterTestUtil.h"

namespace kzr::Filters {
namespace {

using testing::Pattern;
using testing::ReadAll;
using testing::ReadFile;
using testing::ScratchDir;

// Holds one reference, as the store's users do.
using StoreRef = kzr::Common::CountedRef<iFilterStore>;

UInt64 StoreBytes(iFilterStore& store, const std::string& bytes) {
    ExtBufInputFilter in(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return store.Store(in);
}

TEST(DiskFilterStorage, ReaderBeforeAnyStoreIsNull) {
    ScratchDir dir;
    StoreRef s(new DiskFilterStorage(dir.File("a.temp").c_str()));
    EXPECT_EQ(s->CreateReader(), nullptr);
}

TEST(DiskFilterStorage, StoresAppendAndReadBackInOrder) {
    ScratchDir dir;
    // A folder that does not exist yet, and data larger than the file buffer.
    const std::string path = dir.File("sub/deeper/snap.temp");
    StoreRef s(new DiskFilterStorage(UString(path.c_str())));
    const std::string first = Pattern(100000, 1);
    const std::string second = "tail bytes";
    EXPECT_EQ(StoreBytes(*s.Get(), first), first.size());
    EXPECT_EQ(StoreBytes(*s.Get(), second), second.size());

    FilterPtr reader = s->CreateReader();
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader->IsInputFilter());
    EXPECT_EQ(ReadAll(*reader), first + second);
    // Nothing new stored since: no second reader.
    EXPECT_EQ(s->CreateReader(), nullptr);
}

TEST(DiskFilterStorage, StoreAfterReaderStartsAnEmptyFile) {
    ScratchDir dir;
    const std::string path = dir.File("x.temp");
    StoreRef s(new DiskFilterStorage(path.c_str()));
    StoreBytes(*s.Get(), "old contents, longer than the new");
    FilterPtr first = s->CreateReader();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(StoreBytes(*s.Get(), "new"), 3u);
    FilterPtr second = s->CreateReader();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ReadAll(*second), "new");
}

TEST(DiskFilterStorage, EmptyInputStoresNothingButCountsAsStored) {
    ScratchDir dir;
    StoreRef s(new DiskFilterStorage(dir.File("e.temp").c_str()));
    EXPECT_EQ(StoreBytes(*s.Get(), ""), 0u);
    FilterPtr reader = s->CreateReader();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(ReadAll(*reader), "");
}

TEST(DiskFilterStorage, FolderThatCannotBeMadeStoresNothing) {
    ScratchDir dir;
    // A plain file where the folder should be.
    const std::string blocker = dir.Write("blocker", "x");
    StoreRef s(new DiskFilterStorage((blocker + "/inside/f.temp").c_str()));
    EXPECT_EQ(StoreBytes(*s.Get(), "data"), 0u);
    EXPECT_EQ(s->CreateReader(), nullptr);
}

TEST(DiskFilterStorage, FileOutlivesTheStorage) {
    ScratchDir dir;
    const std::string path = dir.File("kept.temp");
    {
        StoreRef s(new DiskFilterStorage(path.c_str()));
        StoreBytes(*s.Get(), "kept");
    }
    EXPECT_EQ(ReadFile(path), "kept");
}

}  // namespace
}  // namespace kzr::Filters
