// Fuzz target for the standard security handler: an Encrypt dictionary in
// PDF syntax, a file identifier and a string, as a document would hand them
// over. The handler is made by the registry's "Standard" factory from the
// dictionary's V and Length, initialised, asked to open with the empty
// password, and then decrypts the string in place and through a stream
// filter; a duplicate of it decrypts again and encrypts.
// Input: byte 0 = identifier length n (mod 33), the next n bytes the
// identifier, then the dictionary text up to the first zero byte, then the
// string bytes.
// Contract: returns, or the handler reports through kzr::Common::Exception,
// which is caught here; no other report; input capped at 8 KiB and crypt
// filters at kMaxCryptFilters, so time is bounded.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "Common/Exception.h"
#include "Common/FlexVector.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "SDF/Array.h"
#include "SDF/Name.h"
#include "SDF/ObjBuilder.h"
#include "SDF/ObjParser.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SecurityManager.h"
#include "SDF/StdSecurityHandler.h"

namespace {

using namespace kzr;

struct ObjDeleter {
    void operator()(SDF::Obj* obj) const {
        if (obj && !obj->IsIndirect()) SDF::ReleaseObj(obj);
    }
};

SDF::Obj* Value(SDF::Obj& dict, const char* key) {
    SDF::Obj* v = dict.FindObj(SDF::Name(key));
    return v ? v->Resolve(true) : nullptr;
}

// The info a document reads from the dictionary (R, V, Length).
SDF::SecHdlrInfo InfoOf(SDF::Obj& dict) {
    SDF::SecHdlrInfo info{3, 0, 40};
    auto as_int = [](SDF::Obj* v, Int32& out) {
        if (v && v->IsNumber()) {
            const double d = v->GetNumber();
            if (d > -1e9 && d < 1e9) out = static_cast<Int32>(d);
        }
    };
    as_int(Value(dict, "V"), info.algorithm);
    as_int(Value(dict, "Length"), info.key_bits);
    as_int(Value(dict, "R"), info.revision);
    return info;
}

void Drain(Filters::Filter& filter) {
    Filters::FilterReader reader(&filter);
    unsigned char chunk[512];
    while (reader.Read(chunk, sizeof chunk)) {
    }
}

void Exercise(SDF::SecurityHandler& handler, const std::uint8_t* data, std::size_t size) {
    SDF::ByteBuffer bytes;
    bytes.AppendBytes(data, static_cast<UInt32>(size));
    handler.DecryptStringInPlace(bytes, 5, 0);
    auto source = std::make_unique<Filters::ExtBufInputFilter>(data, size);
    Filters::FilterPtr filter = handler.MakeDecryptingFilter(std::move(source), 5, 0);
    Drain(*filter);
    handler.EncryptStringInPlace(bytes, 6, 1);
    handler.DecryptStringInPlace(bytes, 6, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 8192) return 0;
    const std::size_t id_len = std::min<std::size_t>(data[0] % 33, size - 1);
    const std::uint8_t* id = data + 1;
    const std::uint8_t* text = id + id_len;
    const std::size_t rest = size - 1 - id_len;
    const void* zero = std::memchr(text, 0, rest);
    const std::size_t text_len = zero ? static_cast<const std::uint8_t*>(zero) - text : rest;
    const std::uint8_t* str = text + text_len + (zero ? 1 : 0);
    const std::size_t str_len = rest - text_len - (zero ? 1 : 0);

    SDF::SDFDoc doc;
    if (id_len) {
        SDF::Array* ids = SDF::PutArray(*doc.GetTrailer(), "ID");
        SDF::PushBackString(*ids, reinterpret_cast<const char*>(id), static_cast<UInt32>(id_len));
    }
    std::unique_ptr<SDF::Obj, ObjDeleter> dict;
    try {
        Filters::ExtBufInputFilter input(text, text_len);
        SDF::ObjParser parser(doc.GetImpl(), &input);
        if (!parser.GetObj()) return 0;
        dict.reset(parser.TakeTopObj());
    } catch (const Common::Exception&) {
        return 0;
    }
    if (!dict || !dict->IsDict()) return 0;

    try {
        std::unique_ptr<SDF::SecurityHandler> handler = SDF::SecurityManager::Instance().GetSecurityHandler(
            "Standard", InfoOf(*dict), nullptr, false);
        handler->Initialize(&doc, dict.get(), nullptr);
        handler->GetPermission(SDF::SecurityHandler::e_doc_open);
        for (int code = 0; code <= 11; ++code)
            handler->Authorize(static_cast<SDF::SecurityHandler::PermissionCode>(code));
        Exercise(*handler, str, str_len);
        std::unique_ptr<SDF::SecurityHandler> copy = handler->Duplicate();
        handler.reset();
        Exercise(*copy, str, str_len);
    } catch (const Common::Exception&) {
    }
    return 0;
}
