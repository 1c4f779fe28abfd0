/*
 * Tests a buffered file filter over a C stream: opening and its error texts, seeking, appending,
 * switching between reading and writing, truncating, and sharing one stream among copies and
 * iterators. Two more groups cover the helpers that move whole files to and from memory. The
 * recurring question is whether the logical position stays right while the C stream stands
 * elsewhere, ahead by what was read into the window or behind by what is not yet written. Each
 * test works in its own scratch folder and compares with the bytes on disk or a known pattern.
 */
#include "Filters/StdFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "Common/AlignedBuffer.h"
#include "Common/UString.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "FilterTestUtil.h"

namespace kzr::Filters {
namespace {

using testing::CatchReport;
using testing::Pattern;
using testing::ReadAll;
using testing::ReadFile;
using testing::ScratchDir;

// Commit hands the position back to the filter but may leave bytes in its window, so the file can
// lag behind. Tests use it to check that a later seek or mode switch writes them out.
void Write(Filter& f, const std::string& bytes) {
    FilterWriter w(&f);
    w.WriteBuffer(bytes.data(), bytes.size());
    w.Commit();
}

// Unlike Write, this pushes the window out, so the bytes can be read back from the file at once.
void WriteAndFlush(Filter& f, const std::string& bytes) {
    FilterWriter w(&f);
    w.WriteBuffer(bytes.data(), bytes.size());
    w.Flush();
}

TEST(StdFile, OpenFailuresNameThePath) {
    ScratchDir dir;
    const std::string missing = dir.File("missing.pdf");
    auto r = CatchReport([&] { StdFile f(missing.c_str(), StdFile::e_read_mode, 1024); });
    ASSERT_TRUE(r.thrown);
    EXPECT_EQ(r.message, std::string(std::strerror(ENOENT)) + ": " + missing);
    // The condition is compared as text, so renaming the member in the checked expression changes
    // this result.
    EXPECT_EQ(r.condition, "m_stream != NULL");

    r = CatchReport([&] { StdFile f("", StdFile::e_read_mode, 1024); });
    EXPECT_EQ(r.message, "Filename was not specified");
    r = CatchReport([&] { StdFile f(dir.File("x").c_str(), 9, 1024); });
    EXPECT_TRUE(r.thrown);
    r = CatchReport([&] { StdFile f(dir.File("no/such/folder").c_str(), StdFile::e_append_mode, 1024); });
    EXPECT_EQ(r.message, std::strerror(ENOENT));  // append mode reports the system text alone
}

TEST(StdFile, RelativePathBecomesAbsolute) {
    ScratchDir dir;
    dir.Write("rel.bin", "abc");
    char old_cwd[4096];
    ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    StdFile f("rel.bin", StdFile::e_read_mode, 16);
    // Going back before the checks shows that the path was made absolute on opening. The working
    // directory belongs to the whole process, so other tests need it restored as well.
    ASSERT_EQ(chdir(old_cwd), 0);
    EXPECT_EQ(f.GetFilePath().ConvertToUtf8(), dir.File("rel.bin"));
    EXPECT_EQ(ReadAll(f), "abc");
    EXPECT_STREQ(f.GetName(), "StdFile");
}

TEST(StdFile, UnicodePathsRoundTrip) {
    ScratchDir dir;
    const std::string name = dir.File("d\xC3\xA9j\xC3\xA0 \xE2\x82\xAC.pdf");  // "déjà €.pdf"
    const UString path{StringRef(name)};
    {
        StdFile w(path, StdFile::e_write_mode, 16);
        WriteAndFlush(w, "unicode");
        EXPECT_EQ(w.GetFilePath(), path);
        EXPECT_EQ(ReadAll(*w.CreateInputIterator()), "");  // made at the position, the end
    }
    StdFile r(path, StdFile::e_read_mode, 16);
    EXPECT_EQ(ReadAll(r), "unicode");
    AlignedBuffer<16> buffer;
    ASSERT_TRUE(FileIntoBuffer(path, buffer));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.GetData()), 7), "unicode");
    EXPECT_TRUE(WriteBufferToFile(path, "again", 5));
    // The new text is shorter than the old one, so this also proves that the file is cut and not
    // merely overwritten at its start.
    EXPECT_EQ(ReadFile(name), "again");
}

