#include "SDF/ObjStreamPack.h"

#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

#include "Common/Exception.h"
#include "Filters/ChainedFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/Flate.h"
#include "Filters/MemoryFilter.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/NumberTextCache.h"
#include "SDF/ObjVisitor.h"
#include "SDF/PageNumberCache.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SaveContext.h"

namespace kzr::SDF {

namespace {

// Objects per object stream.
constexpr std::size_t kGroupLimit = 100;


// Tokens that run together unless a space parts them.
bool IsBareToken(const Obj& obj) { return obj.IsNumber() || obj.IsNull() || obj.IsBool() || obj.IsName(); }

bool NameStartsWith(Obj* dict, const char* key, const char* prefix) {
    Obj* value = dict->FindObj(Name(key));
    return value && value->IsName() && std::strncmp(value->GetName(), prefix, std::strlen(prefix)) == 0;
}

// Strings inside an object stream are written in the clear: the stream is
// encrypted as a whole.
class PlainStrings {
public:
    explicit PlainStrings(SDFDocImpl& doc) noexcept : m_doc(doc), m_saved(doc.m_security.m_encrypt_strings) {
        doc.m_security.m_encrypt_strings = false;
    }
    ~PlainStrings() { m_doc.m_security.m_encrypt_strings = m_saved; }
    PlainStrings(const PlainStrings&) = delete;
    PlainStrings& operator=(const PlainStrings&) = delete;

private:
    SDFDocImpl& m_doc;
    bool m_saved;
};

}  // namespace

// Collects the objects to pack: every reference met is marked and queued;
// the non-stream objects among them join the current group. The queue is
// drained by the caller, so the walk never follows a reference recursively.
class ObjStreamVisitor : public ContainerVisitor {
public:
    ObjStreamVisitor(SDFDocImpl& doc, std::set<UInt32>& packed) : m_doc(doc), m_packed(packed) {
        m_groups.emplace_back();
    }
    ~ObjStreamVisitor() override = default;

    void Visit(Indirect& entry) override {
        const UInt32 num = entry.GetObjNum();
        if (num == 0 || entry.GetDocImpl() != &m_doc || &entry == m_doc.GetPlaceholder() || entry.IsDummyPage()) {
            return;
        }
        if (entry.IsFree()) {
            // A reference to a free entry reads as null; the entry becomes a
            // null object so that the reference stays valid. Entries made in
            // memory (the fallback font) are free on purpose and stay so.
            if (m_doc.m_xref.IsMadeInMemory(&entry)) return;
            Null* null = m_doc.GetSharedNull();
            Obj* current = entry.Resolve(false);
            if (current != null) {
                if (current) entry.ReleaseRefObj();
                entry.InitRefObj(null);
            }
            entry.SetEntryType(Indirect::e_used);
            entry.SetDirty(true, nullptr);
            entry.SetMark(true);
            return;
        }
        if (entry.IsMarked()) return;
        entry.SetMark(true);
        // Streams are walked but never packed; nor is the encryption
        // dictionary, which readers need before they can decrypt a stream.
        Obj* value = entry.GetRefObj();
        // Nor is a signature dictionary about to be signed: its room is
        // reserved where it is written at top level.
        if (!value->IsStream() && num != m_doc.m_security.m_encrypt_obj_num &&
            m_doc.m_form.m_sig_manager.GetPendingSignatureDict() != &entry) {
            if (m_groups.back().size() >= kGroupLimit) m_groups.emplace_back();
            m_groups.back().push_back(&entry);
        }
        m_queue.push_back(&entry);
    }
    using ContainerVisitor::Visit;

    // Visits a value, then every entry queued meanwhile, first in first out.
    void VisitAndDrain(Obj* value) {
        if (value) value->Accept(*this);
        while (!m_queue.empty()) {
            Indirect* entry = m_queue.front();
            m_queue.pop_front();
            entry->GetRefObj()->Accept(*this);
        }
    }

    void NewGroup() {
        if (!m_groups.back().empty()) m_groups.emplace_back();
    }

