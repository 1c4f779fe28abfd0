#pragma once
// What the page layer (kzr::PDF) reaches inside a COS document beyond its
// handle, and nothing more: the table and the bookkeeping of a linearized
// save, the pending signature, the deferred form field values, the page
// tree's memo and placeholder page, and the conformance log. The rest of
// kzr::SDF::SDFDocImpl stays behind SDF/; code outside SDF/ includes this
// header rather than SDF/SDFDocImpl.h.
//
// The functions take the implementation (SDFDoc::GetImpl,
// Indirect::GetDocImpl) and follow its locking rules (SDF/SDFDocImpl.h).
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "Common/Types.h"
#include "Common/UString.h"

namespace kzr::SDF {

class ConformanceLog;
class DummyPage;
class Indirect;
class Null;
class Obj;
class PageTreeMemo;
class SDFDocImpl;
class SecurityHandler;
class SignatureManager;
class XRefTable;

// Deletes a security handler where its type is complete (SDFDocSecurity.cpp).
struct SecurityHandlerDeleter {
    void operator()(SecurityHandler* handler) const noexcept;
};
using SecurityHandlerPtr = std::unique_ptr<SecurityHandler, SecurityHandlerDeleter>;

// Sets the document's string and stream encryption aside while the
// encryption dictionary, the cross-reference data and the trailer are
// written; puts it back when it goes.
class SecuritySuspender {
public:
    explicit SecuritySuspender(SDFDocImpl& doc) noexcept;
    ~SecuritySuspender();
    SecuritySuspender(const SecuritySuspender&) = delete;
    SecuritySuspender& operator=(const SecuritySuspender&) = delete;

private:
    SDFDocImpl& m_doc;
    SecurityHandlerPtr m_held;
};

// Form field values set aside (the form layer: PDF/Annots/FieldValues.h):
// values recorded for fields by fully qualified name, set on the fields and
// emptied the next time a field value is set. The map owns its values (a
// reference among them is only referred to); the document empties it before
// its entries go, since a value may hold references.
struct FieldValueRelease {
    void operator()(Obj* value) const noexcept;
};
struct FieldNameLess {
    bool operator()(const UString& a, const UString& b) const noexcept { return a.CompareN(b, 0) < 0; }
};
using DeferredFieldValues = std::map<UString, std::unique_ptr<Obj, FieldValueRelease>, FieldNameLess>;

// The form-script state of a document, opaque here: the script glue above
// the page layer derives its own record from it. The document owns it from
// its first use to its end; destroying it releases what the glue holds.
class iDocScriptState {
public:
    virtual ~iDocScriptState() = default;
};

// Annotations renumbered by the last linearized save: old number -> (new
// number, new generation).
using AnnotRenumbering = std::map<UInt32, std::pair<UInt32, UInt16>>;

// The table and its objects -----------------------------------------------------

XRefTable& GetXRef(SDFDocImpl& doc);
// Makes the object indirect in the document (SDFDocImpl::AddObj).
Indirect* AddObj(SDFDocImpl& doc, Obj* obj);
// The shared Null that stands for missing and free objects.
Null* GetSharedNull(SDFDocImpl& doc);
// The catalog (fails: "Doc root not found"), and the trailer or null.
Obj* GetRoot(SDFDocImpl& doc);
Obj* GetTrailer(SDFDocImpl& doc);
// Clears the mark bit of every entry of the table.
void ClearMarks(SDFDocImpl& doc);
// Exchanges the table slots of two numbers (SDFDocImpl::SwapObjectNumbers).
void SwapObjectNumbers(SDFDocImpl& doc, UInt32 obj_num_a, UInt32 obj_num_b);
// Entries a save took out of the table for good (SDFDocImpl::DropEntries).
void DropEntries(SDFDocImpl& doc, const std::vector<Indirect*>& entries);

// A linearized save's bookkeeping -------------------------------------------------

// The numbers the current save puts into object streams.
std::set<UInt32>& GetPackedNumbers(SDFDocImpl& doc);
// Whether strings are encrypted when written (cleared while objects are
// packed into object streams).
bool GetEncryptStrings(SDFDocImpl& doc);
void SetEncryptStrings(SDFDocImpl& doc, bool encrypt);
// The number of the Encrypt dictionary when it is an indirect object.
void SetEncryptObjNum(SDFDocImpl& doc, UInt32 obj_num);
AnnotRenumbering& GetAnnotRenumbering(SDFDocImpl& doc);
// What the written file starts with and how its table is written, for the
// saves that follow.
void SetHeader(SDFDocImpl& doc, const char* header);
void SetHasXRefStream(SDFDocImpl& doc, bool xref_stream);
// Signing: the signature handlers and the pending signature; before a save
// that signs, the form is marked signed (SDFDocImpl::UpdateAcroFormForSigs).
SignatureManager& GetSignatureManager(SDFDocImpl& doc);
const SignatureManager& GetSignatureManager(const SDFDocImpl& doc);
void UpdateAcroFormForSigs(SDFDocImpl& doc);

// The form, the page tree, conformance -------------------------------------------

DeferredFieldValues& GetDeferredFieldValues(SDFDocImpl& doc);
// The document's script state; the first call makes it with make (under a
// lock of the document's own, so two threads make one state). make must not
// answer null.
iDocScriptState& GetDocScriptState(SDFDocImpl& doc, std::unique_ptr<iDocScriptState> (*make)());
// The state when one was made, else null.
iDocScriptState* FindDocScriptState(SDFDocImpl& doc);
// Pages below the page-tree nodes, as the page iterators count them.
PageTreeMemo& GetPageTreeMemo(SDFDocImpl& doc);
// The page placeholder, made on first use.
DummyPage* GetDummyPage(SDFDocImpl& doc);
// The fallback font (Type1 Helvetica, WinAnsiEncoding), made on first use
// and the same entry on every call.
Indirect* GetFallbackFont(SDFDocImpl& doc);
// 0 none; 1 to 12 the conformance levels the document is read for.
UInt32 GetConformanceMode(const SDFDocImpl& doc);
ConformanceLog& GetConformanceLog(SDFDocImpl& doc);

}  // namespace kzr::SDF