TEST(StdFile, ReadsAcrossBuffersAndSeeksInsideTheWindowWithoutTheStream) {
    ScratchDir dir;
    const std::string data = Pattern(40000);
    const std::string path = dir.Write("data.bin", data);
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    {
        StdFile f(stream, path.c_str(), StdFile::e_read_mode, 16384);
        // Asking for the size fills the first window, which leaves the C stream at 16384 while the
        // filter still stands at 0.
        EXPECT_EQ(f.Size(), 16384u);
        const long after_fill = std::ftell(stream);
        f.Seek(10, e_begin);
        EXPECT_EQ(std::ftell(stream), after_fill);  // the fast path did not touch the stream
        EXPECT_EQ(f.Tell(), 10);
        // The seek also starts the count of consumed bytes afresh.
        EXPECT_EQ(f.Count(), 0u);
        EXPECT_EQ(ReadAll(f), data.substr(10));
        EXPECT_EQ(f.Tell(), 40000);
        EXPECT_EQ(f.FileSize(), 40000);
        f.Seek(-100, e_end);
        EXPECT_EQ(ReadAll(f), data.substr(39900));
    }
    std::fclose(stream);  // the file stream did not close it
}

TEST(StdFile, SeekFromTheCurrentPositionCountsFromTheLogicalPosition) {
    ScratchDir dir;
    const std::string data = Pattern(5000);
    StdFile f(dir.Write("d.bin", data).c_str(), StdFile::e_read_mode, 1024);
    EXPECT_EQ(ReadAll(f, 100), data.substr(0, 100));  // the stream itself stands at 1024
    // The target is 100 + 50 = 150. Passing the offset straight to the C stream would count from
    // 1024 and end at 1074.
    f.Seek(50, e_cur);
    EXPECT_EQ(f.Tell(), 150);
    EXPECT_EQ(ReadAll(f, 10), data.substr(150, 10));
    f.Seek(-160, e_cur);
    EXPECT_EQ(ReadAll(f, 3), data.substr(0, 3));
}

TEST(StdFile, RefusedSeekLeavesTheStreamUsable) {
    ScratchDir dir;
    const std::string path = dir.Write("d.bin", "0123456789");
    StdFile f(path.c_str(), StdFile::e_read_mode, 4);
    EXPECT_EQ(ReadAll(f, 2), "01");
    // A failed seek must leave the filter able to go on, which the valid seek further down checks
    // by reading from offset 3 to the end.
    const auto r = CatchReport([&] { f.Seek(-1, e_begin); });
    ASSERT_TRUE(r.thrown);
    EXPECT_EQ(r.message, "File seek failed. " + path + ", size=2, origin=0, offset=-1");
    EXPECT_TRUE(CatchReport([&] { f.Seek(0, 5); }).thrown);
    f.Seek(3, e_begin);
    EXPECT_EQ(ReadAll(f), "3456789");
}

TEST(StdFile, StreamLengthEndsReadingEarly) {
    ScratchDir dir;
    StdFile f(dir.Write("d.bin", "0123456789").c_str(), StdFile::e_read_mode, 4);
    // The limit of 5 falls inside the second 4-byte window, so that window must be cut to one
    // byte.
    f.SetStreamLength(5);
    EXPECT_EQ(ReadAll(f), "01234");
    EXPECT_EQ(f.Size(), 0u);
}

TEST(StdFile, AppendWritesAtTheEnd) {
    ScratchDir dir;
    const std::string path = dir.Write("a.bin", Pattern(100));
    {
        StdFile f(path.c_str(), StdFile::e_append_mode, 64);
        // Position and count both start at the existing length, before anything is written.
        EXPECT_EQ(f.Tell(), 100);
        EXPECT_EQ(f.Count(), 100u);
        WriteAndFlush(f, "tail");
        EXPECT_EQ(f.Tell(), 104);
    }
    EXPECT_EQ(ReadFile(path), Pattern(100) + "tail");
}

TEST(StdFile, OutputSeekKeepsWhatWasWritten) {
    ScratchDir dir;
    const std::string path = dir.File("w.bin");
    {
        StdFile f(path.c_str(), StdFile::e_write_mode, 64);
        EXPECT_FALSE(f.IsInputFilter());
        Write(f, Pattern(150));
        // Seeking back in write mode does not shorten the file: only bytes 10 and 11 change and
        // all 150 remain.
        f.Seek(10, e_begin);  // the bytes still in the window are written first
        WriteAndFlush(f, "XY");
        EXPECT_EQ(f.Tell(), 12);
    }
    std::string expected = Pattern(150);
    expected.replace(10, 2, "XY");
    EXPECT_EQ(ReadFile(path), expected);
}

