// Incremental saves: when one is allowed, the update section written behind
// the bytes the document was read from, the append to the document's own
// file, and re-attaching the document to what a save wrote.
//
// An update to the document's own file only ever appends: the earlier bytes
// are never rewritten, the new ones are synced to the disk, and a failure
// cuts the file back to the size it had.
#include "SDF/SDFDocImpl.h"

#include <cstring>
#include <string>

#include "Common/Exception.h"
#include "Common/PathOps.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MappedFile.h"
#include "Filters/MemoryFilter.h"
#include "Filters/MultipleFilterAdaptor.h"
#include "Filters/StdFile.h"
#include "SDF/CompressedSnapshotList.h"
#include "SDF/Dict.h"
#include "SDF/FileRenameHook.h"
#include "SDF/FormFieldAccess.h"
#include "SDF/Name.h"
#include "SDF/ObjParser.h"
#include "SDF/SDFDoc.h"
#include "SDF/SaveContext.h"
#include "SDF/SaveRollback.h"
#include "SDF/TempFile.h"

namespace kzr::SDF {

namespace {

constexpr UInt64 kFileBufferSize = 64 * 1024;
constexpr UInt64 kUpdateBufferSize = 256 * 1024;

// An empty path stays empty, and one that can't be resolved comes back as it was given, so a
// comparison then falls back to the plain text. Two empty paths compare equal, which is why the
// callers test for an empty path before they compare.
std::string AbsoluteOrEmpty(const UString& path) {
    if (path.Empty()) return std::string();
    try {
        return PathOps::AbsolutePath(path.ConvertToUtf8());
    } catch (const Common::Exception&) {
        return path.ConvertToUtf8();
    }
}

}  // namespace

// When an incremental save may run -------------------------------------------------------

void SDFDocImpl::ConfirmIncremental(UInt32& flags) {
    const UInt32 any_incremental = SDFDoc::e_incremental_data_only | SDFDoc::e_incremental;
    if (m_save.m_collab_mode == 2 && (flags & any_incremental)) {
        Common::ReportText(
            KZR_SITE("!(flags & (SDFDoc::e_incremental_data_only | SDFDoc::e_incremental))", "ConfirmIncremental"),
            "Incremental save is not supported in admin-undo-own collaboration mode");
    }
    const bool full_required = NeedsFullSave() || m_source.m_no_file || (flags & SDFDoc::e_linear_layout);
    if (full_required) {
        if (flags & SDFDoc::e_incremental_data_only) {
            Common::ReportText(KZR_SITE("(flags & SDFDoc::e_incremental_data_only) == 0", "ConfirmIncremental"),
                               "Full save required -- can't save incremental data only");
        }
        flags &= ~static_cast<UInt32>(SDFDoc::e_incremental);
    } else if (flags & SDFDoc::e_incremental_data_only) {
        // From here on data-only implies incremental, so the check on a repaired table below needs
        // to test just the one bit.
        flags |= SDFDoc::e_incremental;
    }
    // Runs after the downgrade above: a request already turned into a full save has lost its
    // e_incremental bit and passes.
    if (HasRepairedXRef() && (flags & SDFDoc::e_incremental)) {
        Common::ReportText(KZR_SITE("!(HasRepairedXRef() && (flags & SDFDoc::e_incremental))", "ConfirmIncremental"),
                           "Can not perform an incremental save on a document with a repaired XRef table. See "
                           "HasRepairedXRef()\n");
    }
    if (m_private && m_private->FindObj(Name("KZR_REDACTED"))) {
        if (flags & any_incremental) {
            Common::ReportText(
                KZR_SITE("!(flags & (SDFDoc::e_incremental_data_only | SDFDoc::e_incremental))", "ConfirmIncremental"),
                "Cannot perform an incremental save on a redacted file");
        }
        // An update would leave the redacted content in the earlier bytes, so the save is a full
        // one and drops unreachable objects too. Flags of 0 are left at 0.
        if (flags != 0) flags |= SDFDoc::e_drop_unreachable;
        m_private->Erase(Name("KZR_REDACTED"));
    }
}

// The update section -----------------------------------------------------------------------

UInt64 SDFDocImpl::GetSourceSize() {
    if (m_history.m_undo) return m_history.m_undo.load()->GetBaseLength();
    if (!m_source.m_input) return 0;
    const Int64 size = Filters::GetSeekableSize(*m_source.m_input);
    return size > 0 ? static_cast<UInt64>(size) : 0;
}

void SDFDocImpl::InitIncrementalContext(SaveContext& context) {
    iFormFieldAccess* forms = GetFormFieldAccess();
    context.m_has_crypto_signatures = forms != nullptr && m_doc != nullptr && forms->HasCryptographicSignatures(*m_doc);
}

// Builds the update behind a stitched view of the source, in memory or in a temporary file, and
// copies it to the output once it is complete. A failure while objects are being serialized
// therefore happens before this method has truncated or written the output.
void SDFDocImpl::IncrementalSaveImpl(Filters::Filter& output, UInt32 flags, iSaveProgress* progress,
                                     const char* header) {
    if (m_history.m_undo) {
        // The history now names the table as it stands, unless it takes its
        // automatic step back should the save fail.
        if (!m_history.m_undo.load()->PrepareIncrementalSave(flags)) RebaseSaves();
    }
    const UInt64 source_size = GetSourceSize();
    const bool can_seek = output.CanSeek();
    // An output that can't seek counts as 0 bytes long, so the truncation branch below is never
    // taken for it.
    const UInt64 output_size = can_seek ? static_cast<UInt64>(Filters::GetSeekableSize(output)) : 0;
    const bool data_only = (flags & SDFDoc::e_incremental_data_only) != 0;
    const UString output_path = output.GetFilePath();

    std::unique_ptr<Filters::MultipleFilterAdaptor> target = OpenStitchedWriter(source_size);
    const Int64 base = target->GetTotalSize();
    std::unique_ptr<TempFileStorage> temp;
    if (m_save.m_disk_caching) {
        temp = std::make_unique<TempFileStorage>();
        target->PushBackSinkFilter(temp->CreateWriteFilter());
    } else {
        target->PushBackSinkFilter(std::make_unique<Filters::MemoryFilter>(kUpdateBufferSize, false));
    }
    // Writing starts at the end of the source pieces, so positions in the update count from the
    // start of the whole file. With a single source piece of 1000 bytes, the first new byte is at
    // offset 1000, not 0.
    target->Seek(base, Filters::e_begin);

    SaveContext context;
    InitIncrementalContext(context);
    SaveToStreamImpl(*target, flags, progress, header, &context);
    target->Flush();

    const bool added = target->GetTotalSize() > base;
    // No new bytes and an output that already ends where the source does: there is nothing to
    // append. Without data-only the copy below still has to run, because the output needs the
    // source bytes as well.
    if (!added && data_only && output_size == source_size) return;

    Filters::FilterPtr reader = target->CreateInputIterator();
    // The output has bytes behind the source's end, say 1300 against 1000. They are cut off first,
    // so that the update lands exactly at offset 1000.
    if (output_size > source_size) {
        const bool own_file =
            !output_path.Empty() && AbsoluteOrEmpty(output_path) == AbsoluteOrEmpty(m_source.m_file_path);
        // Cutting a file while views of it are mapped fails on some platforms, and on others makes
        // later reads past the new end crash. The mapping is closed before the cut and set up
        // again after it.
        if (own_file) UnmapSource();
        const Int64 actual_file_size = output.Truncate(static_cast<Int64>(source_size));
        if (actual_file_size != static_cast<Int64>(source_size)) {
            Common::ReportText(KZR_SITE("actual_file_size == orig_file_size", "IncrementalSaveImpl"),
                               "Failed to truncate file -- does something hold a lock?");
        }
        if (own_file) RemapSource(source_size);
    }
    // Data-only copies just the part from source_size on and puts it at the end of the output.
    // Otherwise source and update are both copied, from the beginning.
    if (data_only) {
        reader->Seek(static_cast<Int64>(source_size), Filters::e_begin);
        output.Seek(0, Filters::e_end);
        // The offsets inside the update assume that exactly source_size bytes come before it. An
        // output of 800 bytes under a source of 1000 would shift each of them by 200, so the size
        // is checked before the first byte is written.
        if (static_cast<UInt64>(output.Tell()) != source_size) {
            Common::ReportText(KZR_SITE("seekable_sink_filter.Tell() == orig_file_size", "IncrementalSaveImpl"),
                               "File is not the expected size: will not write");
        }
    } else {
        reader->Seek(0, Filters::e_begin);
        if (can_seek) output.Seek(0, Filters::e_begin);
    }
    Filters::FilterReader from(reader.get());
    Filters::FilterWriter to(&output);
    to.WriteFilter(from);
    to.Flush();
}

// Appends when the path names the document's own file and saves a whole new file otherwise. After
// an append the document is attached to the grown file.
void SDFDocImpl::SaveIncrementalToPath(const std::string& path_utf8, UInt32 flags, iSaveProgress* progress,
                                       const char* header) {
    const bool own_file = m_source.m_input && !m_source.m_file_path.Empty() &&
                          PathOps::AbsolutePath(path_utf8) == AbsoluteOrEmpty(m_source.m_file_path);
    if (!own_file) {
        // The whole file (source and update) is new: written beside the
        // target and renamed over it.
        SaveFullToPath(path_utf8, flags, progress, header);
        return;
    }
    // Without this bit IncrementalSaveImpl would copy from offset 0 and overwrite the earlier
    // bytes of the file the document is still being read from.
    flags |= SDFDoc::e_incremental_data_only;
    // Taken before anything is written, because the handler below needs the old length to cut back
    // to.
    const UInt64 source_size = GetSourceSize();
    const UString path{StringRef(path_utf8)};
    Filters::StdFile file(path, Filters::StdFile::e_rw_mode, kFileBufferSize);
    try {
        IncrementalSaveImpl(file, flags, progress, header);
        // Kept inside the try block, so a failed sync also cuts the update off again.
        file.Sync();
    } catch (...) {
        // Whatever reached the file behind its old end goes again.
        try {
            // If 300 bytes were appended to a file of 1000, the size is 1300 and the file is cut
            // back to 1000. A file that didn't grow is left alone.
            if (static_cast<UInt64>(Filters::GetSeekableSize(file)) > source_size) {
                UnmapSource();
                file.Truncate(static_cast<Int64>(source_size));
                file.Sync();
                RemapSource(source_size);
            }
        } catch (const Common::Exception& e) {
            KZR_WARN("false", "Could not cut %s back to %llu bytes: %s", path_utf8.c_str(),
                     static_cast<unsigned long long>(source_size), e.GetMessage());
        }
        // A failed cut is merely logged above, so the caller gets the error that stopped the save,
        // not the one from the cleanup.
        throw;
    }
    // Comes before the assignment below, as it needs the old path as well as the new one.
    NotifyFileRenamed(m_source.m_file_path, path);
    m_source.m_file_path = path;
    AttachSavedOutput(std::make_unique<Filters::MappedFile>(path, 0));
}

// The stitched source --------------------------------------------------------------------------

Filters::MultipleFilterAdaptor& SDFDocImpl::GetStitchedFilter(const UString& path) {
    std::lock_guard<std::recursive_mutex> lock(m_load_mutex);
    std::unique_ptr<Filters::MultipleFilterAdaptor> adaptor =
        Filters::MakeMultipleFilterAdaptor(std::move(m_source.m_input));
    Filters::MultipleFilterAdaptor* stitched = adaptor.get();
    m_source.m_input = std::move(adaptor);
    if (!m_source.m_input) {
        Common::ReportText(KZR_SITE("m_attached_file.get()", "GetStitchedFilter"),
                           "Unable to save using MultipleFilterAdaptor");
    }
    // The parser keeps a plain pointer to its input and has to be pointed at the adaptor that now
    // owns the old one.
    if (m_parser) m_parser->SetInput(m_source.m_input.get());
    if (path.Empty()) return *stitched;

    std::string update = path.ConvertToUtf8();
    const std::string::size_type slash = update.find_last_of('/');
    // Looks for a dot behind the last slash only: "/tmp/v1.2/out" has no extension, "/tmp/out.bin"
    // has one. A path that doesn't exist and has no extension is taken for a directory and
    // created.
    const bool has_extension = update.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
    if (!PathOps::Exists(update) && !has_extension) PathOps::CreateDirectories(update);
    if (PathOps::IsDirectory(update)) {
        const std::string source = m_source.m_file_path.ConvertToUtf8();
        const std::string::size_type cut = source.find_last_of('/');
        // For a directory the file name comes from the source: "/docs/a.pdf" saved to "/upd" gives
        // "/upd/a.pdf.kzr_incr".
        update += "/" + (cut == std::string::npos ? source : source.substr(cut + 1)) + ".kzr_incr";
    }
    const UString update_path{StringRef(update)};
    // The last piece is already this file, so it is replaced by one opened for appending. If it is
    // the first piece too, the path names the source itself, which is refused.
    if (stitched->GetLastFilter()->GetFilePath() == update_path) {
        if (stitched->GetFirstFilter()->GetFilePath() == update_path) {
            Common::ReportText(KZR_SITE("save_filt->Front().GetFilePath() != path", "GetStitchedFilter"),
                               "cannot save incremental data to the original file");
        }
        // Held until the new piece is in place, so that a failed open can put it back and leave
        // the adaptor as it was.
        Filters::FilterPtr old_piece = stitched->PopBackFilter();
        try {
            stitched->PushBackSinkFilter(
                std::make_unique<Filters::StdFile>(update_path, Filters::StdFile::e_append_mode, kFileBufferSize));
        } catch (...) {
            stitched->AppendFilter(std::move(old_piece));
            throw;
        }
    } else {
        stitched->PushBackSinkFilter(
            std::make_unique<Filters::StdFile>(update_path, Filters::StdFile::e_write_mode, kFileBufferSize));
    }
    return *stitched;
}

std::unique_ptr<Filters::MultipleFilterAdaptor> SDFDocImpl::OpenStitchedWriter(UInt64 source_size) {
    // Every piece of the input, so that updates written earlier (after a
    // data-only save to memory) stay under the new one.
    Filters::FilterPtr source;
    if (m_source.m_input) {
        source = m_source.m_input->CreateInputIterator();
        source->Seek(0, Filters::e_begin);
    } else {
        // A document without input gets an empty first piece, so the size check below always has a
        // piece 0 to look at.
        source = std::make_unique<Filters::ExtBufInputFilter>(nullptr, 0);
    }
    auto writer = std::make_unique<Filters::MultipleFilterAdaptor>(std::move(source));
    // Only the first piece is trimmed. If it is 1200 bytes long and source_size is 1000, its last
    // 200 bytes are left out and what follows starts at 1000.
    if (writer->GetPieceSize(0) > static_cast<Int64>(source_size)) {
        writer->ResizePiece(0, static_cast<Int64>(source_size));
    }
    return writer;
}

// Attaching the document to its new bytes ------------------------------------------------------

void SDFDocImpl::ReOpen(Filters::FilterPtr input) {
    if (input && !(input->CanSeek() && input->IsInputFilter())) {
        Common::ReportText(
            KZR_SITE("(stream.get() == NULL || (stream->CanSeek() && stream->IsInputFilter()))", "ReOpen"),
            "The filter can't read or seek.");
    }
    // Before the parser is made over it: every read of the document then
    // goes through the wrapper.
    WrapClientInput(input);
    std::lock_guard<std::recursive_mutex> lock(m_load_mutex);
    // The new parser is built before any member changes, so if that throws, the document keeps its
    // old input and parser. After the swaps these locals hold the old pair.
    std::unique_ptr<ObjParser, ObjParserDeleter> parser;
    if (input) {
        input->Seek(0, Filters::e_begin);
        parser.reset(new ObjParser(this, input.get()));
    }
    std::swap(parser, m_parser);
    m_caches.m_resources.Clear();
    std::swap(input, m_source.m_input);
    m_source.m_no_file = m_source.m_input == nullptr;
    m_repair.m_repaired = false;
    // A save that fails after this reads the old input again.
    if (m_save.m_rollback) {
        m_save.m_rollback->KeepInput(std::move(input), std::move(parser));
    } else {
        // The old parser goes first, while the input it points to still exists.
        parser.reset();
    }
}

// Finds the mapped file directly or as the first piece of an adaptor; later pieces are not looked
// at. The casts rely on GetName() to tell the type, and any other filter gives null, which turns
// UnmapSource and RemapSource into no-ops.
Filters::MappedFile* SDFDocImpl::FindMappedSource(Filters::Filter* filter) {
    if (!filter) return nullptr;
    if (std::strcmp(filter->GetName(), "MultipleFilterAdaptor") == 0) {
        filter = static_cast<Filters::MultipleFilterAdaptor*>(filter)->GetFirstFilter();
    }
    if (!filter || std::strcmp(filter->GetName(), "MappedFile") != 0) return nullptr;
    return static_cast<Filters::MappedFile*>(filter);
}

// For an adaptor its pieces count as the document's own, but the adaptor itself does not. With no
// input, only null matches.
bool SDFDocImpl::IsOwnInputFilter(const Filters::Filter* filter) const {
    Filters::Filter* input = m_source.m_input.get();
    if (!input) return filter == nullptr;
    if (std::strcmp(input->GetName(), "MultipleFilterAdaptor") != 0) return filter == input;
    const auto* adaptor = static_cast<const Filters::MultipleFilterAdaptor*>(input);
    for (UInt32 i = 0; i < adaptor->GetFilterCount(); ++i) {
        if (adaptor->GetFilterAt(i) == filter) return true;
    }
    return false;
}

// Must be followed by RemapSource with the file's new size once the file has been cut. The mutex
// is recursive, so a caller may already hold it.
void SDFDocImpl::UnmapSource() {
    std::lock_guard<std::recursive_mutex> lock(m_load_mutex);
    Filters::MappedFile* mapped = FindMappedSource(m_source.m_input.get());
    if (!mapped) return;
    mapped->CloseMappings();
    m_source.m_input->Seek(0, Filters::e_begin);
    if (m_parser) m_parser->SetInput(m_source.m_input.get());
}

void SDFDocImpl::RemapSource(UInt64 size) {
    std::lock_guard<std::recursive_mutex> lock(m_load_mutex);
    Filters::MappedFile* mapped = FindMappedSource(m_source.m_input.get());
    if (!mapped) return;
    mapped->SetFileSize(static_cast<Int64>(size));
    m_source.m_input->Seek(0, Filters::e_begin);
    // Hands the parser its input again after the size has changed, with the position back at the
    // start.
    if (m_parser) m_parser->SetInput(m_source.m_input.get());
}

}  // namespace kzr::SDF
