#pragma once
// Test support for the ZIP writer: a seekable file output (sparse where it
// is sought past its end), a reader of the archive's records for checks at
// byte level, and the independent checks by `unzip -t` and Python's zipfile.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"

namespace kzr::Filters::testing {

// An output filter over a file, written with pwrite at its own position;
// Seek flushes first. Bytes between the end and a sought position are a hole.
class FileSink : public BufFilter {
public:
    explicit FileSink(const std::string& path, UInt64 buf_size = 65536) : BufFilter(nullptr, buf_size, false) {
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        KZR_VERIFY(m_fd >= 0, "cannot create %s", path.c_str());
    }
    ~FileSink() override {
        if (m_fd >= 0) ::close(m_fd);
    }
    const char* GetName() const override { return "FileSink"; }
    UInt64 Process() override {
        Drain();
        return m_buf_size;
    }
    void Flush() override {
        Drain();
        mp_begin = mp_buf_begin;
        m_size = m_buf_size;
    }
    bool CanSeek() override { return true; }
    Int64 Tell() override { return m_pos + (mp_begin - mp_buf_begin); }
    void Seek(Int64 offset, int origin) override {
        Flush();
        KZR_VERIFY(origin == e_begin && offset >= 0, "FileSink seeks from the start only");
        m_pos = offset;
    }
    UInt64 BytesWritten() const { return m_written; }

private:
    void Drain() {
        const unsigned char* p = mp_buf_begin;
        UInt64 n = static_cast<UInt64>(mp_begin - mp_buf_begin);
        while (n) {
            const ssize_t w = ::pwrite(m_fd, p, n, m_pos);
            KZR_VERIFY(w > 0, "write failed: %s", std::strerror(errno));
            p += w;
            n -= static_cast<UInt64>(w);
            m_pos += w;
            m_written += static_cast<UInt64>(w);
        }
        mp_begin = mp_buf_begin;
    }