    // Turns every non-empty group into an object stream. The numbers of a
    // group enter the packed set only once its stream exists, so a failure
    // leaves its objects to be written at top level.
    void MakeStreams() {
        m_queue.clear();
        for (const std::vector<Indirect*>& group : m_groups) {
            if (group.empty()) continue;
            Indirect* stream = MakeObjectStream(group.data(), static_cast<UInt32>(group.size()), 0);
            for (Indirect* entry : group) m_packed.insert(entry->GetObjNum());
            m_packed.insert(stream->GetObjNum());
        }
        m_groups.clear();
        m_groups.emplace_back();
    }

private:
    SDFDocImpl& m_doc;
    std::set<UInt32>& m_packed;
    std::vector<std::vector<Indirect*>> m_groups;
    std::deque<Indirect*> m_queue;
};

namespace {

// Steps 2 to 8 of packing: which objects go into which group.
void CollectGroups(SDFDocImpl& doc, ObjStreamVisitor& visitor) {
    Obj* trailer = doc.GetTrailer();
    Obj* root = trailer ? trailer->FindObj(Name("Root")) : nullptr;
    Obj* pages = root && root->IsDict() ? root->FindObj(Name("Pages")) : nullptr;
    if (!pages) {
        KZR_WARN("false", "The document does not contain the Root entry.");
        return;
    }
    doc.ClearMarks();

    // Signature widgets and what only they reach stay at top level.
    PageTreeWalk walk;
    for (walk.Start(pages); Obj* page = walk.Current(); walk.Advance()) {
        Obj* annots = page->FindObj(Name("Annots"));
        if (!annots || !annots->IsArray()) continue;
        const UInt32 n = annots->Size();
        for (UInt32 i = 0; i < n; ++i) {
            Obj* annot = annots->GetAt(i);
            if (!annot || !annot->IsIndirect() || annot->IsFree()) continue;
            Obj* dict = annot->Resolve(true);
            if (!dict->IsDict()) continue;
            if (NameStartsWith(dict, "Subtype", "Widget") && NameStartsWith(dict, "FT", "Sig")) annot->SetMark(true);
        }
    }

    for (const char* key : {"Outlines", "StructTreeRoot", "Names", "Pages", "PageLabels", "Info"}) {
        try {
            visitor.VisitAndDrain(root->FindObj(Name(key)));
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            KZR_WARN("false", "%s", e.GetMessage());
        }
    }

    visitor.NewGroup();
    for (walk.Start(pages); Obj* page = walk.Current(); walk.Advance()) visitor.VisitAndDrain(page);
    visitor.NewGroup();
    doc.ClearMarks();
}

}  // namespace

void CompressObjects(SDFDoc& doc, std::set<UInt32>& packed) {
    SDFDocImpl& impl = *doc.GetImpl();
    ObjStreamVisitor visitor(impl, packed);
    PlainStrings plain(impl);
    try {
        CollectGroups(impl, visitor);
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        KZR_WARN("false", "%s", e.GetMessage());
        // Marks set halfway must not reach the writing pass.
        impl.ClearMarks();
    }
    try {
        visitor.MakeStreams();
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        KZR_WARN("false", "%s", e.GetMessage());
    }
}

Indirect* MakeObjectStream(Indirect* const* entries, UInt32 count, UInt32 requested_num, SaveContext* save) {
    if (count == 0) return nullptr;
    KZR_VERIFY(entries[0] && entries[0]->GetDocImpl(), "An object stream needs objects of a document");
    SDFDocImpl& doc = *entries[0]->GetDocImpl();

    // Everything is read before anything changes, so a failure packs nothing.
    std::vector<Obj*> values(count);
    for (UInt32 i = 0; i < count; ++i) {
        Indirect* entry = entries[i];
        KZR_VERIFY(entry && entry->GetDocImpl() == &doc && !entry->IsFree(),
                   "Object %u cannot go into an object stream", i);
        values[i] = entry->GetRefObj();
        KZR_VERIFY(!values[i]->IsStream(), "Object %u is a stream and cannot go into an object stream",
                   entry->GetObjNum());
    }

    Filters::MemoryFilter data(UInt64{count} * 30, false);
    Filters::MemoryFilter header(UInt64{count} * 10, false);
    // Unchanged numbers keep the text they had in the file.
    NumberTextCache number_texts;
    SaveContext own_context;
    if (!AttachedNumberTexts(save)) number_texts.AttachTo(own_context);
    SaveContext& context = AttachedNumberTexts(save) ? *save : own_context;
    {
        PlainStrings plain(doc);
        Filters::FilterWriter data_out(&data);
        Filters::FilterWriter header_out(&header);
        bool previous_bare = false;
        for (UInt32 i = 0; i < count; ++i) {
            const bool bare = IsBareToken(*values[i]);
            if (bare && previous_bare) data_out.WriteUChar(' ');
            previous_bare = bare;
            data_out.Commit();
            const UInt64 offset = data.Count();
            KZR_VERIFY(offset <= static_cast<UInt64>(std::numeric_limits<Int32>::max()),
                       "Object stream data exceeds %d bytes", std::numeric_limits<Int32>::max());
            header_out.WriteUInt32(entries[i]->GetObjNum());
            header_out.WriteUChar(' ');
            header_out.WriteInt64(static_cast<Int64>(offset));
            header_out.WriteUChar(' ');
            values[i]->Write(data_out, &context);
        }
        data_out.Flush();
        header_out.Flush();
    }
    const UInt64 first = header.Count();
    header.SetAsInputFilter();
    data.SetAsInputFilter();
    Filters::Filter* const parts[2] = {&header, &data};
    Filters::ChainedFilter joined(parts, 2);
    Filters::FilterReader reader(&joined);
    Indirect* stream =
        CreateIndirectStream(*doc.GetFacade(), reader, std::make_unique<Filters::FlateEncode>(nullptr, -1, 4096));

    if (requested_num != 0 && requested_num != stream->GetObjNum()) {
        doc.SwapObjectNumbers(requested_num, stream->GetObjNum());
    }
    stream->SetGenWord(0);
    const UInt32 stream_num = stream->GetObjNum();
    for (UInt32 i = 0; i < count; ++i) {
        entries[i]->SetEntryType(Indirect::e_compressed);
        entries[i]->SetOffset(stream_num);
        entries[i]->SetGenWord(i);
    }
    stream->Put(Name("N"), new Number(count));
    stream->Put(Name("First"), new Number(static_cast<double>(first)));
    stream->Put(Name("Type"), new Name("ObjStm"));
    return stream;
}

}  // namespace kzr::SDF
