#pragma once
// kzr::SDF::SDFDocImpl: the state of one COS document behind its handle
// kzr::SDF::SDFDoc. It owns the cross-reference table with every entry and
// loaded object, the trailer (the object of entry 0), the shared Null that
// stands for missing and free objects, the null placeholder entry answered
// for numbers without an entry, the object mutex, the change tracker, and
// what reading and saving the file keep per document.
//
// Object creation, lookup, freeing and exchange (AddObj, GetObj, FreeObj,
// Swap) take no lock of their own: callers that share a document serialise
// them with the document lock. Reading or replacing an entry's object takes
// the recursive object mutex (m_load_mutex), and a load from the file runs
// wholly inside it. Lock order: the table mutex before the object mutex,
// the object mutex before the resource mutex.
//
// Failures are kzr::Common::Exception reports from "SDF/SDFDocImpl".
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/RecursiveSharedMutex.h"
#include "Common/Types.h"
#include "Common/UString.h"
#include "Filters/Filter.h"
#include "SDF/CacheInvalidator.h"
#include "SDF/ChangeTracker.h"
#include "SDF/ConformanceLog.h"
#include "SDF/DocCacheState.h"
#include "SDF/DocSaveState.h"
#include "SDF/DocSecurityState.h"
#include "SDF/DocSourceState.h"
#include "SDF/SDFDocInternal.h"
#include "SDF/PageNumberCache.h"
#include "SDF/PageTreeMemo.h"
#include "SDF/SharedResourceRegistry.h"
#include "SDF/SignatureManager.h"
#include "SDF/XRefTable.h"

namespace kzr::Filters {
class FilterWriter;
class MappedFile;
class MultipleFilterAdaptor;
}  // namespace kzr::Filters

namespace kzr::SDF {

class CompressedSnapshotList;
class Dict;
class DummyPage;
class Indirect;
class Null;
class Obj;
class ObjParser;
class SDFDoc;
class SaveRollback;
class SecurityHandler;
class iDocDownload;
class iSaveProgress;
struct ChangeRecord;
struct SaveContext;
struct SecHdlrInfo;

// Deletes the object parser where its type is complete.
struct ObjParserDeleter {
    void operator()(ObjParser* parser) const noexcept;
};

// Deletes the undo history where its type is complete (CompressedSnapshotList.cpp).
struct SnapshotListDeleter {
    void operator()(CompressedSnapshotList* list) const noexcept;
};

// The target file of a save that writes it in place, kept open for the
// whole save (SDFDocImpl::SaveLock).
struct SaveLockRecord {
    Filters::FilterPtr file;
    UString path;
    bool update_existing = false;
};

// The interactive form's state kept with the document: the signature
// handlers with the pending signature, the field values set aside
// (SDF/SDFDocInternal.h), which SDFDocImpl::Close empties before the
// entries go, and the form-script state, made on first use and released
// with the document (it holds no objects of the document).
struct DocFormState {
    explicit DocFormState(SDFDocImpl& doc) noexcept : m_sig_manager(doc) {}

    SignatureManager m_sig_manager;
    DeferredFieldValues m_deferred_field_values;
    // The form's XFA data went into m_deferred_field_values (or was tried
    // and failed): it is read once per document.
    bool m_xfa_data_loaded = false;
    std::mutex m_script_state_mutex;
    std::unique_ptr<iDocScriptState> m_script_state;
};

// The undo history, when one was enabled (owned), and the pointer the saves
// consult; SDFDocImpl::Close clears them first.
struct DocUndoState {
    std::unique_ptr<CompressedSnapshotList, SnapshotListDeleter> m_undo_list;
    std::atomic<CompressedSnapshotList*> m_undo{nullptr};
};

// The conformance level a document is read for and the issues found.
struct DocConformance {
    // 0 none; 1 to 12 the conformance levels the document is read for.
    UInt32 m_conformance_mode = 0;
    ConformanceLog m_conformance_log;
};

// The outline items whose "First" (child cuts) or "Next" (next cuts) link a
// walk must not follow, by identity. Only the outline check of the page
// layer (PDF/Bookmark) fills them, and it empties them first; the addresses
// are compared, never dereferenced.
struct DocOutlineCuts {
    std::set<const Obj*> m_bookmark_child_cuts;
    std::set<const Obj*> m_bookmark_next_cuts;
};

class SDFDocImpl {
public:
    // The new-document constructor: an empty table but for object 0 (the
    // trailer, free, generation 65535) and object 1 (the Info dictionary,
    // named by the trailer's "Info").
    explicit SDFDocImpl(SDFDoc* doc);
    // The opening constructor: takes the filter from the holder (left empty)
    // and reads the file's header and cross-reference data, falls back to
    // rebuilding the table by a scan of the file when that fails or the
    // catalog and page tree do not hold (check_page_tree), and tries the
    // empty password. Sets the handle's m_impl. See SDFDocOpen.cpp.
    SDFDocImpl(SDFDoc* doc, Filters::FilterPtr& input, bool check_page_tree, UInt32 conformance_mode);
    // Releases every object, then every entry, then the rest.
    ~SDFDocImpl();
    SDFDocImpl(const SDFDocImpl&) = delete;
    SDFDocImpl& operator=(const SDFDocImpl&) = delete;

