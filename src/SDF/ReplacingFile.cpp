/*
 * Saves a file by writing a temporary one beside the target and renaming it over the target, so
 * the old content stays in place until then. The constructor settles the target path and opens
 * m_stream; once that is written, Finish flushes and closes it, and Replace, which does not check
 * that this was done, renames. The destructor removes the temporary file unless it was renamed or
 * m_keep is set.
 */
#include "SDF/ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Common/Exception.h"
#include "Common/PathOps.h"
#include "Common/Types.h"
#include "SDF/SecurityCrypto.h"

namespace kzr::SDF {

namespace {

}  // namespace

ReplacingFile::ReplacingFile(const std::string& target_utf8) {
    m_target = PathOps::AbsolutePath(target_utf8);
    // A link is replaced where it points, so it stays a link.
    struct stat st {};
    if (::lstat(m_target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(m_target.c_str(), nullptr)) {
            m_target = real;
            std::free(real);
        }
    }
    const bool exists = ::stat(m_target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        Common::ReportText(KZR_SITE("!IsDirectory(path)", "ReplacingFile"),
                           ("Cannot save over a folder: " + m_target).c_str());
    }
    const std::string::size_type slash = m_target.find_last_of('/');
    // A target directly under the root has its slash at 0 and would otherwise get an empty folder.
    // Using the target's own folder keeps both names on one file system, as rename requires.
    m_folder = slash == 0 ? std::string("/") : m_target.substr(0, slash);
    const std::string name = m_target.substr(slash + 1);

    static std::atomic<UInt32> s_counter{0};
    int fd = -1;
    int error = 0;
    for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
        UInt8 random[4];
        StrongRandomBytes(random, sizeof random);
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".kzrsave-%ld-%u-%02x%02x%02x%02x", static_cast<long>(::getpid()),
                      s_counter.fetch_add(1), random[0], random[1], random[2], random[3]);
        m_temp = m_folder + "/." + name + suffix;
        // The process's umask shapes a new file's mode as for any file it
        // creates; a replaced file keeps its own mode below.
        fd = ::open(m_temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        error = errno;
        // Only a name already taken is worth another try with a fresh suffix; other errors end the
        // loop at once.
        if (fd < 0 && error != EEXIST) break;
    }
    if (fd < 0) {
        m_temp.clear();
        Common::ReportText(KZR_SITE("fd >= 0", "ReplacingFile"),
                           ("Cannot create a file in " + m_folder + ": " + std::strerror(error)).c_str());
    }
    // The results are discarded, so a process that may not change the owner can still save.
    if (exists) {
        (void)::fchmod(fd, st.st_mode & 07777);
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) (void)::fchown(fd, st.st_uid, st.st_gid);
    }
    m_stream = ::fdopen(fd, "w+b");
    if (!m_stream) {
        error = errno;
        ::close(fd);
        Common::ReportText(KZR_SITE("stream != NULL", "ReplacingFile"),
                           ("Cannot open " + m_temp + ": " + std::strerror(error)).c_str());
    }
}

ReplacingFile::~ReplacingFile() {
    if (m_stream) std::fclose(m_stream);
    if (!m_temp.empty() && !m_keep && !m_replaced) ::unlink(m_temp.c_str());
}

void ReplacingFile::Finish() {
    std::FILE* stream = m_stream;
    // Cleared first so that the destructor does not close the stream again after a failure is
    // reported. Finish can therefore run only once.
    m_stream = nullptr;
    int error = 0;
    if (std::fflush(stream) != 0) error = errno;
    // fflush hands the buffer to the system before fsync puts it on disk. The first error is the
    // one reported, and fclose runs regardless.
    if (error == 0 && ::fsync(::fileno(stream)) != 0) error = errno;
    if (std::fclose(stream) != 0 && error == 0) error = errno;
    if (error != 0) {
        Common::ReportText(KZR_SITE("fsync(file) == 0", "ReplacingFile"),
                           ("Error writing to the file " + m_temp + ": " + std::strerror(error)).c_str());
    }
}

bool ReplacingFile::Replace(std::string& error) {
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    m_replaced = true;
    // The rename changes the folder, so the folder is synced too. The target is already replaced
    // by now, hence a warning and not a failure.
    const int dir = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0) {
        KZR_WARN("fsync(folder) == 0", "Could not sync the folder %s: %s", m_folder.c_str(), std::strerror(errno));
    }
    if (dir >= 0) ::close(dir);
    return true;
}

}  // namespace kzr::SDF
