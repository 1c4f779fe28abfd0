#include "PDF/Font/NorvanceResources.h"

#include "BuiltInResourcePdf.h"
#include "Common/Exception.h"
#include "Common/GlobalMutex.h"
#include "Filters/ExtBufInputFilter.h"
#include "PDF/Font/CMapStm.h"
#include "PDF/Font/Type1Font.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

// The bytes of the file the build wrote (src/PDF/gen/ResourcePdfGen.cpp), in
// read-only data. The header's digest changes with the file, so a new file
// makes this source compile again even where only its text is compared.
__asm__(".pushsection .rodata.kzr_resource_pdf,\"a\",@progbits\n"
        ".balign 16\n"
        ".globl kzr_resource_pdf_begin\n"
        ".hidden kzr_resource_pdf_begin\n"
        "kzr_resource_pdf_begin:\n"
        ".incbin \"" KZR_RESOURCE_PDF_FILE "\"\n"
        ".byte 0\n"
        ".popsection\n"
        "# " KZR_RESOURCE_PDF_MD5 "\n");

extern "C" {
extern const unsigned char kzr_resource_pdf_begin[] __attribute__((visibility("hidden")));
}

namespace kzr::PDF {
namespace {

// The open resource document, holding one reference; guarded by the global
// recursive mutex.
SDF::SDFDoc* g_resource_doc = nullptr;

void ReleaseDoc() noexcept {
    SDF::SDFDoc* doc = g_resource_doc;
    g_resource_doc = nullptr;
    if (doc) doc->Release();
}

}  // namespace

std::pair<const UInt8*, UInt64> GetBuiltInResourceBytes() noexcept {
    static_assert(KZR_RESOURCE_PDF_SIZE > 0, "the built-in resource PDF is empty");
    // The header and the file are written together by the same run.
    return {kzr_resource_pdf_begin, static_cast<UInt64>(KZR_RESOURCE_PDF_SIZE)};
}

void LoadBuiltInResourceDoc() {
    std::lock_guard<std::recursive_mutex> lock(GetGlobalRecursiveMutex());
    if (g_resource_doc) return;
    const auto bytes = GetBuiltInResourceBytes();
    SetResourceDoc(std::make_unique<Filters::ExtBufInputFilter>(bytes.first, bytes.second));
}

bool SetResourceDoc(Filters::FilterPtr input) {
    std::lock_guard<std::recursive_mutex> lock(GetGlobalRecursiveMutex());
    ReleaseDoc();
    if (!input) return false;
    // A failure to open reaches the caller; the slot stays empty.
    auto* doc = new SDF::SDFDoc(input, false, 0);
    doc->AddRef();
    g_resource_doc = doc;
    return true;
}

SDF::SDFDoc* GetBuiltInResourceDoc() noexcept { return g_resource_doc; }

void FreeResourceDoc() noexcept {
    try {
        std::lock_guard<std::recursive_mutex> lock(GetGlobalRecursiveMutex());
        ReleaseDoc();
    } catch (...) {
        // No mutex could be made, so no other thread can hold it either.
        ReleaseDoc();
    }
}

std::unique_ptr<Fnt::CMapStm> FindBuiltInResource(const char* name) {
    std::lock_guard<std::recursive_mutex> lock(GetGlobalRecursiveMutex());
    if (!g_resource_doc) return nullptr;
    KZR_VERIFY(name != nullptr, "A CMap needs a name");
    SDF::Obj* trailer = g_resource_doc->GetTrailer();
    KZR_VERIFY(trailer != nullptr, "The resource document has no trailer.");
    SDF::Obj* cmaps = trailer->Get(SDF::Name("C"))->second;
    SDF::Obj* stream = cmaps->Get(SDF::Name(name))->second;
    return std::make_unique<Fnt::CMapStm>(name, stream->GetDecodedStream());
}

std::unique_ptr<Fnt::Type1Font> GetBase14Font(const char* name) {
    std::lock_guard<std::recursive_mutex> lock(GetGlobalRecursiveMutex());
    LoadBuiltInResourceDoc();
    if (!g_resource_doc) {
        Common::ReportText({"ResImpl::gl_norvance_resources.get()", __LINE__, "PDF/NorvanceResources",
                            "GetBase14Font"}, "Cannot find or load Norvance resources");
    }
    SDF::Obj* font = nullptr;
    if (name) {
        SDF::Obj* trailer = g_resource_doc->GetTrailer();
        SDF::Obj* fonts = trailer ? trailer->FindObj(SDF::Name("F")) : nullptr;
        if (fonts && fonts->IsDict()) font = fonts->FindObj(SDF::Name(name));
    }
    // The font holds the document: a later SetResourceDoc or terminate
    // would otherwise free the dictionary, descriptor and program under it.
    return std::make_unique<Fnt::Type1Font>(font, font ? g_resource_doc : nullptr);
}

}  // namespace kzr::PDF
