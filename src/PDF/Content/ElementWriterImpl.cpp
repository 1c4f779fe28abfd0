/*
 * Turns elements back into content operators, gathered in a memory buffer, and stores the result
 * as a page's content, a given stream or a new one. A Begin binds the document and its resources
 * and resets the buffer, the write calls then append to it, and End flushes it and puts the stream
 * in place. A stack of written graphics states follows the q and Q that go out, with mp_written at
 * its top, so that changes can be measured against what the output already holds. Text is held
 * back and flushed before other operators. Objects used by elements are entered in the resources
 * under names that are reused where possible.
 */
#include "PDF/Content/ElementWriterImpl.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "Filters/Flate.h"
#include "Filters/MemoryFilter.h"
#include "Filters/PdfCharClass.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/PageMatrix.h"
#include "PDF/Page.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"

namespace kzr::PDF {
namespace {

constexpr const char* kSourceFile = "PDF/ElementWriterImpl";
constexpr UInt64 kBufferSize = 8192;

// The indirect object that is obj itself (not merely its owner), or null.
const SDF::Indirect* OwnIndirect(const SDF::Obj* obj) {
    // A direct object also reports an indirect one, namely the one that contains it. Only if that
    // owner resolves to obj itself does obj have a number of its own: for a dictionary nested in
    // object 12, the owner resolves to the outer dictionary and the answer is null.
    if (!obj) return nullptr;
    if (obj->IsIndirect()) return obj->GetIndirect();
    const SDF::Indirect* owner = obj->GetIndirect();
    if (owner && owner->Resolve(false) == obj) return owner;
    return nullptr;
}

// The compressed form of small contents met before: appearances of a form's
// buttons and boxes repeat their contents byte for byte, and the encoder's
// output is a function of the input alone. Bounded in entries and sizes.
class CompressedContents {
public:
    static constexpr UInt64 kMaxInput = 4096;
    static constexpr std::size_t kMaxEntries = 512;

    bool Find(const std::string& input, std::string& out) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_encoded.find(input);
        if (found == m_encoded.end()) return false;
        // The bytes are copied out while the lock is held, because another thread's Keep may clear
        // the table as soon as it is released.
        out = found->second;
        return true;
    }
    void Keep(std::string input, std::string encoded) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A full table is emptied as a whole, with no order of use to maintain: the Keep that
        // finds 512 entries leaves one. If two threads missed the same input and both encoded it,
        // the second emplace changes nothing, which is harmless as the bytes are equal.
        if (m_encoded.size() >= kMaxEntries) m_encoded.clear();
        m_encoded.emplace(std::move(input), std::move(encoded));
    }

private:
    std::mutex m_mutex;
    std::unordered_map<std::string, std::string> m_encoded;
};

CompressedContents& GetCompressedContents() {
    // One table for the whole process, built at first use. C++ guards the construction of a local
    // static, and the mutex inside guards its later use by several writers.
    static CompressedContents contents;
    return contents;
}

// The bytes the stream encoder makes of data (the encoder as NewStream sets
// it up, writing into memory).
std::string FlateEncoded(const UInt8* data, UInt64 size) {
    auto memory = std::make_unique<Filters::MemoryFilter>(size, false);
    // The raw pointer is kept because the encoder takes over the filter in AttachFilter. It stays
    // valid as long as the encoder lives, so the bytes are copied into the string before this
    // function returns.
    Filters::MemoryFilter* out = memory.get();
    Filters::FlateEncode encoder(nullptr, -1, 4096);
    encoder.AttachFilter(std::move(memory));
    Filters::FilterWriter writer(&encoder);
    writer.WriteBuffer(data, size);
    // Without this the end of the compressed data could still sit in the encoder when the buffer
    // is read.
    writer.FlushAll();
    return std::string(reinterpret_cast<const char*>(out->GetBuffer()), static_cast<std::size_t>(out->Count()));
}