    // Objects ------------------------------------------------------------------

    // The entry of slot n; the null placeholder when n is beyond the main
    // vector or the slot is empty. Fails ("Corrupt PDF") on an empty table.
    // Never null.
    Indirect* GetObj(UInt32 obj_num);
    // Makes a direct object (or, with null, an empty entry) indirect in this
    // document: reuses the head of the free list when it names a free or
    // empty slot, else appends. An object that already belongs to this
    // document is answered unchanged; one of another document fails.
    Indirect* AddObj(Obj* obj);
    // Frees an entry of this document's table: its object is released, it
    // becomes free and dirty and heads the free list. An entry that is free
    // already is left as it is. Fails for anything that is not an entry of
    // this table (the null placeholder, another document's entry).
    void FreeObj(Indirect* entry);
    // Exchanges the objects (or, for unloaded entries, the file positions and
    // entry types) of two in-use entries; numbers and generations stay.
    void Swap(UInt32 obj_num_a, UInt32 obj_num_b);
    // The catalog: the trailer's "Root"; fails ("Doc root not found").
    Obj* GetRoot();
    // The trailer (object of entry 0), or null.
    Obj* GetTrailer();
    // Loads an entry's object from the file through the object parser (with
    // the object mutex held by the caller).
    void LoadObj(Indirect& entry);
    // The fallback font (Type1 Helvetica, WinAnsiEncoding), created on first
    // use; the entry is free, so savers leave it out.
    Indirect* GetFallbackFont();
    // The page placeholder (kzr::SDF::DummyPage), created on first use.
    DummyPage* GetDummyPage();
    // The path-keyed entry of a place (SDF/PathKeyedEntries.h): the entry
    // that stands for the object's position inside its owning Indirect (for
    // an Indirect, the Indirect itself), made on the first request as an
    // in-memory entry numbered after every slot, with an empty dictionary
    // that does not count as a change. Fails, creating nothing, when the
    // object belongs to no Indirect of this document or cannot be found in
    // its owner (SDF/DirectPath.h). SDFDocPathKeyed.cpp.
    Indirect* GetPathKeyedEntry(Obj* place);
    // Takes the path-keyed entry of that number out of the table and deletes
    // it (its object with it); the next request for its place makes a new
    // one. False, changing nothing, when the number names no such entry.
    bool RemovePathKeyedEntry(UInt32 obj_num);

    // Security set-up (SDFDocSecurity.cpp): true when the document is not
    // encrypted (m_security.m_authorized is then set) or a handler now decrypts it.
    // caller_data goes to the handler's factory; standard_only admits only
    // handlers that need no caller data and holds no password, so only the
    // empty password is tried.
    bool InitSecurityHandler(void* caller_data, bool standard_only);
    // The trailer's Encrypt dictionary, its Filter name and R, V and Length
    // (info preset by the caller); false when the document counts as
    // unencrypted (no Encrypt, not a dictionary, no Filter).
    bool GetDocSecHdlrInfo(Obj*& encrypt_dict, std::string& filter_name, SecHdlrInfo& info);
    // Tries the password (as user and as owner password) with a standard
    // handler; true when the document is unencrypted or now authorised. A
    // wrong password answers false and leaves the document as it was.
    bool InitStdSecurityHandler(const UString& password);
    // The bytes as they are; length below 1: up to the first zero byte.
    bool InitStdSecurityHandler(const char* password, Int32 length);
    // Initialises and authorises the handler (taken over); on success it
    // becomes the document's handler. False on any failure.
    bool InitStdSecurityHandlerInternal(SecurityHandlerPtr handler, Obj* encrypt_dict);
    // Loads the form's XFA data into the deferred field values through the
    // installed loader (SDF/XFADataLoader.h), once, and only when all of the
    // file is at hand; a failure of the packet is warned about, values
    // stored before it stay (SDFDocXFA.cpp). The open runs it when the
    // document opened without a password; the page layer's password set-up
    // runs it after success.
    void InitXFAData();
    // Before a save: the trailer gets an ID when it has none and nothing
    // will encrypt, loses the usage-rights entries of the catalog, and
    // references the Encrypt dictionary of the document's handler (the
    // answer), or none.
    Obj* PrepareTrailer(iSaveProgress* progress = nullptr);
    // A 16-byte file identifier drawn from the trailer (without ID), the
    // table's entries and the content of the changed objects: the same
    // document gets the same one, in any folder and at any time.
    void CreateFileIdentifier(UInt8 out[16]);

