#include "PDF/JSUtils.h"

#include <set>
#include <string>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "PDF/NavSupport.h"
#include "PDF/PDFLimits.h"
#include "PDF/PageImport.h"
#include "SDF/BuiltinNames.h"
#include "SDF/NNTreeIterator.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {
namespace {

using SDF::BuiltinName;
using SDF::Name;
using SDF::Obj;

constexpr const char* kJSUtilsFile = "Common/JSUtils";
constexpr const char* kExtractFunction = "ExtractJavaScriptNameTreeActions";

// The script's text and the bytes it was read from (a string's size, or the
// decoded bytes of a stream kept), for the document's total.
UString ReadScriptText(Obj* script, UInt64& bytes) {
    bytes = 0;
    UString text;
    if (!script) return text;
    if (script->IsString()) {
        script->GetAsPDFText(text);
        bytes = script->Size();
        return text;
    }
    if (!script->IsStream()) return text;
    Filters::FilterPtr decoded = script->GetDecodedStream();
    Filters::FilterReader reader(decoded.get());
    std::string data;
    unsigned char chunk[4096];
    for (;;) {
        const UInt64 got = reader.Read(chunk, sizeof chunk);
        if (got == 0) break;
        const UInt64 room = kMaxScriptBytes - data.size();
        if (got > room) {
            data.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(room));
            Common::Warn({"data.size() <= kMaxScriptBytes", __LINE__, kJSUtilsFile, "GetScriptText"},
                         "Script stream cut after %llu bytes", static_cast<unsigned long long>(kMaxScriptBytes));
            break;
        }
        data.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(got));
    }
    bytes = data.size();
    return UString(data, UString::e_pdftext);
}

// A value of the tree that is a JavaScript action: "S" names JavaScript
// (a free object counts as absent) and "JS" is there.
Obj* DocumentScriptOf(Obj* value) {
    if (!value || !value->IsDict()) return nullptr;
    Obj* type = value->FindObj(Name(BuiltinName::kS));
    if (!type || (type->IsIndirect() && type->IsFree()) || !type->IsName()) return nullptr;
    if (std::string(type->GetName()) != "JavaScript") return nullptr;
    return value->FindObj(Name(BuiltinName::kJS));
}

}  // namespace

UString GetScriptText(Obj* script) {
    UInt64 bytes = 0;
    return ReadScriptText(script, bytes);
}

std::vector<UString> ExtractJavaScriptNameTreeActions(SDF::SDFDoc& doc) {
    std::vector<UString> scripts;
    try {
        Obj* tree = FindNameTree(doc, "JavaScript");
        if (!tree) return scripts;
        // Leaf arrays walked so far: the walk enters each leaf at its first
        // pair, and a leaf entered again is a node listed more than once,
        // whose entries are passed over.
        std::set<const Obj*> leaves;
        bool repeated = false;
        UInt64 repeated_entries = 0;
        UInt64 total = 0;
        for (SDF::NNTreeIterator it = SDF::NNTreeIterator::Begin(tree, true); !it.IsEnd(); it.Next()) {
            if (it.GetPos().back() == 0) repeated = !leaves.insert(it.GetArr().back()).second;
            if (repeated) {
                if (++repeated_entries > kMaxRepeatedScriptEntries) {
                    Common::Warn({"repeated_entries <= kMaxRepeatedScriptEntries", __LINE__, kJSUtilsFile,
                                  kExtractFunction},
                                 "JavaScript name tree lists its nodes too often");
                    break;
                }
                continue;
            }
            Obj* script = DocumentScriptOf(it.Value());
            if (!script) continue;
            UInt64 bytes = 0;
            UString text = ReadScriptText(script, bytes);
            if (bytes > kMaxDocumentScriptBytes - total) {
                Common::Warn({"total <= kMaxDocumentScriptBytes", __LINE__, kJSUtilsFile, kExtractFunction},
                             "Document scripts cut after %llu bytes", static_cast<unsigned long long>(total));
                break;
            }
            total += bytes;
            scripts.push_back(std::move(text));
        }
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn({"false", __LINE__, kJSUtilsFile, kExtractFunction}, "%s", e.GetMessage());
    }
    return scripts;
}

}  // namespace kzr::PDF