SDF::Obj* NewStream(SDF::SDFDoc& doc, const UInt8* data, UInt64 size, bool compress) {
    if (!compress) return SDF::CreateIndirectStream(doc, data, size);
    // Empty content and content above 4096 bytes are encoded straight into the stream, so large
    // pages are neither copied into a key nor kept in the table.
    if (size == 0 || size > CompressedContents::kMaxInput) {
        return SDF::CreateIndirectStream(doc, data, size, std::make_unique<Filters::FlateEncode>(nullptr, -1, 4096));
    }
    CompressedContents& known = GetCompressedContents();
    std::string input(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
    std::string encoded;
    if (!known.Find(input, encoded)) {
        encoded = FlateEncoded(data, size);
        known.Keep(std::move(input), encoded);
    }
    // What the encoder would have written, under the name it writes.
    SDF::Obj* stream = SDF::CreateIndirectStream(doc, StringRef(encoded.data(), encoded.size()));
    // The bytes are encoded already and were stored as plain data, so the filter entry must be set
    // by hand; without it a reader would take the compressed bytes for operators.
    SDF::PutName(*stream, "Filter", "FlateDecode");
    return stream;
}

// A small unencoded stream carrying a marker key.
SDF::Obj* MarkerStream(SDF::SDFDoc& doc, const char* text, const char* key) {
    // The key is how later calls recognise the wrapping: HasKey looks for it in the first and last
    // entries of a Contents array.
    SDF::Obj* s = SDF::CreateIndirectStream(doc, reinterpret_cast<const UInt8*>(text), std::strlen(text));
    SDF::PutBool(*s, key, true);
    return s;
}

bool HasKey(SDF::Obj* obj, const char* key) {
    // Entries of Contents are normally references, so the object is resolved first. The presence
    // of the key is what counts, not its value, and null gives false.
    SDF::Obj* d = obj ? obj->Resolve(true) : nullptr;
    return d && (d->IsDict() || d->IsStream()) && d->FindObj(SDF::Name(key)) != nullptr;
}

}  // namespace

ElementWriterImpl::ElementWriterImpl() {
    m_stack.reserve(4);
    m_pool.reserve(4);
}

ElementWriterImpl::~ElementWriterImpl() = default;

// Setup -------------------------------------------------------------------

void ElementWriterImpl::BindDocument(SDF::SDFDoc* doc) {
    // The ExtGState table holds object numbers of the bound document only;
    // a new document may live at the address of a freed one, which the
    // identity tells apart.
    const SDF::DocIdentity identity = doc && doc->GetImpl() ? doc->GetInstanceID() : SDF::DocIdentity{};
    // Extended graphics states already made can be used again by later Begin calls on the same
    // document, so their table is dropped only when the document changes.
    if (doc != mp_doc || identity != m_doc_identity) {
        m_gs_table.clear();
        mp_spare_gs = nullptr;
    }
    // Resource names hold for one resource dictionary, not for the document, so they are forgotten
    // at each Begin and filled again by RegisterResources.
    m_names.clear();
    mp_doc = doc;
    m_doc_identity = identity;
}

void ElementWriterImpl::ResetOutput() {
    mp_buffer = std::make_unique<Filters::MemoryFilter>(kBufferSize, false);
    mp_out = std::make_unique<Filters::FilterWriter>(mp_buffer.get());
    m_runs.clear();
    m_adjustments.clear();
    m_position_flags.clear();
    m_positions.clear();
    m_actual_texts.clear();
    mp_pending_gs = nullptr;
    m_last_gs_name.clear();
    while (!m_stack.empty()) {
        // States left over from an unfinished or unbalanced run give up their resources and go to
        // the pool, where TakeState finds them again.
        m_stack.back()->ReleaseResources();
        m_pool.push_back(std::move(m_stack.back()));
        m_stack.pop_back();
    }
    // The bottom state is a fresh one with default values, since new content starts with nothing
    // written. mp_written must point at the top of the stack whenever the stack changes.
    m_stack.push_back(std::make_unique<GStateImpl>());
    mp_written = m_stack.back().get();
}

void ElementWriterImpl::Begin(const Page& page, UInt32 placement, bool page_coord_sys, bool compress,
                              SDF::Obj* resources) {
    Begin(page.GetSDFObj(), placement, page_coord_sys, compress, resources);
}

