// Full saves and the one writing pass every save runs: header, objects,
// cross-reference section, trailer, end marker.
//
// A save to a path never writes the target in place (except the append of
// an incremental update to the document's own file, SDFDocIncremental.cpp):
// the bytes go into a new file beside the target, which is flushed, synced
// and renamed over it, so that a failure at any point leaves the old file as
// it was and no partial file under the target's name. Whatever the save
// changed in the document goes back with it (SaveRollback): a save that
// fails leaves the document reading what it read before.
#include "SDF/SDFDocImpl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/PathOps.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MappedFile.h"
#include "Filters/MemoryFilter.h"
#include "Filters/MultipleFilterAdaptor.h"
#include "Filters/StdFile.h"
#include "SDF/Array.h"
#include "SDF/CompressedSnapshotList.h"
#include "SDF/Dict.h"
#include "SDF/FileRenameHook.h"
#include "SDF/FileStream.h"
#include "SDF/FontRegeneration.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/NumberTextCache.h"
#include "SDF/ObjParser.h"
#include "SDF/ObjStreamPack.h"
#include "SDF/ObjVisitor.h"
#include "SDF/ReplacingFile.h"
#include "SDF/SDFDoc.h"
#include "SDF/SaveContext.h"
#include "SDF/SaveMessages.h"
#include "SDF/SaveRollback.h"
#include "SDF/SecurityCrypto.h"
#include "SDF/SecurityHandler.h"
#include "SDF/Stream.h"
#include "SDF/XRefWrite.h"

namespace kzr::SDF {

namespace {

// Used both for the output that replaces a target file and for the file a SaveLock record holds
// open.
constexpr UInt64 kFileBufferSize = 64 * 1024;

// A null or non-name value gives false, so callers can pass the result of FindObj straight in. The
// match is exact and case-sensitive.
bool IsNameValue(Obj* value, const char* text) {
    return value && value->IsName() && std::strcmp(value->GetName(), text) == 0;
}

// Whether `candidate` (an entry, or the object it holds) is `entry`.
bool IsSameObject(const Obj* candidate, Indirect* entry) {
    if (!candidate) return false;
    // The trailer may hold either the reference itself or the object behind it, so both forms have
    // to match. The test below accepts an object that belongs to the entry but is not itself a
    // reference.
    if (candidate == entry) return true;
    return candidate->GetIndirect() == entry && !candidate->IsIndirect();
}

// A path for messages: ASCII, other characters as "\U" and four hex digits.
std::string AsciiForMessage(const UString& text) {
    // For example, a path with U+00E9 in it gives "\U00E9" at that place. With four digits the
    // escape takes seven bytes including the terminator, which fits the buffer of eight.
    std::string out;
    const int n = text.GetLength();
    for (int i = 0; i < n; ++i) {
        const Unicode c = text.GetAt(i);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\U%04X", static_cast<unsigned>(c));
            out += buffer;
        }
    }
    return out;
}

// Marks what the trailer reaches; follows references through a queue, so
// deep graphs do not recurse.
class MarkReferencedVst : public ContainerVisitor {
public:
    MarkReferencedVst(SDFDocImpl& doc, std::deque<Indirect*>& queue,
                      void (*set_null)(SDFDocImpl&, Indirect&)) noexcept
        : m_doc(doc), m_queue(queue), m_set_null(set_null) {}

    void Visit(Indirect& ref) override {
        // Marks belong to this document's own table, so references into another document, or to
        // entries flagged as document-owned, are left alone.
        if (ref.GetDocImpl() != &m_doc || ref.IsDocOwned()) return;
        if (ref.IsFree()) {
            // Object 0 heads the free list and is not repaired. Another free object that is still
            // referred to becomes a null object in use, so that the reference has something to
            // name in the written file.
            if (ref.GetObjNum() != 0) {
                KZR_WARN("false", "Corrupt file: a reference to a free object encountered.");
                m_set_null(m_doc, ref);
            }
            return;
        }
        if (!ref.IsMarked()) {
            // The mark is set before the entry is queued. An object reached twice, or through a
            // cycle such as page to parent to page, is therefore queued once and the walk ends.
            ref.SetMark(true);
            m_queue.push_back(&ref);
        }
    }
    using ContainerVisitor::Visit;

private:
    SDFDocImpl& m_doc;
    std::deque<Indirect*>& m_queue;
    void (*m_set_null)(SDFDocImpl&, Indirect&);
};

// The entry's object gives way to the document's shared Null (in use,
// dirty), as for object and cross-reference streams of the input that a
// full save drops.
void ReplaceWithNull(SDFDocImpl& doc, Indirect& entry) {
    // The number stays in use, so references to it still resolve, now to null. The dirty flag
    // makes the change part of what has to be written.
    entry.ReleaseRefObj();
    entry.InitRefObj(doc.GetSharedNull());
    entry.SetEntryType(Indirect::e_used);
    entry.SetDirty(true, nullptr);
}

}  // namespace

// Save operations ----------------------------------------------------------------

