// Costs of the standard security handler on the paths a document takes:
// the password check at opening (revision 6 runs dozens of AES and SHA-2
// rounds per attempt) and the decryption of each string read.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "Common/FlexVector.h"
#include "Common/UString.h"
#include "SDF/CryptHandlers.h"
#include "SDF/SDFDoc.h"
#include "SDF/StdSecurityHandler.h"

namespace {

using namespace kzr;

// A document with new security for the info, and a reader of it.
struct Protected {
    SDF::SDFDoc doc;
    std::unique_ptr<SDF::StdSecurityHandler> writer;
    SDF::Obj* dict = nullptr;

    explicit Protected(const SDF::SecHdlrInfo& info) {
        writer = std::make_unique<SDF::StdSecurityHandler>(info, "Standard");
        writer->InitPassword(UString(StringRef("user password")));
        writer->SetChanged(true);
        dict = writer->BuildEncryptDict(doc);
    }

    std::unique_ptr<SDF::StdSecurityHandler> Reader(const SDF::SecHdlrInfo& info) {
        auto reader = std::make_unique<SDF::StdSecurityHandler>(info, "Standard");
        reader->InitPassword(UString(StringRef("user password")));
        reader->Initialize(&doc, dict, nullptr);
        return reader;
    }
};

void BM_OpenWithPassword(benchmark::State& state) {
    const SDF::SecHdlrInfo info = state.range(0) == 6 ? SDF::SecHdlrInfo{6, 5, 256}
                                  : state.range(0) == 4 ? SDF::SecHdlrInfo{4, 4, 128}
                                                        : SDF::SecHdlrInfo{3, 2, 128};
    Protected file(info);
    for (auto _ : state) {
        auto reader = file.Reader(info);
        benchmark::DoNotOptimize(reader->GetPermission(SDF::SecurityHandler::e_doc_open));
    }
}
BENCHMARK(BM_OpenWithPassword)->Arg(3)->Arg(4)->Arg(6)->Unit(benchmark::kMicrosecond);

// Decrypting a typical short string (a name or a date) of each object.
void BM_DecryptString(benchmark::State& state) {
    const SDF::SecHdlrInfo info = state.range(0) == 6 ? SDF::SecHdlrInfo{6, 5, 256}
                                  : state.range(0) == 4 ? SDF::SecHdlrInfo{4, 4, 128}
                                                        : SDF::SecHdlrInfo{3, 2, 128};
    Protected file(info);
    auto reader = file.Reader(info);
    reader->GetPermission(SDF::SecurityHandler::e_doc_open);
    SDF::ByteBuffer plain;
    const std::string text = "D:20261217150000+00'00'";
    plain.AppendBytes(text.data(), static_cast<UInt32>(text.size()));
    SDF::ByteBuffer cipher = plain;
    file.writer->EncryptStringInPlace(cipher, 10, 0);
    UInt32 obj = 10;
    for (auto _ : state) {
        SDF::ByteBuffer bytes = cipher;
        reader->DecryptStringInPlace(bytes, obj, 0);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecryptString)->Arg(3)->Arg(4)->Arg(6);

}  // namespace