void ElementWriterImpl::Begin(SDF::Obj* page, UInt32 placement, bool page_coord_sys, bool compress,
                              SDF::Obj* resources) {
    if (!page) Common::ReportText({"m_page", __LINE__, kSourceFile, "Begin"}, "");
    m_page = page;
    m_placement = placement;
    m_compress = compress;
    mp_target = nullptr;
    m_resources_at_end = false;
    BindDocument(page->GetDoc());
    SDF::Obj* page_dict = page->Resolve(true);

    if (resources) {
        SDF::Obj* own = page_dict->FindObj(SDF::Name("Resources"));
        // The page gets a copy unless the dictionary is already its own. The entry is then read
        // back from the page, so names added while writing go into the page's dictionary and not
        // into the caller's.
        if (own != resources) page_dict->Put(SDF::Name("Resources"), resources->Clone());
        mp_resources = page_dict->FindObj(SDF::Name("Resources"));
        RegisterResources(mp_resources);
    } else if (placement == e_replacement) {
        mp_resources = SDF::SDFDoc::CreateIndirectDict(*mp_doc);
        m_resources_at_end = true;
    } else {
        mp_resources = Page::FindInheritedResources(page_dict);
        if (!mp_resources || !mp_resources->Resolve(true)->IsDict()) {
            mp_resources = SDF::SDFDoc::CreateIndirectDict(*mp_doc);
            page_dict->Put(SDF::Name("Resources"), mp_resources);
        } else {
            RegisterResources(mp_resources);
        }
    }

    ResetOutput();
    const Common::Matrix2D mtx = page_coord_sys ? GetDefaultMatrix(Page(page_dict)).Inverse() : Common::Matrix2D();
    // The order matters: the old content's open saves are closed first, then this stream opens its
    // own q, and only then comes the matrix, so that the Q written by End takes the matrix back as
    // well. ResetOutput has to run before all three, as it throws the buffer away.
    if (placement == e_overlay) BalanceOldContent();
    if (placement == e_underlay || placement == e_overlay) Op(" q");
    if (!(mtx == Common::Matrix2D())) Matrix(mtx, "cm");
}

void ElementWriterImpl::Begin(SDF::SDFDoc& doc, bool compress) {
    m_page = nullptr;
    mp_target = nullptr;
    m_compress = compress;
    m_resources_at_end = false;
    // m_placement is not set, as End returns before reading it when there is neither a page nor a
    // target.
    BindDocument(&doc);
    mp_resources = SDF::SDFDoc::CreateIndirectDict(doc);
    ResetOutput();
}

void ElementWriterImpl::Begin(SDF::Obj* stream, SDF::Obj* resources) {
    if (!stream) Common::ReportText({"stream", __LINE__, kSourceFile, "Begin"}, "");
    m_page = nullptr;
    mp_target = stream;
    // End gives this stream new data and a new Resources entry, so its former content is replaced
    // whatever the placement says.
    m_placement = e_overlay;
    m_compress = true;
    m_resources_at_end = false;
    BindDocument(stream->GetDoc());
    if (resources) {
        mp_resources = resources;
        RegisterResources(resources);
    } else {
        mp_resources = SDF::SDFDoc::CreateIndirectDict(*mp_doc);
    }
    ResetOutput();
}

// Learns the names the dictionary already uses, so that an object drawn again keeps its name. A
// Font category with F1 for object 12 yields the key {12, "Font"} with the value "F1", which
// GetResourceName returns later. If two names lead to one object, the last one visited is kept.
void ElementWriterImpl::RegisterResources(SDF::Obj* resources) {
    SDF::Obj* res = resources ? resources->Resolve(true) : nullptr;
    if (!res || !res->IsDict()) return;
    if (SDF::Obj* gs_dict = res->FindObj(SDF::Name("ExtGState"))) {
        gs_dict = gs_dict->Resolve(true);
        if (gs_dict && gs_dict->IsDict()) {
            for (auto it = gs_dict->DictBegin(), end = gs_dict->DictEnd(); it != end; ++it) {
                if (it->second && OwnIndirect(it->second)) RegisterExtGState(it->second);
            }
        }
    }
    for (auto it = res->DictBegin(), end = res->DictEnd(); it != end; ++it) {
        SDF::Obj* category = it->second ? it->second->Resolve(true) : nullptr;
        if (!category || !category->IsDict()) continue;
        const std::string category_name = it->first->GetNameText();
        for (auto e = category->DictBegin(), e_end = category->DictEnd(); e != e_end; ++e) {
            const SDF::Indirect* ind = OwnIndirect(e->second);
            if (!ind) continue;  // only indirect objects are ever looked up
            m_names[{ind->GetObjNum(), category_name}] = e->first->GetNameText();
        }
    }
}

