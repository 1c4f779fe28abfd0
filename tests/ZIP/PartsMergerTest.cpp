/*
 * Tests that a part stored in numbered pieces reads as one stream, and that ZIP archives are read
 * back or refused. The first tests run PartsMergerFilter over MapPackage, a package held in a map,
 * where missing and empty pieces are easy to set up. The later ones make real archives with
 * WritePackage and open them through ZipPackage. The damage tests overwrite header fields of a
 * one-entry archive at fixed offsets, so they depend on its exact layout.
 */
#include "ZIP/PartsMergerFilter.h"

#include <zlib.h>

#include <map>
#include <tuple>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterTestUtil.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "ZIP/ZIPEncode.h"
#include "ZIP/ZipPackage.h"
#include "ZipTestSupport.h"
#include "Support/Missing.h"

namespace kzr::opc {
namespace {

using Filters::testing::CatchReport;
using Filters::testing::Pattern;
using Filters::testing::ReadAll;

// A package of named byte strings that counts its lookups.
class MapPackage : public iPackage {
public:
    struct Part : iPackagePart {
        std::string bytes;
    };
    // Adds the part or replaces its bytes. Map nodes do not move, so a pointer returned by
    // FindPart stays good when further parts are added.
    void Add(const std::string& name, std::string bytes) { m_parts[name].bytes = std::move(bytes); }
    const iPackagePart* FindPart(StringRef name) const override {
        // Counts misses as well as hits, which lets a test see whether the filter searches again.
        ++lookups;
        const auto it = m_parts.find(std::string(name.data(), name.size()));
        return it == m_parts.end() ? nullptr : &it->second;
    }
    Filters::FilterPtr OpenPart(const iPackagePart& part) const override {
        // The cast is unchecked, so the part must come from a MapPackage. The filter is given a
        // pointer into the stored string, which therefore has to outlive the reading unchanged.
        const std::string& b = static_cast<const Part&>(part).bytes;
        return std::make_unique<Filters::ExtBufInputFilter>(reinterpret_cast<const unsigned char*>(b.data()),
                                                            b.size());
    }
    mutable int lookups = 0;

private:
    std::map<std::string, Part> m_parts;
};

TEST(PartsMergerFilter, PiecesReadAsOneStreamThenEnd) {
    MapPackage pkg;
    pkg.Add("/p.xml/[0].piece", "first ");
    pkg.Add("/p.xml/[1].piece", "");  // an empty middle piece leaves no gap
    pkg.Add("/p.xml/[2].piece", Pattern(10000));
    pkg.Add("/p.xml/[3].last.piece", " last");
    // Lies after the piece marked last, so its bytes must not show up in the stream.
    pkg.Add("/p.xml/[4].piece", "never read");
    PartsMergerFilter merged(StringRef("/p.xml"), pkg);
    EXPECT_TRUE(merged.IsInputFilter());
    EXPECT_EQ(ReadAll(merged), "first " + Pattern(10000) + " last");
    const int lookups = pkg.lookups;
    // Once the end is reached, further calls return 0 without looking for another piece; the
    // lookup count stays as it was.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(merged.Size(), 0u);
    EXPECT_EQ(pkg.lookups, lookups);
}

TEST(PartsMergerFilter, StartsAtTheGivenPieceAndALastPieceAloneIsAPart) {
    MapPackage pkg;
    pkg.Add("a/[0].last.piece", "only");
    pkg.Add("b/[0].piece", "skipped");
    pkg.Add("b/[1].last.piece", "from one");
    PartsMergerFilter a(StringRef("a"), pkg);
    EXPECT_EQ(ReadAll(a), "only");
    // The third argument is the number of the first piece to read, so "[0].piece" is passed by.
    PartsMergerFilter b(StringRef("b"), pkg, 1);
    EXPECT_EQ(ReadAll(b), "from one");
}

// With piece 1 absent the filter must fail and not go on to piece 2, as the reader would otherwise
// get "zerotwo" with a silent gap.
TEST(PartsMergerFilter, AMissingPieceFailsAfterTheOnesBefore) {
    MapPackage pkg;
    pkg.Add("p/[0].piece", "zero");
    pkg.Add("p/[2].last.piece", "two");
    PartsMergerFilter merged(StringRef("p"), pkg);
    ASSERT_EQ(merged.Size(), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(merged.Begin()), 4), "zero");
    // Using up all of piece 0 forces the next Size call to look for piece 1, and the failure
    // appears there.
    merged.Consume(4);
    const auto report = CatchReport([&] { merged.Size(); });
    EXPECT_EQ(report.message, "Package file is corrupted");
    EXPECT_EQ(report.condition, "false");
    EXPECT_EQ(report.function, "Size");

