// Opening a document from bytes: the opening constructors of SDFDoc and
// SDFDocImpl, the path and buffer entry points, the first-page check that
// decides whether the cross-reference data is trusted, the fallback to a
// rebuild of the table from a scan of the file, and the recovery of a
// missing catalog reference.
#include "SDF/SDFDocImpl.h"

#include <cstring>
#include <typeinfo>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "Common/Exception.h"
#include "Common/RefCounted.h"
#include "Filters/CWrapFilterBase.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/LargeBufferRef.h"
#include "Filters/MappedFile.h"
#include "Filters/MemoryFilter.h"
#include "Filters/ThreadSafeFilter.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/ObjParser.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFLimits.h"
#include "SDF/XRefParser.h"
#include "SDF/XRefRebuilder.h"

namespace kzr::SDF {
namespace {

constexpr const char* kSourceFile = "SDF/SDFDocImpl";
// The room a non-seekable source is first copied into.
constexpr UInt64 kCopyInitialSize = 20000;


// A dictionary (or a stream's dictionary) behind obj, loading it; else null.
Obj* AsDict(Obj* obj) {
    if (!obj) return nullptr;
    Obj* target = obj->Resolve(true);
    return target && (target->IsDict() || target->IsStream()) ? target : nullptr;
}

Obj* FindIn(Obj* dict, const char* key) {
    Obj* value = dict->FindObj(Name(key));
    return value ? value->Resolve(true) : nullptr;
}

bool HasNameValue(Obj* dict, const char* key, const char* name) {
    Obj* value = FindIn(dict, key);
    return value && value->IsName() && std::strcmp(value->GetName(), name) == 0;
}

// A node of the page tree with its own kids: an intermediate node.
Obj* KidsOf(Obj* node) {
    if (HasNameValue(node, "Type", "Page")) return nullptr;
    Obj* kids = FindIn(node, "Kids");
    return kids && kids->IsArray() ? kids : nullptr;
}

// The first page of the tree under root (as stored in its parent's Kids:
// usually an indirect entry), or null when no page is reachable. A node
// without Kids is a page unless it calls itself Pages. Nodes met twice (a
// loop through Kids) and nodes deeper than kMaxPageTreeDepth are passed
// over, so the walk ends on any tree.
Obj* FindFirstPage(Obj* root) {
    Obj* root_dict = AsDict(root);
    if (!root_dict) return nullptr;
    Obj* root_kids = KidsOf(root_dict);
    if (!root_kids) return HasNameValue(root_dict, "Type", "Pages") ? nullptr : root;

    struct Level {
        Obj* kids;
        UInt32 next;
    };
    std::vector<Level> stack;
    std::unordered_set<const Obj*> entered;
    entered.insert(root_dict);
    stack.push_back({root_kids, 0});
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next >= level.kids->Size()) {
            stack.pop_back();
            continue;
        }
        Obj* kid = level.kids->GetAt(level.next++);
        Obj* node = AsDict(kid);
        if (!node) continue;
        Obj* kids = KidsOf(node);
        if (!kids) {
            if (HasNameValue(node, "Type", "Pages")) continue;
            return kid;
        }
        if (stack.size() >= kMaxPageTreeDepth || !entered.insert(node).second) continue;
        stack.push_back({kids, 0});
    }
    return nullptr;
}

}  // namespace

// The handle ------------------------------------------------------------------

SDFDoc::SDFDoc(const UInt8* data, UInt64 size, bool check_page_tree, UInt32 conformance_mode) {
    RefCountedLargeBuffer* block = RefCountedLargeBuffer::Create(size);
    if (!block) {
        Common::Report<Common::BadAllocException>({"buffer", __LINE__, "SDF/SDFDoc", "SDFDoc"},
                                                       "Out of memory copying %llu bytes",
                                                       static_cast<unsigned long long>(size));
    }
    // The filter takes its own reference; ours goes with the holder.
    const Filters::LargeBufferRef holder = Filters::LargeBufferRef::Adopt(block);
    if (size != 0) std::memcpy(block->GetData(), data, size);
    Filters::FilterPtr input = std::make_unique<Filters::ExtSharedBufInputFilter>(block);
    new SDFDocImpl(this, input, check_page_tree, conformance_mode);
}

SDFDoc::SDFDoc(Filters::FilterPtr& input, bool check_page_tree, UInt32 conformance_mode) {
    // Partial downloads need no preparation here: this build has none.
    SDFDocImpl::WrapClientInput(input);
    new SDFDocImpl(this, input, check_page_tree, conformance_mode);
}