void ElementWriterImpl::BalanceOldContent() {
    SDF::Obj* page_dict = m_page->Resolve(true);
    SDF::Obj* contents = page_dict->FindObj(SDF::Name("Contents"));
    if (!contents) return;
    SDF::Obj* c = contents->Resolve(true);
    // Wrapped by an earlier overlay: its q and Q already balance the old content.
    if (c->IsArray() && c->Size() >= 4 && HasKey(c->GetAt(0), "_q") && HasKey(c->GetAt(c->Size() - 1), "_qQ")) {
        return;
    }
    ElementReader reader;
    reader.Begin(Page(page_dict));
    Int64 depth = 0;
    while (Element* e = reader.Next()) {
        if (e->GetType() == Element::e_group_begin) ++depth;
        else if (e->GetType() == Element::e_group_end) --depth;
    }
    // Suppose the old content leaves two saves open. With the q that End puts in front of it there
    // are three; the Q stream behind it closes one and the two written here close the others. A
    // depth of zero or less writes nothing.
    for (Int64 i = 0; i < depth; ++i) Op(" Q");
}

// Written-state stack -----------------------------------------------------

std::unique_ptr<GStateImpl> ElementWriterImpl::TakeState(const GStateImpl& copy_of) {
    // Copying into a pooled state saves an allocation; the assignment overwrites whatever its last
    // use left there.
    if (m_pool.empty()) return std::make_unique<GStateImpl>(copy_of);
    std::unique_ptr<GStateImpl> s = std::move(m_pool.back());
    m_pool.pop_back();
    *s = copy_of;
    return s;
}

void ElementWriterImpl::PushState() {
    // The new top starts as a copy of the current one, because q changes no values. The states are
    // held by pointer, so a growing vector does not move them and *mp_written stays valid during
    // the call.
    m_stack.push_back(TakeState(*mp_written));
    mp_written = m_stack.back().get();
}

void ElementWriterImpl::PopState() {
    Op("Q");
    // The bottom state is never popped, so mp_written always has something to point at. An extra Q
    // is still written, but the tracked state remains what it was.
    if (m_stack.size() < 2) return;
    m_stack.back()->ReleaseResources();
    m_pool.push_back(std::move(m_stack.back()));
    m_stack.pop_back();
    mp_written = m_stack.back().get();
}

// Elements ----------------------------------------------------------------

void ElementWriterImpl::WriteSave(Element& element) {
    // Text held back from earlier elements belongs before the q. The second flush, ahead of
    // PopState, puts this element's own text inside the pair; left pending, it would come out
    // after the Q.
    FlushText();
    Op("q");
    PushState();
    WriteElement(element);
    FlushText();
    PopState();
}

void ElementWriterImpl::WriteGStateOnly(Element& element) {
    WriteGStateChanges(element, element.GetType(), element.GetGState(), true);
}

void ElementWriterImpl::WriteElement(Element& element) {
    const int kind = element.GetType();
    // Handled before the state comparison: the Q brings the saved state back, so changes written
    // in front of it would be lost at once.
    if (kind == Element::e_group_end) {
        FlushText();
        PopState();
        return;
    }
    WriteGStateChanges(element, kind, element.GetGState(), false);
    // Text elements in a row are collected, so nothing is flushed for them. Any other operator
    // must first let the collected text out, or it would overtake it in the stream.
    if (kind != Element::e_text && kind != Element::e_null) FlushText();
    switch (kind) {
        case Element::e_path: WritePath(element); break;
        case Element::e_text_begin: Op("BT"); break;
        case Element::e_text: AppendTextElement(element); break;
        case Element::e_text_new_line: WriteTextNewLine(element); break;
        case Element::e_text_end: Op("ET"); break;
        case Element::e_image: WriteXObjectUse("XObject", "Im", element.GetXObject(), " Do"); break;
        case Element::e_inline_image: WriteInlineImage(element); break;
        case Element::e_shading: WriteXObjectUse("Shading", "Sh", element.GetXObject(), " sh"); break;
        case Element::e_form: WriteXObjectUse("XObject", "Fm", element.GetXObject(), " Do"); break;
        case Element::e_group_begin:
            Op("q");
            PushState();
            break;
        case Element::e_marked_content_begin: WriteMarkedContent(element, false); break;
        case Element::e_marked_content_end: Op("EMC"); break;
        case Element::e_marked_content_point: WriteMarkedContent(element, true); break;
        default: break;
    }
}

