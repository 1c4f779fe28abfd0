/*
 * Opens font files as buffered read streams and gives font sources their default provider, their
 * face name and their order. A source refers to its provider only weakly; the static pointer in
 * GetFileDataProvider is what keeps the file provider alive for them.
 */
#include "FontSupport/FileDataProvider.h"

#include "Filters/StdFile.h"
#include "FontSupport/FaceSource.h"

namespace kzr::FT {

Filters::FilterPtr FileDataProvider::GetDataForPath(const char* path) {
    if (!path || !*path) return nullptr;
    return std::make_unique<Filters::StdFile>(path, Filters::StdFile::e_read_mode, 65536);
}

std::shared_ptr<Filters::iDataProvider> GetFileDataProvider() {
    static const std::shared_ptr<Filters::iDataProvider> provider = std::make_shared<FileDataProvider>();
    return provider;
}

FaceSource::FaceSource() : provider(GetFileDataProvider()) {}

FaceSource::FaceSource(StringRef file_path) : provider(GetFileDataProvider()), path(file_path.ToString()) {}

FaceSource::FaceSource(std::weak_ptr<Filters::iDataProvider> data_provider, StringRef data_path)
    : provider(std::move(data_provider)), path(data_path.ToString()) {}

void FaceSource::SetFaceName(StringRef name) {
    // Passing the source's own GetFaceName() back in changes nothing.
    if (name.data() == face_name.data()) return;
    face_name = name.ToString();
}

bool operator<(const FaceSource& a, const FaceSource& b) noexcept {
    const StringRef ap(a.path), bp(b.path);
    // Names count only for equal paths. The provider takes no part, just as in operator==.
    if (ap != bp) return ap < bp;
    return StringRef(a.face_name) < StringRef(b.face_name);
}

}  // namespace kzr::FT