    // Saving (SDFDocSave.cpp, SDFDocIncremental.cpp) -----------------------------

    // The three save operations; flags are SDFDoc::SaveOptions, header the
    // header text ("%PDF-1.7"). Failures are kzr::Common::Exception reports.
    void SaveToPath(const UString& path, UInt32 flags, iSaveProgress* progress, const char* header);
    void SaveToBuffer(const UInt8*& out_buf, UInt64& out_size, UInt32 flags, iSaveProgress* progress,
                      const char* header);
    void SaveToFilter(Filters::Filter& output, UInt32 flags, iSaveProgress* progress, const char* header);
    // The one writing pass of full and incremental saves; context is null
    // for a full save.
    void SaveToStreamImpl(Filters::Filter& output, UInt32 flags, iSaveProgress* progress, const char* header,
                          SaveContext* context);
    // Checks and adjusts the flags before a save; fails when the request
    // cannot be met.
    void ConfirmIncremental(UInt32& flags);
    // Before a save: fails, naming what is missing, when the trailer names
    // no catalog dictionary or the catalog no page-tree dictionary, unless
    // the flags hold SDFDoc::e_allow_missing_catalog (which it takes off).
    void CheckCatalogBeforeSave(UInt32& flags);
    void IncrementalSaveImpl(Filters::Filter& output, UInt32 flags, iSaveProgress* progress, const char* header);
    // Fills the writing context of an incremental pass: whether the document
    // already holds a cryptographic signature (asked of the form layer;
    // false without the form-field access).
    void InitIncrementalContext(SaveContext& context);
    // True when the security settings changed since the file was read, or
    // the file is to lose its redactions.
    bool NeedsFullSave() const;
    // Copies the whole input file into the output.
    void CopyOriginalFile(Filters::Filter& output);
    // Clears the mark bit of every entry of the table.
    void ClearMarks();
    // Opens the target file of a save that writes it in place.
    void SaveLock(SaveLockRecord& record, const UString& path, bool update_existing);
    // A save to a path: `write` fills a new file beside the target (a
    // StdFile over it), which is synced and renamed over the target; the
    // document then reads from the target (its path becomes the
    // document's). Any failure before the rename leaves the target as it
    // was and removes the new file. When the rename fails, the complete
    // new file stays, the document reads from it, it becomes m_save.m_save_path
    // and the flags m_save.m_save_flags, and the failure (condition "success",
    // the system's text) is thrown.
    void SaveThroughReplacingFile(const std::string& path_utf8, UInt32 flags,
                                  const std::function<void(Filters::Filter&)>& write);
    // Attaches the document to what a save wrote (null: detaches it); the
    // repaired mark is cleared.
    void ReOpen(Filters::FilterPtr input);
    // A filter of exactly the client-callback kind (Filters/CWrapFilterBase.h)
    // is replaced by a ThreadSafeFilter over it with a pool of its own, so
    // that readers on several threads never enter the callbacks at once.
    // Opening on a filter and ReOpen run it; any other filter is left alone.
    static void WrapClientInput(Filters::FilterPtr& input);
    // Exchanges the table slots of two numbers: each entry (its Indirect,
    // which references keep) takes the other number, loaded first when it
    // is in use so that it is read under its old number, and is marked
    // modified. Slots may be empty.
    void SwapObjectNumbers(UInt32 obj_num_a, UInt32 obj_num_b);
    // After a save: the handler that encrypted the new file now decrypts it,
    // and neither counts as changed.
    void AdoptWrittenSecurity();

