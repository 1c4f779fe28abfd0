#pragma once
// kzr::SDF::SaveRollback: puts a document back as it was when a save that
// changed it does not complete.
//
// A save changes its document as it writes: objects and stream data move
// into the output (positions, entry types, the place a stream's data is read
// from; in-memory data is let go), objects are packed, renumbered, replaced
// or dropped, /Length, the trailer and the catalog are brought up to date,
// and in the end the document is attached to what was written. When the
// output is not kept, all of that would point into bytes that no longer
// exist. Every save operation therefore opens a rollback, which records the
// table and the document's save state and, while it is the document's
// active one:
// - copies an object that was loaded before the save right before its first
//   change (SDFDocImpl::PrepareObjectChange, which every mutating operation
//   of the containers, scalars and streams reaches through the owner link),
//   with a stream's data place;
// - keeps the objects entries let go of, the entries the save takes out of
//   the table, and the input, parser and reading handler the save replaces,
//   instead of deleting them.
// A save commits when it attaches the document to its complete output
// (SDFDocImpl::AttachSavedOutput): first the output's bytes go where the
// callers asked (DeliverTo; a failure there still undoes the save), then
// the undo history learns of the save (AtAttach), then the document reads
// the output and every rollback of the save commits: what was kept goes (a
// rollback committed inside another hands it on to that one). A rollback
// that ends without committing restores the document: table slots, numbers,
// positions, types and flags; every changed object in place (the same
// dictionaries and arrays, their values put back); objects loaded during the
// save unloaded again (the document reads its old input again); entries made
// by the save deleted. Restoring never throws.
//
// Rebase makes the table as it stands after the undo history's own
// preparation the state restored, so that a history never names entries a
// rollback deletes. A history that takes its own preparation back when the
// save fails (AtFailure) does without it.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Common/Types.h"
#include "Common/UString.h"
#include "SDF/FileStream.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::SDF {

class SaveRollback {
public:
    // Records the document and becomes its active rollback (the one opened
    // before, if any, is its parent).
    explicit SaveRollback(SDFDocImpl& doc);
    // Restores unless committed.
    ~SaveRollback();
    SaveRollback(const SaveRollback&) = delete;
    SaveRollback& operator=(const SaveRollback&) = delete;

    // The save is complete. An inner rollback hands what it kept to its
    // parent; the outermost one drops it. Nothing when committed already.
    void Commit();
    // The bytes a buffer save returns are also copied into output when the
    // save attaches the document to them (the handle's filter saves).
    void DeliverTo(Filters::Filter& output);
    // Whether a delivery was made.
    bool Delivered() const noexcept { return m_delivered; }

    // Called through the document while this rollback is active ----------------

    // Before the first change of the entry's object: copied when it was
    // loaded before the save.
    void PrepareChange(Indirect& entry);
    // The entry lets go of object (not document-owned, already out of the
    // document's caches): kept until the end.
    void KeepReleased(Indirect& entry, Obj* object);
    // The save took these entries out of the table: kept until the end.
    void KeepRemovedEntries(const std::vector<Indirect*>& entries);
    // ReOpen replaced the input and the parser; the first pair is kept.
    void KeepInput(Filters::FilterPtr input, std::unique_ptr<ObjParser, ObjParserDeleter> parser);
    // The handler that decrypted the input was replaced; the first is kept.
    void KeepReadingHandler(SecurityHandlerPtr handler);
    // Runs when the save attaches the document to its output.
    void AtAttach(std::function<void()> action);
    // Runs when the save fails, once the document is put back (latest
    // first); must not throw.
    void AtFailure(std::function<void()> action);
    // The table as it stands now becomes what this rollback and its parents
    // restore (the rest of what they recorded stays).
    void Rebase();

private:
    struct Row {
        Indirect* entry;
        Obj* target;
        UInt64 offset;
        UInt32 flags;
        UInt32 gen;
    };
    // An object as it was before its first change.
    struct Image {
        Indirect* entry;
        Obj* object;
        std::unique_ptr<Obj, void (*)(Obj*)> copy;
        std::optional<FileStream::DataPlace> place;
    };

    void TakeTable();
    bool WasLoaded(const Obj* object) const;
    bool IsOldEntry(const Indirect* entry) const;
    void Restore() noexcept;
    void RestoreTable(std::vector<Indirect*>& made) noexcept;
    void RestoreDocumentState() noexcept;
    void HandToParent();
    void DropKept() noexcept;

    friend class SDFDocImpl;

    SDFDocImpl& m_doc;
    SaveRollback* m_parent;
    bool m_done = false;

    // The table when opened (or rebased): slots of the main vector, then
    // the overflow area's.
    std::vector<Row> m_rows;
    UInt32 m_main_size = 0;
    // The objects loaded then, and the entries, each sorted by address.
    std::vector<const Obj*> m_loaded;
    std::vector<const Indirect*> m_old_entries;

    std::vector<Image> m_images;
    std::unordered_set<const Obj*> m_imaged;
    // Released objects and the entry that held each.
    std::vector<std::pair<Obj*, Indirect*>> m_released;
    std::vector<Indirect*> m_removed;
    Filters::FilterPtr m_input;
    std::unique_ptr<ObjParser, ObjParserDeleter> m_parser;
    bool m_input_kept = false;
    SecurityHandlerPtr m_reading_handler;
    bool m_handler_kept = false;
    std::vector<std::function<void()>> m_at_attach;
    std::vector<std::function<void()>> m_at_failure;
    std::vector<Filters::Filter*> m_deliver_to;
    bool m_delivered = false;

    // The document's save state when opened.
    UInt64 m_startxref;
    UInt32 m_section_info;
    bool m_has_xref_stream;
    std::string m_header;
    UInt32 m_encrypt_obj_num;
    std::set<UInt32> m_packed;
    std::map<UInt32, std::pair<UInt32, UInt16>> m_annot_renumbering;
    bool m_hex_strings;
    bool m_no_file;
    bool m_repaired;
    UString m_file_path;
    UString m_save_path;
    UInt32 m_save_flags;
    bool m_security_changed;
    std::unique_ptr<Obj, void (*)(Obj*)> m_private;
};

}  // namespace kzr::SDF
