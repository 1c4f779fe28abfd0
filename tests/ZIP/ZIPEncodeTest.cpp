/*
 * Tests the ZIP writer by building archives and reading them back with a byte-level parser, with
 * zlib, and with unzip and Python's zipfile where they are installed. Many archives come from
 * scripts: RunScript plays a list of Steps on a writer and notes which entries should remain. The
 * ZipArchive suite runs one set of scripts through several tests, for memory and file output, for
 * deflating on other threads and for clean deflate streams. When Finish returns a nonzero end, the
 * output holds leftover bytes of dropped entries, and Bytes cuts there before anything is parsed.
 * Further tests cover the ZIP64 limits, entry fields, encryption, outputs that fail and who owns
 * the output.
 */
#include "ZIP/ZIPEncode.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Filters/AES.h"
#include "Filters/FilterTestUtil.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Filters/StdFile.h"
#include "ZipTestSupport.h"
#include "Support/RandomBytes.h"
#include "Support/Missing.h"

namespace kzr::Filters::zipencode {
namespace {

using namespace kzr::Filters::testing;

using support::RandomBytes;

// Text that deflates well and is the same for the same size and seed, so archives made from it can
// be compared.
std::string TextBytes(std::size_t n, unsigned seed) {
    static const char* const kWords[] = {"<Canvas>", "<Path Data=\"M 0,0 L 10,10\"/>", "</Canvas>\n", "<Glyphs/>"};
    std::mt19937 gen(seed);
    std::string s;
    while (s.size() < n) s += kWords[gen() % 4];
    // The loop above stops at or past n, so the last word may be cut here.
    s.resize(n);
    return s;
}

// zlib takes a 32-bit length, so the data has to be shorter than 4 GiB; the big-entry test sums
// its CRC chunk by chunk.
UInt32 Crc(const std::string& data) {
    return static_cast<UInt32>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// One step of a script run on a writer.
struct Step {
    enum Kind { kEntry, kDiscard, kMethod } kind;
    std::string name;
    std::string data;
    // Read for kMethod steps only. An entry is written with the method in force when its turn
    // comes, whatever stands here.
    int method = 8;
    bool close = true;  // false: leave the entry open for the next step
};

// With close false the entry stays open, and the scripts follow it with a Discard.
Step Entry(std::string name, std::string data, bool close = true) {
    return Step{Step::kEntry, std::move(name), std::move(data), 8, close};
}
Step Discard() { return Step{Step::kDiscard, "", "", 8, true}; }
Step Method(int m) { return Step{Step::kMethod, "", "", m, true}; }

// Time and attributes are fixed, so equal scripts give equal bytes. The comparisons between ways
// of deflating depend on that.
CentralDirEntry MakeEntry(const std::string& name) {
    CentralDirEntry e(name);
    e.SetExternalAttributes(0x81B40000);
    e.SetDosDateTime(DosDateTime(2024, 2, 29, 13, 45, 59));
    return e;
}

void WriteData(ZIPEncode& zip, const std::string& data) {
    FilterWriter w(&zip);
    // Uneven pieces, so that the writer's buffer fills at varying points.
    std::size_t at = 0, piece = 1;
    while (at < data.size()) {
        const std::size_t n = std::min(piece, data.size() - at);
        w.WriteBuffer(data.data() + at, n);
        at += n;
        // The sizes run 1, 4, 13, 40, 121, 364, 1093, 3280, 4841, 4524 and so on. They lie between
        // 1 and 5000, so the loop always advances.
        piece = piece * 3 % 5000 + 1;
    }
    w.Commit();
}

// Runs the script on a writer over `out`; returns Finish's result and the
// entries that should remain.
UInt64 RunScript(ZIPEncode& zip, const std::vector<Step>& steps, std::vector<ToolEntry>* expected) {
    // Taken from the writer, so that entries before the first Method step are expected with its
    // default.
    int method = zip.GetMethod();
    bool open = false;
    for (const Step& s : steps) {
        switch (s.kind) {
            case Step::kMethod:
                zip.SetMethod(s.method);
                method = s.method;
                break;
            case Step::kDiscard:
                zip.DiscardEntry();
                // The writer drops the last entry, open or completed, and the list follows. A
                // script therefore needs an entry before each Discard.
                expected->pop_back();
                open = false;
                break;
            case Step::kEntry:
                zip.BeginEntry(MakeEntry(s.name));
                WriteData(zip, s.data);
                if (s.close) zip.CloseEntry();
                // Noted even when the entry is left open; the Discard that follows takes it off
                // again.
                expected->push_back({s.name, s.data.size(), Crc(s.data), method});
                open = !s.close;
                break;
        }
    }
    (void)open;
    return zip.Finish();
}

// The archive as it lies in the memory filter, cut where Finish said.
std::string Bytes(MemoryFilter& out, UInt64 cut) {
    // A cut of 0 means that the archive reaches to the end of the output. Otherwise bytes of a
    // dropped entry follow the end record, and a reader that looks for it at the end would miss
    // it.
    if (cut) out.Truncate(static_cast<Int64>(cut));
    return std::string(reinterpret_cast<const char*>(out.GetBuffer()), static_cast<std::size_t>(out.Count()));
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // The stream closes on return, so the tools can open the file right after the call.
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every local header agrees with its central header once the entry ended,
// and lies where the central header says.
void ExpectLocalHeadersMatch(const std::string& bytes, const ArchiveView& v) {
    for (const auto& c : v.entries) {
        // Uses the 32-bit offset as it stands, so this check is for archives whose entries need no
        // ZIP64 field.
        const UInt64 at = c.offset32;
        ASSERT_EQ(Get32(bytes, at), 0x04034B50u) << c.name;
        EXPECT_EQ(Get16(bytes, at + 4), c.needed) << c.name;
        EXPECT_EQ(Get16(bytes, at + 6), c.flags) << c.name;
        EXPECT_EQ(Get16(bytes, at + 8), c.method) << c.name;
        EXPECT_EQ(Get16(bytes, at + 10), c.time) << c.name;
        EXPECT_EQ(Get16(bytes, at + 12), c.date) << c.name;
        // The local header must hold the final CRC and sizes, which are not known until the data
        // has passed, and not zeros with a descriptor behind the data.
        EXPECT_EQ(Get32(bytes, at + 14), c.crc) << c.name;
        EXPECT_EQ(Get32(bytes, at + 18), c.csize32) << c.name;
        EXPECT_EQ(Get32(bytes, at + 22), c.usize32) << c.name;
        // The name begins after the 30 fixed bytes; field 26 holds its length.
        EXPECT_EQ(bytes.substr(at + 30, Get16(bytes, at + 26)), c.name);
    }
}

struct ArchiveCase {
    const char* what;
    std::vector<Step> steps;
    bool dropped_bytes_beyond;  // Finish reports an end before the dropped bytes
};

class ZipArchive : public ::testing::TestWithParam<ArchiveCase> {};

// Checks one script three ways: the end reported by Finish, the headers field by field, and the
// two tools.
TEST_P(ZipArchive, ToolsReadWhatWasWritten) {
    if (!HaveTool("unzip") || !HaveTool("python3")) KZR_SKIP_MISSING("unzip or python3");
    const ArchiveCase& c = GetParam();
    MemoryFilter out(0, false);
    std::vector<ToolEntry> expected;
    UInt64 cut;
    {
        // The writer is gone before the output is measured, so nothing can be added after cut was
        // taken.
        ZIPEncode zip(&out);
        cut = RunScript(zip, c.steps, &expected);
    }
    if (c.dropped_bytes_beyond) {
        // The end must lie inside the output: there is an archive before it and there are
        // leftovers behind it.
        EXPECT_GT(cut, 0u);
        EXPECT_LT(cut, out.Count());
    } else {
        EXPECT_EQ(cut, 0u);
    }
    const std::string bytes = Bytes(out, cut);
    const ArchiveView v = ReadArchive(bytes);
    EXPECT_FALSE(v.zip64);
    ASSERT_EQ(v.entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(v.entries[i].name, expected[i].name);
        EXPECT_EQ(v.entries[i].method, expected[i].method);
        EXPECT_EQ(v.entries[i].made_by, 0x0314);
        EXPECT_EQ(v.entries[i].needed, 20);
        EXPECT_EQ(v.entries[i].external, 0x81B40000u);
        EXPECT_EQ(v.entries[i].extra_len, 0);
    }
    ExpectLocalHeadersMatch(bytes, v);
    ScratchDir dir;
    WriteFile(dir.File("a.zip"), bytes);
    EXPECT_TRUE(ToolsAccept(dir, dir.File("a.zip"), expected));
}

// The same scripts into a file, as packages are written: the file's buffer
// is larger than the encoder's and is flushed and re-positioned around each
// local header.
TEST_P(ZipArchive, ToolsReadWhatWasWrittenToAFile) {
    if (!HaveTool("unzip") || !HaveTool("python3")) KZR_SKIP_MISSING("unzip or python3");
    const ArchiveCase& c = GetParam();
    // Memory output can be cut by Bytes, but there is no such step for a file here, so scripts
    // that leave bytes behind are passed over.
    if (c.dropped_bytes_beyond) GTEST_SKIP() << "a dropped entry leaves bytes beyond the archive in a file";
    ScratchDir dir;
    const std::string path = dir.File("f.zip");
    std::vector<ToolEntry> expected;
    {
        ZIPEncode zip;
        // The writer owns an attached filter, so leaving this scope destroys the file object too,
        // before the tools read the path.
        zip.AttachFilter(std::make_unique<StdFile>(path.c_str(), StdFile::e_write_mode, 65536));
        RunScript(zip, c.steps, &expected);
    }
    EXPECT_TRUE(ToolsAccept(dir, path, expected));
}

// Image encoders flush the whole chain they write into, the package file
// below the ZIP writer included, in the middle of a stored entry.
TEST(ZIPEncode, StoredEntrySurvivesItsFileBeingFlushedFromOutside) {
    if (!HaveTool("unzip") || !HaveTool("python3")) KZR_SKIP_MISSING("unzip or python3");
    ScratchDir dir;
    const std::string path = dir.File("flushed.zip");
    const std::string markup = TextBytes(600, 16), image = RandomBytes(40544, 17);
    {
        ZIPEncode zip;
        zip.AttachFilter(std::make_unique<StdFile>(path.c_str(), StdFile::e_write_mode, 65536));
        zip.BeginEntry(MakeEntry("page"));
        WriteData(zip, markup);
        zip.CloseEntry();
        zip.SetMethod(0);
        zip.BeginEntry(MakeEntry("1.png"));
        FilterWriter w(&zip);
        // 40544 bytes go out as four blocks of 8204 and one of 7728, each followed by a flush of
        // the whole chain while the entry is open.
        for (std::size_t at = 0; at < image.size(); at += 8204) {
            w.WriteBuffer(image.data() + at, std::min<std::size_t>(8204, image.size() - at));
            w.FlushAll();
        }
        // No Commit is needed first, as the last round of the loop ended with FlushAll.
        zip.CloseEntry();
        zip.SetMethod(8);
        // A further entry shows that writing goes on at the right place after the flushed one was
        // closed.
        zip.BeginEntry(MakeEntry("fdoc"));
        WriteData(zip, markup);
        zip.CloseEntry();
        zip.Finish();
    }
    EXPECT_TRUE(ToolsAccept(dir, path, {{"page", markup.size(), Crc(markup), 8}, {"1.png", image.size(), Crc(image), 0},
                                         {"fdoc", markup.size(), Crc(markup), 8}}));
}

// 400000 bytes, the first 300000 easy to compress and the rest hardly at all, so one stream meets
// both kinds of data.
const std::string kBig = TextBytes(300000, 1) + RandomBytes(100000, 2);

// The last member says whether leftovers remain behind the end. In AbandonedFirstEntry the 4
// dropped bytes are covered by a longer entry, so it is false. In AbandonedOpenEntry "short"
// covers little of the dropped kBig, so it is true. The label becomes part of the test name, so it
// must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    ZIPEncode, ZipArchive,
    ::testing::Values(
        ArchiveCase{"Stored",
                    {Method(0), Entry("empty", ""), Entry("one", "x"), Entry("Documents/1/Pages/1.fpage", kBig),
                     Entry("a1023", RandomBytes(1023, 3)), Entry("a1024", RandomBytes(1024, 4)),
                     Entry("a1025", RandomBytes(1025, 5)), Entry("dir/", "")},
                    false},
        ArchiveCase{"Deflated",
                    {Entry("empty", ""), Entry("one", "x"), Entry("Documents/1/Pages/1.fpage", kBig),
                     Entry("random", RandomBytes(70000, 6)), Entry("[Content_Types].xml", TextBytes(2000, 7))},
                    false},
        ArchiveCase{"MethodsMixed",
                    {Entry("a", kBig), Method(0), Entry("b", kBig), Method(8), Entry("c", TextBytes(5000, 8)),
                     Method(0), Entry("d", "")},
                    false},
        // A longer entry dropped while open, then a shorter one written over it.
        ArchiveCase{"AbandonedOpenEntry",
                    {Entry("keep1", TextBytes(3000, 9)), Entry("dropped", kBig, false), Discard(),
                     Entry("keep2", "short")},
                    true},
        ArchiveCase{"AbandonedStoredOpenEntry",
                    {Method(0), Entry("keep1", "abc"), Entry("dropped", kBig, false), Discard(), Method(8),
                     Entry("keep2", TextBytes(100, 10))},
                    true},
        // DiscardEntry with no entry open drops the last completed one.
        ArchiveCase{"AbandonedCompletedEntry",
                    {Entry("keep1", "abc"), Entry("dropped", kBig), Discard(), Entry("keep2", kBig.substr(0, 1000))},
                    true},
        ArchiveCase{"AbandonedLastEntry", {Entry("keep1", kBig), Entry("dropped", kBig, false), Discard()}, true},
        ArchiveCase{"AbandonedFirstEntry", {Entry("dropped", "tiny", false), Discard(), Entry("keep", kBig)}, false},
        ArchiveCase{"EverythingAbandoned", {Entry("dropped", kBig), Discard()}, true},
        // A package: small deflated markup around a stored image larger than a file buffer's tail.
        ArchiveCase{"PackageLike",
                    {Entry("Documents/1/Pages/1.fpage", TextBytes(598, 11)), Entry("1.fpage.rels", TextBytes(276, 12)),
                     Method(0), Entry("Images/1.png", RandomBytes(40544, 13)), Entry("Images/2.png", RandomBytes(150000, 14)),
                     Method(8), Entry("FixedDocument_1.fdoc", TextBytes(197, 15))},
                    false},
        // A dropped entry shorter than what follows leaves nothing beyond the end.
        ArchiveCase{"AbandonedShortThenLong",
                    {Entry("dropped", "tiny"), Discard(), Entry("keep", kBig), Entry("keep2", kBig)},
                    false}),
    [](const ::testing::TestParamInfo<ArchiveCase>& i) { return std::string(i.param.what); });

// How a writer deflates: in place (threads 0), or apart on that many
// threads, with the held bytes bounded at `limit` (0: the default), the
// threads starting once `after` bytes were handed over (the caller deflates
// until then; past every script's size, they never start).
struct Deflation {
    int threads;
    UInt64 limit;
    UInt64 after;
};
// The first setting must stay the one in place: the tests take its archive as the one to match. A
// limit of 1 byte is exceeded at once, and with 1 << 40 the threads are set up but not reached by
// any script. One test also picks the setting at index 2 directly.
const Deflation kDeflations[] = {{0, 0, 0},      {1, 0, 0},      {4, 0, 0},       {3, 200000, 0},
                                 {2, 1, 0},      {4, 0, 100000}, {2, 1, 100000}, {3, 0, UInt64(1) << 40}};

// Called right after construction in these tests, before the first entry. A limit of 0 is not
// passed on, which leaves the writer's default.
void SetDeflation(ZIPEncode& zip, const Deflation& d) {
    zip.SetBackgroundDeflate(d.threads > 0);
    if (d.threads > 0) zip.SetBackgroundThreads(d.threads, d.after);
    if (d.limit) zip.SetBackgroundLimit(d.limit);
}

// Deflating apart, on one thread or several, gives every script the archive
// the writer gives in place: the same bytes and the same end.
TEST_P(ZipArchive, BackgroundDeflateWritesTheSameBytes) {
    const ArchiveCase& c = GetParam();
    std::string first;
    UInt64 first_cut = 0;
    for (const Deflation& d : kDeflations) {
        MemoryFilter out(0, false);
        std::vector<ToolEntry> expected;
        UInt64 cut;
        {
            ZIPEncode zip(&out);
            SetDeflation(zip, d);
            cut = RunScript(zip, c.steps, &expected);
        }
        const std::string bytes = Bytes(out, cut);
        // The first round has no threads and supplies the bytes and the end that later rounds are
        // held against.
        if (d.threads == 0) {
            first = bytes;
            first_cut = cut;
            continue;
        }
        EXPECT_EQ(cut, first_cut) << d.threads << " threads";
        // Compared inside EXPECT_TRUE, so a difference does not print two whole archives.
        EXPECT_TRUE(bytes == first) << d.threads << " threads, limit " << d.limit;
    }
}

// A fresh raw deflate stream over `data` at `level`, as deflateInit2 makes it.
std::string FreshDeflate(const std::string& data, int level) {
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    // Window bits of -15 ask for a raw stream without zlib header and checksum, the form ZIP
    // entries hold. Level, memory level and strategy decide the bytes, so they must match the
    // writer's for the comparison to hold.
    EXPECT_EQ(deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound leaves room for the whole result, so a single call with Z_FINISH must reach the
    // end of the stream.
    std::string out(deflateBound(&zs, static_cast<uLong>(data.size())) + 16, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// The compressed bytes of each deflated entry of the archive.
std::map<std::string, std::string> DeflatedData(const std::string& bytes) {
    std::map<std::string, std::string> data;
    for (const auto& c : ReadArchive(bytes).entries) {
        if (c.method != 8) continue;
        // Name and extra lengths come from the local header, as its extra field may differ from
        // the central one. An entry at offset 0 with a one-letter name and no extra field has its
        // data at 31.
        const UInt64 at = c.offset32 + 30 + Get16(bytes, c.offset32 + 26) + Get16(bytes, c.offset32 + 28);
        // Keyed by name, so the entries of a script need different names, or a later one would
        // replace an earlier one.
        data[c.name] = bytes.substr(at, c.csize32);
    }
    return data;
}

// The writer keeps one deflate state for all its entries: each deflated
// entry is still the stream a fresh state makes of its data, whatever came
// before it (other entries, stored ones, a dropped one, another level).
TEST_P(ZipArchive, EachDeflatedEntryIsAFreshStream) {
    const ArchiveCase& c = GetParam();
    // Holds dropped entries as well; they do no harm, since lookups go by the names found in the
    // archive.
    std::map<std::string, std::string> written;
    for (const Step& s : c.steps)
        if (s.kind == Step::kEntry) written[s.name] = s.data;
    // One setting deflates in place, the other on four threads, so both ways of reusing the state
    // are covered.
    for (const Deflation& d : {kDeflations[0], kDeflations[2]}) {
        MemoryFilter out(0, false);
        std::vector<ToolEntry> expected;
        UInt64 cut = 0;
        {
            ZIPEncode zip(&out);
            SetDeflation(zip, d);
            cut = RunScript(zip, c.steps, &expected);
        }
        // A deflate state not fully reset would refer back to the entry before or keep its level,
        // and the bytes would differ from a fresh stream.
        const std::map<std::string, std::string> deflated = DeflatedData(Bytes(out, cut));
        for (const auto& [name, stream] : deflated)
            EXPECT_TRUE(stream == FreshDeflate(written[name], -1)) << name << ", " << d.threads << " threads";
    }
}

TEST(ZIPEncode, EachEntryDeflatesAtTheLevelSetBeforeIt) {
    const std::string text = TextBytes(50000, 31) + RandomBytes(3000, 32) + TextBytes(20000, 33);
    // Not 0: its stored blocks follow the pieces the data comes in, which
    // the fresh stream below does not copy.
    const int levels[] = {-1, 9, 9, 1, 1, -1, 6, 4};
    MemoryFilter out(0, false);
    {
        ZIPEncode zip(&out);
        for (std::size_t i = 0; i < std::size(levels); ++i) {
            // The list holds levels that repeat (9, 9 and 1, 1) and levels that change, so both
            // keeping and switching the level between entries are met.
            zip.SetDeflateLevel(levels[i]);
            zip.BeginEntry(MakeEntry("e" + std::to_string(i)));
            // Entry i starts i * 997 bytes into the text, entry 2 at 1994 for example, so no two
            // entries have equal data and a mix-up would show.
            WriteData(zip, text.substr(i * 997));
            zip.CloseEntry();
        }
        zip.Finish();
    }
    const std::map<std::string, std::string> deflated = DeflatedData(Bytes(out, 0));
    // Without this check an entry written as stored would drop out of the map; at() below would
    // then throw.
    ASSERT_EQ(deflated.size(), std::size(levels));
    for (std::size_t i = 0; i < std::size(levels); ++i)
        EXPECT_TRUE(deflated.at("e" + std::to_string(i)) == FreshDeflate(text.substr(i * 997), levels[i]))
            << "entry " << i << " at level " << levels[i];
}

// More held than the bound allows, an entry dropped while a thread works
// on it, flushes of the whole chain inside an entry.
TEST(ZIPEncode, BackgroundDeflateWaitsAtFlushesAndDrops) {
    // 3.5 million bytes, far beyond the 1-byte and 200000-byte limits in the settings, so the
    // writer has to wait for its threads.
    const std::string big = TextBytes(3000000, 21) + RandomBytes(500000, 22);
    std::string archives[std::size(kDeflations)];
    for (std::size_t i = 0; i < std::size(kDeflations); ++i) {
        MemoryFilter out(0, false);
        ZIPEncode zip(&out);
        SetDeflation(zip, kDeflations[i]);
        zip.BeginEntry(MakeEntry("dropped"));
        WriteData(zip, big);
        // The entry is dropped right after its data was handed over, when threads may still be
        // working on it. Nothing of it may reach the entries that follow.
        zip.DiscardEntry();
        zip.BeginEntry(MakeEntry("flushed"));
        FilterWriter w(&zip);
        // 35 blocks, each flushed through the chain. A flush within a deflated entry must leave
        // the same bytes whether the deflating is done here or on other threads.
        for (std::size_t at = 0; at < big.size(); at += 100003) {
            w.WriteBuffer(big.data() + at, std::min<std::size_t>(100003, big.size() - at));
            w.FlushAll();
        }
        zip.CloseEntry();
        zip.BeginEntry(MakeEntry("last"));
        WriteData(zip, big.substr(0, 200000));
        zip.CloseEntry();
        // Bytes cuts only when Finish reports an earlier end, so the comparison holds whether or
        // not leftovers remain.
        const UInt64 cut = zip.Finish();
        archives[i] = Bytes(out, cut);
    }
    for (std::size_t i = 1; i < std::size(kDeflations); ++i)
        EXPECT_TRUE(archives[i] == archives[0]) << kDeflations[i].threads << " threads";
    const ArchiveView v = ReadArchive(archives[1]);
    // The dropped entry must be gone from the directory, which leaves "flushed" and "last".
    ASSERT_EQ(v.entries.size(), 2u);
    EXPECT_EQ(v.entries[0].name, "flushed");
}

// A package's worth of entries of every size, stored ones between them:
// the same archive whatever the threads and the bound, and never much more
// held than the bound.
TEST(ZIPEncode, ManyEntriesDeflatedApartKeepTheirOrderAndTheBound) {
    std::vector<Step> steps;
    for (int i = 0; i < 240; ++i) {
        const std::string name = "Documents/1/Pages/" + std::to_string(i);
        // Three groups of sizes: every seventh entry has 150000 bytes or more, up to 388000 at i =
        // 238; other multiples of three have about 20000 to 29000; the rest have a few hundred to
        // about 3000. Small entries finish before large ones begun earlier, so keeping the order
        // takes care.
        const std::size_t size = i % 7 == 0 ? 150000 + 1000 * i : i % 3 == 0 ? 20000 + 37 * i : 300 + 11 * i;
        std::string data = i % 11 == 5 ? RandomBytes(size, 100 + i) : TextBytes(size, 100 + i);
        // Stored entries in between must wait for the deflated ones before them, or they would
        // land too early in the archive.
        if (i % 17 == 8) {
            steps.push_back(Method(0));
            steps.push_back(Entry(name + ".png", std::move(data)));
            steps.push_back(Method(8));
        } else {
            steps.push_back(Entry(name + ".fpage", std::move(data)));
        }
    }
    // An entry of 6 million bytes also tests the bound within a single entry, and the small one
    // after it has to wait its turn.
    steps.push_back(Entry("big", TextBytes(6000000, 99)));
    steps.push_back(Entry("after", TextBytes(5000, 98)));
    std::string first;
    for (const Deflation& d : kDeflations) {
        MemoryFilter out(0, false);
        std::vector<ToolEntry> expected;
        ZIPEncode zip(&out);
        SetDeflation(zip, d);
        // The limit the peak is measured against. With 2 threads and a limit of 1 the allowance is
        // 1 byte plus 3 * 2 + 1 = 7 batches.
        const UInt64 limit = d.limit ? d.limit : ZIPEncode::kDefaultBackgroundLimit;
        EXPECT_EQ(RunScript(zip, steps, &expected), 0u);
        const std::string bytes = Bytes(out, 0);
        if (d.threads == 0) {
            first = bytes;
            const ArchiveView v = ReadArchive(bytes);
            ASSERT_EQ(v.entries.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(v.entries[i].name, expected[i].name);
            ExpectLocalHeadersMatch(bytes, v);
            continue;
        }
        EXPECT_TRUE(bytes == first) << d.threads << " threads, limit " << d.limit;
        // Data is held even in the setting whose threads do not start, so each setting but the
        // first must show a peak above zero.
        EXPECT_GT(zip.BackgroundPeak(), 0u);
        // The batch that crossed it and a batch per thread, and per thread
        // what deflate held back and the entry's unfinished chunk (up to a
        // batch each), counted only when the stream ends: a thread may end
        // one while the caller waits, so a tighter figure depends on the
        // scheduling (it failed under load). Bounded whatever the archive's
        // size, which is what the bound is for.
        EXPECT_LE(zip.BackgroundPeak(), limit + (3 * d.threads + 1) * ZIPEncode::kBackgroundBatchBytes)
            << d.threads << " threads after " << d.after << ", limit " << d.limit;
    }
}

// Writes `count` small entries into memory and returns the archive bytes.
std::string ManyEntries(UInt64 count, std::vector<ToolEntry>* expected) {
    MemoryFilter out(0, false);
    ZIPEncode zip(&out);
    zip.SetMethod(0);
    char name[32];
    for (UInt64 i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "p/%llu", static_cast<unsigned long long>(i));
        // The data is the number without "p/", so entry 123 holds "123" and each entry can be told
        // from the others.
        const std::string data(name + 2);
        zip.BeginEntry(MakeEntry(name));
        FilterWriter w(&zip);
        w.WriteBuffer(data.data(), data.size());
        w.Commit();
        zip.CloseEntry();
        // Null when the caller wants just the archive, which saves the list.
        if (expected) expected->push_back({name, data.size(), Crc(data), 0});
    }
    EXPECT_EQ(zip.Finish(), 0u);
    return Bytes(out, 0);
}

TEST(ZIPEncode, MoreThan65535EntriesGetTheZip64Records) {
    if (!HaveTool("unzip") || !HaveTool("python3")) KZR_SKIP_MISSING("unzip or python3");
    std::vector<ToolEntry> expected;
    const std::string bytes = ManyEntries(70000, &expected);
    const ArchiveView v = ReadArchive(bytes);
    ASSERT_TRUE(v.zip64);
    // The fields of the end record hold their markers, all bits set, and the real values are in
    // the ZIP64 record checked below.
    EXPECT_EQ(v.disk, 0xFFFF);
    EXPECT_EQ(v.cd_disk, 0xFFFF);
    EXPECT_EQ(v.entries_here, 0xFFFF);
    EXPECT_EQ(v.entries_total, 0xFFFF);
    EXPECT_EQ(v.cd_size32, 0xFFFFFFFFu);
    EXPECT_EQ(v.cd_offset32, 0xFFFFFFFFu);
    // Counted without the record's first 12 bytes, its signature and this size field: 56 - 12 =
    // 44.
    EXPECT_EQ(v.z_record_size, 44u);
    // 45 stands for version 4.5 of the format, the one that brought ZIP64.
    EXPECT_EQ(v.z_made_by, 45);
    EXPECT_EQ(v.z_needed, 45);
    EXPECT_EQ(v.z_disk, 0u);
    EXPECT_EQ(v.z_cd_disk, 0u);
    EXPECT_EQ(v.z_entries_here, 70000u);
    EXPECT_EQ(v.z_entries_total, 70000u);
    EXPECT_EQ(v.l_disk, 0u);
    EXPECT_EQ(v.l_disks, 1u);
    // The ZIP64 record follows the directory without a gap, and the locator points to it.
    EXPECT_EQ(v.z_cd_offset + v.z_cd_size, v.l_record_offset);
    EXPECT_EQ(v.entries.size(), 70000u);
    ScratchDir dir;
    WriteFile(dir.File("many.zip"), bytes);
    EXPECT_TRUE(ToolsAccept(dir, dir.File("many.zip"), expected, true));
}

// 0xFFFF in the end record means "see the ZIP64 record", so 65535 entries
// need it too; 65534 do not.
TEST(ZIPEncode, Zip64ByCountStartsAt65535Entries) {
    // The largest count that still fits; the end record then holds it directly.
    const ArchiveView below = ReadArchive(ManyEntries(65534, nullptr));
    EXPECT_FALSE(below.zip64);
    EXPECT_EQ(below.entries_total, 65534);
    EXPECT_EQ(below.entries_here, 65534);
    const ArchiveView at = ReadArchive(ManyEntries(65535, nullptr));
    EXPECT_TRUE(at.zip64);
    EXPECT_EQ(at.entries_total, 0xFFFF);
    EXPECT_EQ(at.z_entries_total, 65535u);
}

TEST(ZIPEncode, AnEmptyArchiveIsOneEndRecordAtTheOutputPosition) {
    MemoryFilter out(0, false);
    {
        FilterWriter w(&out);
        w.WriteBuffer("0123456789", 10);  // something before the archive
        w.Commit();
    }
    ZIPEncode zip(&out);
    zip.SetArchiveComment("hi");
    EXPECT_EQ(zip.Finish(), 0u);
    const std::string bytes = Bytes(out, 0);
    // 10 bytes written before, 22 of end record and 2 of comment.
    ASSERT_EQ(bytes.size(), 10u + 22 + 2);
    const std::string end = bytes.substr(10);
    EXPECT_EQ(Get32(end, 0), 0x06054B50u);
    // Covers the two disk numbers and the two entry counts at 4, 6, 8 and 10, which are all zero
    // without entries.
    for (int at = 4; at < 12; at += 2) EXPECT_EQ(Get16(end, at), 0) << at;
    EXPECT_EQ(Get32(end, 12), 0u);   // directory size
    EXPECT_EQ(Get32(end, 16), 10u);  // directory offset: where Finish found the output
    EXPECT_EQ(Get16(end, 20), 2);
    EXPECT_EQ(end.substr(22), "hi");
    // The comment is cleared by Finish; a second archive gets none.
    EXPECT_EQ(zip.Finish(), 0u);
    // The second archive is appended behind the first: 10 + 24 + 22 = 56 bytes. This also shows
    // that the writer can be used again after Finish.
    EXPECT_EQ(Bytes(out, 0).size(), 10u + 24 + 22);
}

TEST(ZIPEncode, EntriesWithoutData) {
    // CloseEntry comes right after BeginEntry, without a writer in between. The sizes must still
    // be right for both methods.
    for (int method : {0, 8}) {
        MemoryFilter out(0, false);
        ZIPEncode zip(&out);
        zip.SetMethod(method);
        zip.BeginEntry(MakeEntry("nothing"));
        zip.CloseEntry();
        ASSERT_EQ(zip.GetEntries().size(), 1u);
        // A reference into the writer's list, so it is read before Finish is called.
        const CentralDirEntry& e = zip.GetEntries()[0];
        EXPECT_EQ(e.GetCRC(), 0u);
        EXPECT_EQ(e.GetUncompressedSize(), 0u);
        EXPECT_EQ(e.GetCompressedSize(), method == 0 ? 0u : 2u) << method;  // 03 00: an empty raw deflate stream
        EXPECT_EQ(e.GetMethod(), method);
        zip.Finish();
        const std::string bytes = Bytes(out, 0);
        if (method == 8) {
            // The data starts after the 30 header bytes and the 7 letters of "nothing". The length
            // is given because the second byte is zero and would end a plain literal.
            EXPECT_EQ(bytes.substr(30 + 7, 2), std::string("\x03\x00", 2));
        }
    }
}

TEST(ZIPEncode, StoredDataIsCopiedUnchanged) {
    MemoryFilter out(0, false);
    ZIPEncode zip(&out);
    const std::string data = RandomBytes(5000, 12);
    zip.SetMethod(0);
    zip.BeginEntry(MakeEntry("s"));
    WriteData(zip, data);
    zip.CloseEntry();
    zip.Finish();
    const std::string bytes = Bytes(out, 0);
    EXPECT_EQ(Get16(bytes, 8), 0);
    // 30 header bytes and the one-letter name come before the data.
    EXPECT_EQ(bytes.substr(31, data.size()), data);
    EXPECT_EQ(ReadArchive(bytes).entries.at(0).method, 0);
}

TEST(ZIPEncode, SetMethodAcceptsStoredAndDeflateOnly) {
    // Needs no output, since method and level are plain settings.
    ZIPEncode zip;
    EXPECT_EQ(zip.GetMethod(), 8);
    const Report r = CatchReport([&] { zip.SetMethod(1); });
    EXPECT_TRUE(r.thrown);
    EXPECT_EQ(r.message, "The compression method is not supported");
    EXPECT_EQ(r.condition, "false");
    EXPECT_EQ(r.function, "SetMethod");
    // A refused method leaves the one in force, here 8 and further down 0.
    EXPECT_EQ(zip.GetMethod(), 8);
    zip.SetMethod(0);
    EXPECT_THROW(zip.SetMethod(12), Common::Exception);
    EXPECT_EQ(zip.GetMethod(), 0);
    // Deflate with a level of 0 would store: choosing it restores the default level.
    zip.SetDeflateLevel(0);
    zip.SetMethod(8);
    EXPECT_EQ(zip.GetDeflateLevel(), -1);
    zip.SetDeflateLevel(12);
    // A level above 9 is lowered to 9 without an error.
    EXPECT_EQ(zip.GetDeflateLevel(), 9);
    EXPECT_STREQ(zip.GetName(), "ZIPEncode");
    EXPECT_STREQ(zip.GetDecodeName(), "ZIPDecode");
    EXPECT_FALSE(zip.IsInputFilter());
}

TEST(ZipEntry, NamesDirectoriesAndFileNames) {
    const struct {
        const char* name;
        bool directory;
        const char* file_name;
    } cases[] = {
        {"", false, ""},          {"a", false, "a"},     {"Documents/1/Pages", false, "Pages"},
        {"Documents/", true, ""}, {"/", true, ""},       {"a/b/c.fpage", false, "c.fpage"},
        {"a//", true, ""},        {"/x", false, "x"},
    };
    // A name is a directory when it ends in a slash, and the file name is what follows the last
    // slash. So "a//" is a directory with an empty file name, and the empty name is no directory.
    for (const auto& c : cases) {
        CentralDirEntry e(c.name);
        EXPECT_EQ(e.IsDirectory(), c.directory) << c.name;
        EXPECT_EQ(e.GetFileName(), c.file_name) << c.name;
        EXPECT_EQ(e.GetNameLength(), std::string(c.name).size());
    }
    // Lengths are kept as 16 bits; the writer refuses what does not fit.
    CentralDirEntry longer(std::string(65537, 'n'));
    // 65537 is 0x10001, of which the low 16 bits are 1.
    EXPECT_EQ(longer.GetNameLength(), 1);
    MemoryFilter out(0, false);
    ZIPEncode zip(&out);
    // The writer must go by the real name and not by the kept length, as 1 would look fine. It
    // refuses before anything is written or listed.
    EXPECT_THROW(zip.BeginEntry(longer), Common::Exception);
    EXPECT_TRUE(zip.GetEntries().empty());
    EXPECT_EQ(out.Count(), 0u);
}

TEST(ZipEntry, FieldsCloneAndComments) {
    CentralDirEntry e("x");
    EXPECT_EQ(e.GetVersionNeeded(), 20);
    EXPECT_EQ(e.GetVersionMadeBy(), 0x0314);
    EXPECT_FALSE(e.GetFlag());
    e.SetComment("note");
    e.SetExtraField({1, 2, 3});
    e.SetCRC(7);
    // Needs more than 32 bits, so a narrower copy in Clone would lose it.
    e.SetCompressedSize(1ull << 40);
    e.SetLocalHeaderOffset(5);
    EXPECT_EQ(e.GetCommentLength(), 4);
    EXPECT_EQ(e.GetExtraFieldLength(), 3);
    const std::unique_ptr<FileEntry> copy = e.Clone();
    // Clone returns the base type; the cast shows that the copy kept its own class, without which
    // comment and offset would be lost.
    auto* central = dynamic_cast<CentralDirEntry*>(copy.get());
    ASSERT_NE(central, nullptr);
    EXPECT_EQ(central->GetComment(), "note");
    EXPECT_EQ(central->GetLocalHeaderOffset(), 5u);
    EXPECT_EQ(central->GetCompressedSize(), 1ull << 40);
    EXPECT_EQ(central->GetExtraField(), (std::vector<UInt8>{1, 2, 3}));
    ZipLocalEntry local("y");
    local.SetComment("ignored");
    // A local header has no field for a comment, so the setter leaves it empty.
    EXPECT_EQ(local.GetComment(), "");
    EXPECT_NE(dynamic_cast<ZipLocalEntry*>(local.Clone().get()), nullptr);
}

TEST(ZipEntry, DosDateAndTime) {
    // The date is day + month * 32 + (year - 1980) * 512 and the time is half the seconds + minute
    // * 32 + hour * 2048. For 2024-02-29 13:45:59 that is 29 + 64 + 22528 = 22621 and 29 + 1440 +
    // 26624 = 28093; the odd second is lost. Dates past 2107 give the last moment the format can
    // hold.
    const struct {
        int y, mo, d, h, mi, s;
        UInt32 expected;
    } cases[] = {
        {1980, 1, 1, 0, 0, 0, (33u << 16) | 0},
        {2024, 2, 29, 13, 45, 59, ((29u + 2 * 32 + 44 * 512) << 16) | (29 + 45 * 32 + 13 * 2048)},
        {2107, 12, 31, 23, 59, 58, ((31u + 12 * 32 + 127 * 512) << 16) | (29 + 59 * 32 + 23 * 2048)},
        {1970, 1, 1, 0, 0, 0, (33u << 16) | 0},  // before the first DOS date: the first one
        {2200, 6, 1, 12, 0, 0, ((31u + 12 * 32 + 127 * 512) << 16) | (29 + 59 * 32 + 23 * 2048)},
    };
    for (const auto& c : cases) EXPECT_EQ(DosDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s), c.expected) << c.y;

    ZipLocalEntry e;
    // The clock is read on both sides of the call, since a second may pass in between; either
    // reading is accepted. The comparison is in local time.
    const std::time_t before = std::time(nullptr);
    e.SetTimeToNow();
    const std::time_t after = std::time(nullptr);
    auto dos = [](std::time_t t) {
        std::tm tm{};
        localtime_r(&t, &tm);
        return DosDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    };
    EXPECT_TRUE(e.GetDosDateTime() == dos(before) || e.GetDosDateTime() == dos(after));
}

// The entry time of reproducible archives from SOURCE_DATE_EPOCH: one entry
// per case in one archive, the times read back by Python's zipfile.
TEST(ZipEntry, ReproducibleTimeFromSourceDateEpoch) {
    if (!HaveTool(Python())) KZR_SKIP_MISSING("python3 (python3)");
    // Text other than plain digits is marked malformed and gets the first DOS time. A number out
    // of range is not malformed but moved to the nearest end of the range, however many digits it
    // has.
    const struct {
        const char* epoch;  // null: not set
        const char* time;   // as zipfile reads it
        bool malformed;
    } cases[] = {
        {nullptr, "1980-01-01 00:00:00", false},
        {"", "1980-01-01 00:00:00", false},
        {"1700000000", "2023-11-14 22:13:20", false},
        {"1700000001", "2023-11-14 22:13:20", false},  // DOS times hold even seconds
        {"0001234567890", "2009-02-13 23:31:30", false},
        {"315532800", "1980-01-01 00:00:00", false},
        {"0", "1980-01-01 00:00:00", false},  // before the first DOS time
        {"4354819199", "2107-12-31 23:59:58", false},
        {"4354819200", "2107-12-31 23:59:58", false},  // after the last
        {"999999999999999999999999999999", "2107-12-31 23:59:58", false},
        {"-1", "1980-01-01 00:00:00", true},
        {" 1700000000", "1980-01-01 00:00:00", true},
        {"1700000000\n", "1980-01-01 00:00:00", true},
        {"1.7e9", "1980-01-01 00:00:00", true},
    };
    const ScratchDir dir;
    const std::string path = dir.File("times.zip");
    {
        ZIPEncode zip;
        zip.AttachFilter(std::make_unique<StdFile>(path.c_str(), StdFile::e_write_mode, 4096));
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const ReproducibleTime t = ReproducibleTimeFromEpochText(cases[i].epoch);
            EXPECT_EQ(t.malformed, cases[i].malformed) << (cases[i].epoch ? cases[i].epoch : "unset");
            // The entry is named after its index and written in order, so line i of the script's
            // output belongs to case i.
            CentralDirEntry entry(std::to_string(i));
            entry.SetDosDateTime(t.dos_date_time);
            zip.BeginEntry(entry);
            zip.CloseEntry();
        }
        zip.Finish();
    }
    const support::CommandResult r = RunCommand(
        {Python(), "-c",
         "import sys, zipfile\n"
         "for i in zipfile.ZipFile(sys.argv[1]).infolist(): print('%04d-%02d-%02d %02d:%02d:%02d' % i.date_time)",
         path});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> times = support::OutputLines(r.output);
    // Has to hold before the loop indexes times, as the script may have printed less.
    ASSERT_EQ(times.size(), std::size(cases)) << r.output;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(times[i], cases[i].time) << (cases[i].epoch ? cases[i].epoch : "unset");

    // The environment's variable is the one read.
    const char* old = std::getenv("SOURCE_DATE_EPOCH");
    // Copied, because the pointer from getenv need not stay good once setenv has run.
    const std::string saved = old ? old : "";
    ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    EXPECT_EQ(ReproducibleTimeFromEnvironment().dos_date_time,
              ReproducibleTimeFromEpochText("1700000000").dos_date_time);
    ::unsetenv("SOURCE_DATE_EPOCH");
    EXPECT_EQ(ReproducibleTimeFromEnvironment().dos_date_time, ReproducibleTime::kFixedDosDateTime);
    // Puts the variable back for tests that run later in this process. If it was not set before,
    // the unsetenv above has already restored that.
    if (old) ::setenv("SOURCE_DATE_EPOCH", saved.c_str(), 1);
}

TEST(ZipEntry, Zip64ExtraFieldHoldsExactlyTheValuesThatDoNotFit) {
    const UInt64 kBig = 0x123456789ull, kMark = 0xFFFFFFFFull;
    const struct {
        UInt64 u, c, o;
        std::vector<UInt64> moved;  // in the order U, C, O
    } cases[] = {
        {10, 10, 10, {}},
        {kMark - 1, kMark - 1, kMark - 1, {}},
        {kBig, 10, 10, {kBig}},
        {10, kBig, 10, {kBig}},
        {10, 10, kBig, {kBig}},
        {kBig, kBig + 1, kBig + 2, {kBig, kBig + 1, kBig + 2}},
        {kMark, 5, kMark, {kMark, kMark}},  // the marker value itself cannot stay in place
    };
    for (const auto& c : cases) {
        CentralDirEntry e("n");
        // Some earlier extra data, to see what becomes of it: it stays when nothing moves and is
        // replaced when a ZIP64 field is added.
        e.SetExtraField({9, 9});
        e.SetUncompressedSize(c.u);
        e.SetCompressedSize(c.c);
        e.SetLocalHeaderOffset(c.o);
        // Values from 0xFFFFFFFF up move into the extra field, and the marker is left in their
        // place. The case {kMark, 5, kMark} gives 4 + 16 = 20 bytes of extra data, and the
        // compressed size stays 5.
        e.AddZip64ExtraField();
        if (c.moved.empty()) {
            EXPECT_EQ(e.GetExtraField(), (std::vector<UInt8>{9, 9}));
            EXPECT_EQ(e.GetUncompressedSize(), c.u);
            continue;
        }
        const std::vector<UInt8> x = e.GetExtraField();
        ASSERT_EQ(x.size(), 4 + 8 * c.moved.size());
        // The field starts with its id, 1 for ZIP64, and the length of what follows, both with the
        // low byte first.
        EXPECT_EQ(x[0] | x[1] << 8, 1);
        EXPECT_EQ(x[2] | x[3] << 8, static_cast<int>(8 * c.moved.size()));
        for (std::size_t i = 0; i < c.moved.size(); ++i) {
            // Puts the eight bytes together, lowest first. The order matters, as a reader can tell
            // the values apart only by which fields hold the marker.
            UInt64 v = 0;
            for (int b = 0; b < 8; ++b) v |= UInt64{x[4 + 8 * i + b]} << (8 * b);
            EXPECT_EQ(v, c.moved[i]) << i;
        }
        EXPECT_EQ(e.GetUncompressedSize(), c.u >= kMark ? kMark : c.u);
        EXPECT_EQ(e.GetCompressedSize(), c.c >= kMark ? kMark : c.c);
        EXPECT_EQ(e.GetLocalHeaderOffset(), c.o >= kMark ? kMark : c.o);
    }
}

// Decrypts an encrypted entry's data (IV first) and strips the padding.
std::string Decrypt(const std::string& name, const std::string& password, const std::string& data) {
    // Byte i of the key combines by OR the number i, byte i of the password if there is one, and a
    // byte of the entry's name. The last 16 bytes of the name are lined up with the end of the
    // key: for "five" the letters go to bytes 12 to 15, and "secret" goes to 0 to 5. The key so
    // depends on the name, and each entry needs its own.
    UInt8 key[16];
    for (int i = 0; i < 16; ++i) {
        UInt8 b = static_cast<UInt8>(i);
        if (password.size() > static_cast<std::size_t>(i)) b |= static_cast<UInt8>(password[i]);
        const long at = static_cast<long>(name.size()) - 16 + i;
        if (at >= 0) b |= static_cast<UInt8>(name[at]);
        key[i] = b;
    }
    AESDecryptContext ctx;
    AESDecryptKey128(key, ctx);
    UInt8 iv[16];
    // Copied out of the data, as the IV is handed to the decryption as a separate buffer.
    std::memcpy(iv, data.data(), 16);
    std::string plain = data.substr(16);
    EXPECT_EQ(plain.size() % 16, 0u);
    // Decrypts in place: the same buffer is source and destination.
    EXPECT_EQ(AESCbcDecrypt(reinterpret_cast<const UInt8*>(plain.data()), reinterpret_cast<UInt8*>(&plain[0]),
                            static_cast<Int32>(plain.size()), iv, ctx),
              0);
    // The last byte tells how many bytes of padding there are, from 1 to 16, and each of them
    // holds that number. Data that fills its blocks gets a whole block more, so there is always a
    // last byte to read.
    const unsigned pad = static_cast<unsigned char>(plain.back());
    EXPECT_TRUE(pad >= 1 && pad <= 16);
    EXPECT_EQ(plain.substr(plain.size() - pad), std::string(pad, static_cast<char>(pad)));
    return plain.substr(0, plain.size() - pad);
}

std::string RawInflate(const std::string& data) {
    z_stream zs{};
    inflateInit2(&zs, -15);
    // Room for 4 MiB, enough for the data of these tests. The whole stream is inflated in one
    // call, so a larger result would fail the check for the end of the stream.
    std::string out(1 << 22, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(out.size() - zs.avail_out);
    inflateEnd(&zs);
    return out;
}

TEST(ZIPEncode, PasswordEncryptsEveryEntryBehindAnIV) {
    const std::string password = "secret";
    // The compressed size is 16 bytes of IV plus the data padded up to the next multiple of 16. So
    // 5 bytes give 16 + 16 = 32, 16 bytes give 16 + 32 = 48, and 3000 give 16 + 3008. The empty
    // deflate stream is 2 bytes long and gives 32.
    const struct {
        const char* name;
        int method;
        std::string data;
        UInt64 compressed;  // 0: not checked
    } cases[] = {
        {"five", 0, "12345", 32},
        {"sixteen", 0, "0123456789abcdef", 48},
        {"empty", 0, "", 32},
        {"Documents/1/Pages/long-name-over-16.fpage", 0, RandomBytes(3000, 13), 16 + 3008},
        {"deflated", 8, TextBytes(100000, 14), 0},
        {"deflated-empty", 8, "", 32},
    };
    MemoryFilter out(0, false);
    ZIPEncode zip(&out);
    zip.SetPassword(password);
    for (const auto& c : cases) {
        zip.SetMethod(c.method);
        zip.BeginEntry(MakeEntry(c.name));
        WriteData(zip, c.data);
        zip.CloseEntry();
    }
    // A copy taken before Finish, used afterwards to find each entry's data in the archive.
    const std::vector<CentralDirEntry> entries = zip.GetEntries();
    zip.Finish();
    const std::string bytes = Bytes(out, 0);
    std::set<std::string> ivs;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& c = cases[i];
        const CentralDirEntry& e = entries[i];
        // The CRC of the plain data is not stored for an encrypted entry; the field stays 0.
        EXPECT_EQ(e.GetCRC(), 0u) << c.name;
        EXPECT_EQ(e.GetUncompressedSize(), c.data.size()) << c.name;
        if (c.compressed) {
            EXPECT_EQ(e.GetCompressedSize(), c.compressed) << c.name;
        }
        EXPECT_EQ(e.GetCompressedSize() % 16, 0u) << c.name;
        const std::string data =
            bytes.substr(e.GetLocalHeaderOffset() + 30 + e.GetNameLength(), e.GetCompressedSize());
        ivs.insert(data.substr(0, 16));
        const std::string plain = Decrypt(c.name, password, data);
        // Deflating comes before encrypting, so a deflated entry is decrypted first and then
        // inflated.
        EXPECT_EQ(c.method == 0 ? plain : RawInflate(plain), c.data) << c.name;
    }
    EXPECT_EQ(ivs.size(), entries.size());  // a fresh IV for every entry
}

// The output starts this far before 4 GiB, as a hole in a sparse file.
struct OffsetCase {
    const char* what;
    // Where the archive begins in the output. Without entries this is the directory's offset too,
    // otherwise the offset of the first local header.
    UInt64 start;
    bool with_entry;
    bool zip64;
};

class ZipOffsets : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(ZipOffsets, OffsetsPast32BitsMoveToZip64) {
    const OffsetCase& c = GetParam();
    ScratchDir dir;
    if (dir.FreeBytes() < (64u << 20)) GTEST_SKIP() << "less than 64 MiB free in " << dir.Path();
    const std::string path = dir.File("sparse.zip");
    std::vector<ToolEntry> expected;
    {
        FileSink out(path);
        // Seeking past the end and writing there leaves a hole, so the test reaches offsets near 4
        // GiB without writing that much.
        out.Seek(static_cast<Int64>(c.start), e_begin);
        ZIPEncode zip(&out);
        if (c.with_entry) {
            // Random data does not shrink. With a start at 0xFFFFF000, 4096 bytes below 4 GiB, the
            // entry itself begins in range while the directory behind it lies past the limit.
            const std::string data = RandomBytes(10000, 15);  // the directory must cross 4 GiB
            zip.BeginEntry(MakeEntry("late"));
            WriteData(zip, data);
            zip.CloseEntry();
            expected.push_back({"late", data.size(), Crc(data), 8});
        }
        EXPECT_EQ(zip.Finish(), 0u);
    }
    std::ifstream f(path, std::ios::binary);
    // Reads from the start of the archive on and leaves out the hole. ReadArchive is told the
    // start, since the offsets in the archive count from the beginning of the file.
    f.seekg(static_cast<std::streamoff>(c.start));
    const std::string tail((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const ArchiveView v = ReadArchive(tail, c.start);
    EXPECT_EQ(v.zip64, c.zip64);
    if (c.with_entry) {
        ASSERT_EQ(v.entries.size(), 1u);
        const auto& e = v.entries[0];
        // 0xFFFFFFFF is the marker, so an offset of just that value has to move as well.
        const bool moved = c.start >= 0xFFFFFFFFull;
        EXPECT_EQ(e.offset32, moved ? 0xFFFFFFFFu : static_cast<UInt32>(c.start));
        if (moved) {
            // 4 bytes of id and length and one 8-byte value: the sizes fit and are not repeated
            // there.
            ASSERT_EQ(e.extra.size(), 12u);
            EXPECT_EQ(Get16(e.extra, 0), 1);
            EXPECT_EQ(Get16(e.extra, 2), 8);
            EXPECT_EQ(Get64(e.extra, 4), c.start);
        } else {
            EXPECT_TRUE(e.extra.empty());
        }
    } else {
        EXPECT_EQ(c.zip64 ? v.z_cd_offset : v.cd_offset32, c.start);
    }
    // Python's zipfile takes the offsets as they are; unzip would also warn
    // about the hole before the first entry, so it is not asked here.
    if (!c.with_entry) return;
    if (!HaveTool("python3")) KZR_SKIP_MISSING("python3 (the offsets were not checked by zipfile)");
    const std::string script = dir.Write("check_zip.py", kZipfileScript);
    const support::CommandResult py = RunCommand({Python(), script, path});
    EXPECT_EQ(py.status, 0) << py.output;
    EXPECT_EQ(py.output, Describe(expected));
}

// 0xFFFFFFFE is the last offset that can stay in 32 bits, and 0xFFFFFFFF the first that cannot. In
// the fourth case only the directory is past the limit, so the ZIP64 record is needed although the
// entry has no extra field.
INSTANTIATE_TEST_SUITE_P(
    ZIPEncode, ZipOffsets,
    ::testing::Values(OffsetCase{"DirectoryJustBelowTheMarker", 0xFFFFFFFEull, false, false},
                      OffsetCase{"DirectoryAtTheMarker", 0xFFFFFFFFull, false, true},
                      OffsetCase{"DirectoryPast4GiB", 0x100000000ull, false, true},
                      OffsetCase{"EntryBelow4GiBDirectoryPast", 0xFFFFF000ull, true, true},
                      OffsetCase{"EntryPast4GiB", 0x100000010ull, true, true}),
    [](const ::testing::TestParamInfo<OffsetCase>& i) { return std::string(i.param.what); });

// A seekable memory output that refuses to grow beyond a limit.
class LimitedOutput : public MemoryFilter {
public:
    explicit LimitedOutput(UInt64 limit) : MemoryFilter(0, false), m_limit(limit) {}
    // Returning 0 offers no more room, which the writer takes as a failed output. The limit is
    // tested when room is asked for, so the size may pass it by what was granted before.
    UInt64 Process() override { return Count() >= m_limit ? 0 : MemoryFilter::Process(); }

private:
    UInt64 m_limit;
};

TEST(ZIPEncode, AFullOutputFailsTheEntryWhichCanThenBeDropped) {
    LimitedOutput out(4096);
    ZIPEncode zip(&out);
    zip.SetMethod(0);
    zip.BeginEntry(MakeEntry("small"));
    WriteData(zip, "fits");
    zip.CloseEntry();
    zip.SetMethod(8);
    zip.BeginEntry(MakeEntry("big"));
    // Random bytes do not shrink, so 100000 of them are far too many for the 4096-byte limit.
    const Report r = CatchReport([&] { WriteData(zip, RandomBytes(100000, 16)); });
    ASSERT_TRUE(r.thrown);
    EXPECT_EQ(r.message, "The attached stream is corrupt");
    EXPECT_EQ(r.condition, "avail_out != 0");
    EXPECT_EQ(r.function, "Process");
    // The failure leaves the entry open. It has to be dropped before the archive can be finished
    // with what was good before it.
    EXPECT_TRUE(zip.IsEntryOpen());
    zip.DiscardEntry();
    EXPECT_FALSE(zip.IsEntryOpen());
    const UInt64 cut = zip.Finish();
    // What was written of the failed entry is still in the output, so Finish reports an end before
    // it.
    ASSERT_GT(cut, 0u);
    const std::string bytes = Bytes(out, cut);
    const ArchiveView v = ReadArchive(bytes);
    ASSERT_EQ(v.entries.size(), 1u);
    EXPECT_EQ(v.entries[0].name, "small");
    // The tools are an extra check here; the parsed archive was already checked without them.
    if (HaveTool("unzip") && HaveTool("python3")) {
        ScratchDir dir;
        WriteFile(dir.File("f.zip"), bytes);
        EXPECT_TRUE(ToolsAccept(dir, dir.File("f.zip"), {{"small", 4, Crc("fits"), 0}}));
    }
}

// Deflated apart, a full output fails the archive: from whichever call
// writes the entry out on, every call but a drop repeats the failure, and
// Finish writes no directory.
TEST(ZIPEncode, ABackgroundFailureFailsTheArchive) {
    for (int threads : {1, 4}) {
        LimitedOutput out(4096);
        ZIPEncode zip(&out);
        zip.SetBackgroundDeflate(true);
        zip.SetBackgroundThreads(threads);
        zip.SetMethod(0);
        zip.BeginEntry(MakeEntry("small"));
        WriteData(zip, "fits");
        zip.CloseEntry();
        zip.SetMethod(8);
        zip.BeginEntry(MakeEntry("big"));
        // Another thread may be deflating, so the failure can surface in a later call than the one
        // that gave the data. The whole sequence is therefore inside one catch, with twenty more
        // entries and Finish to bring it out.
        const Report first = CatchReport([&] {
            WriteData(zip, RandomBytes(300000, 16));
            zip.CloseEntry();
            for (int i = 0; i < 20; ++i) {
                zip.BeginEntry(MakeEntry("next" + std::to_string(i)));
                WriteData(zip, TextBytes(2000, i));
                zip.CloseEntry();
            }
            zip.Finish();
        });
        ASSERT_TRUE(first.thrown) << threads;
        EXPECT_EQ(first.message, "The attached stream is corrupt");
        // Dropping must not throw, so that a caller can clean up after the failure.
        zip.DiscardEntry();
        EXPECT_FALSE(zip.IsEntryOpen());
        // A new entry and Finish must both fail again with the first message, or a caller that
        // missed it could take the archive for complete.
        for (const auto& call : std::vector<std::function<void()>>{
                 [&] { zip.BeginEntry(MakeEntry("later")); }, [&] { zip.Finish(); }}) {
            const Report r = CatchReport(call);
            EXPECT_TRUE(r.thrown);
            EXPECT_EQ(r.message, "The attached stream is corrupt");
        }
        const std::string bytes = Bytes(out, 0);
        // These four bytes open the end record. Without it no reader takes the output for an
        // archive.
        EXPECT_EQ(bytes.find("PK\x05\x06"), std::string::npos) << "an end record was written";
    }
}

TEST(ZIPEncode, AnInputFilterIsNoOutput) {
    MemoryFilter in(100, true);
    std::memset(in.GetBuffer(), 'i', 100);
    // Attaching an input filter is not refused yet; the check comes with BeginEntry, before a byte
    // is written.
    ZIPEncode zip(&in);
    const Report r = CatchReport([&] { zip.BeginEntry(MakeEntry("x")); });
    EXPECT_TRUE(r.thrown);
    EXPECT_EQ(r.message, "The attached filter is not an output filter");
    EXPECT_EQ(r.condition, "!m_attached_filter->IsInputFilter()");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(in.GetBuffer()), 100), std::string(100, 'i'));  // untouched
    EXPECT_TRUE(zip.GetEntries().empty());
}

// Counts its destructions.
class TrackedOutput : public MemoryFilter {
public:
    explicit TrackedOutput(int* deaths) : MemoryFilter(0, false), m_deaths(deaths) {}
    ~TrackedOutput() override { ++*m_deaths; }

private:
    int* m_deaths;
};

TEST(ZIPEncode, OnlyAnAttachedOutputIsOwned) {
    int deaths = 0;
    // Lives on the stack, so a writer that destroyed it would raise the count here and have it
    // destroyed twice.
    TrackedOutput given(&deaths);
    {
        ZIPEncode zip(&given);
        EXPECT_EQ(zip.GetAttachedFilter(), &given);
    }
    EXPECT_EQ(deaths, 0);
    {
        // Replacing a given output lets it go without destroying it.
        ZIPEncode zip(&given);
        // The given output is replaced and must be let go alive. The next call replaces an
        // attached one, which the writer owns and has to destroy.
        zip.AttachFilter(std::make_unique<TrackedOutput>(&deaths));
        EXPECT_EQ(deaths, 0);
        zip.AttachFilter(std::make_unique<TrackedOutput>(&deaths));
        EXPECT_EQ(deaths, 1);  // the first attached one
    }
    // The second attached output went with the writer.
    EXPECT_EQ(deaths, 2);
    {
        ZIPEncode zip;
        EXPECT_EQ(zip.Finish(), 0u);  // no output: nothing written
        EXPECT_THROW(zip.BeginEntry(MakeEntry("x")), Common::Exception);
        auto owned = std::make_unique<TrackedOutput>(&deaths);
        zip.AttachFilter(std::move(owned));
        // Releasing hands ownership back, so the output dies with back at the end of this scope,
        // once, and not through the writer as well.
        FilterPtr back = zip.ReleaseAttachedFilter();
        EXPECT_NE(back, nullptr);
        EXPECT_EQ(zip.GetAttachedFilter(), nullptr);
    }
    EXPECT_EQ(deaths, 3);
}

}  // namespace
}  // namespace kzr::Filters::zipencode

namespace kzr::Filters::zipencode {
namespace {

// One entry of more than 4 GiB, stored or deflated, written to a file and read
// back by both tools. Slow (minutes under sanitizers) and, stored, over 4 GiB
// of disk: it runs only with KZR_BIG_TESTS=1 and enough free space.
// 0 stored, 8 deflated, 9 deflated apart.
class ZipBigEntry : public ::testing::TestWithParam<int> {};

TEST_P(ZipBigEntry, AnEntryOver4GiB) {
    const char* big = std::getenv("KZR_BIG_TESTS");
    if (!big || std::string(big) != "1") GTEST_SKIP() << "set KZR_BIG_TESTS=1 to write an entry over 4 GiB";
    if (!HaveTool("unzip") || !HaveTool("python3")) KZR_SKIP_MISSING("unzip or python3");
    // Parameter 9 is no ZIP method; it selects method 8 with the deflating done on other threads.
    const int method = GetParam() == 0 ? 0 : 8;
    // 4 GiB, 1 MiB and 17 bytes, so the size passes 32 bits and the last chunk is a short one of
    // 17 bytes.
    const UInt64 size = (4ull << 30) + (1u << 20) + 17;
    ScratchDir dir;
    // Deflated, the repeated letters shrink to very little, so just the 256 MiB of reserve are
    // asked for. Stored, the full size comes on top.
    const UInt64 need = (method == 0 ? size : 0) + (256u << 20);
    if (dir.FreeBytes() < need)
        GTEST_SKIP() << "needs " << (need >> 20) << " MiB free in " << dir.Path() << ", has "
                     << (dir.FreeBytes() >> 20);
    const std::string path = dir.File("big.zip");
    std::string chunk(1u << 20, 'z');
    UInt32 crc = 0;
    {
        FileSink out(path);
        ZIPEncode zip(&out);
        zip.SetMethod(method);
        zip.SetBackgroundDeflate(GetParam() == 9);
        zip.SetBackgroundThreads(2);
        zip.BeginEntry(MakeEntry("small-before"));
        WriteData(zip, "before");
        zip.CloseEntry();
        zip.BeginEntry(MakeEntry("big"));
        FilterWriter w(&zip);
        for (UInt64 at = 0, index = 0; at < size; at += chunk.size(), ++index) {
            // Each MiB is marked with its number, so that misplaced data shows in the CRC.
            std::memcpy(&chunk[0], &index, sizeof index);
            const std::size_t n = static_cast<std::size_t>(std::min<UInt64>(chunk.size(), size - at));
            w.WriteBuffer(chunk.data(), n);
            // Summed chunk by chunk, since the data is not held in memory as a whole and zlib
            // takes 32-bit lengths.
            crc = static_cast<UInt32>(crc32(crc, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(n)));
        }
        w.Commit();
        zip.CloseEntry();
        zip.BeginEntry(MakeEntry("small-after"));
        WriteData(zip, "after");
        zip.CloseEntry();
        EXPECT_EQ(zip.Finish(), 0u);
    }
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    const UInt64 file_size = static_cast<UInt64>(f.tellg());
    ASSERT_GT(file_size, 0u);
    // The last 64 KiB hold the directory and the end records of these three entries, so the data
    // itself need not be loaded.
    const UInt64 tail_at = file_size > (1u << 16) ? file_size - (1u << 16) : 0;
    f.seekg(static_cast<std::streamoff>(tail_at));
    std::string tail(static_cast<std::size_t>(file_size - tail_at), '\0');
    f.read(&tail[0], static_cast<std::streamsize>(tail.size()));
    const ArchiveView v = ReadArchive(tail, tail_at);
    ASSERT_EQ(v.entries.size(), 3u);
    const auto& e = v.entries[1];
    EXPECT_EQ(e.usize32, 0xFFFFFFFFu);
    // The uncompressed size comes first in the ZIP64 field, after 4 bytes of id and length,
    // whichever method is used.
    EXPECT_EQ(Get64(e.extra, 4), size);
    if (method == 0) {
        // Both sizes, then the offset of the entry after it.
        EXPECT_EQ(v.zip64, true);
        EXPECT_EQ(e.csize32, 0xFFFFFFFFu);
        // 16 is two values of 8 bytes. The entry's own offset is small and stays in the header.
        EXPECT_EQ(Get16(e.extra, 2), 16);
        EXPECT_EQ(Get64(e.extra, 12), size);
        EXPECT_EQ(v.entries[2].offset32, 0xFFFFFFFFu);
    } else {
        EXPECT_EQ(Get16(e.extra, 2), 8);  // only the uncompressed size
        EXPECT_LT(e.csize32, 0xFFFFFFFFu);
    }
    EXPECT_EQ(e.crc, crc);
    // The local header has no room for 64-bit sizes: a ZIP64 data descriptor
    // follows the data, flagged in both headers; the other entries have none.
    EXPECT_EQ(e.flags, 8);
    EXPECT_EQ(v.entries[0].flags, 0);
    EXPECT_EQ(v.entries[2].flags, 0);
    // The data starts after the 30 header bytes and the 3 letters of "big", and the descriptor
    // follows right after it.
    const UInt64 data_end = e.offset32 + 30 + 3 + (method == 0 ? size : e.csize32);
    // A ZIP64 descriptor has 4 bytes of signature, 4 of CRC and 8 for each of the two sizes, 24
    // together, with the compressed size at 8 and the uncompressed at 16.
    std::string local(30, '\0'), descriptor(24, '\0');
    f.seekg(static_cast<std::streamoff>(e.offset32));
    f.read(&local[0], 30);
    f.seekg(static_cast<std::streamoff>(data_end));
    f.read(&descriptor[0], 24);
    EXPECT_EQ(Get16(local, 6), 8);
    EXPECT_EQ(Get32(local, 14), 0u);  // CRC and sizes are in the descriptor
    EXPECT_EQ(Get32(local, 18), 0u);
    EXPECT_EQ(Get32(local, 22), 0u);
    EXPECT_EQ(Get32(descriptor, 0), 0x08074B50u);
    EXPECT_EQ(Get32(descriptor, 4), crc);
    EXPECT_EQ(Get64(descriptor, 16), size);
    EXPECT_EQ(Get64(descriptor, 8), method == 0 ? size : e.csize32);
    EXPECT_TRUE(ToolsAccept(dir, path,
                            {{"small-before", 6, Crc("before"), method},
                             {"big", size, crc, method},
                             {"small-after", 5, Crc("after"), method}},
                            true));
}

INSTANTIATE_TEST_SUITE_P(ZIPEncode, ZipBigEntry, ::testing::Values(0, 8, 9),
                         [](const ::testing::TestParamInfo<int>& i) {
                             // Turns the parameter into a readable test name.
                             return std::string(i.param == 0 ? "Stored" : i.param == 8 ? "Deflated" : "DeflatedApart");
                         });

}  // namespace
}  // namespace kzr::Filters::zipencode