    // A save in progress and its failure (SaveRollback.cpp) -----------------------

    // An entry's object is about to change: the active rollback copies it
    // first when it needs to.
    void PrepareObjectChange(Indirect& entry) {
        if (m_save.m_rollback) CopyBeforeChange(entry);
    }
    void CopyBeforeChange(Indirect& entry);
    // An entry gives up its object: true when the active rollback keeps it
    // (the caller then does not release it). Only entries of the table.
    bool KeepReleasedObject(Indirect& entry, Obj* object) noexcept;
    // A save took these entries out of the table for good: they are deleted
    // (all their objects released first), or kept by the active rollback
    // until the save ends. The fallback font and the page placeholder stay
    // with the table that hands them out.
    void DropEntries(const std::vector<Indirect*>& entries);
    // Runs when the save in progress attaches the document to its output;
    // at once outside a save.
    void AtSaveAttach(std::function<void()> action);
    // Runs when the save in progress fails, after the document is put back;
    // false (nothing registered) outside a save.
    bool AtSaveFailure(std::function<void()> action);
    // The end of every save: the document reads its complete output. The
    // bytes a buffer save returns (bytes, size) first go to the outputs its
    // callers asked for, the undo history learns of the save, the document
    // is attached (ReOpen), and every save in progress commits.
    void AttachSavedOutput(Filters::FilterPtr input, const UInt8* bytes = nullptr, UInt64 size = 0);
    // The table as it stands becomes what the saves in progress restore.
    void RebaseSaves();
    // Commits every save in progress: the document now reads a complete
    // output, whatever the saves do next.
    void CommitSaves();
    // Releases (or resizes) the mapping behind the document's input, if any.
    void UnmapSource();
    void RemapSource(UInt64 size);
    // The byte length an update is appended to: the size of the document's
    // input (0 without one).
    UInt64 GetSourceSize();
    // Makes the document's input a MultipleFilterAdaptor (when it is not
    // one) and answers it; with a path, a file for the update becomes its
    // last piece (a folder path gets the document's file name plus
    // ".kzr_incr").
    Filters::MultipleFilterAdaptor& GetStitchedFilter(const UString& path);
    // A new adaptor whose one piece reads the document's whole input (every
    // piece of a stitched source) limited to source_size; the update is
    // written behind it.
    std::unique_ptr<Filters::MultipleFilterAdaptor> OpenStitchedWriter(UInt64 source_size);
    // The MappedFile behind a filter: the filter itself or the front piece
    // of an adaptor; null otherwise.
    static Filters::MappedFile* FindMappedSource(Filters::Filter* filter);
    // Whether the filter belongs to the document's input: a piece of it when
    // the input is a MultipleFilterAdaptor, else the input itself; without
    // an input only null does. Such a filter is released with the document
    // (m_source owns the input and the adaptor its pieces) and must not be
    // destroyed by whoever handed it in.
    bool IsOwnInputFilter(const Filters::Filter* filter) const;
    // The private "Font" list: removes the toolkit's working keys from every
    // font edited in this document, then empties the list.
    void FinalizeEditedFonts();

    // Deferred JBIG2 compression (SDFDocJBIG2.cpp) ---------------------------------

    // Queues a bi-level image stream (1 bit per pixel, 0 = black) for JBIG2
    // compression at the next save, with the classifier threshold and the
    // images per shared dictionary of its encoding hint.
    void QueueJBIG2Image(Indirect* image, double threshold, Int32 batch);
    // Encodes every queued image in batches of m_jbig2_batch with one shared
    // symbol dictionary each, puts each encoding under the number of the
    // image it replaces (the smaller of it and a linked second encoding
    // stays), then empties the queue and the links. Runs before every save.
    void CompressPendingJBIG2();
    // Signing (SignatureManager.cpp, SDFDocCustomSig.cpp) -------------------------