void SDFDoc::RecoverMissingRoot(SDFDoc& doc) {
    SDFDocImpl& impl = *doc.m_impl;
    Obj* trailer = impl.GetTrailer();
    if (!trailer || !(trailer->IsDict() || trailer->IsStream())) return;
    // A /Root that leads to no dictionary ("/Root 2" from a damaged
    // "2 0 R", an object that does not load) is as good as none.
    try {
        if (Obj* root = trailer->FindObj(Name("Root"))) {
            if (AsDict(root)) return;
            Common::Warn({"false", __LINE__, kSourceFile, "RecoverMissingRoot"},
                                  "The trailer's /Root is no dictionary; a catalog is looked for");
        }
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn({"false", __LINE__, kSourceFile, "RecoverMissingRoot"},
                              "The trailer's /Root does not load (%s); a catalog is looked for", e.GetMessage());
    }
    const UInt32 size = impl.m_xref.size();
    for (UInt32 n = 1; n < size; ++n) {
        Indirect* entry = impl.m_xref.Get(n);
        if (!entry || entry->IsFree()) continue;
        try {
            Obj* obj = entry->Resolve(true);
            if (!obj || !obj->IsDict()) continue;
            if (!HasNameValue(obj, "Type", "Catalog")) continue;
            Obj* pages = FindIn(obj, "Pages");
            if (!pages || !pages->IsDict()) continue;
            trailer->Put(Name("Root"), entry);
            Common::Warn({"false", __LINE__, kSourceFile, "RecoverMissingRoot"},
                                  "Object %u, a catalog, is taken as the trailer's /Root", n);
            return;
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            // A damaged object is not the catalog; the scan goes on.
        }
    }
}

namespace {

// The path and buffer entry points: the catalog recovery (whose failures
// leave the document to the caller), then one reference for the caller.
Common::CountedRef<SDFLinarDoc> Finish(std::unique_ptr<SDFLinarDoc> doc) {
    SDFDoc::RecoverMissingRoot(*doc);
    return Common::CountedRef<SDFLinarDoc>(doc.release());
}

}  // namespace

Common::CountedRef<SDFLinarDoc> SDFLinarDoc::OpenFile(const UString& path) {
    Filters::FilterPtr input = std::make_unique<Filters::MappedFile>(path, 0);
    return Finish(std::make_unique<SDFLinarDoc>(input, true, 0));
}

Common::CountedRef<SDFLinarDoc> SDFLinarDoc::OpenBuffer(const UInt8* data, UInt64 size) {
    return Finish(std::make_unique<SDFLinarDoc>(data, size, true, 0));
}

// The implementation -----------------------------------------------------------

void SDFDocImpl::WrapClientInput(Filters::FilterPtr& input) {
    // The exact kind only: a filter built on it answers for its own reads.
    if (!input || typeid(*input) != typeid(Filters::CWrapFilterBase)) return;
    input = std::make_unique<Filters::ThreadSafeFilter>(std::move(input), nullptr);
}

SDFDocImpl::SDFDocImpl(SDFDoc* doc, Filters::FilterPtr& input, bool check_page_tree,
                       UInt32 conformance_mode)
    : m_doc(doc),
      m_null(std::make_unique<Null>()),
      m_xref(this),
      m_private(std::make_unique<Dict>()),
      m_font_table(std::make_unique<Dict>()) {
    m_null->SetDocOwned(true);
    m_placeholder = std::make_unique<Indirect>(this, nullptr, 0, 0, 0, Indirect::e_used);
    m_placeholder_id = m_placeholder.get();
    m_placeholder->InitRefObj(m_null.get());
    m_conformance.m_conformance_mode = conformance_mode;
    m_source.m_no_file = false;
    m_security.m_authorized = false;
    try {
        Open(input, check_page_tree);
    } catch (...) {
        // The handle is not made: it must not keep a half-read document.
        Close();
        if (doc->m_impl == this) doc->m_impl = nullptr;
        throw;
    }
}

