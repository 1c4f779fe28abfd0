#pragma once
// kzr::SDF::SDFDoc: the handle of one COS document. The document owns every
// object loaded from or added to it; objects and entries handed out are
// borrowed and valid while the document lives. All state lives in the
// implementation (SDFDocImpl) that the handle owns.
//
// The handle is reference counted (kzr::RefCountedObject): the creator takes
// the first reference and the last Release destroys the document. A handle
// made on the stack or held by std::unique_ptr is destroyed as usual.
#include "Common/RefCounted.h"
#include "Common/Types.h"
#include "Filters/Filter.h"

namespace kzr {
class UString;
}  // namespace kzr

namespace kzr::SDF {

class Indirect;
class Obj;
class SDFDocImpl;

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

    // When the trailer has no "Root": the first object, in number order,
    // that is a dictionary of Type Catalog whose "Pages" is a dictionary
    // becomes the trailer's "Root". Objects that fail to load are passed
    // over. Nothing changes when no object qualifies.
    static void RecoverMissingRoot(SDFDoc& doc);

    // "SDFDoc".
    const char* RefCountedClassName() const override;

    SDFDocImpl* GetImpl() const noexcept { return m_impl; }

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

    // A new empty dictionary (array) added to the document as a new indirect
    // object; answers that entry.
    static Indirect* CreateIndirectDict(SDFDoc& doc);
    static Indirect* CreateIndirectArray(SDFDoc& doc);
    // The array with room for capacity elements.
    static Indirect* CreateIndirectArray(SDFDoc& doc, UInt32 capacity);

    // A copy of obj (of another document, or of none) as a new object of
    // this one; deep copies everything it references (SDF/ObjImport.h).
    Obj* ImportObj(Obj* obj, bool deep);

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

    // The entry points of the page-document layer and of the converter: the
    // file at the path read through a kzr::Filters::MappedFile (a 16384-byte
    // window; the file stays on disk and is read where objects lie), or a
    // copy of the bytes; page-tree check on, conformance mode 0; then
    // RecoverMissingRoot. The handle holds one reference (Release it).
    static SDFLinarDoc* OpenFile(const UString& path);
    static SDFLinarDoc* OpenBuffer(const UInt8* data, UInt64 size);

    // A new document holding one reference, with a catalog (object 2: Type
    // Catalog, Version 1.4, Pages 3 0 R) and an empty page tree (object 3)
    // named by the trailer's "Root". For temporary documents.
    static SDFLinarDoc* CreateScratch();
};

}  // namespace kzr::SDF