    int m_fd = -1;
    Int64 m_pos = 0;
    UInt64 m_written = 0;
};

using support::ScratchDir;

inline UInt16 Get16(const std::string& b, UInt64 at) {
    return static_cast<UInt16>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
inline UInt32 Get32(const std::string& b, UInt64 at) { return Get16(b, at) | UInt32{Get16(b, at + 2)} << 16; }
inline UInt64 Get64(const std::string& b, UInt64 at) { return Get32(b, at) | UInt64{Get32(b, at + 4)} << 32; }

// The records of an archive as written, read back by offset (no search).
struct ArchiveView {
    struct Central {
        UInt16 made_by, needed, flags, method, time, date;
        UInt32 crc, csize32, usize32, external;
        UInt16 name_len, extra_len, comment_len, disk, internal;
        UInt32 offset32;
        std::string name, extra, comment;
    };
    // End record.
    UInt16 disk, cd_disk, entries_here, entries_total, comment_len;
    UInt32 cd_size32, cd_offset32;
    bool zip64 = false;
    // ZIP64 record and locator, when present.
    UInt64 z_record_size = 0, z_entries_here = 0, z_entries_total = 0, z_cd_size = 0, z_cd_offset = 0;
    UInt16 z_made_by = 0, z_needed = 0;
    UInt32 z_disk = 0, z_cd_disk = 0, l_disk = 0, l_disks = 0;
    UInt64 l_record_offset = 0;
    std::vector<Central> entries;
};

// `bytes` holds the archive's tail from file offset `base` on; `comment` is
// the archive comment length. Signatures are checked with KZR_VERIFY.
inline ArchiveView ReadArchive(const std::string& bytes, UInt64 base = 0, UInt16 comment = 0) {
    ArchiveView v;
    KZR_VERIFY(bytes.size() >= 22u + comment, "too short for an end record");
    const UInt64 eocd = bytes.size() - 22 - comment;
    KZR_VERIFY(Get32(bytes, eocd) == 0x06054B50, "no end record");
    v.disk = Get16(bytes, eocd + 4);
    v.cd_disk = Get16(bytes, eocd + 6);
    v.entries_here = Get16(bytes, eocd + 8);
    v.entries_total = Get16(bytes, eocd + 10);
    v.cd_size32 = Get32(bytes, eocd + 12);
    v.cd_offset32 = Get32(bytes, eocd + 16);
    v.comment_len = Get16(bytes, eocd + 20);
    UInt64 cd_offset = v.cd_offset32, count = v.entries_total;
    if (eocd >= 20 && Get32(bytes, eocd - 20) == 0x07064B50) {
        v.zip64 = true;
        const UInt64 loc = eocd - 20;
        v.l_disk = Get32(bytes, loc + 4);
        v.l_record_offset = Get64(bytes, loc + 8);
        v.l_disks = Get32(bytes, loc + 16);
        const UInt64 rec = v.l_record_offset - base;
        KZR_VERIFY(Get32(bytes, rec) == 0x06064B50, "no ZIP64 record where the locator points");
        KZR_VERIFY(rec + 56 == loc, "the ZIP64 record is not right before the locator");
        v.z_record_size = Get64(bytes, rec + 4);
        v.z_made_by = Get16(bytes, rec + 12);
        v.z_needed = Get16(bytes, rec + 14);
        v.z_disk = Get32(bytes, rec + 16);
        v.z_cd_disk = Get32(bytes, rec + 20);
        v.z_entries_here = Get64(bytes, rec + 24);
        v.z_entries_total = Get64(bytes, rec + 32);
        v.z_cd_size = Get64(bytes, rec + 40);
        v.z_cd_offset = Get64(bytes, rec + 48);
        cd_offset = v.z_cd_offset;
        count = v.z_entries_total;
    }
    UInt64 at = cd_offset - base;
    for (UInt64 i = 0; i < count; ++i) {
        KZR_VERIFY(Get32(bytes, at) == 0x02014B50, "no central header for entry %llu", (unsigned long long)i);
        ArchiveView::Central c;
        c.made_by = Get16(bytes, at + 4);
        c.needed = Get16(bytes, at + 6);
        c.flags = Get16(bytes, at + 8);
        c.method = Get16(bytes, at + 10);
        c.time = Get16(bytes, at + 12);
        c.date = Get16(bytes, at + 14);
        c.crc = Get32(bytes, at + 16);
        c.csize32 = Get32(bytes, at + 20);
        c.usize32 = Get32(bytes, at + 24);
        c.name_len = Get16(bytes, at + 28);
        c.extra_len = Get16(bytes, at + 30);
        c.comment_len = Get16(bytes, at + 32);
        c.disk = Get16(bytes, at + 34);
        c.internal = Get16(bytes, at + 36);
        c.external = Get32(bytes, at + 38);
        c.offset32 = Get32(bytes, at + 42);
        c.name = bytes.substr(at + 46, c.name_len);
        c.extra = bytes.substr(at + 46 + c.name_len, c.extra_len);
        c.comment = bytes.substr(at + 46 + c.name_len + c.extra_len, c.comment_len);
        at += 46 + c.name_len + c.extra_len + c.comment_len;
        v.entries.push_back(std::move(c));
    }
    return v;
}

using support::HaveTool;
using support::Python;
using support::RunCommand;

// Python's zipfile on the archive: testzip(), then for every entry its name,
// its size as read and the CRC-32 of what it reads, and its method, one
// tab-separated line each. With a second argument "directory" the size and
// CRC are the directory's (testzip has already checked the data against them).
inline const char* kZipfileScript = R"PY(
import sys, zipfile, zlib
with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    print("testzip", bad)
    for info in z.infolist():
        if len(sys.argv) > 2:
            print("%s\t%d\t%08x\t%d" % (info.filename, info.file_size, info.CRC, info.compress_type))
            continue
        crc, size = 0, 0
        with z.open(info) as f:
            while True:
                chunk = f.read(1 << 20)
                if not chunk:
                    break
                crc = zlib.crc32(chunk, crc)
                size += len(chunk)
        print("%s\t%d\t%08x\t%d" % (info.filename, size, crc, info.compress_type))
)PY";

struct ToolEntry {
    std::string name;
    UInt64 size;
    UInt32 crc;
    int method;
};

inline std::string Describe(const std::vector<ToolEntry>& entries, std::size_t limit = 20) {
    std::string out = "testzip None\n";
    char line[64];
    for (std::size_t i = 0; i < entries.size() && i < limit; ++i) {
        std::snprintf(line, sizeof line, "\t%llu\t%08x\t%d\n", static_cast<unsigned long long>(entries[i].size),
                      entries[i].crc, entries[i].method);
        out += entries[i].name + line;
    }
    return out;
}

// `unzip -t` and Python's zipfile both accept the archive, and zipfile
// lists exactly `expected`, in order, with those sizes, CRCs (of the data it
// reads, unless `directory_only`) and methods.
inline ::testing::AssertionResult ToolsAccept(const ScratchDir& dir, const std::string& archive,
                                              const std::vector<ToolEntry>& expected, bool directory_only = false) {
    const support::CommandResult unzip = RunCommand({"unzip", "-tq", archive});
    // unzip's status 1 is a warning; for an archive without entries it says just that.
    const bool empty_ok =
        expected.empty() && unzip.status == 1 && unzip.output.find("zipfile is empty") != std::string::npos;
    if (unzip.status != 0 && !empty_ok)
        return ::testing::AssertionFailure() << "unzip -t exit status " << unzip.status << ":\n" << unzip.output;
    const std::string script = dir.Write("check_zip.py", kZipfileScript);
    std::vector<std::string> argv = {Python(), script, archive};
    if (directory_only) argv.push_back("directory");
    const support::CommandResult py = RunCommand(argv);
    if (py.status != 0)
        return ::testing::AssertionFailure() << "python3 zipfile exit status " << py.status << ":\n" << py.output;
    const std::string& out = py.output;
    const std::string want = Describe(expected, expected.size());
    if (out != want) {
        std::size_t at = 0;
        while (at < out.size() && at < want.size() && out[at] == want[at]) ++at;
        const std::size_t from = at > 200 ? at - 200 : 0;
        return ::testing::AssertionFailure() << "zipfile listing differs at byte " << at << "\n got: "
                                             << out.substr(from, 400) << "\nwant: " << want.substr(from, 400);
    }
    return ::testing::AssertionSuccess();
}

}  // namespace kzr::Filters::testing
