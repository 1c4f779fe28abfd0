#include "PDF/LinearizedWrite.h"

#include <memory>
#include <set>
#include <vector>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterWriter.h"
#include "PDF/Foreleaf.h"
#include "PDF/Linearization.h"
#include "PDF/LinearizationHints.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/LinearizerHook.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/NumberTextCache.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocInternal.h"
#include "SDF/SaveContext.h"
#include "SDF/SignatureManager.h"
#include "SDF/XRefTable.h"
#include "SDF/XRefWrite.h"

namespace kzr::PDF {

using SDF::Indirect;
using SDF::Name;
using SDF::Obj;

namespace {

// Wider than any real value once printed, so the real value always fits
// the placeholder's room.
constexpr double kPlaceholder = 1.845e18;

// Keys of a cross-reference stream's dictionary that a trailer dictionary
// does not keep.
constexpr const char* kStreamOnlyKeys[] = {"W", "Index", "Type", "XRefStm", "DecodeParms", "Filter", "Length"};

void EraseStreamKeys(Obj& dict) {
    for (const char* key : kStreamOnlyKeys) dict.Erase(Name(key));
}

void Seek(Filters::FilterWriter& writer, UInt64 offset) {
    writer.Flush();
    writer.GetFilter()->Seek(static_cast<Int64>(offset), Filters::e_begin);
}

void Fill(Filters::FilterWriter& writer, unsigned char byte, UInt64 end) {
    for (UInt64 pos = writer.Position(); pos < end; ++pos) writer.WriteUChar(byte);
}

void PutNumber(Obj& dict, const char* key, double value) { dict.Put(Name(key), new SDF::Number(value)); }

// The linearization dictionary without line breaks: "<<", each key, a
// space and its value ("[ a b ]" for arrays), ">>".
void WriteCompactLinDict(Filters::FilterWriter& writer, Indirect& lin_dict) {
    writer.WriteUInt32(lin_dict.GetObjNum());
    writer.WriteString(" 0 obj\r<<");
    Obj* dict = lin_dict.GetRefObj();
    for (auto it = dict->DictBegin(); it != dict->DictEnd(); ++it) {
        it->first->Write(writer, nullptr);
        writer.WriteUChar(' ');
        Obj* value = it->second;
        if (value->IsArray()) {
            writer.WriteString("[ ");
            for (UInt32 i = 0; i < value->Size(); ++i) {
                value->GetAt(i)->Write(writer, nullptr);
                writer.WriteUChar(' ');
            }
            writer.WriteUChar(']');
        } else {
            value->Write(writer, nullptr);
        }
    }
    writer.WriteString(">>\rendobj\r");
}

// The trailer dictionary of the first-page section: a plain dictionary
// (a stream's entries when the source ended with a cross-reference stream).
Obj* PlainTrailer(SDF::SDFDocImpl& impl) {
    Indirect* head = SDF::GetXRef(impl).Get(0);
    Obj* trailer = head->GetRefObj();
    if (trailer->IsStream()) {
        auto plain = std::make_unique<SDF::Dict>();
        for (auto it = trailer->DictBegin(); it != trailer->DictEnd(); ++it) {
            plain->Put(*it->first, it->second->Clone());
        }
        EraseStreamKeys(*plain);
        head->SetRefObj(plain.release());
        trailer = head->GetRefObj();
    }
    return trailer;
}

// The number of the object a dictionary entry refers to, or 0.
UInt32 ReferencedNumber(Obj* dict, const char* key) {
    if (!dict) return 0;
    auto it = dict->Find(Name(key));
    if (it == dict->DictEnd() || !it->second->IsIndirect()) return 0;
    return it->second->GetObjNum();
}

// The byte width of the location field of the first-page cross-reference
// stream, from the stored lengths of all streams.
UInt64 ReservedWidth(SDF::XRefTable& table) {
    UInt64 sum = 0;
    for (UInt32 n = 0; n < table.size(); ++n) {
        Indirect* entry = table.Get(n);
        if (!entry || entry->GetEntryType() != Indirect::e_used) continue;
        Obj* value = entry->Resolve(false);
        if (value && value->IsStream()) sum += value->GetRawStreamLength();
    }
    if (sum < (UInt64{1} << 24)) return 3;
    if (sum <= 0xFFFFFFFFull) return 4;
    return 5;
}

// Removes a cross-reference stream entry that the table no longer holds.
struct XRefStreamDeleter {
    void operator()(Indirect* entry) const noexcept {
        entry->ReleaseRefObj();
        delete entry;
    }
};

// Keeps the entries made in memory (the page placeholder, the fallback
// font; the ordering left them in the overflow area) out of the table while
// it is written, since creating the cross-reference streams would merge them
// into it, and hands them back to the overflow area however the writing
// ends.
class MadeInMemoryAside {
public:
    explicit MadeInMemoryAside(SDF::XRefTable& table) : m_table(table) {
        const UInt32 main = table.size();
        const UInt32 combined = table.CombinedSize();
        for (UInt32 n = main; n < combined; ++n) {
            if (Indirect* entry = table.At(n); entry && table.IsMadeInMemory(entry)) m_entries.push_back(entry);
        }
        if (m_entries.empty()) return;
        table.MergeOverflow();
        table.Resize(main);
    }
    ~MadeInMemoryAside() {
        for (Indirect* entry : m_entries) {
            try {
                m_table.ReturnToOverflow(entry);
            } catch (...) {
            }
        }
    }
    MadeInMemoryAside(const MadeInMemoryAside&) = delete;
    MadeInMemoryAside& operator=(const MadeInMemoryAside&) = delete;

private:
    SDF::XRefTable& m_table;
    std::vector<Indirect*> m_entries;
};

class LinearizerImpl final : public SDF::iLinearizer {
public:
    void LinearizeObjects(SDF::SDFLinarDoc& doc, bool compress, SDF::SaveContext* context) override {
        PDF::LinearizeObjects(doc, compress, context);
    }
    void SaveLinearized(SDF::SDFLinarDoc& doc, Filters::Filter& output, SDF::iSaveProgress* progress,
                        const char* header, bool object_streams) override {
        PDF::SaveLinearized(doc, output, progress, header, object_streams);
    }
};

}  // namespace

void SaveLinearized(SDF::SDFLinarDoc& doc, Filters::Filter& output, SDF::iSaveProgress* progress, const char* header,
                    bool object_streams) {
    // A save that signs marks the form as signed and locks fields first.
    // The signature room is measured afresh by this save's length pass and
    // kept for its writing.
    SDF::UpdateAcroFormForSigs(*doc.GetImpl());
    SDF::GetSignatureManager(*doc.GetImpl()).ForgetMeasuredRoom();
    // Numbers read from the file and left unchanged are written with the
    // text they had there; the objects are renumbered and moved before they
    // are written, so where they were read is recorded first. Lengths are
    // counted with the same lookup as the writing.
    SDF::NumberTextCache number_texts;
    SDF::SaveContext context;
    number_texts.AttachTo(context);
    number_texts.RememberPlaces(*doc.GetImpl());
    LinearizeObjects(doc, object_streams, &context);
    if (!doc.mp_linfo) {
        Common::ReportText(KZR_SITE("mp_linfo", "SaveLinearized"), "Linearization Failed.");
    }
    auto& info = static_cast<LinInfo&>(*doc.mp_linfo);
    SDF::SDFDocImpl& impl = *doc.GetImpl();
    SDF::XRefTable& table = SDF::GetXRef(impl);

    MadeInMemoryAside made_in_memory(table);
    const UInt32 n_entries = table.size();
    const UInt32 first_num = info.lin_dict->GetObjNum();
    KZR_VERIFY(first_num > 0 && first_num < n_entries, "The linearization dictionary is out of the table");
    const UInt32 first_count = n_entries - first_num;
    const UInt32 page_num = info.first_page->GetObjNum();
    const UInt32 catalog_num = first_num + 1;

    // The cross-reference streams are made after the table's size is taken:
    // readers find them by position, and no section lists them. They leave
    // the table again at once, so that the sections' "Size" stays one more
    // than the highest number listed, and go when the save ends.
    Obj* trailer = SDF::GetTrailer(impl);
    std::unique_ptr<Indirect, XRefStreamDeleter> main_stream, first_stream;
    if (!object_streams) {
        EraseStreamKeys(*trailer);
        PutNumber(*trailer, "Size", n_entries);
    } else {
        try {
            main_stream.reset(SDF::CreateIndirectStream(doc, StringRef()));
            first_stream.reset(SDF::CreateIndirectStream(doc, StringRef()));
        } catch (...) {
            table.Resize(n_entries);
            throw;
        }
        table.Resize(n_entries);
    }

    // The Foreleaf object, when the catalog holds one.
    Indirect* foreleaf = nullptr;
    if (UInt32 n = ReferencedNumber(info.catalog, "__kzrPrime")) {
        Indirect* entry = table.Get(n);
        if (entry && entry->GetEntryType() == Indirect::e_used && entry->IsStream()) foreleaf = entry;
    }

    // Entry 0 heads the free list and is the only free entry.
    table.Get(0)->SetEntryType(Indirect::e_free);

    // Provisional offsets: the running total of the written lengths.
    const std::set<UInt32>& packed = SDF::GetPackedNumbers(impl);
    UInt64 total = 0;
    for (UInt32 n = 1; n < n_entries; ++n) {
        Indirect* entry = table.Get(n);
        if (!entry) continue;
        if (packed.count(n) && entry->GetEntryType() != Indirect::e_used) continue;
        entry->SetOffset(total);
        entry->SetEntryType(Indirect::e_used);
        total += entry == foreleaf ? CreateForeleafJson(doc, info, *entry, &context)
                                     : GetObjLength(*entry, &context);
    }

    Filters::FilterWriter w(&output);
    UInt32 encrypt_num = 0;
    SDF::SignatureManager& signatures = SDF::GetSignatureManager(impl);
    auto write_object = [&](Indirect& entry) {
        // One step per object written, as the plain pass counts its entries.
        if (progress) progress->Step();
        entry.SetOffset(w.Position());
        // The pending signature dictionary, with its reserved room, exactly
        // as long as the length pass counted it.
        if (signatures.WriteSignatureDictionaryWithReservedPadding(w, entry)) return;
        // The encryption dictionary is written as it is.
        if (encrypt_num != 0 && entry.GetObjNum() == encrypt_num) {
            SDF::SecuritySuspender plain(impl);
            SDF::WriteIndirectObject(w, entry, &context);
        } else {
            SDF::WriteIndirectObject(w, entry, &context);
        }
    };

    // 1-2. Header, binary marker, and the linearization dictionary with
    // room for its final form.
    const char* header_text = header && *header ? header : "%PDF-1.7";
    SDF::SetHeader(impl, header_text);
    w.WriteString(header_text);
    w.WriteBuffer("\r%\xE2\xE3\xCF\xD3\r\n", 8);
    const UInt64 dict_start = w.Position();
    write_object(*info.lin_dict);
    w.WriteString("\r\r\r\r");
    const UInt64 dict_end = w.Position();
    w.WriteUChar('\r');
    const UInt64 first_xref = w.Position();

    // 3. Room for the first-page cross-reference section.
    UInt64 rows_start;
    if (!object_streams) {
        w.WriteString("xref\r");
        w.WriteUInt32(first_num);
        w.WriteUChar(' ');
        w.WriteUInt32(first_count);
        w.WriteUChar('\r');
        rows_start = w.Position();
        for (UInt32 k = 0; k < first_count; ++k) w.WriteBuffer("0000000000 00000 n\r\n", 20);
        w.WriteString("trailer\r");
    } else {
        rows_start = w.Position();
        const UInt64 room = ReservedWidth(table) * first_count + 300;
        for (UInt64 k = 0; k < room; ++k) w.WriteUChar('\r');
    }
    trailer = PlainTrailer(impl);
    PutNumber(*trailer, "Prev", kPlaceholder);
    {
        SDF::SecuritySuspender plain(impl);
        trailer->Write(w, nullptr);
    }
    w.WriteString("startxref\r 0\r%%EOF\r");
    const UInt64 first_xref_end = w.Position();

    // 4. Document-level objects (the encryption dictionary among them).
    encrypt_num = ReferencedNumber(trailer, "Encrypt");
    for (UInt32 n = catalog_num; n < page_num && n < n_entries; ++n) {
        Indirect* entry = table.Get(n);
        if (!entry || entry->GetEntryType() == Indirect::e_compressed) continue;
        write_object(*entry);
    }

    // 5. The hint stream.
    const UInt64 hint_start = w.Position();
    WriteHintStreams(doc, info, hint_start, &context);
    write_object(*info.hint_stream);
    const UInt64 hint_end = w.Position();

    // 6. The first-page section, up to the hint stream (with object
    // streams, the first page's packed members follow its last object
    // stream and are not written here).
    for (UInt32 n = page_num; n < n_entries; ++n) {
        Indirect* entry = table.Get(n);
        if (!entry || entry == info.hint_stream || entry->GetEntryType() == Indirect::e_compressed) continue;
        write_object(*entry);
    }
    const UInt64 first_page_end = w.Position();

    // 7. Everything else.
    for (UInt32 n = 1; n < first_num; ++n) {
        Indirect* entry = table.Get(n);
        if (!entry || entry->GetEntryType() == Indirect::e_compressed) continue;
        if (entry == foreleaf) {
            entry->SetOffset(w.Position());
            CreateForeleafJson(doc, info, *entry, &context);
        }
        write_object(*entry);
    }
    const UInt64 main_xref = w.Position();

    // 8. The main cross-reference section and the closing trailer.
    UInt64 main_rows;
    {
        SDF::SecuritySuspender plain(impl);
        if (!object_streams) {
            w.WriteString("xref\r0 ");
            w.WriteUInt32(first_num);
            w.WriteUChar('\r');
            main_rows = w.Position();
            for (UInt32 n = 0; n < first_num; ++n) SDF::WriteXRefRow(w, *table.Get(n));
        } else {
            main_rows = w.Position();
            SDF::WriteCompressedXRefLinearized(table, w, 0, first_num - 1, main_xref, main_xref, 0, *main_stream);
        }
        w.WriteString("trailer\r<</Size ");
        w.WriteUInt32(first_num);
        Obj* id = trailer->FindObj(Name("ID"));
        if (id) id = id->Resolve(true);
        if (id && id->IsArray()) {
            w.WriteString("\r/ID ");
            id->Write(w, nullptr);
        }
    }
    w.WriteString(">>\rstartxref\r");
    w.WriteUInt64(first_xref);
    w.WriteString("\r%%EOF\r");
    w.Flush();
    const UInt64 file_length = w.Position();

    // 9. The linearization dictionary's real values, over its placeholders.
    Indirect& lin_dict = *info.lin_dict;
    PutNumber(lin_dict, "L", static_cast<double>(file_length));
    auto* hint_range = new SDF::Array();
    hint_range->PushBack(new SDF::Number(static_cast<double>(hint_start)));
    hint_range->PushBack(new SDF::Number(static_cast<double>(hint_end - hint_start)));
    lin_dict.Put(Name("H"), hint_range);
    PutNumber(lin_dict, "E", static_cast<double>(first_page_end));
    PutNumber(lin_dict, "T", static_cast<double>(main_rows - 1));
    if (info.foreleaf_size != 0) {
        PutNumber(lin_dict, "__kzrPrStart", static_cast<double>(info.foreleaf_start));
        PutNumber(lin_dict, "__kzrPrSize", info.foreleaf_size);
        PutNumber(lin_dict, "__kzrPrTotalBytes", static_cast<double>(file_length));
    }
    Seek(w, dict_start);
    WriteCompactLinDict(w, lin_dict);
    w.Flush();
    KZR_VERIFY(w.Position() <= dict_end, "The linearization dictionary outgrew its room");
    Fill(w, ' ', dict_end);
    w.Flush();

    // 10. The first-page cross-reference section with real offsets.
    Seek(w, rows_start);
    {
        SDF::SecuritySuspender plain(impl);
        if (!object_streams) {
            for (UInt32 n = first_num; n < n_entries; ++n) SDF::WriteXRefRow(w, *table.Get(n));
            w.WriteString("trailer\r");
            PutNumber(*trailer, "Prev", static_cast<double>(main_xref));
            trailer->Write(w, nullptr);
        } else {
            SDF::WriteCompressedXRefLinearized(table, w, first_num, n_entries - 1, main_xref, first_xref, main_xref,
                                               *first_stream);
        }
    }
    w.WriteString("startxref\r 0\r%%EOF\r");
    w.Flush();
    if (w.Position() > first_xref_end) {
        Common::ReportText(KZR_SITE("pos<=trailer1_offset_end", "SaveLinearized"), "XRef Estimate error occurred");
    }
    Fill(w, '\r', first_xref_end);
    w.Flush();
    Seek(w, file_length);

    // After writing: nothing is dirty, and the table remembers where the
    // first cross-reference data lies.
    for (UInt32 n = 0; n < table.size(); ++n) {
        Indirect* entry = table.Get(n);
        if (entry && entry->IsDirty()) entry->SetDirty(false, nullptr);
    }
    // "Prev" belongs to the first-page trailer of this file only.
    trailer->Erase(Name("Prev"));
    table.m_startxref = rows_start;
    SDF::SetHasXRefStream(impl, object_streams);
    // The file is complete: the signed ranges go into /ByteRange; the
    // caller signs them.
    if (signatures.IsPending()) {
        signatures.WriteByteRanges(w);
        w.Flush();
        Seek(w, file_length);
    }
}

void InstallLinearizer() {
    static LinearizerImpl linearizer;
    if (SDF::GetLinearizer() != &linearizer) SDF::SetLinearizer(&linearizer);
}

}  // namespace kzr::PDF
