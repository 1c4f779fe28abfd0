#pragma once
// kzr::SDF::SDFDoc: the handle of one COS document. The document owns every
// object loaded from or added to it; objects and entries handed out are
// borrowed and valid while the document lives. All state lives in the
// implementation (SDFDocImpl) that the handle owns.
//
// The handle is reference counted (kzr::RefCountedObject): the creator takes
// the first reference and the last Release destroys the document. A handle
// made on the stack or held by std::unique_ptr is destroyed as usual.
#include <memory>
#include <string>

#include "Common/RefCounted.h"
#include "Common/Types.h"
#include "Filters/Filter.h"
#include "SDF/DocIdentity.h"
#include "SDF/LinearizerHook.h"

namespace kzr {
class UString;
}  // namespace kzr

namespace kzr::SDF {

class CompressedSnapshotList;
class Indirect;
class Obj;
class SDFDocImpl;
class SignatureManager;

// Told how far a save's preparation has got.
class iSaveProgress {
public:
    virtual ~iSaveProgress() = default;
    virtual void SetRange(UInt32 low, UInt32 high) = 0;
    // 1 switches the reporter on.
    virtual void SetValue(UInt32 value) = 0;
    // One more table entry visited.
    virtual void Step() {}
};

class SDFDoc : public RefCountedObject {
public:
    // A new document: object 0 (the trailer) and object 1 (Info) only.
    SDFDoc();
    // Opens a copy of size bytes (the caller's bytes may go at once).
    SDFDoc(const UInt8* data, UInt64 size, bool check_page_tree, UInt32 conformance_mode);
    // Opens the bytes of an input filter, taken from the holder (left
    // empty). A filter that cannot seek is first read whole into memory.
    SDFDoc(Filters::FilterPtr& input, bool check_page_tree, UInt32 conformance_mode);
    ~SDFDoc() override;

    // Save flags: one word of bits passed unchanged to every save operation.
    enum SaveOptions : UInt32 {
        // Append an update section to the existing bytes.
        e_incremental = 0x1,
        // Objects the trailer cannot reach become free entries.
        e_drop_unreachable = 0x2,
        // Every string is written in hexadecimal form.
        e_all_strings_hex = 0x4,
        // No cross-reference table and no "startxref" line.
        e_no_xref_table = 0x8,
        // A linearized file (always a full save).
        e_linear_layout = 0x10,
        // No object streams; a classic cross-reference table.
        e_no_object_streams = 0x20,
        // Save even when the trailer names no catalog or the catalog no page
        // tree (the file then has no /Root, or no pages); without it such a
        // save is refused before anything is written.
        e_allow_missing_catalog = 0x40,
        // Only the bytes of the new update section reach the output.
        e_incremental_data_only = 0x8000,
    };

    // Saves to the file at the path. Failures are kzr::Common::Exception
    // reports; a failed save leaves any existing file under the path as it
    // was, and the document as it was (it reads what it read before). The
    // document then reads from what was written. Every save refuses a
    // document without catalog or page tree unless the flags hold
    // e_allow_missing_catalog.
    virtual void Save(const UString& path, UInt32 flags, iSaveProgress* progress, const char* header);
    // Saves into a buffer that the document owns (its new source), valid
    // until the next save, reopening or destruction of the document.
    virtual void Save(const UInt8*& out_buf, UInt64& out_size, UInt32 flags, iSaveProgress* progress,
                      const char* header);
    // Saves into the output filter: the buffer save of this handle, copied.
    virtual void Save(Filters::Filter& output, UInt32 flags, iSaveProgress* progress, const char* header);
    // Signing with a signature made outside the toolkit: the document was
    // saved with room reserved in the /Contents of the signature field's
    // value (a DummySignatureHandler) and reads from that file. A copy of
    // it is written with the signature's bytes as hex over the start of the
    // reserved digits; no other byte changes. A signature larger than the
    // room fails before anything is written. The path form writes beside
    // the target and renames, as Save does; the buffer belongs to the
    // document as in Save. The document then reads from the patched copy.
    virtual void SaveCustomSignature(const UInt8* signature, UInt64 size, Obj* sig_field, const UString& path);
    virtual void SaveCustomSignature(const UInt8* signature, UInt64 size, Obj* sig_field, const UInt8*& out_buf,
                                     UInt64& out_size);
    virtual void SaveCustomSignature(const UInt8* signature, UInt64 size, Obj* sig_field, Filters::Filter& output);
    // Orders and renumbers the objects for a linearized file; nothing on
    // the plain handle. Objects packed meanwhile look their numbers up
    // through the save's context, when one is given.
    virtual void LinO(bool compress, SaveContext* context = nullptr);