void SDFDocImpl::SaveToPath(const UString& path, UInt32 flags, iSaveProgress* progress, const char* header) {
    // The rollback is built before the first change to the save state and committed in the last
    // statement. An exception anywhere between the two leaves it uncommitted.
    SaveRollback rollback(*this);
    m_save.m_hex_strings = (flags & SDFDoc::e_all_strings_hex) != 0;
    if (path.Empty()) Common::ReportText(KZR_SITE("!upath.Empty()", "SaveToPath"), "Cannot save to empty path");
    // The catalog check takes the flags by reference and clears its own bit from them. It runs
    // outside the try block, so its message reaches the caller without the save-failed prefix.
    CheckCatalogBeforeSave(flags);
    ConfirmIncremental(flags);
    try {
        const std::string target = path.ConvertToUtf8();
        if (flags & SDFDoc::e_incremental) {
            SaveIncrementalToPath(target, flags, progress, header);
        } else {
            SaveFullToPath(target, flags, progress, header);
        }
    } catch (const Common::Exception& e) {
        // The site and code of the first error are kept and just the text gains a prefix. The
        // handlers rely on ReportText leaving by exception: if it returned, control would fall
        // through to the commit below.
        Common::ReportText(SiteOf(e), (std::string(kFileSaveFailed) + e.GetMessage()).c_str(), e.GetCode());
    } catch (const std::exception& e) {
        Common::ReportText(KZR_SITE("false", "SaveToPath"), (std::string(kFileSaveFailed) + e.what()).c_str());
    } catch (...) {
        Common::ReportText(KZR_SITE("false", "SaveToPath"), kFileSaveUnknown);
    }
    rollback.Commit();
}

// SaveToPath comes here with the incremental flag clear. With the flag set, the update goes
// through the same replacing file instead of being appended in place.
void SDFDocImpl::SaveFullToPath(const std::string& path_utf8, UInt32 flags, iSaveProgress* progress,
                                const char* header) {
    SaveThroughReplacingFile(path_utf8, flags, [&](Filters::Filter& out) {
        if (flags & SDFDoc::e_incremental) {
            IncrementalSaveImpl(out, flags, progress, header);
        } else {
            SaveToStreamImpl(out, flags, progress, header, nullptr);
        }
    });
}

void SDFDocImpl::SaveThroughReplacingFile(const std::string& path_utf8, UInt32 flags,
                                          const std::function<void(Filters::Filter&)>& write) {
    // The order is fixed: write, flush, end the filter's life, finish the new file, then rename
    // it. The inner scope closes the filter before Finish, so no bytes are left in its buffer when
    // the file is completed.
    ReplacingFile file(path_utf8);
    {
        Filters::StdFile out(file.Stream(), file.TempPath().c_str(), Filters::StdFile::e_write_mode, kFileBufferSize);
        write(out);
        out.Flush();
    }
    file.Finish();
    std::string error;
    if (!file.Replace(error)) {
        // The objects now lie in the new file: the document reads from it
        // where it is, and it stays.
        file.Keep();
        const UString temp_path(StringRef(file.TempPath()));
        AttachSavedOutput(std::make_unique<Filters::MappedFile>(temp_path, 0));
        m_save.m_save_path = temp_path;
        m_save.m_save_flags = flags;
        // ReportText leaves by exception, so the statements below run only after a rename that
        // worked.
        Common::ReportText(KZR_SITE("success", "SaveToPath"), error.c_str());
    }
    const UString saved(StringRef(file.Target()));
    // The notification needs the old path and the new one together, so it comes before the stored
    // path is overwritten. The mapped file is opened last, under the final name.
    NotifyFileRenamed(m_source.m_file_path, saved);
    m_source.m_file_path = saved;
    AttachSavedOutput(std::make_unique<Filters::MappedFile>(saved, 0));
}

// The returned buffer belongs to the memory filter, and that filter is handed to the document as
// its new source. The caller gets a view of the bytes, not ownership, and it lasts no longer than
// the document keeps that source.
void SDFDocImpl::SaveToBuffer(const UInt8*& out_buf, UInt64& out_size, UInt32 flags, iSaveProgress* progress,
                              const char* header) {
    SaveRollback rollback(*this);
    m_save.m_hex_strings = (flags & SDFDoc::e_all_strings_hex) != 0;
    CheckCatalogBeforeSave(flags);
    ConfirmIncremental(flags);
    try {
        const UInt64 source_size = GetSourceSize();
        // The starting size is the source's size but at least 64 KiB: a source of 2,000 bytes
        // gives 65,536, one of 10,000,000 bytes gives 10,000,000.
        auto memory = std::make_unique<Filters::MemoryFilter>(std::max<UInt64>(65536, source_size), false);
        // The plain pointer stays usable after the owner is moved, first into the stitched writer
        // and later into the document's source.
        Filters::MemoryFilter* bytes = memory.get();
        Filters::FilterPtr new_source;
        if ((flags & SDFDoc::e_incremental) && (flags & SDFDoc::e_incremental_data_only)) {
            // The update goes behind the source; the buffer holds only it.
            std::unique_ptr<Filters::MultipleFilterAdaptor> target = OpenStitchedWriter(source_size);
            target->PushBackSinkFilter(std::move(memory));
            IncrementalSaveImpl(*target, flags, progress, header);
            // The sink is taken out, switched to reading and put back behind the source as a
            // readable part. With a source of 5,000 bytes and an update of 700, out_size is 700
            // while the document goes on reading 5,700 bytes. The count is taken before the filter
            // changes to reading.
            Filters::FilterPtr sink = target->PopBackFilter();
            out_size = bytes->Count();
            bytes->SetAsInputFilter();
            target->AppendFilter(std::move(sink));
            new_source = std::move(target);
        } else {
            if (flags & SDFDoc::e_incremental) {
                IncrementalSaveImpl(*bytes, flags, progress, header);
            } else {
                SaveToStreamImpl(*bytes, flags, progress, header, nullptr);
            }
            out_size = bytes->Count();
            bytes->SetAsInputFilter();
            new_source = std::move(memory);
        }
        out_buf = bytes->GetBuffer();
        AttachSavedOutput(std::move(new_source), out_buf, out_size);
        // The document no longer reads from a file: a later save to its old
        // path must not append to bytes it does not hold.
        m_source.m_file_path = UString();
    } catch (const Common::Exception& e) {
        Common::ReportText(SiteOf(e), (std::string(kBufferSaveFailed) + e.GetMessage()).c_str(), e.GetCode());
    } catch (const std::exception& e) {
        Common::ReportText(KZR_SITE("false", "SaveToBuffer"), (std::string(kBufferSaveFailed) + e.what()).c_str());
    } catch (...) {
        Common::ReportText(KZR_SITE("false", "SaveToBuffer"), kBufferSaveUnknown);
    }
    // Reached only when the new source is attached and both output parameters are set.
    rollback.Commit();
}

