/*
 * Reads the font-substitution configuration file and enters what it names into the process-wide
 * substitute registry. LoadConfigFile checks the path, builds the folder list for relative names
 * and lets ReadSubstConfig drive a handler whose callbacks write to the registry. Entries
 * therefore take effect one by one while the file is still being read.
 */
#include "PDF/Startup/NorvanceConfig.h"

#include <sys/stat.h>

#include <mutex>
#include <vector>

#include "Common/Exception.h"
#include "Common/GlobalMutex.h"
#include "Common/PathOps.h"
#include "Filters/FilterReader.h"
#include "Filters/StdFile.h"
#include "PDF/Font/ConfiguredSubstitutes.h"
#include "PDF/Font/SubstConfigReader.h"

namespace kzr::PDF {

namespace {

constexpr const char* kFile = "PDF/Norvance";
constexpr UInt64 kConfigBufferBytes = 65536;

// Applies the entries to the process-wide table.
class RegisteringHandler : public iSubstConfigHandler {
public:
    explicit RegisteringHandler(std::vector<std::string> folders) : m_folders(std::move(folders)) {}
    void OnSubstitute(const std::string& name, const std::string& file) override {
        GetSubstituteRegistry().RegisterSubstituteFile(name, file, m_folders);
    }
    void OnCollection(const std::string& collection, const std::string& file) override {
        GetSubstituteRegistry().SetCollectionFile(collection, file, m_folders);
    }

private:
    std::vector<std::string> m_folders;
};

// The path is made absolute first, so that a bare "config.xml" has a slash to cut at. For
// "/config.xml" the slash is at 0 and the plain cut would give an empty name instead of "/".
std::string FolderOf(const std::string& path) {
    const std::string absolute = PathOps::AbsolutePath(path);
    const std::size_t slash = absolute.rfind('/');
    return slash == 0 ? std::string("/") : absolute.substr(0, slash);
}

}  // namespace

void LoadConfigFile(const std::string& path) {
    if (!PathOps::Exists(path))
        Common::ReportText(Common::ReportSite{"boost::filesystem::exists(path)", __LINE__, kFile, "LoadConfigFile"},
                           "Failed to find specified Norvance configuration file.");
    // A folder, FIFO or device would fail or block the buffered open.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        Common::Report(Common::ReportSite{"S_ISREG(info.st_mode)", __LINE__, kFile, "LoadConfigFile"},
                       "The Norvance configuration file %s is not a regular file.", path.c_str());

    std::vector<std::string> folders = DefaultFontFileFolders();
    // Goes last, so the default folders stand ahead of the configuration file's own in the list
    // the handler passes on.
    folders.push_back(FolderOf(path));
    RegisteringHandler handler(std::move(folders));

    // Held until the reader is done, so other threads taking this mutex do not meet a half-applied
    // file.
    std::lock_guard<std::recursive_mutex> lock(GetGlobalRecursiveMutex());
    Filters::StdFile file(path.c_str(), Filters::StdFile::e_read_mode, kConfigBufferBytes);
    Filters::FilterReader reader(&file);
    ReadSubstConfig(reader, handler);
}

}  // namespace kzr::PDF
