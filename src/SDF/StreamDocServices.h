#pragma once
// What stream data needs of its document besides the file it was read from:
//
//   - the handler that decrypts data stored in the document's file. The
//     security layer installs the lookup from a document to that handler;
//     an unencrypted document, and every document while no lookup is
//     installed, has none, and its stream data is read as stored.
//   - the temporary file that holds stream data the program creates, and
//     whether such data goes there or into memory (disk caching).
//
// The temporary file of a document is made on first use and shared by the
// streams whose data lies in it: each holds a reference, so the file lives
// (and is removed) with the last of them, which at the latest is when the
// document destroys its objects.
#include <memory>

#include "Common/Types.h"
#include "Filters/Filter.h"

namespace kzr::SDF {

class SDFDocImpl;
class TempFileStorage;

// Decrypts the stored data of one object of a document's file.
class iStreamDecryptor {
public:
    virtual ~iStreamDecryptor();
    // A filter yielding the decrypted bytes of `raw`, the stored data of
    // object (obj_num, gen_num). Takes `raw` over.
    virtual Filters::FilterPtr CreateDecryptFilter(Filters::FilterPtr raw, UInt32 obj_num,
                                                   UInt16 gen_num) = 0;
};

// The document's decryptor, or null. The object answered belongs to the
// document (or to whoever installed the lookup) and outlives the read.
using StreamDecryptorLookup = iStreamDecryptor* (*)(const SDFDocImpl& doc);

// Installs the lookup (null: no document has a decryptor); answers the one
// it replaces. Thread-safe.
StreamDecryptorLookup SetStreamDecryptorLookup(StreamDecryptorLookup lookup) noexcept;

// The decryptor for the data of the document's file; null without one.
iStreamDecryptor* GetStreamDecryptor(const SDFDocImpl& doc);

// The process-wide default of disk caching: true unless changed. Documents
// put the stream data they create into their temporary file while it is on,
// into memory otherwise.
bool IsDiskCachingEnabledByDefault() noexcept;
void SetDiskCachingEnabledByDefault(bool enabled) noexcept;

// Whether the document puts created stream data into its temporary file.
bool IsDiskCachingOn(const SDFDocImpl& doc) noexcept;

// The document's temporary file for stream data, made on first use. No file
// exists until something is written into it. Thread-safe.
std::shared_ptr<TempFileStorage> GetStreamTempStorage(const SDFDocImpl& doc);

}  // namespace kzr::SDF