void SDFDocImpl::SaveToFilter(Filters::Filter& output, UInt32 flags, iSaveProgress* progress, const char* header) {
    SaveRollback rollback(*this);
    CheckCatalogBeforeSave(flags);
    const UInt64 source_size = GetSourceSize();
    const UString& out_path = output.GetFilePath();
    const bool can_seek = output.CanSeek();
    // An output that cannot seek has no known size. The value -1 stands for that and cannot equal
    // a real source size in the comparison below.
    const Int64 out_size = can_seek ? Filters::GetSeekableSize(output) : -1;
    const bool same_file = !out_path.Empty() && out_path == m_source.m_file_path;
    // True when the output appears to hold the source already: its size equals the source's, it
    // has the same path, or its size equals that of the open input. An update can then be written
    // straight behind what is there.
    const bool at_source_end = out_size == static_cast<Int64>(source_size) || same_file ||
                               (m_source.m_input && out_size == Filters::GetSeekableSize(*m_source.m_input));
    ConfirmIncremental(flags);
    // The file already holds the old bytes, so an incremental save must add just the update.
    // Writing the source again would duplicate it.
    if (same_file && (flags & SDFDoc::e_incremental)) flags |= SDFDoc::e_incremental_data_only;
    const bool data_only = (flags & SDFDoc::e_incremental_data_only) != 0;
    try {
        // Writing directly needs an output that can seek and, for a data-only update, one that
        // already ends where the source ends. Take a data-only update of a 5,000-byte source into
        // an empty file: its offsets must count from 5,000, which the empty file cannot provide,
        // so the update is built in memory first.
        const bool direct = can_seek && (at_source_end || !data_only);
        Filters::Filter* target = &output;
        std::unique_ptr<Filters::MemoryFilter> memory;
        std::unique_ptr<Filters::MultipleFilterAdaptor> stitched;
        Filters::Filter* update = nullptr;
        if (!direct) {
            // The sum source_size + 65536 below would wrap around for a size this close to the
            // limit and ask for a tiny buffer.
            if (source_size > std::numeric_limits<UInt64>::max() - 64 * 1024) {
                Common::ReportText(
                    KZR_SITE("orig_file_size <= (std::numeric_limits<UInt64>::max()-64*1024)", "SaveToFilter"),
                    "file size too large");
            }
            memory = std::make_unique<Filters::MemoryFilter>(data_only ? 65536 : source_size + 65536, false);
            // Kept as a plain pointer because ownership may move into the stitched writer, and the
            // copy to the output further down still needs the update's bytes on their own.
            update = memory.get();
            target = memory.get();
        }
        if (flags & SDFDoc::e_incremental) {
            if (!direct) {
                // The stitched writer makes positions continue from the end of the source, so
                // offsets in the update come out right although its bytes collect in memory. A
                // full save without direct access keeps the memory filter as its target.
                stitched = OpenStitchedWriter(source_size);
                stitched->PushBackSinkFilter(std::move(memory));
                target = stitched.get();
            }
            IncrementalSaveImpl(*target, flags, progress, header);
        } else {
            SaveToStreamImpl(*target, flags, progress, header, nullptr);
        }
        target->Flush();
        // Created after the flush, so that it sees every byte written. For a direct save it reads
        // the output itself, otherwise the memory or stitched copy.
        Filters::FilterPtr reader = target->CreateInputIterator();
        reader->Seek(0, Filters::e_begin);
        if (!direct) {
            // A data-only save sends just the update to the output, while the document keeps
            // reading source and update stitched together. In the other case the whole result is
            // copied, and the reader has to be rewound because the copy moved its position.
            if (stitched && data_only) {
                Filters::FilterPtr new_bytes = update->CreateInputIterator();
                new_bytes->Seek(0, Filters::e_begin);
                Filters::CopyFilter(*new_bytes, output, 0);
            } else {
                Filters::CopyFilter(*reader, output, 0);
                reader->Seek(0, Filters::e_begin);
            }
        }
        // The path is fetched before the reader is moved into the document, and the old path is
        // overwritten only after the notification has been given both.
        const UString reader_path = reader->GetFilePath();
        AttachSavedOutput(std::move(reader));
        NotifyFileRenamed(m_source.m_file_path, reader_path);
        m_source.m_file_path = reader_path;
    } catch (const Common::Exception& e) {
        Common::ReportText(SiteOf(e), (std::string(kFileSaveFailed) + e.GetMessage()).c_str(), e.GetCode());
    } catch (const std::exception& e) {
        Common::ReportText(KZR_SITE("false", "SaveToFilter"), (std::string(kFileSaveFailed) + e.what()).c_str());
    } catch (...) {
        Common::ReportText(KZR_SITE("false", "SaveToFilter"), kFileSaveUnknown);
    }
    rollback.Commit();
}

