// Fuzz target for appearances carried by XFDF: the first byte picks the
// route, the rest is the input. Even: the bytes are the XML form of COS
// objects, parsed straight into a scratch document. 1 mod 4: the bytes are
// the base64 text of an "appearance" element, imported into an annotation
// of the document. 3 mod 4: the next byte picks a stamp or a square and its
// Rotate, the rest is the "imagedata" text turned into its appearance.
// Contract: only toolkit reports leave the parser and the import (any other
// exception, a sanitizer report or a hang is a failure); a successful
// import leaves "AP" set, and a failed one leaves the annotation's earlier
// "AP" in place; the streams made can be read back. The image appearance
// never throws and always removes "imagedata".
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Common/Exception.h"
#include "FDF/CustomApParser.h"
#include "FDF/FDFDoc.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;

const bool g_custom_ap_fuzz_refresh_installed = (PDF::Annots::InstallAppearanceRefresh(), true);

// What one stream may decode to here: hexadecimal data keeps the input's
// own filters, so a chain of them could inflate without end.
constexpr std::size_t kCustomApFuzzStreamBytes = std::size_t(1) << 20;

// Reads every stream among the entries of a dictionary or array, a few
// levels down (the parser makes no reference loops, but the depth is the
// input's).
void ReadCustomApStreams(SDF::Obj* obj, int depth) {
    if (!obj || depth > 3) return;
    if (obj->IsStream()) {
        try {
            Filters::FilterPtr data = obj->GetDecodedStream();
            Filters::FilterReader reader(data.get());
            unsigned char block[4096];
            std::size_t read = 0;
            while (read < kCustomApFuzzStreamBytes) {
                const UInt64 got = reader.Read(block, sizeof block);
                if (!got) break;
                read += got;
            }
        } catch (const Common::Exception&) {
        }
        return;
    }
    if (obj->IsIndirect()) return;
    if (obj->IsArray()) {
        for (UInt32 i = 0; i < obj->Size(); ++i) ReadCustomApStreams(obj->GetAt(i), depth + 1);
    } else if (obj->IsDict()) {
        for (auto it = obj->DictBegin(); it != obj->DictEnd(); ++it) ReadCustomApStreams(it->second, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (std::size_t(1) << 18)) return 0;
    SDF::SDFDoc doc;
    const std::uint8_t* body = data + 1;
    const std::size_t length = size - 1;
    if ((data[0] & 1) == 0) {
        static const unsigned char kNone[1] = {0};
        Filters::ExtBufInputFilter input(length ? body : kNone, length);
        Filters::FilterReader reader(&input);
        SDF::Obj* root = nullptr;
        try {
            FDF::CustomApParser parser(&reader, doc);
            root = parser.Process();
        } catch (const Common::Exception&) {
            return 0;
        }
        if (!root) {
            std::fprintf(stderr, "no root object\n");
            __builtin_trap();
        }
        ReadCustomApStreams(root, 0);
        if (!root->IsIndirect()) SDF::ReleaseObj(root);
        return 0;
    }
    if ((data[0] & 3) == 3) {
        if (length < 1) return 0;
        static const double kRotations[] = {0, 90, -90, 180, 30, 45, 1e300, -135.5};
        SDF::Obj* annot = SDF::SDFDoc::CreateIndirectDict(doc);
        SDF::PutName(*annot, "Subtype", (body[0] & 1) ? "Stamp" : "Square");
        SDF::PutRect(*annot, "Rect", 10, 20, 110 + body[0], 70);
        SDF::PutNumberByName(*annot, "Rotate", kRotations[(body[0] >> 1) & 7]);
        if (body[0] & 16) SDF::PutNumberByName(*annot, "CA", 0.5);
        const std::string text(reinterpret_cast<const char*>(body + 1), length - 1);
        SDF::PutName(*annot, "imagedata", text.c_str());
        FDF::IMPL_KZR_FDFDocPutAP(doc, annot, nullptr);
        for (auto entry = annot->DictBegin(); entry != annot->DictEnd(); ++entry) {
            if (std::string(entry->first->GetName()) == "imagedata") {
                std::fprintf(stderr, "imagedata kept\n");
                __builtin_trap();
            }
        }
        if (SDF::Obj* ap = annot->FindObj(SDF::Name("AP"))) ReadCustomApStreams(ap, 0);
        return 0;
    }
    SDF::Obj* annot = SDF::SDFDoc::CreateIndirectDict(doc);
    SDF::PutName(*annot, "AP", "Before");
    bool imported = true;
    try {
        FDF::ImportCustomAppearance(annot, std::string(reinterpret_cast<const char*>(body), length), doc);
    } catch (const Common::Exception&) {
        imported = false;
    }
    auto entry = annot->DictBegin();
    for (; entry != annot->DictEnd(); ++entry) {
        if (std::string(entry->first->GetName()) == "AP") break;
    }
    if (entry == annot->DictEnd() || !entry->second) {
        std::fprintf(stderr, "AP lost\n");
        __builtin_trap();
    }
    const bool before = entry->second->IsName() && std::string(entry->second->GetName()) == "Before";
    if (!imported && !before) {
        std::fprintf(stderr, "a failed import changed AP\n");
        __builtin_trap();
    }
    if (imported) ReadCustomApStreams(entry->second, 0);
    return 0;
}
