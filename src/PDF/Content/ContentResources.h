#pragma once
// kzr::PDF::ContentResources: the named resources (fonts, colour spaces,
// patterns, shadings, XObjects, property lists) that content operators use,
// looked up through one resource dictionary per nesting level, innermost
// first, so a form or pattern without resources sees the enclosing names.
//
// It also knows the content objects being read (page contents, form,
// pattern and glyph streams), innermost last: conformance issues of content
// refer to the innermost one.
//
// Every object handed out is borrowed from its document. Entries of the
// wrong kind (a resources entry or category that is no dictionary, a null
// value) count as absent and the walk goes on outward. The Get operations
// fail with "Missing resource" when a name is found nowhere; the content
// operators catch that per operator and skip it. Nothing else fails here
// but the object layer on damaged objects.
#include <vector>

#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::SDF {
class ConformanceLog;
}

namespace kzr::PDF {

class ContentResources {
public:
    explicit ContentResources(SDF::SDFDoc* doc = nullptr);

    // The document of the content: its conformance mode and log, and its
    // fallback and replacement fonts.
    void SetDoc(SDF::SDFDoc* doc) noexcept { mp_doc = doc; }
    SDF::SDFDoc* GetDoc() const noexcept { return mp_doc; }

    // Resource levels -----------------------------------------------------------

    // One level; null stands for a level without resources.
    void PushResources(SDF::Obj* resources) { m_resources.push_back(resources); }
    // Nothing when no level is left.
    void PopResources() noexcept;
    Int32 GetResourceCount() const noexcept { return static_cast<Int32>(m_resources.size()); }
    // The dictionary of a level (0 the outermost), null when out of range.
    SDF::Obj* GetResourcesAt(Int32 index) const noexcept;
    // The innermost level's dictionary, or null.
    SDF::Obj* GetTopResources() const noexcept;

    // Content objects -----------------------------------------------------------

    void PushContentObject(SDF::Obj* content) { m_content.push_back(content); }
    void PopContentObject() noexcept;
    // The innermost content object, or null.
    SDF::Obj* GetContentObject() const noexcept { return m_content.empty() ? nullptr : m_content.back(); }

    // Empties both stacks.
    void Clear() noexcept;

    // Lookup --------------------------------------------------------------------

    // The value of the name in the category of the innermost level that has
    // it, or null; out_index receives that level's index, -1 when none.
    SDF::Obj* Find(const char* category, const char* name, Int32* out_index = nullptr) const;
    // The same in the innermost level only (the default colour spaces of a
    // level are its own).
    SDF::Obj* FindInTop(const char* category, const char* name) const;

    // Find in one category; a name found nowhere records kIssueMissingResource
    // (part 4) and fails with "Missing resource".
    SDF::Obj* GetPattern(const char* name, Int32* out_index = nullptr);
    SDF::Obj* GetShading(const char* name);
    SDF::Obj* GetXObject(const char* name);
    SDF::Obj* GetProperties(const char* name);
    SDF::Obj* GetColorSpace(const char* name);
    // As GetColorSpace, answering null instead of failing.
    SDF::Obj* FindColorSpace(const char* name);

    // The font of the name. A missing one records as above and makes the
    // warning "Font reference not found"; then, with replace_missing, the
    // document's replacement font is put under the name into the innermost
    // resources (null when that level has none), else the document's shared
    // fallback Helvetica is answered. Fails with "Missing resource" only
    // without a document.
    SDF::Obj* GetFont(const char* name, bool replace_missing);

    // Conformance ---------------------------------------------------------------

    // The document's conformance mode; 0 without a document.
    UInt32 GetConformanceMode() const;
    // The document's log, or null without a document.
    SDF::ConformanceLog* GetConformanceLog() const;
    // Records the issue with the innermost content object (without one: the
    // code alone). The caller decides in which modes a code is recorded.
    void RecordIssue(UInt32 code) const;
    void RecordIssue(UInt32 code, const SDF::Obj* object) const;

private:
    SDF::Obj* GetResource(const char* category, const char* name, Int32* out_index);
    // kIssueMissingResource in part 4, when a content object is being read.
    void RecordMissing() const;

    std::vector<SDF::Obj*> m_resources;
    SDF::SDFDoc* mp_doc = nullptr;
    std::vector<SDF::Obj*> m_content;
};

// The structure-parents entry of a page, form or XObject: the value of its
// /StructParents (else /StructParent) key in the parent tree of the
// document's structure tree, when that is an array, dictionary or stream.
// Null otherwise; damage met on the way is a warning, never a failure.
SDF::Obj* FindStructParentTree(SDF::Obj* object);

// A matrix read from a six-number array, with the array it came from.
struct ArrayMatrix {
    Common::Matrix2D matrix;
    SDF::Obj* array = nullptr;
};
// Null gives the identity. Elements 0 to 5 are a, b, c, d, h, v; a shorter
// array or an element that is no number fails in the object layer.
ArrayMatrix MatrixFromArray(SDF::Obj* array);

// The GState::RenderingIntent code of an intent name: 4 for any name
// outside the four of PDF (and for null).
int GetRenderingIntentFromName(const char* name) noexcept;

// The integer part of a content number for integer operands (line cap and
// join, render mode): saturates instead of overflowing the conversion; NaN
// gives 0.
int ContentNumberToInt(double value) noexcept;

}  // namespace kzr::PDF