// The writing pass -----------------------------------------------------------------

void SDFDocImpl::SaveToStreamImpl(Filters::Filter& output, UInt32 flags, iSaveProgress* progress,
                                  const char* header, SaveContext* context) {
    // The layouts exclude one another in a fixed order: linear wins over pruning, and both win
    // over incremental. A call with all three flags set is therefore a linear full save, and
    // everything below tests these locals rather than the raw flags.
    const bool linear = (flags & SDFDoc::e_linear_layout) != 0;
    const bool pruning = (flags & SDFDoc::e_drop_unreachable) != 0 && !linear;
    const bool incremental = (flags & SDFDoc::e_incremental) != 0 && !linear && !pruning;
    bool stream_form = (flags & SDFDoc::e_no_object_streams) == 0;
    // An update follows the form its file already uses. A file with a classic table gets a table
    // again, even though the flags alone would have chosen a cross-reference stream.
    if (incremental && !m_source.m_header.empty()) stream_form = m_source.m_has_xref_stream;
    if (m_history.m_undo && !incremental) m_history.m_undo.load()->ResetForFullSave();
    // Numbers read from the file and left unchanged are written with the
    // text they had there.
    SaveContext own_context;
    if (!context) context = &own_context;
    NumberTextCache own_number_texts;
    if (!context->mp_number_text_state) own_number_texts.AttachTo(*context);
    NumberTextCache* number_texts = AttachedNumberTexts(context);

    // A save that signs first marks the form as signed and locks fields,
    // and always writes the signature dictionary (its room is reserved
    // where it is written).
    UpdateAcroFormForSigs();
    const bool signing = m_form.m_sig_manager.IsPending();
    // Marking the dictionary dirty keeps an incremental save from skipping it as unchanged.
    if (signing) m_form.m_sig_manager.GetPendingSignatureDict()->SetDirty(true, nullptr);

    // Nothing to do.
    const bool any_dirty = signing || m_xref.Dirty().KeyCount() > m_xref.UnmarkedCount();
    if (!NeedsFullSave() && !any_dirty) {
        // An update without changes adds nothing at all, not even an empty section.
        if (incremental) return;
        // A repaired table is not what the file says: its bytes are not
        // copied as a save of it.
        if (m_source.m_input && !m_repair.m_repaired && !m_history.m_undo &&
            (flags == 0 || flags == m_save.m_save_flags)) {
            CopyOriginalFile(output);
            return;
        }
    }
    if (!incremental) m_xref.MergeOverflow();

    // Prepare the document.
    FinalizeEditedFonts();
    // These steps can alter objects, so they come before objects are packed and before the first
    // byte is written. The two returned objects are compared with each entry below, to write them
    // without encryption.
    Obj* encrypt_obj = PrepareTrailer(progress);
    Obj* metadata_obj = PrepareUnencryptedMetadata();

    // Numbers left from an earlier save would make the loop below skip objects that this save has
    // not packed.
    m_save.m_packed.clear();
    if (linear) {
        // Renumbering moves the objects away from their places in the file.
        if (number_texts) number_texts->RememberPlaces(*this);
        m_doc->LinO(stream_form, context);
    } else if (!incremental && stream_form) {
        CompressObjects(*m_doc, m_save.m_packed);
    }

    if (m_history.m_undo && incremental) {
        // A result of zero means there is no new chain and the old start offset stands. Otherwise
        // the offset becomes the one that the section written below links back to. This runs
        // before the writer is created, so the start position already lies behind these bytes.
        if (const UInt64 chain = m_history.m_undo.load()->WriteIncrements(output)) m_xref.m_startxref = chain;
    }
    Filters::FilterWriter writer(&output);
    const UInt64 start = writer.Position();
    if (!incremental) {
        // A null or an empty header text both select the default. The text is remembered because a
        // later incremental save tests whether the document has a header.
        const char* text = header && *header ? header : "%PDF-1.7";
        m_source.m_header = text;
        writer.WriteString(text);
        static const unsigned char kBinaryMark[8] = {0x0D, 0x25, 0xE2, 0xE3, 0xCF, 0xD3, 0x0D, 0x0A};
        writer.WriteBuffer(kBinaryMark, sizeof kBinaryMark);
    }
    // Runs after the trailer is prepared, since the walk starts there, and before the loop, which
    // frees what carries no mark. It can also turn free entries into null objects that the loop
    // then has to write.
    if (pruning) MarkReachable();

    Indirect* zero = m_xref.Get(0);
    KZR_VERIFY(zero != nullptr, "The document has no trailer.");
    // Entry 0 holds the trailer as its object and heads the free list as well. Being free, it is
    // passed over by the loop and not written as an ordinary object.
    zero->SetEntryType(Indirect::e_free);
    // An update section starts on a line of its own: the file before it
    // need not end with an end-of-line.
    bool started = false;
    // Besides the line break, the flag records that the update has something to say. If it is
    // still false after the loop, no cross-reference section or end marker is written.
    auto start_section = [&]() {
        if (!started && incremental) writer.WriteUChar('\n');
        started = true;
    };
    if (zero->IsDirty()) start_section();

    UInt32 highest_gen = 0;
    Indirect* last_written = nullptr;
    const UInt32 count = m_xref.size();
    for (UInt32 num = 0; num < count; ++num) {
        if (progress) progress->Step();
        Indirect* entry = m_xref.Get(num);
        if (!entry) {
            KZR_WARN("false", "NULL XRef entry");
            // A gap in the table is filled with a free entry, because the table writer
            // dereferences the entry for each number without a test.
            entry = new Indirect(this, nullptr, 0, num, 0, Indirect::e_free);
            m_xref.Set(num, entry);
            if (!incremental) entry->SetDirty(true, nullptr);
            continue;
        }
        if (entry->IsFree()) {
            // A freed object has no body to write, but its deletion must appear in the
            // cross-reference rows, so it opens the update section.
            if (incremental && entry->IsDirty()) start_section();
            continue;
        }
        if (incremental && !entry->IsDirty()) continue;

        // The set holds the numbers of the packed objects and also of the object streams made to
        // carry them. The stream's type, tested below, tells the two apart.
        const bool packed = m_save.m_packed.count(num) != 0;
        bool own_object_stream = false;
        bool inspect_failed = false;
        Obj* object = nullptr;
        try {
            object = entry->GetRefObj();
        } catch (const Common::Exception& e) {
            // Running out of resources says nothing about the object, so it ends the save. Other
            // load errors are damage in that one object, and the pass goes on.
            if (Common::IsResourceFailure(e)) throw;
            KZR_WARN("false", "Error loading the object. %s", e.GetMessage());
            inspect_failed = true;
        } catch (...) {
            KZR_WARN("false", "Error loading the object. ");
            inspect_failed = true;
        }
        // In a full save the old bytes will be gone, so an unreadable object is written as null
        // and its number stays valid.
        if (inspect_failed) {
            if (!incremental) ReplaceWithNull(*this, *entry);
        } else if (object->IsStream()) {
            Obj* type = object->FindObj(Name("Type"));
            if (IsNameValue(type, "ObjStm")) {
                if (packed) {
                    // A stream made for this save is written as it stands. One that came from the
                    // input is instead unpacked below, and its objects are written anew.
                    own_object_stream = true;
                } else {
                    bool unpacked = false;
                    try {
                        KZR_VERIFY(m_parser != nullptr, "The document has no file to read the objects from.");
                        // Loading uses the shared parser, so it is done under the document's load
                        // lock, which is recursive and may already be held by this thread.
                        std::lock_guard<std::recursive_mutex> lock(m_load_mutex);
                        m_parser->LoadCompressedObjects(*entry);
                        unpacked = true;
                    } catch (const Common::Exception& e) {
                        if (Common::IsResourceFailure(e)) throw;
                        // Without its type the stream is written as a plain one, so that a reader
                        // does not take it for a usable object stream. Since it was not unpacked,
                        // it is not replaced by null either.
                        object->Erase(Name("Type"));
                        KZR_WARN("false", "Error loading compressed object stream. %s", e.GetMessage());
                    }
                    // An incremental save leaves the stream in place, as unchanged objects in the
                    // earlier part of the file are still read from it.
                    if (unpacked && !incremental) {
                        // Objects numbered after the stream are written
                        // after it is gone: their texts are read from its
                        // place in the file.
                        if (number_texts) number_texts->RememberObjectStream(*entry);
                        ReplaceWithNull(*this, *entry);
                    }
                }
            } else if (IsNameValue(type, "XRef") && !incremental) {
                ReplaceWithNull(*this, *entry);
            }
        }

        // The page placeholder cannot be freed; it is kept like a reached
        // object.
        if (pruning && !entry->IsMarked() && !packed && !entry->IsDummyPage()) {
            FreeObj(entry);
            continue;
        }
        if (incremental) start_section();
        // Set before packed objects are skipped, as the cross-reference section describes them
        // too. The generation below works the same way: an object at index 199 of its stream
        // raises the highest value to 199, although its real generation is 0.
        last_written = entry;
        // A packed entry's generation field holds its index in its object
        // stream, which the third field of a cross-reference stream must hold.
        highest_gen = std::max<UInt32>(highest_gen, entry->GetEntryType() == Indirect::e_compressed
                                                        ? entry->GetGenWord()
                                                        : entry->GetGenNum());
        // A packed object's bytes already lie inside its object stream. One that failed to load
        // has just become a null object in use, so it is written here on its own.
        if (packed && !own_object_stream && !inspect_failed) continue;
        // An entry whose offset the undo history keeps gets no second body. It has already opened
        // the section and counted towards the highest generation.
        if (m_history.m_undo && incremental && m_history.m_undo.load()->KeepsWrittenOffset(*entry, start)) continue;

        // The entry leaves its old object stream and is written on its own. Object 12 at index 7
        // would otherwise carry 7 as its generation; after the reset it is written as generation
        // 0.
        if (entry->GetEntryType() == Indirect::e_compressed) entry->SetGenWord(0);
        const UInt64 position = writer.Position();
        {
            const Obj* current = entry->Resolve(false);
            // The encryption dictionary must be readable before a key exists, and metadata may be
            // left readable on purpose. Both are looked for as the entry or as the object it
            // holds.
            const bool exempt = IsSameObject(encrypt_obj, entry) || (current && current == encrypt_obj) ||
                                IsSameObject(metadata_obj, entry) || (current && current == metadata_obj);
            std::optional<SecuritySuspender> plain;
            // Encryption is suspended for this one entry: the optional ends with the enclosing
            // block, and the next object is encrypted again.
            if (exempt) plain.emplace(*this);
            // The signature writer takes only entries that it recognises, and a false result sends
            // the entry down the ordinary path.
            if (!m_form.m_sig_manager.WriteSignatureDictionaryWithReservedPadding(writer, *entry))
                WriteIndirectObject(writer, *entry, context);
        }
        if (entry->GetEntryType() == Indirect::e_compressed) entry->SetEntryType(Indirect::e_used);
        // The new offset is stored only after the body is written. Until then the entry points to
        // its old place, from which parts of the object may still have to be read.
        entry->SetOffset(position);
    }

    {
        // The cross-reference data and the trailer have to be readable without a key, so
        // encryption is off until they are flushed.
        SecuritySuspender plain(*this);
        if (!incremental || started) {
            WriteXRefAndTrailer(writer, (flags & SDFDoc::e_no_xref_table) != 0, incremental, stream_form, highest_gen,
                                last_written);
            // Remembered so that the next incremental save picks the same form.
            m_source.m_has_xref_stream = stream_form;
            writer.WriteString("%%EOF\n");
        }
        writer.FlushAll();
    }
    // The file is complete: byte ranges, then the signature over them. A
    // failure leaves no file, and the save's rollback the document as it was.
    if (signing) SignAfterSaving(output);
    // A full save writes its header at the start: offsets of later updates
    // count from there.
    if (!incremental && start == 0) m_xref.m_section_info = 0;

    // Only now, with all objects written, may the reading handler change. Objects loaded during
    // the pass came from the old file and needed the old one.
    AdoptWrittenSecurity();
    if (m_history.m_undo) {
        // The history learns of the save once the document reads it.
        const UInt64 end = writer.Position();
        const UInt64 xref_offset = m_xref.m_startxref;
        // The offsets are captured by value, because the locals are gone when the action runs. The
        // history is fetched again at that time and may be null by then.
        AtSaveAttach([this, incremental, end, xref_offset]() {
            if (CompressedSnapshotList* undo = m_history.m_undo.load()) {
                if (incremental) {
                    undo->RecordSavedPoint(end, xref_offset);
                } else {
                    undo->RebaseAfterFullSave(end, xref_offset);
                }
            }
        });
    }
}