void SDFDocImpl::Open(Filters::FilterPtr& input, bool check_page_tree) {
    if (!input) {
        Common::ReportText({"stream.get()", __LINE__, kSourceFile, "DocImpl"}, "The filter must be of the input type");
    }
    const UString& path = input->GetFilePath();
    m_source.m_file_path = path;
    m_save.m_save_path = path;
    if (!input->IsInputFilter()) {
        Common::ReportText({"stream->IsInputFilter()", __LINE__, kSourceFile, "DocImpl"},
                           "The filter must be of the input type");
    }
    m_doc->m_impl = this;

    Filters::FilterPtr source = std::move(input);
    if (!source->CanSeek()) {
        // Objects are read where they lie: a stream that only goes forward
        // is kept whole in memory first.
        auto memory = std::make_unique<Filters::MemoryFilter>(kCopyInitialSize, false);
        {
            Filters::FilterReader reader(source.get());
            Filters::FilterWriter writer(memory.get());
            writer.WriteFilter(reader);
            writer.Flush();
        }
        memory->SetAsInputFilter();
        source = std::move(memory);
    }
    m_parser.reset(new ObjParser(this, source.get()));
    m_source.m_input = std::move(source);
    m_source.m_complete = std::strcmp(m_source.m_input->GetName(), "LinearDownloader") != 0;

    bool open_result = false;
    bool damaged = false;
    std::unique_ptr<Common::Exception> reason;
    {
        std::unique_ptr<XRefParser> xref = std::make_unique<XRefParser>(this, m_source.m_input.get());
        try {
            xref->Parse();
            try {
                open_result = InitSecurityHandler(nullptr, true);
            } catch (const Common::Exception& e) {
                if (Common::IsResourceFailure(e)) throw;
                open_result = false;
            }
            if (open_result && check_page_tree && m_source.m_complete) ValidatePageTree();
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            damaged = true;
            reason = std::make_unique<Common::Exception>(e);
        }
    }
    if (damaged) {
        RepairXRef(*reason);
        open_result = InitSecurityHandler(nullptr, true);
    }
    // A free number of the file may still be named by a reference in it, and
    // a new object given that number would take the reference's place
    // (tests/SDF/SDFDocTest.cpp, FreeNumbersOfTheFileAreNotGivenToNewObjects):
    // the file's free list is not offered, so new objects go past the table
    // and only numbers freed from now on are reused.
    if (Indirect* zero = m_xref.Get(0)) zero->SetOffset(0);
    // Without a password the form's XFA data can be read now; otherwise the
    // password set-up reads it once it succeeds.
    if (open_result) InitXFAData();
}

void SDFDocImpl::ValidatePageTree() {
    Indirect* trailer = m_xref.Get(0);
    Obj* root = AsDict(GetRoot());
    Obj* pages = root ? root->FindObj(Name("Pages")) : nullptr;
    if (!pages) Common::ReportText({"pages", __LINE__, kSourceFile, "DocImpl"}, "Bad Root");

    Obj* first_page = FindFirstPage(pages);
    Obj* pages_dict = AsDict(pages);
    Obj* count = pages_dict ? FindIn(pages_dict, "Count") : nullptr;
    const bool empty_tree = count && count->IsNumber() && count->GetNumber() == 0;
    const bool first_page_ok = empty_tree || first_page != nullptr;
    if (!first_page_ok || (first_page && first_page == trailer)) {
        Common::ReportText({"first_page_ok && pitr->GetSDFObj() != trailer", __LINE__, kSourceFile, "DocImpl"},
                           "Invalid Page Tree");
    }
    Obj* kids = pages_dict ? FindIn(pages_dict, "Kids") : nullptr;
    if (kids && kids->IsArray()) {
        const UInt32 n = kids->Size();
        for (UInt32 i = 0; i < n; ++i) {
            if (kids->GetAt(i) == trailer) {
                Common::ReportText({"kids->GetAt(i) != trailer", __LINE__, kSourceFile, "DocImpl"},
                                   "Invalid Page Tree");
            }
        }
    }
}

void SDFDocImpl::RepairXRef(const Common::Exception& reason) {
    if (IsRecordingMode(m_conformance.m_conformance_mode)) {
        m_conformance.m_conformance_log.AddIssue(kIssueDamagedFile);
    }
    Common::Warn({"false", __LINE__, kSourceFile, "DocImpl"}, "Corrupt PDF: %s",
                          reason.GetDescription().c_str());
    m_parser->Reset();
    // A handler attached before the failure holds the Encrypt dictionary of
    // the table being thrown away: it goes with it, and security is set up
    // again from the rebuilt table.
    m_security.m_std_sec_hdlr.reset();
    m_security.m_sec_hdlr.reset();
    m_security.m_encrypt_obj_num = 0;
    m_security.m_locked_crypt_filters.clear();
    m_security.m_authorized = false;
    m_repair.m_repair_reason = reason.GetMessage();
    m_repair.m_rebuild_stop = RebuildXRef(*this);
    m_repair.m_repaired = true;
}

}  // namespace kzr::SDF