    // Before a save that signs: the AcroForm's /SigFlags becomes 3 and the
    // fields named by the pending request's lock dictionary become
    // read-only. Nothing without a pending signature; fails when there is
    // no AcroForm or no form-field access is installed.
    void UpdateAcroFormForSigs();
    // Once a save's output is complete: the byte ranges and the signature
    // of the pending request (nothing without one).
    void SignAfterSaving(Filters::Filter& output);
    // The reserved /Contents of the field's signature dictionary in the
    // document's current input: the offset of its first hex digit, and the
    // offset just past its ">".
    UInt64 FindDigSigContents(Obj* sig_field);
    UInt64 FindDigSigContentsEnd(Obj* sig_field, UInt64 start);
    // Writes the signature as hex over the start of the reserved digits of
    // output, a byte-for-byte copy of the document's input. Checks the room
    // before writing anything.
    void CustomSigSaveImpl(Filters::Filter& output, const UInt8* signature, UInt64 size, Obj* sig_field);
    void ResetUndoForCustomSignature();
    void SaveCustomSignatureToPath(const UInt8* signature, UInt64 size, Obj* sig_field, const UString& path);
    void SaveCustomSignatureToBuffer(const UInt8* signature, UInt64 size, Obj* sig_field, const UInt8*& out_buf,
                                     UInt64& out_size);

    // When the handler keeps metadata unencrypted: the catalog's Metadata
    // stream gets "Crypt" first in its Filter and is answered; else null.
    Obj* PrepareUnencryptedMetadata();

    // Undo history (SDFDocUndoSave.cpp) ----------------------------------------------

    // Creates the document's snapshot list when it has none and answers it;
    // changes not saved yet become its first step.
    CompressedSnapshotList& EnableUndo();
    // Writes the changed objects as a new step of the list; false when
    // nothing changed. Fails ("cannot perform incremental save") when the
    // document needs a full save.
    bool SaveUndoIncrement(CompressedSnapshotList& list);
    // Writes every modified object into the output (positions are those of
    // the output) and answers a record per modified entry; entries take
    // their new places only once everything is written.
    std::vector<ChangeRecord> InternalUndoIncrementSave(Filters::Filter& output);
    // No increment can be written: security changed or no file yet.
    bool IsFullSaveRequired() const { return NeedsFullSave() || m_source.m_no_file; }
    // Whether any entry carries the modified flag.
    bool HasModifiedEntry() const;
    // Whether the document holds changes not in its file: security or
    // redaction pending, a save path that is not the file read, an undo
    // history away from its saved step, or a modified entry (DocModified.cpp).
    bool IsModified() const;

    // The reader/writer lock of the whole document, taken by those that
    // share it between threads (PDF/DocLock.h), and how many hold it
    // exclusively.
    Common::RecursiveSharedMutex& GetSharedMutex() noexcept { return m_shared_mutex; }
    std::atomic<Int32> m_exclusive_holders{0};

    // SDF/SDFDocInternal.h.
    using SecuritySuspender = SDF::SecuritySuspender;

    // The dirty-object registry and the change tracker (through the entries'
    // SetDirty, which calls these).
    void MarkDirty(const Indirect* entry) { m_xref.MarkDirty(entry); }
    void UnmarkDirty(const Indirect* entry) { m_xref.UnmarkDirty(entry); }
    void RecordChange(const Indirect* entry, const Obj* changed) {
        m_caches.m_invalidator.RecordChange(entry, changed);
    }
    // An entry is being destroyed: it leaves the change tracker and the
    // dirty-object registry.
    void OnEntryDestroyed(const Indirect* entry);
    // A loaded object is being released: it leaves the change tracker.
    void OnObjectReleased(const Obj* object);

    // Accessors ---------------------------------------------------------------

    SDFDoc* GetFacade() const noexcept { return m_doc; }
    Null* GetSharedNull() const noexcept { return m_null.get(); }
    Indirect* GetPlaceholder() const noexcept { return m_placeholder.get(); }
    std::recursive_mutex& GetLoadMutex() noexcept { return m_load_mutex; }
    ObjParser* GetParser() const noexcept { return m_parser.get(); }
    // Takes ownership; null detaches the document from its file.
    void SetParser(std::unique_ptr<ObjParser, ObjParserDeleter> parser);
    bool HasRepairedXRef() const noexcept { return m_repair.m_repaired; }

    // Members (read and written by the document's readers and savers) -------

