#pragma once
// Stand-ins for the display cache and a Disp, for tests of the storages,
// the cache files and the record writer: the byte limit and the turning of
// file-layer failures into CacheException as the cache does, and a view that
// records what the writer publishes. Also a runner that gives a child
// process a small (or read-only) file system of its own, to see a full disk.
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "PDF/DispCache/CacheStorage.h"
#include "PDF/DispCache/DispCacheFiles.h"
#include "PDF/DispCache/DispListOutput.h"

namespace kzr::PDF::testfakes {

// Create/Resize as the display cache does them, with a byte limit.
class FakeCacheSpace : public iDispCacheSpace {
public:
    UInt64 limit = UInt64{1} << 40;
    int resizes = 0;

    void Create(BasicCacheFile& file, const std::string& name, UInt64 size, Int32) override {
        try {
            file.SetStorage(CreateStorage(name, RoundUpToPages(size), file.IsDisk()));
        } catch (const DispCacheResourceException& e) {
            throw CacheException(e, "PDF/DispCache/DispCache", "Create", "Could not create file mapping", 424);
        }
    }
    void Resize(BasicCacheFile& file, UInt64 new_size) override {
        ++resizes;
        if (RoundUpToPages(new_size) > limit) {
            throw CacheException("m_curr_disk_sz > m_disk_limit", "PDF/DispCache/DispCache", "Resize",
                                 "Exceeded limit, could not resize cache", 334);
        }
        try {
            file.EnsureSize(new_size);
        } catch (const DispCacheResourceException& e) {
            throw CacheException(e, "PDF/DispCache/DispCache", "Resize", "Could not Resize file mapping", 342);
        }
    }
};

// A Disp with one view, publishing into plain fields.
class FakeDisp : public iDispListTarget {
public:
    FakeDisp(iDispCacheSpace* cache, bool disk) : file(cache, 1, disk) {}

    ContentCacheFile file;
    Int64 written = 0;
    Int64 readable = 0;
    Int64 published = 0;
    std::vector<std::pair<Int64, Int64>> ranges;

    ContentCacheFile& GetContentFile() override { return file; }
    Int64 GetWritten() const override { return written; }
    void SetWritten(Int64 w) override { written = w; }
    void PublishRange() override {
        if (readable != published) ranges.emplace_back(published, readable);
        published = readable;
    }
    void SetReadable(Int64 r) override { readable = r; }
    void OpenOutput(UInt8*& begin, UInt8*& end) override {
        file.GetSpace(static_cast<UInt64>(written), 0, begin, end);
    }

    // The logical stream's bytes [from, to), read as a reader maps them.
    std::string Read(UInt64 from, UInt64 to) {
        std::string out;
        UInt64 at = from;
        while (at < to) {
            const UInt8* begin = nullptr;
            const UInt8* end = nullptr;
            auto view = file.MapForReader(at, begin, end);
            if (!view) break;
            const UInt64 n = std::min<UInt64>(static_cast<UInt64>(end - begin), to - at);
            out.append(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(n));
            at += n;
        }
        return out;
    }
};

// Runs body in a child process whose folder dir is a fresh tmpfs of
// size_kib KiB (mode 0700, read-only when asked) in a mount namespace of its
// own. Answers what body answered (or "exception: ..." when it threw), or
// nothing when this system gives no such namespace.
inline std::optional<std::string> RunOnSmallFileSystem(const std::string& dir, int size_kib, bool read_only,
                                                       const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        ::close(fds[0]);
        std::string answer;
        const std::string options = "size=" + std::to_string(size_kib) + "k,mode=0700";
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", dir.c_str(), "tmpfs", read_only ? MS_RDONLY : 0, options.c_str()) != 0) {
            answer = "\x01no mount";
        } else {
            try {
                answer = body();
            } catch (const std::exception& e) {
                answer = std::string("exception: ") + e.what();
            }
        }
        const char* p = answer.data();
        std::size_t left = answer.size();
        while (left > 0) {
            const ssize_t n = ::write(fds[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string answer;
    char buffer[512];
    ssize_t n = 0;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return std::string("child ended by signal ") + std::to_string(WTERMSIG(status));
    if (answer == "\x01no mount") return std::nullopt;
    return answer;
}

}  // namespace kzr::PDF::testfakes