void SDFDocImpl::AdoptWrittenSecurity() {
    // The handler that encrypted the output is duplicated for reading it back. A null result means
    // that the new file is not encrypted.
    SecurityHandlerPtr reading =
        m_security.m_std_sec_hdlr ? SecurityHandlerPtr(m_security.m_std_sec_hdlr->Duplicate().release()) : nullptr;
    // After the swap, the local holds the handler for the old file, which goes to the rollback
    // below. Without a rollback it is released here.
    std::swap(reading, m_security.m_sec_hdlr);
    if (m_security.m_std_sec_hdlr) {
        // With the changed flag left set, NeedsFullSave would go on reporting work after the save
        // was done.
        m_security.m_std_sec_hdlr->SetChanged(false);
        if (m_security.m_sec_hdlr) m_security.m_sec_hdlr->SetChanged(false);
    }
    // The old file is read with the old handler, should the save fail.
    if (m_save.m_rollback) m_save.m_rollback->KeepReadingHandler(std::move(reading));
}

// Writes the section in the chosen form, then marks the entries clean and records where the
// section starts. It reads the dirty flags to choose the rows of an update, so they can be cleared
// only at the end.
void SDFDocImpl::WriteXRefAndTrailer(Filters::FilterWriter& writer, bool no_table, bool update_section,
                                     bool stream_form, UInt32 highest_gen, Indirect* last_written) {
    Indirect* zero = m_xref.Get(0);
    Obj* trailer = zero->Resolve(false);
    KZR_VERIFY(trailer != nullptr, "The document has no trailer.");
    const UInt64 position = writer.Position();
    const UInt64 header_offset = update_section ? m_xref.m_section_info : 0;
    // Offsets count from the header, not from the first byte of the file. With a header offset of
    // 20 and a position of 5,020 the result is 5,000. The minimum keeps a position smaller than
    // the header offset from wrapping around, giving 0.
    const UInt64 xref_offset = position - std::min<UInt64>(header_offset, position);

    if (stream_form) {
        // The offset of entry 0 names the first free number. Freeing the temporary stream object
        // would put its number there, so the old head is saved here and restored afterwards.
        const UInt64 free_head = zero->GetOffset();
        Indirect* stream = CreateIndirectStream(*m_doc, nullptr, 0);
        highest_gen = std::max<UInt32>(highest_gen, stream->GetGenNum());
        const UInt64 last_num = last_written ? last_written->GetObjNum() : 0;
        // Read after the stream object is created, so that the section also covers the stream's
        // own number.
        const UInt32 count = m_xref.size();
        // The second field of a row holds either a byte offset or the number of an object stream,
        // so its width must fit the larger of the two.
        WriteCompressedXRefImpl(m_xref, writer, update_section, 0, count - 1, std::max(position, last_num),
                                highest_gen, xref_offset, 0, *stream);
        // The number is not offered again: the file just written uses it.
        FreeObj(stream);
        zero->SetOffset(free_head);
    } else {
        const UInt32 count = m_xref.size();
        // Without a table the trailer stands alone: no rows are written here, and the start offset
        // is left out further down.
        if (no_table) {
            writer.WriteString("trailer\r");
        } else {
            writer.WriteString("xref\r");
            if (update_section) {
                // Dirty entries are grouped into runs of consecutive numbers. If 0, 4, 5 and 9 are
                // dirty, the headings are "0 1", "4 2" and "9 1". Freed entries are dirty as well
                // and get their rows here.
                for (UInt32 num = 0; num < count;) {
                    Indirect* entry = m_xref.Get(num);
                    if (!entry || !entry->IsDirty()) {
                        ++num;
                        continue;
                    }
                    UInt32 end = num + 1;
                    while (end < count && m_xref.Get(end) && m_xref.Get(end)->IsDirty()) ++end;
                    writer.WriteUInt32(num);
                    writer.WriteUChar(' ');
                    writer.WriteUInt32(end - num);
                    writer.WriteUChar('\r');
                    for (; num < end; ++num) WriteXRefRow(writer, *m_xref.Get(num), header_offset);
                }
            } else {
                writer.WriteString("0 ");
                writer.WriteUInt32(count);
                writer.WriteUChar('\r');
                // A full save writes one run without gaps from 0 to count - 1. It relies on the
                // writing loop having filled empty slots with free entries.
                for (UInt32 num = 0; num < count; ++num) WriteXRefRow(writer, *m_xref.Get(num), 0);
            }
            writer.WriteString("trailer\r");
        }
        trailer->Put(Name("Size"), new Number(static_cast<double>(count)));
        if (update_section) {
            // The stored offset still belongs to the previous section at this point, since it is
            // replaced only at the end of the function.
            trailer->Put(Name("Prev"), new Number(static_cast<double>(m_xref.m_startxref)));
        } else {
            // A full save has no earlier section, and a link left from the input would point into
            // bytes that are no longer there.
            trailer->Erase(Name("Prev"));
        }
        if (auto* stream = dynamic_cast<Stream*>(trailer)) {
            // Read from a cross-reference stream: its dictionary without
            // what only the stream needed.
            for (const char* key : {"Type", "Length", "W", "Index", "Filter", "DecodeParms"})
                stream->Erase(Name(key));
            stream->GetDict().Write(writer, nullptr);
        } else {
            // An offset of an additional cross-reference stream refers to the old file's layout,
            // so it must not be carried over.
            trailer->Erase(Name("XRefStm"));
            trailer->Write(writer, nullptr);
        }
        writer.WriteUChar('\r');
    }
    if (!no_table) {
        writer.WriteString("startxref\r");
        writer.WriteUInt64(xref_offset);
        writer.WriteUChar('\r');
    }

    // The page placeholder refuses SetDirty: it stays dirty, as it is never
    // written.
    const UInt32 count = m_xref.size();
    for (UInt32 num = 0; num < count; ++num) {
        Indirect* entry = m_xref.Get(num);
        if (entry && !entry->IsDummyPage()) entry->SetDirty(false, nullptr);
    }
    zero->ClearModified();
    // The next incremental update links back to this offset, and the undo history is given the
    // same value.
    m_xref.m_startxref = xref_offset;
}