    // When the trailer has no "Root": the first object, in number order,
    // that is a dictionary of Type Catalog whose "Pages" is a dictionary
    // becomes the trailer's "Root". Objects that fail to load are passed
    // over. Nothing changes when no object qualifies.
    static void RecoverMissingRoot(SDFDoc& doc);

    // "SDFDoc".
    const char* RefCountedClassName() const override;

    SDFDocImpl* GetImpl() const noexcept { return m_impl; }
    // The identity of this open document (SDF/DocIdentity.h): a random
    // version-4 UUID made once, under the document's mutex, on first request.
    DocIdentity GetInstanceID();
    // The document's signing state: handlers and the pending signature
    // (SDF/SignatureManager.h).
    SignatureManager& GetSignatureManager();

    // Undo: the document's history (SDF/CompressedSnapshotList.h), created
    // on the first call with the document as it stands as its first steps.
    CompressedSnapshotList& EnableUndo();
    // The history, or null when none was enabled.
    CompressedSnapshotList* GetUndoList() const;

    // The catalog: the trailer's "Root"; fails ("Doc root not found").
    Obj* GetRoot();
    // The catalog's "Pages" value; fails when the catalog lacks it.
    Obj* GetPagesRoot();
    // The trailer dictionary (the object of entry 0), or null.
    Obj* GetTrailer();
    // The entry of object n, or the null placeholder (never null).
    Indirect* GetObj(UInt32 obj_num);
    // The entry of slot n of the table, or null: creates nothing and never
    // answers the placeholder.
    Indirect* FindEntry(UInt32 obj_num) const;
    // Entries of the cross-reference table.
    UInt32 XRefSize() const;

    // Authorises with the standard handler and the password (tried as user
    // and as owner password); true when the file is not encrypted or is now
    // authorised. A wrong password answers false and changes nothing.
    bool InitStdSecurityHandler(const UString& password);
    // The password as bytes; a length below 1: up to the first zero byte.
    bool InitStdSecurityHandler(const char* password, Int32 length);
    // Authorises with the handler registered for the file's Filter;
    // custom_data goes to the handler's factory. False when it fails.
    bool InitSecurityHandler(void* custom_data);

    // The file is encrypted: a handler decrypts what is read from it, or it
    // names an encryption that no password has opened yet. An Encrypt entry
    // that is no dictionary or names no Filter does not count. False for a
    // document made in memory until a save with security attaches it to
    // its output.
    bool IsEncrypted() const;
    // Objects can be read: the file is not encrypted, or a handler
    // authorised it (the empty password tried while opening, or a password
    // or custom handler given since).
    bool IsAuthorized() const;
    // The cross-reference table was rebuilt by a scan of the file while
    // opening; a save that attaches the document to its output clears it.
    bool HasRepairedXRef() const;
    // The document holds changes that are not in its file.
    bool IsModified() const;
    // While HasRepairedXRef: the message of the failure that made the file's
    // cross-reference data unusable. Empty otherwise.
    std::string GetRepairReason() const;
    // While HasRepairedXRef: the message of the damage that ended the
    // rebuild's scan before the end of the file, where the table holds only
    // what was found before it. Empty when the scan read to the end, and
    // when the table was not rebuilt.
    std::string GetRebuildStopMessage() const;