    MapPackage none;
    // Construction succeeds even with no piece at all; the error comes with the first Size call.
    PartsMergerFilter empty(StringRef("p"), none);
    EXPECT_EQ(CatchReport([&] { empty.Size(); }).message, "Package file is corrupted");
}

// A Size of 0 tells a reader that the stream ended, so empty pieces cannot be handed out as they
// are. Here a thousand of them have to be passed before the three bytes of the last one.
TEST(PartsMergerFilter, ARunOfEmptyPiecesIsPassedOver) {
    MapPackage pkg;
    const int kPieces = 1000;
    for (int i = 0; i < kPieces; ++i) pkg.Add("p/[" + std::to_string(i) + "].piece", "");
    pkg.Add("p/[" + std::to_string(kPieces) + "].last.piece", "end");
    PartsMergerFilter merged(StringRef("p"), pkg);
    EXPECT_EQ(ReadAll(merged), "end");
}

// ---------------------------------------------------------------------------
// Packages written by our ZIP writer, checked by unzip and Python's zipfile,
// then read back through ZipPackage.

struct PackagePart {
    std::string name;
    std::string data;
    // The ZIP method of this entry: 0 stores, 8 deflates.
    int method;
};

// Writes the parts in the given order under the given names. The method is set for each part, as
// it stays in force until changed.
std::string WritePackage(const std::vector<PackagePart>& parts) {
    Filters::MemoryFilter out(0, false);
    {
        Filters::zipencode::ZIPEncode zip(&out);
        for (const PackagePart& p : parts) {
            zip.SetMethod(p.method);
            Filters::zipencode::CentralDirEntry e(p.name);
            e.SetTimeToNow();
            zip.BeginEntry(e);
            Filters::FilterWriter w(&zip);
            w.WriteBuffer(p.data.data(), p.data.size());
            w.Commit();
            zip.CloseEntry();
        }
        // Writes the central directory; the buffer is copied out after the writer is gone.
        zip.Finish();
    }
    return std::string(reinterpret_cast<const char*>(out.GetBuffer()), static_cast<std::size_t>(out.Count()));
}

const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// The page is cut at 20000 and 45000, which gives pieces of 20000, 0, 25000 and 5000 bytes, some
// deflated and some stored.
TEST(ZipPackage, APartWrittenInPiecesOpensAsAZipAndReadsBackWhole) {
    const std::string page = Pattern(50000, 5);
    // Pieces interleaved with other parts, as a streaming producer writes them.
    const std::vector<PackagePart> parts = {
        {"[Content_Types].xml", "<Types/>", 8},
        {"Documents/1/Pages/1.fpage/[0].piece", page.substr(0, 20000), 8},
        {"Resources/font.odttf", Pattern(3000, 9), 0},
        {"Documents/1/Pages/1.fpage/[1].piece", page.substr(20000, 0), 0},
        {"Documents/1/Pages/1.fpage/[2].piece", page.substr(20000, 25000), 0},
        {"_rels/.rels", "<Relationships/>", 8},
        {"Documents/1/Pages/1.fpage/[3].last.piece", page.substr(45000), 8},
    };
    const std::string archive = WritePackage(parts);

    // Without the tools just their check is left out. The reading back below still runs, and the
    // skip is reported at the very end.
    const bool tools = Filters::testing::HaveTool("unzip") && Filters::testing::HaveTool("python3");
    if (tools) {
        Filters::testing::ScratchDir dir;
        const std::string path = dir.File("pieces.zip");
        std::vector<Filters::testing::ToolEntry> expected;
        for (const PackagePart& p : parts) {
            expected.push_back({p.name, p.data.size(),
                                static_cast<UInt32>(crc32(0, Bytes(p.data), static_cast<uInt>(p.data.size()))),
                                p.method});
        }
        {
            std::FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(archive.data(), 1, archive.size(), f);
            // Closed before the tools open the path, so that they see all bytes.
            std::fclose(f);
        }
        EXPECT_TRUE(Filters::testing::ToolsAccept(dir, path, expected));
    }

    ZipPackage pkg(Bytes(archive), archive.size());
    // Counts raw entries: each of the four pieces is one of the seven.
    EXPECT_EQ(pkg.GetEntryCount(), parts.size());
    // Part names match with their leading slash and in any ASCII case.
    Filters::FilterPtr merged = OpenPartOrPieces(pkg, StringRef("/documents/1/PAGES/1.fpage"));
    ASSERT_NE(merged, nullptr);
    // No entry bears the page's own name, so the merger was chosen; the font further down exists
    // whole.
    EXPECT_STREQ(merged->GetName(), "PartsMergerFilter");
    EXPECT_EQ(ReadAll(*merged), page);

    Filters::FilterPtr whole = OpenPartOrPieces(pkg, StringRef("/Resources/font.odttf"));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(ReadAll(*whole), Pattern(3000, 9));
    // A part that exists neither whole nor in pieces gives null, not an exception.
    EXPECT_EQ(OpenPartOrPieces(pkg, StringRef("/Documents/1/Pages/2.fpage")), nullptr);
    if (!tools) KZR_SKIP_MISSING("unzip or python3 (the package was not checked by them)");
}

TEST(ZipPackage, Zip64DirectoryIsRead) {
    // 65536 entries: the writer adds the ZIP64 end record and locator.
    std::vector<PackagePart> parts;
    // 65536 does not fit the 16-bit count of the end record, so the right number can come only
    // from the ZIP64 record.
    for (int i = 0; i < 65536; ++i) parts.push_back({"p/[" + std::to_string(i) + "].piece", "", 0});
    // Replaces the last of the empty pieces, so reading "/p" walks through all 65536 to reach
    // "tail".
    parts.back() = {"p/[65535].last.piece", "tail", 0};
    const std::string archive = WritePackage(parts);
    ZipPackage pkg(Bytes(archive), archive.size());
    EXPECT_EQ(pkg.GetEntryCount(), 65536u);
    Filters::FilterPtr merged = OpenPartOrPieces(pkg, StringRef("/p"));
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(ReadAll(*merged), "tail");
}

// Low byte first, as ZIP stores numbers: 60000, which is 0xEA60, becomes 60 EA. Both positions
// must lie within the string.
void Put16(std::string& s, std::size_t at, UInt16 v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& s, std::size_t at, UInt32 v) {
    Put16(s, at, static_cast<UInt16>(v));
    Put16(s, at + 2, static_cast<UInt16>(v >> 16));
}

// Damaged archives, made from a good one with one entry "a" (8 bytes,
// stored): the central header starts at 39 and the end record at 86.
struct DamageCase {
    const char* label;
    void (*damage)(std::string&);
    // Null where the test asks for a failure but does not fix its text.
    const char* message;
};

// The layout is 30 + 1 + 8 = 39 bytes of local header, name and data, 46 + 1 = 47 of directory and
// 22 of end record, 108 in all. Counted from the end, size - 22 is the end signature, size - 12
// the entry count and size - 6 the directory offset. In the central header, 20 is the compressed
// size, 28 the name length and 42 the local offset.
const DamageCase kDamage[] = {
    {"empty", [](std::string& s) { s.clear(); }, "not a ZIP archive: too short for an end record"},
    {"no_end_record", [](std::string& s) { Put32(s, s.size() - 22, 0); }, "not a ZIP archive: no end record"},
    {"cut_in_directory", [](std::string& s) { s.erase(50, 10); }, "central directory outside the archive"},
    {"directory_offset", [](std::string& s) { Put32(s, s.size() - 6, 0xFFFFFF00u); },
     "central directory outside the archive"},
    {"count_too_big", [](std::string& s) { Put16(s, s.size() - 12, 60000); },
     "more entries than the central directory can hold"},
    {"central_signature", [](std::string& s) { Put32(s, 39, 0x12345678); }, "bad central header signature"},
    {"name_length", [](std::string& s) { Put16(s, 39 + 28, 500); }, "central header runs past the directory"},
    {"local_offset", [](std::string& s) { Put32(s, 39 + 42, 0x7FFFFFF0u); }, "local header outside the archive"},
    {"local_signature", [](std::string& s) { Put32(s, 0, 0); }, "bad local header signature"},
    {"compressed_size", [](std::string& s) { Put32(s, 39 + 20, 0xFFFFFFF0u); }, "entry data runs past the archive"},
    {"zip64_size_missing", [](std::string& s) { Put32(s, 39 + 20, 0xFFFFFFFFu); }, nullptr},
};

TEST(ZipPackage, DamagedArchivesAreRefused) {
    const std::string good = WritePackage({{"a", "12345678", 0}});
    // Pins the layout the damage offsets rest on; with another size they would hit other fields.
    ASSERT_EQ(good.size(), 108u);
    for (const DamageCase& c : kDamage) {
        std::string bad = good;
        c.damage(bad);
        // The constructor itself has to refuse; no part is looked up or opened.
        const auto report = CatchReport([&] { ZipPackage pkg(Bytes(bad), bad.size()); });
        EXPECT_TRUE(report.thrown) << c.label;
        if (c.message) EXPECT_EQ(report.message, c.message) << c.label;
    }
}

TEST(ZipPackage, OnlyStoredAndDeflatedPlainEntriesOpen) {
    std::string archive = WritePackage({{"a", "12345678", 0}});
    for (const auto& [method, flags, message] :
         {std::tuple<UInt16, UInt16, const char*>{12, 0, "unsupported compression method 12 of a"},
          std::tuple<UInt16, UInt16, const char*>{0, 1, "encrypted entry a"}}) {
        std::string bad = archive;
        // Fields 8 and 10 of the central header are the flags and the method. The local header
        // keeps its values, so the refusal rests on the directory's.
        Put16(bad, 39 + 10, method);
        Put16(bad, 39 + 8, flags);
        // Opening the archive succeeds here, as such an entry is refused when its part is opened.
        ZipPackage pkg(Bytes(bad), bad.size());
        const iPackagePart* part = pkg.FindPart(StringRef("/a"));
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(CatchReport([&] { pkg.OpenPart(*part); }).message, message);
    }
    MapPackage other;
    other.Add("x", "");
    ZipPackage pkg(Bytes(archive), archive.size());
    // A part of another package class must be recognized as foreign and not be read as a ZIP
    // entry.
    EXPECT_EQ(CatchReport([&] { pkg.OpenPart(*other.FindPart(StringRef("x"))); }).message,
              "the part is not one of this package");
}

}  // namespace
}  // namespace kzr::opc