// Pruning ---------------------------------------------------------------------------

void SDFDocImpl::SetObjectAsNull(Indirect& entry) {
    ReplaceWithNull(*this, entry);
    // Without the mark, the pruning loop would free the entry again and leave the reference
    // dangling. The entry need not be queued, as a null object refers to nothing.
    entry.SetMark(true);
}

void SDFDocImpl::MarkReachable() {
    // Marks left from an earlier walk would keep unreachable objects in the file.
    ClearMarks();
    Obj* trailer = GetTrailer();
    if (!trailer) return;
    std::deque<Indirect*> queue;
    MarkReferencedVst visitor(*this, queue, [](SDFDocImpl& doc, Indirect& entry) { doc.SetObjectAsNull(entry); });
    trailer->Accept(visitor);
    // The queue takes the place of recursion: visiting an object adds the unmarked ones it refers
    // to, until none are left. An object that fails to load does not stop the walk over the rest.
    while (!queue.empty()) {
        Indirect* entry = queue.front();
        queue.pop_front();
        try {
            entry->AcceptRefObj(visitor);
        } catch (const Common::Exception& e) {
            // An object that cannot be read keeps its mark: it is written
            // as whatever it loads as, never dropped on a guess.
            if (Common::IsResourceFailure(e)) throw;
        }
    }
}