SDF::Obj* ElementWriterImpl::End() {
    FlushText();
    // The writer in front of the buffer may still hold bytes, so it is flushed before the buffer's
    // address and count are read.
    mp_out->Flush();
    const UInt8* data = mp_buffer->GetBuffer();
    UInt64 size = mp_buffer->Count();

    if (mp_target) {
        Filters::FilterPtr encoder;
        if (m_compress) encoder = std::make_unique<Filters::FlateEncode>(nullptr, -1, 4096);
        mp_target->SetStreamData(data, size, std::move(encoder));
        mp_target->Put(SDF::Name("Resources"), mp_resources->Clone());
        return mp_target;
    }
    if (!m_page) {
        SDF::Obj* s = NewStream(*mp_doc, data, size, m_compress);
        s->Put(SDF::Name("Resources"), mp_resources->Clone());
        return s;
    }

    SDF::Obj* page_dict = m_page->Resolve(true);
    if (m_placement == e_replacement) page_dict->Put(SDF::Name("Resources"), mp_resources->Clone());
    if (m_placement == e_underlay || m_placement == e_overlay) {
        Raw(" Q ");
        // The closing Q was added after the first flush. The pointer and the size are both fetched
        // again, because the count has grown and the buffer may have moved.
        mp_out->Flush();
        data = mp_buffer->GetBuffer();
        size = mp_buffer->Count();
    }
    SDF::Obj* stream = NewStream(*mp_doc, data, size, m_compress);
    SDF::Obj* contents = page_dict->FindObj(SDF::Name("Contents"));
    SDF::Obj* c = contents ? contents->Resolve(true) : nullptr;
    const bool is_array = c && c->IsArray();
    const bool is_stream = c && c->IsStream();
    // With no usable old content, or when it is to be replaced, the new stream becomes the whole
    // of Contents, and no marker streams are needed.
    if (!c || (!is_array && !is_stream) || (is_array && c->Size() == 0) || m_placement == e_replacement) {
        page_dict->Put(SDF::Name("Contents"), stream);
    } else if (is_stream) {
        if (m_placement == e_underlay) {
            SDF::Obj* arr = SDF::SDFDoc::CreateIndirectArray(*mp_doc);
            arr->PushBack(stream);
            arr->PushBack(contents->Clone());
            page_dict->Put(SDF::Name("Contents"), arr);
        } else if (m_placement == e_overlay) {
            SDF::PutBool(*stream, "_qQ", true);
            // The result is q, old content, Q, new stream. The old content's state changes end at
            // the Q, so the new stream starts from the page's initial state.
            SDF::Obj* arr = SDF::SDFDoc::CreateIndirectArray(*mp_doc);
            arr->PushBack(MarkerStream(*mp_doc, " q ", "_q"));
            arr->PushBack(contents->Clone());
            arr->PushBack(MarkerStream(*mp_doc, " Q ", "_Q"));
            arr->PushBack(stream);
            page_dict->Put(SDF::Name("Contents"), arr);
        }
    } else if (m_placement == e_underlay) {
        // The new stream takes the first place, so an array wrapped earlier no longer starts with
        // the _q mark. A later overlay then wraps the whole array once more, which keeps the saves
        // balanced.
        c->Insert(0, stream);
    } else if (m_placement == e_overlay) {
        SDF::PutBool(*stream, "_qQ", true);
        // Wrapped once is enough: a further overlay on such an array is just appended, and it
        // brings a balanced q and Q of its own.
        if (!(c->Size() > 3 && HasKey(c->GetAt(0), "_q") && HasKey(c->GetAt(c->Size() - 1), "_qQ"))) {
            c->Insert(0, MarkerStream(*mp_doc, " q ", "_q"));
            c->PushBack(MarkerStream(*mp_doc, " Q ", "_Q"));
        }
        c->PushBack(stream);
    }
    return stream;
}

// Resources and names ------------------------------------------------------

