#pragma once
// Inside the font-support module: the FreeType library handle shared by a
// FreeTypeLibrary and every face opened on it. FT_Done_Library closes the
// faces still open on a handle, so the handle lives until the library object
// and its last face are gone, whichever is last: a face kept past the
// library's release stays valid.
//
// FreeType needs the creation and release of faces on one handle serialised.
// OpenFace and DoneFace take the process-wide FreeType mutex when the handle
// has been given it (the global library; the PDF font layer takes the same
// mutex around its own calls on this handle), else the handle's own mutex.
#include <atomic>
#include <mutex>

struct FT_LibraryRec_;
struct FT_FaceRec_;
struct FT_MemoryRec_;
struct FT_Open_Args_;

namespace kzr::FT {

class FreeTypeHandle {
public:
    // A new FreeType library with the C allocator, the default modules and
    // CFF stem darkening off. Throws FreeTypeException ("Freetype Library
    // Inititialization Failed: ") when FreeType refuses.
    FreeTypeHandle();
    FreeTypeHandle(const FreeTypeHandle&) = delete;
    FreeTypeHandle& operator=(const FreeTypeHandle&) = delete;
    ~FreeTypeHandle();

    FT_LibraryRec_* Get() const noexcept { return m_library; }

    // The mutex that serialises face creation and release from now on.
    void SetFaceMutex(std::recursive_mutex* mutex) noexcept { m_shared_mutex.store(mutex); }
    bool HasSharedFaceMutex() const noexcept { return m_shared_mutex.load() != nullptr; }
    std::unique_lock<std::recursive_mutex> LockFaces();

    // FT_Open_Face under LockFaces; the FreeType error code (0: opened).
    int OpenFace(const FT_Open_Args_& args, long face_index, FT_FaceRec_** face);
    // FT_Done_Face under LockFaces; null does nothing.
    void DoneFace(FT_FaceRec_* face) noexcept;

private:
    FT_LibraryRec_* m_library = nullptr;
    FT_MemoryRec_* m_memory = nullptr;
    std::atomic<std::recursive_mutex*> m_shared_mutex{nullptr};
    std::recursive_mutex m_own_mutex;
};

}  // namespace kzr::FT
