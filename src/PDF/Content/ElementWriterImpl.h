#pragma once
// kzr::PDF::ElementWriterImpl: turns elements back into content-stream
// bytes. Begun on a page (under, over or in place of its content), on an
// existing stream or on a new stream, it is given elements one at a time and
// ended, which yields the finished stream.
//
// Between elements it keeps the written state: the graphics state the bytes
// written so far leave behind, so that for each element only what differs
// is written. ExtGState dictionaries are shared through a table of equal
// dictionaries; resources get names that never collide with the names
// already in the resources dictionary.
//
// Output is plain PDF syntax whatever the element holds: numbers in fixed
// notation (no exponents, NaN and infinities as zero), strings escaped,
// names with their delimiter bytes as #xx. Failures are
// kzr::Common::Exception: "Corrupted path data." for path arrays that end
// inside an operator, and whatever the COS layer reports.
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Common/Matrix2D.h"
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "PDF/Content/GStateImpl.h"
#include "SDF/DocIdentity.h"
#include "SDF/SDFFwd.h"

namespace kzr::Filters {
class FilterWriter;
class MemoryFilter;
}  // namespace kzr::Filters

namespace kzr::PDF {

class Element;
class GState;
class Page;
struct NumberAttr;

class ElementWriterImpl {
public:
    // Where new page content goes relative to the old.
    enum Placement : UInt32 { e_underlay = 0, e_overlay = 1, e_replacement = 2 };

    ElementWriterImpl();
    ElementWriterImpl(const ElementWriterImpl&) = delete;
    ElementWriterImpl& operator=(const ElementWriterImpl&) = delete;
    ~ElementWriterImpl();

    static ElementWriterImpl* Create() { return new ElementWriterImpl(); }
    static void Delete(ElementWriterImpl* writer) { delete writer; }

    // On a page: rotated-page coordinates place the content through the
    // inverse of the page's default matrix. Fails with the condition
    // "m_page" for a null page.
    void Begin(SDF::Obj* page, UInt32 placement, bool page_coord_sys, bool compress, SDF::Obj* resources);
    void Begin(const Page& page, UInt32 placement, bool page_coord_sys, bool compress, SDF::Obj* resources);
    // A new stream of the document.
    void Begin(SDF::SDFDoc& doc, bool compress);
    // An existing stream, whose data End replaces.
    void Begin(SDF::Obj* stream, SDF::Obj* resources);
    // Run by every Begin. A document other than the last one bound, or the
    // same address holding another document instance (GetInstanceID),
    // drops the table of shared ExtGState dictionaries, which holds object
    // numbers of that document; the per-stream resource names are reset in
    // any case. A writer begun again on the same document keeps its table.
    void BindDocument(SDF::SDFDoc* doc);

    void WriteElement(Element& element);
    // The element between q and Q of its own.
    void WriteSave(Element& element);
    // Only the element's state changes; its local transform becomes the
    // identity, so writing the element afterwards writes no second cm.
    void WriteGStateOnly(Element& element);
    // Each text element its own string, not joined to the one before: a
    // reader then finds the strings the content had (off by default).
    void KeepTextStringsApart(bool on) noexcept { m_keep_strings = on; }
    // The finished stream: the target stream, the new content stream put in
    // the page, or a new stream of the document.
    SDF::Obj* End();

    // The name (without the slash) under which the object stands in the
    // category of the resources, put there first when needed.
    std::string GetResourceName(const char* category, const char* prefix, SDF::Obj* obj, bool reuse = true);

    // Pending text flushed, then the bytes as they stand; the caller vouches
    // that they are well-formed content.
    void WriteVerbatim(StringRef bytes);

    // The bytes written since Begin (pending text not yet flushed).
    std::string GetWrittenBytes();
    SDF::Obj* GetResources() const noexcept { return mp_resources; }
    // The depth of the written-state stack (1 after Begin).
    std::size_t GetStateDepth() const noexcept { return m_stack.size(); }

private:
    // Setup --------------------------------------------------------------
    void ResetOutput();
    void RegisterResources(SDF::Obj* resources);
    void BalanceOldContent();
    void PushState();
    void PopState();