TEST(StdFile, ReadModeSwitchesOnlyForReadWriteAndAppend) {
    ScratchDir dir;
    StdFile w(dir.File("w.bin").c_str(), StdFile::e_write_mode, 64);
    EXPECT_FALSE(w.CanSwitchReadMode());
    const auto r = CatchReport([&] { w.SetReadMode(true); });
    EXPECT_EQ(r.message, "This file stream cannot switch read/write modes");
    EXPECT_EQ(r.condition,
              "m_original_stream_open_mode == e_rw_mode || m_original_stream_open_mode == e_append_mode");

    const std::string path = dir.Write("rw.bin", Pattern(300));
    {
        StdFile f(path.c_str(), StdFile::e_rw_mode, 64);
        EXPECT_TRUE(f.CanSwitchReadMode());
        EXPECT_FALSE(f.IsInputFilter());  // only e_read_mode opens for input
        // A read-write file starts out for output, so reading needs this switch first.
        f.SetReadMode(true);
        EXPECT_EQ(ReadAll(f, 100), Pattern(300).substr(0, 100));
        // Reading 100 bytes through a 64-byte window has taken the stream past 100, so the switch
        // must bring it back. C also demands a repositioning between reading and writing on one
        // stream.
        f.SetReadMode(false);
        EXPECT_EQ(f.Tell(), 100);
        Write(f, "written at 100");
        f.SetReadMode(true);  // the window reaches the file first
        // The 14 bytes written move the position from 100 to 114, and reading resumes there with
        // the old contents.
        EXPECT_EQ(f.Tell(), 114);
        EXPECT_EQ(ReadAll(f, 6), Pattern(300).substr(114, 6));
    }
    std::string expected = Pattern(300);
    expected.replace(100, 14, "written at 100");
    EXPECT_EQ(ReadFile(path), expected);
}

TEST(StdFile, TruncateClipsThePosition) {
    ScratchDir dir;
    const std::string path = dir.Write("t.bin", Pattern(1000));
    StdFile f(path.c_str(), StdFile::e_rw_mode, 64);
    f.SetReadMode(false);
    f.Seek(500, e_begin);
    // The position 500 lies beyond the new end and is pulled back to 10; a position left there
    // would make the next write leave a gap. The file on disk is already short while the filter is
    // still open.
    EXPECT_EQ(f.Truncate(10), 10);
    EXPECT_EQ(f.Tell(), 10);
    EXPECT_EQ(ReadFile(path), Pattern(10));

    StdFile r(path.c_str(), StdFile::e_read_mode, 64);
    const auto refused = CatchReport([&] { r.Truncate(0); });
    EXPECT_EQ(refused.message, "Cannot truncate a read-only filter");
    EXPECT_EQ(refused.condition, "!m_is_input");
}

TEST(StdFile, IteratorsShareTheStreamAndKeepTheirPositions) {
    ScratchDir dir;
    const std::string data = Pattern(20000);
    StdFile f(dir.Write("d.bin", data).c_str(), StdFile::e_read_mode, 1000);
    EXPECT_EQ(ReadAll(f, 1500), data.substr(0, 1500));
    // The iterator starts at the logical position 1500, although the shared stream has been read
    // ahead to the end of a window.
    FilterPtr it = f.CreateInputIterator();
    EXPECT_EQ(it->Tell(), 1500);
    std::string a, b;
    // Alternate so each read has to put the shared stream back in place.
    for (int i = 0; i < 20; ++i) {
        // The filter ends at 1500 + 20 * 777 = 17040 and the iterator at 1500 + 20 * 333 = 8160,
        // so neither runs into the end of the 20000 bytes.
        a += ReadAll(f, 777);
        b += ReadAll(*it, 333);
    }
    EXPECT_EQ(a, data.substr(1500, a.size()));
    EXPECT_EQ(b, data.substr(1500, b.size()));
    EXPECT_EQ(f.Count(), 1500u + a.size());  // the count survives the re-placing
}

// Counts the links in Linux's /proc/self/fd. Listing the folder opens a descriptor too, but it
// does so on every call, so differences between two calls stay right.
int OpenDescriptors() {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) n += entry.is_symlink() ? 1 : 0;
    return n;
}