// Preparing the document --------------------------------------------------------------

void SDFDocImpl::FinalizeEditedFonts() {
    Obj* trailer = GetTrailer();
    if (!trailer || !trailer->FindObj(Name("Root")) || !m_private) return;
    Obj* fonts = m_private->FindObj(Name("Font"));
    if (!fonts || !fonts->IsDict()) return;
    std::vector<std::string> keys;
    // Rebuilding the used glyphs and merging the ToUnicode supplements
    // belong to the font layer; a font it could not rebuild is written as
    // it was, without the working keys.
    if (iFontRegenerator* regenerator = GetFontRegenerator()) regenerator->RegenerateFonts(*m_doc, *fonts);
    // The keys are copied first, because erasing entries while walking the dictionary would upset
    // the iteration. They are collected after the regeneration, so they match what it left behind.
    for (auto it = fonts->DictBegin(); it != fonts->DictEnd(); ++it) keys.emplace_back(it->first->GetName());
    for (const std::string& key : keys) {
        Obj* font = fonts->FindObj(Name(key));
        if (font && font->IsDict()) {
            for (const char* working : {"__kzrGlyphWidths", "__kzrScaling", "_kzrGlyphRounding", "__toUnicodeSup",
                                        "_Subst", "_kzrKeepAscentDescentBox"})
                font->Erase(Name(working));
        }
        // Taken off the private list, so that a later save does not process the font again unless
        // it is listed anew.
        fonts->Erase(Name(key));
    }
}