    SDFDoc* m_doc;
    // The conformance level read for and what was found.
    DocConformance m_conformance;
    // The input and what was found in it.
    DocSourceState m_source;
    // Whether, and why, the table was rebuilt while opening.
    DocRepairState m_repair;
    // Where and how the saves write, and the save in progress.
    DocSaveState m_save;
    // The change tracker and the caches built from the objects.
    DocCacheState m_caches{*this};
    // Encryption: the handlers, and whether objects may be read.
    DocSecurityState m_security;
    // Signing and the form field values set aside.
    DocFormState m_form{*this};

    // What the last outline check cut.
    DocOutlineCuts m_outline_cuts;

    // The download the bytes still arrive through, attached by it (not
    // owned); null for a document read whole.
    iDocDownload* mp_download = nullptr;
    // The catalog's "Names" ("Outlines") entry, or null while the part has
    // not arrived; then its chunks (for the outlines those of the names
    // too) are requested. Null without a catalog or a download.
    Obj* GetNamesDuringDownload();
    Obj* GetOutlinesDuringDownload();
    // The catalog's "Dests" as stored, once every chunk has arrived: no
    // hint locates it, so nothing short of the whole file vouches for it.
    // Null before then, without a catalog or without a download.
    Obj* GetDestsDuringDownload();

    // The undo history.
    DocUndoState m_history;
    // Deferred JBIG2 compression: the queued images' object numbers in
    // queue order, second encodings of queued images (image number to the
    // other stream's number), images per shared dictionary (below 1 counts
    // as 1) and the classifier threshold (clamped to 0.4 to 0.9 when used).
    std::vector<UInt32> m_jbig2_images;
    std::map<UInt32, UInt32> m_jbig2_links;
    Int32 m_jbig2_batch = 1;
    double m_jbig2_threshold = 0.85;
    // The document's identity (SDF/DocIdentity.h): made on first request
    // under the load mutex, then kept for the document's life.
    UInt8 m_identity[16] = {};
    bool m_has_identity = false;

private:
    // Puts the input and parser back when a save fails.
    friend class SaveRollback;

    // The cross-reference section, the trailer and "startxref" of a save
    // pass (SDFDocSave.cpp); an update section lists only dirty entries.
    void WriteXRefAndTrailer(Filters::FilterWriter& writer, bool no_table, bool update_section, bool stream_form,
                             UInt32 highest_gen, Indirect* last_written);
    // Marks every entry reachable from the trailer (pruning); references to
    // free entries become null objects.
    void MarkReachable();
    // The entry becomes an in-use null object, dirty and marked.
    void SetObjectAsNull(Indirect& entry);
    // The three ways a save to a path writes (SDFDocSave.cpp).
    void SaveIncrementalToPath(const std::string& path_utf8, UInt32 flags, iSaveProgress* progress,
                               const char* header);
    void SaveFullToPath(const std::string& path_utf8, UInt32 flags, iSaveProgress* progress, const char* header);

    // The opening sequence and its fallback (SDFDocOpen.cpp).
    void Open(Filters::FilterPtr& input, bool check_page_tree);
    // Fails (so that opening repairs) unless the trailer names a catalog
    // whose page tree reaches a page, or says it has none, and holds no
    // reference to object 0 where a page belongs.
    void ValidatePageTree();
    // Rebuilds the table from a scan of the file after `reason` made the
    // cross-reference data unusable.
    void RepairXRef(const Common::Exception& reason);
    // What the destructor does; also runs when the opening constructor fails.
    void Close() noexcept;
    // Makes the authorised handler the document's (SDFDocSecurity.cpp).
    void AttachSecurityHandler(SecurityHandlerPtr handler, Obj* encrypt_dict);
    // Drops the loaded objects of the file (not the Encrypt dictionary's) so
    // that they are read again with the new key.
    void ReleaseObjectsReadWithoutKey();

    std::unique_ptr<Null> m_null;
    std::unique_ptr<Indirect> m_placeholder;
    // The placeholder's address, compared (never followed) while the
    // document is being taken apart.
    const Indirect* m_placeholder_id = nullptr;
    std::recursive_mutex m_load_mutex;
    Common::RecursiveSharedMutex m_shared_mutex;
    std::unique_ptr<ObjParser, ObjParserDeleter> m_parser;

public:
    // Declared after the shared Null and the placeholder, which its entries
    // refer to, so that it goes first.
    XRefTable m_xref;
    // Private document state never written to the file.
    std::unique_ptr<Dict> m_private;
    // The fonts chosen for this document, never written.
    std::unique_ptr<Dict> m_font_table;
};

}  // namespace kzr::SDF