TEST(StdFile, SharedStreamClosesWithItsLastHolder) {
    ScratchDir dir;
    const std::string path = dir.Write("d.bin", "shared stream");
    const int before = OpenDescriptors();
    {
        auto f = std::make_unique<StdFile>(path.c_str(), StdFile::e_read_mode, 4);
        FilterPtr it = f->CreateInputIterator();
        StdFile copy(*f);
        EXPECT_EQ(OpenDescriptors(), before + 1);  // one stream for all three
        // The first owner goes while the iterator and the copy still need the stream. Both were
        // made at position 0, so each must read the whole text from there.
        f.reset();
        EXPECT_EQ(ReadAll(*it), "shared stream");
        EXPECT_EQ(ReadAll(copy), "shared stream");
        EXPECT_EQ(copy.GetFilePath().ConvertToUtf8(), path);
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(StdFile, OutputIteratorReadsTheFileFromThePosition) {
    ScratchDir dir;
    StdFile f(dir.File("o.bin").c_str(), StdFile::e_write_mode, 64);
    WriteAndFlush(f, "flushed");
    Write(f, "-pending");
    FilterPtr it = f.CreateInputIterator();
    // The position includes the window: 7 flushed bytes and 8 pending ones.
    EXPECT_EQ(it->Tell(), 15);
    it->Seek(0, e_begin);
    EXPECT_EQ(ReadAll(*it), "flushed");  // pending bytes are not in the file yet

    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    // This write-mode filter has a stream but no path, and then asking for an iterator is refused.
    StdFile anonymous(stream, UString(), StdFile::e_write_mode, 64);
    const auto r = CatchReport([&] { anonymous.CreateInputIterator(); });
    EXPECT_EQ(r.message, "CreateInputIterator is not supported by this filter");
    std::fclose(stream);
}

TEST(StdFile, ReadingAFolderIsAnErrorNotTheEnd) {
    ScratchDir dir;
    // On Linux a folder can be opened for reading and the failure comes with the first read. The
    // constructor therefore passes and Size, which fills the window, must report the error; taking
    // it for an empty file would hide it.
    StdFile f(dir.Path().c_str(), StdFile::e_read_mode, 64);
    const auto r = CatchReport([&] { f.Size(); });
    ASSERT_TRUE(r.thrown);
    EXPECT_NE(r.message.find(dir.Path()), std::string::npos);
}

TEST(StdFile, OffsetsBeyondFourGigabytes) {
    ScratchDir dir;
    const std::string path = dir.File("sparse.bin");
    // The shift is done in 64 bits, as 5 * 2^30 does not fit an int. The result, 5368709123, is
    // beyond 32-bit offsets.
    const Int64 far = (Int64{5} << 30) + 3;
    {
        StdFile f(path.c_str(), StdFile::e_write_mode, 4096);
        // Seeking past the end and writing leaves a hole that reads as zeros, so the test need not
        // write five gigabytes.
        f.Seek(far, e_begin);
        WriteAndFlush(f, "end");
        EXPECT_EQ(f.Tell(), far + 3);
        EXPECT_EQ(f.FileSize(), far + 3);
    }
    StdFile r(path.c_str(), StdFile::e_read_mode, 4096);
    // Four bytes before the end is the last zero of the hole, followed by the three letters.
    r.Seek(-4, e_end);
    EXPECT_EQ(r.Tell(), far - 1);
    EXPECT_EQ(ReadAll(r), std::string(1, '\0') + "end");
}

TEST(FileIntoBuffer, WholeFilesAndFailures) {
    ScratchDir dir;
    AlignedBuffer<16> buffer;
    // The checked form throws where the plain one answers false for the same missing file.
    const auto r = CatchReport([&] { FileIntoBufferChecked(dir.File("none").c_str(), buffer); });
    EXPECT_EQ(r.message, "file does not exist");
    EXPECT_FALSE(FileIntoBuffer(dir.File("none"), buffer));

    ASSERT_TRUE(FileIntoBuffer(dir.Write("big.bin", Pattern(70000)), buffer));
    // Should the buffer be too small, an empty string is compared instead, so the test fails
    // without reading past its end.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.GetData()), buffer.GetCapacity() < 70000 ? 0 : 70000),
              Pattern(70000));
    ASSERT_TRUE(FileIntoBuffer(dir.Write("empty.bin", ""), buffer));
    // An empty file counts as success, and the buffer reused from the 70000-byte file must drop to
    // nothing.
    EXPECT_EQ(buffer.GetCapacity(), 0u);
}

TEST(WriteBufferToFile, WritesOrAnswersFalse) {
    ScratchDir dir;
    const std::string data = Pattern(100000);
    EXPECT_TRUE(WriteBufferToFile(dir.File("out.bin").c_str(), data.data(), static_cast<UInt32>(data.size())));
    EXPECT_EQ(ReadFile(dir.File("out.bin")), data);
    // A folder that does not exist gives false, not an exception, so callers have to look at the
    // result.
    EXPECT_FALSE(WriteBufferToFile(dir.File("no/folder/out.bin").c_str(), "x", 1));
}

}  // namespace
}  // namespace kzr::Filters