// Returns the metadata stream if the security settings leave it unencrypted, otherwise null. The
// caller suspends encryption while writing the returned object. A Crypt filter at the head of the
// filter list tells readers that the document's encryption does not apply to it.
Obj* SDFDocImpl::PrepareUnencryptedMetadata() {
    if (!m_security.m_std_sec_hdlr || m_security.m_std_sec_hdlr->EncryptsMetadata()) return nullptr;
    Obj* trailer = GetTrailer();
    if (!trailer || !trailer->FindObj(Name("Root"))) return nullptr;
    Obj* root = GetRoot();
    if (!root || !(root->IsDict())) return nullptr;
    Obj* metadata = root->FindObj(Name("Metadata"));
    if (!metadata || !metadata->IsStream()) return nullptr;

    Obj* filter = metadata->FindObj(Name("Filter"));
    Obj* list = nullptr;
    if (!filter) {
        // Put returns the position of the entry, whose second member is the stored array. The name
        // is inserted further down through this pointer.
        list = metadata->Put(Name("Filter"), new Array())->second;
    } else if (filter->IsIndirect() && filter->IsFree()) {
        // A filter reference to a freed object names no filter, so it is treated like a missing
        // one.
        list = metadata->Put(Name("Filter"), new Array())->second;
    } else if (filter->IsName()) {
        auto* names = new Array();
        // A single filter name is turned into a list so that another can go before it:
        // /FlateDecode ends up as [/Crypt /FlateDecode].
        names->PushBack(new Name(filter->GetName()));
        list = metadata->Put(Name("Filter"), names)->second;
    } else if (filter->IsArray()) {
        if (filter->IsIndirect()) {
            // An indirect array may be shared with other streams. The stream gets its own copy,
            // since adding Crypt to the shared one would change their filters as well.
            list = metadata->Put(Name("Filter"), filter->Resolve(true)->Clone())->second;
        } else {
            list = filter;
        }
    } else {
        list = metadata->Put(Name("Filter"), new Array())->second;
    }
    // A second save finds Crypt in place already.
    if (!(list->Size() > 0 && IsNameValue(list->GetAt(0), "Crypt"))) list->Insert(0, new Name("Crypt"));
    return metadata;
}

// Small pieces ------------------------------------------------------------------------

void SDFDocImpl::CheckCatalogBeforeSave(UInt32& flags) {
    const bool allowed = (flags & SDFDoc::e_allow_missing_catalog) != 0;
    // The bit is meant for this check alone. Left set, it would defeat the later test for a save
    // without special flags, which allows the original file to be copied.
    flags &= ~static_cast<UInt32>(SDFDoc::e_allow_missing_catalog);
    if (allowed) return;
    // What a reader needs first: a file without them has no pages at all.
    const char* missing = nullptr;
    try {
        Obj* trailer = GetTrailer();
        // The trailer is a stream when the document was read from a cross-reference stream, so
        // both kinds are accepted.
        Obj* root = trailer && (trailer->IsDict() || trailer->IsStream()) ? trailer->FindObj(Name("Root")) : nullptr;
        if (!root || !root->IsDict()) {
            missing = "The document has no catalog: the trailer's /Root is missing or names no dictionary";
        } else {
            Obj* pages = root->FindObj(Name("Pages"));
            if (!pages || !pages->IsDict()) {
                missing = "The document's catalog has no page tree: its /Pages is missing or names no dictionary";
            }
        }
    } catch (const Common::Exception& e) {
        // An unreadable catalog counts as missing and gets a message of its own, whereas a lack of
        // resources is passed on unchanged.
        if (Common::IsResourceFailure(e)) throw;
        missing = "The document's catalog or page tree cannot be read";
    }
    if (missing) {
        Common::ReportText(
            KZR_SITE("root && pages", "Save"),
            (std::string(missing) + "; the file would lack it. Save with e_allow_missing_catalog to write it anyway.")
                .c_str());
    }
}

bool SDFDocImpl::NeedsFullSave() const {
    // With a handler for writing, only a change to it forces the save. A reading handler alone
    // means that the input was encrypted and the output will not be, so everything has to be
    // rewritten even if no object is dirty.
    if (m_security.m_std_sec_hdlr) return m_security.m_std_sec_hdlr->IsChanged();
    if (m_security.m_sec_hdlr) return true;
    return m_private && m_private->FindObj(Name("KZR_REDACTED")) != nullptr;
}

void SDFDocImpl::CopyOriginalFile(Filters::Filter& output) {
    KZR_VERIFY(m_source.m_input != nullptr, "The document has no file to copy.");
    // A separate reader is used and rewound, so the copy starts at the first byte wherever the
    // document's own reading stands.
    Filters::FilterPtr source = m_source.m_input->CreateInputIterator();
    source->Seek(0, Filters::e_begin);
    Filters::FilterReader reader(source.get());
    Filters::FilterWriter writer(&output);
    writer.WriteFilter(reader);
    writer.Flush();
}

void SDFDocImpl::SaveLock(SaveLockRecord& record, const UString& path, bool update_existing) {
    // The file held so far is closed before the new one is opened, which matters when both are the
    // same path. If opening fails, the record holds no file and keeps its former path and mode, as
    // these are set only after success.
    record.file.reset();
    try {
        record.file = std::make_unique<Filters::StdFile>(
            path, update_existing ? Filters::StdFile::e_rw_mode : Filters::StdFile::e_write_mode, kFileBufferSize);
    } catch (const Common::Exception& e) {
        Common::ReportText(SiteOf(e), e.GetMessage(), e.GetCode());
    } catch (const std::exception& e) {
        Common::ReportText(KZR_SITE("false", "SaveLock"), e.what());
    } catch (...) {
        Common::ReportText(KZR_SITE("false", "SaveLock"),
                           ("Access to " + AsciiForMessage(path) + " was denied").c_str());
    }
    record.path = path;
    record.update_existing = update_existing;
}

}  // namespace kzr::SDF