std::string ElementWriterImpl::GetResourceName(const char* category, const char* prefix, SDF::Obj* obj,
                                               bool reuse) {
    if (!obj) Common::ReportText({"obj", __LINE__, kSourceFile, "GetResourceName"}, "Missing resource object");
    SDF::Obj* res = mp_resources->Resolve(true);
    SDF::Obj* dict = res->FindObj(SDF::Name(category));
    if (dict) dict = dict->Resolve(true);
    if (!dict || !dict->IsDict()) {
        dict = SDF::SDFDoc::CreateIndirectDict(*mp_doc);
        res->Put(SDF::Name(category), dict);
        dict = dict->Resolve(true);
    }
    const SDF::Indirect* ind = OwnIndirect(obj);
    // Only objects with a number of their own can be found again. A direct object has no key, so
    // it gets a new name and a new copy at each use.
    if (reuse && ind) {
        auto found = m_names.find({ind->GetObjNum(), category});
        if (found != m_names.end()) return found->second;
    }
    char name[256];
    // The counter is 32 bits: after a full turn every name of the form is
    // taken, which a dictionary cannot hold, so the loop ends.
    for (;;) {
        // One counter serves all categories, so the names may run Im0, Fm1, Sh2. A name the
        // dictionary already holds is passed over and the next number tried.
        std::snprintf(name, sizeof name, "%s%u", prefix, m_name_counter++);
        if (!dict->FindObj(SDF::Name(name))) break;
    }
    dict->Put(SDF::Name(name), ind ? const_cast<SDF::Indirect*>(ind)->Clone() : obj->Clone());
    // Stored even when reuse is false, so a later call that allows reuse gets this newest name.
    if (ind) m_names[{ind->GetObjNum(), category}] = name;
    return name;
}

void ElementWriterImpl::WriteXObjectUse(const char* category, const char* prefix, SDF::Obj* obj, const char* op) {
    // The element's state changes have already gone out by now; only its own operator is left out.
    if (!obj) {
        Common::Warn({"obj", __LINE__, kSourceFile, "WriteElement"}, "Skipping element without its object.");
        return;
    }
    Name(GetResourceName(category, prefix, obj));
    Op(op);
}

// Output primitives --------------------------------------------------------

void ElementWriterImpl::Op(const char* text) {
    mp_out->WriteString(text);
    // The line end separates the operator from whatever is written next. Name adds no space after
    // itself, which is why the operators that follow a name are passed in as " Do" or " sh".
    mp_out->WriteUChar('\r');
}

void ElementWriterImpl::Raw(const char* text) { mp_out->WriteString(text); }

void ElementWriterImpl::Num(double value) { mp_out->WriteReal(value); }

void ElementWriterImpl::NumSp(double value) {
    mp_out->WriteReal(value);
    mp_out->WriteUChar(' ');
}

void ElementWriterImpl::Int(Int64 value) { mp_out->WriteInt64(value); }

void ElementWriterImpl::Name(const std::string& name) {
    static const char kHex[] = "0123456789ABCDEF";
    mp_out->WriteUChar('/');
    for (unsigned char c : name) {
        // Names found in a file may hold any byte; written raw, a delimiter
        // or a space would end the name and let the rest run as operators.
        if (c != '#' && (Filters::kPdfCharClasses[c] & Filters::kPdfRegular)) {
            mp_out->WriteUChar(c);
        } else {
            mp_out->WriteUChar('#');
            mp_out->WriteUChar(static_cast<unsigned char>(kHex[c >> 4]));
            mp_out->WriteUChar(static_cast<unsigned char>(kHex[c & 15]));
        }
    }
}

void ElementWriterImpl::Obj(const SDF::Obj& obj) { obj.Write(*mp_out, nullptr); }

void ElementWriterImpl::Matrix(const Common::Matrix2D& m, const char* op) {
    NumSp(m.a);
    NumSp(m.b);
    NumSp(m.c);
    NumSp(m.d);
    // The translation is held in h and v and takes the last two places, so a shift by 10 and 20 is
    // written as 1 0 0 1 10 20 before the operator.
    NumSp(m.h);
    Num(m.v);
    mp_out->WriteUChar(' ');
    Op(op);
}

void ElementWriterImpl::WriteVerbatim(StringRef bytes) {
    // Collected text must come out before the given bytes to keep the order of the calls. The
    // bytes are not interpreted and the written state is not adjusted, so they should leave the
    // graphics state and the q/Q depth as they found them.
    FlushText();
    mp_out->WriteBuffer(bytes);
}

std::string ElementWriterImpl::GetWrittenBytes() {
    // Gives a copy of what has reached the buffer. Text still being collected is not part of it,
    // as FlushText is not called here.
    mp_out->Flush();
    return std::string(reinterpret_cast<const char*>(mp_buffer->GetBuffer()), mp_buffer->Count());
}

}  // namespace kzr::PDF