    // Graphics-state output ---------------------------------------------
    void WriteGStateChanges(Element& element, int kind, GState& gs, bool reset);
    bool MustWrite(GState& gs, int attribute) const;
    void BeginExtGState();
    void WriteExtGState();
    SDF::Obj* FindEqualExtGState(SDF::Obj* dict);
    void RegisterExtGState(SDF::Obj* dict);
    void WriteExtGStateEntries(GState& gs, Common::Matrix2D& local);
    void WriteColor(GState& gs, bool stroke);
    bool WriteDeviceColor(GState& gs, bool stroke);
    void WriteLineState(GState& gs);
    void WriteNumberAttrs(GState& gs, const NumberAttr* attrs, std::size_t count);
    void WriteTextState(Element& element, int kind, GState& gs);

    // Element output ----------------------------------------------------
    void WritePath(Element& element);
    void WriteTextNewLine(Element& element);
    void AppendTextElement(Element& element);
    void RecordUsedCodes(Element& element);
    void FlushText();
    void FlushPositionedText();
    void WriteTextString(const std::string& bytes);
    void WriteTJGroup(std::size_t begin, std::size_t end);
    void WriteActualTextBegin(const std::string& utf16);
    void WriteMarkedContent(Element& element, bool point);
    void WriteInlineImage(Element& element);
    void WriteXObjectUse(const char* category, const char* prefix, SDF::Obj* obj, const char* op);

    // Output primitives -------------------------------------------------
    void Op(const char* text);             // the operator and a carriage return
    void Num(double value);                // a real
    void NumSp(double value);              // a real and a space
    void Int(Int64 value);                 // an integer
    void Name(const std::string& name);    // "/" and the name, delimiters as #xx
    void Obj(const SDF::Obj& obj);         // a COS object in PDF syntax
    void Matrix(const Common::Matrix2D& m, const char* op);
    void Raw(const char* text);

    // The state a pop returns to, copies pooled.
    std::unique_ptr<GStateImpl> TakeState(const GStateImpl& copy_of);

    SDF::Obj* mp_pending_gs = nullptr;
    std::string m_last_gs_name;
    GStateImpl* mp_written = nullptr;
    std::vector<std::unique_ptr<GStateImpl>> m_stack;
    std::vector<std::unique_ptr<GStateImpl>> m_pool;
    std::unique_ptr<Filters::MemoryFilter> mp_buffer;
    std::unique_ptr<Filters::FilterWriter> mp_out;
    // The pending text run. Without positioned elements, m_adjustments has
    // one entry per string that needs one (the last ones). A run of
    // positioned elements holds only those, and every vector below has
    // one entry per string.
    std::vector<std::string> m_runs;
    std::vector<double> m_adjustments;
    std::vector<UInt8> m_position_flags;
    std::vector<std::pair<double, double>> m_positions;
    std::vector<std::string> m_actual_texts;
    UInt32 m_placement = e_overlay;
    bool m_compress = true;
    bool m_keep_strings = false;
    SDF::Obj* m_page = nullptr;
    SDF::SDFDoc* mp_doc = nullptr;
    // The instance identity of mp_doc when it was bound (zeros for none).
    SDF::DocIdentity m_doc_identity{};
    SDF::Obj* mp_target = nullptr;
    SDF::Obj* mp_resources = nullptr;
    // Put in the page at End (replacement without given resources).
    bool m_resources_at_end = false;
    UInt32 m_name_counter = 0;
    // ExtGState dictionaries by hash, as object numbers: a number is looked
    // up in the bound document when used, so no pointer outlives a document.
    std::unordered_map<UInt32, std::vector<UInt32>> m_gs_table;
    // (object key, category) to name; the key is an object number for
    // indirect objects, the address for direct ones. Cleared by Begin.
    std::map<std::pair<UInt64, std::string>, std::string> m_names;
    SDF::Obj* mp_spare_gs = nullptr;
    // The CTM of the element whose state is being written.
    Common::Matrix2D m_current_ctm;
};

}  // namespace kzr::PDF