    // A new empty dictionary (array) added to the document as a new indirect
    // object; answers that entry.
    static Indirect* CreateIndirectDict(SDFDoc& doc);
    static Indirect* CreateIndirectArray(SDFDoc& doc);
    // The array with room for capacity elements.
    static Indirect* CreateIndirectArray(SDFDoc& doc, UInt32 capacity);
    // A new name (string with a copy of the length bytes; null) added to the
    // document as a new indirect object; answers that entry. A null text
    // reads as the empty name; bytes may be null only for length 0. Each
    // null is an object of its own, so linearized saving can grow the table
    // one entry per call.
    static Indirect* CreateIndirectName(SDFDoc& doc, const char* text);
    static Indirect* CreateIndirectString(SDFDoc& doc, const UInt8* bytes, UInt32 length);
    static Indirect* CreateIndirectNull(SDFDoc& doc);

    // A copy of obj (of another document, or of none) as a new object of
    // this one; deep copies everything it references (SDF/ObjImport.h).
    Obj* ImportObj(Obj* obj, bool deep);
    // The dictionary of the name tree under key in the catalog's "Names",
    // made as far as needed so that entries can be put into it: a catalog
    // when the trailer has none, "Names" when the catalog has no dictionary
    // there, the key's dictionary when it is missing or not a dictionary
    // (each a new indirect dictionary), and an empty "Names" array for a
    // tree dictionary with neither a "Kids" array nor "Names". Fails when
    // the document has no trailer or its catalog is not a dictionary.
    Obj* GetOrCreateNameTree(const char* key);

    // Puts this handle's replacement font (Type1 Helvetica, WinAnsiEncoding;
    // one indirect dictionary per handle, made on first use) into the "Font"
    // dictionary of the resources under the name, replacing an entry of that
    // name, and answers it. Null when either argument is null.
    Obj* CreateAndAddReplacementFontDictToResourceDict(Obj* resources, const char* name);

protected:
    // The opening constructor of the implementation sets m_impl while it
    // reads, so that objects loaded meanwhile reach their document.
    friend class SDFDocImpl;

    SDFDocImpl* m_impl = nullptr;
    // Made on first use; lives in the document's table.
    Indirect* m_replacement_font = nullptr;
};

// The handle under which documents are opened from files; a document made
// here is the same as an SDFDoc.
class SDFLinarDoc : public SDFDoc {
public:
    SDFLinarDoc() = default;
    SDFLinarDoc(const UInt8* data, UInt64 size, bool check_page_tree, UInt32 conformance_mode)
        : SDFDoc(data, size, check_page_tree, conformance_mode) {}
    SDFLinarDoc(Filters::FilterPtr& input, bool check_page_tree, UInt32 conformance_mode)
        : SDFDoc(input, check_page_tree, conformance_mode) {}
    ~SDFLinarDoc() override;

    // With e_linear_layout, a linearized file; otherwise the plain saves.
    void Save(const UString& path, UInt32 flags, iSaveProgress* progress, const char* header) override;
    void Save(const UInt8*& out_buf, UInt64& out_size, UInt32 flags, iSaveProgress* progress,
              const char* header) override;
    using SDFDoc::Save;
    // Runs the linearizer installed by the page layer (SDF/LinearizerHook.h).
    void LinO(bool compress, SaveContext* context = nullptr) override;

    // What the ordering pass found, from the ordering to the end of a
    // linearized save; null between saves.
    std::unique_ptr<iLinInfo> mp_linfo;

    // The entry points of the page-document layer and of the converter: the
    // file at the path read through a kzr::Filters::MappedFile (a 16384-byte
    // window; the file stays on disk and is read where objects lie), or a
    // copy of the bytes; page-tree check on, conformance mode 0; then
    // RecoverMissingRoot. The answer holds the one reference: the document
    // goes with the last copy of it.
    static Common::CountedRef<SDFLinarDoc> OpenFile(const UString& path);
    static Common::CountedRef<SDFLinarDoc> OpenBuffer(const UInt8* data, UInt64 size);

    // A new document holding one reference, with a catalog (object 2: Type
    // Catalog, Version 1.4, Pages 3 0 R) and an empty page tree (object 3)
    // named by the trailer's "Root". For temporary documents.
    static SDFLinarDoc* CreateScratch();
};

}  // namespace kzr::SDF
