#include "PDF/Font/NorvanceResources.h"

#include <cstring>
#include <iterator>

#include "BuiltInResourcePdf.h"
#include "Common/Exception.h"
#include "Common/GlobalMutex.h"
#include "Common/RefCounted.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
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

// The 14 font programs unpacked (rewritten for a faster open), as the same
// run wrote them beside the file.
__asm__(".pushsection .rodata.kzr_font_programs,\"a\",@progbits\n"
        ".balign 16\n"
        ".globl kzr_font_programs_begin\n"
        ".hidden kzr_font_programs_begin\n"
        "kzr_font_programs_begin:\n"
        ".incbin \"" KZR_FONT_PROGRAMS_FILE "\"\n"
        ".byte 0\n"
        ".popsection\n"
        "# " KZR_FONT_PROGRAMS_MD5 "\n");

extern "C" {
extern const unsigned char kzr_resource_pdf_begin[] __attribute__((visibility("hidden")));
extern const unsigned char kzr_font_programs_begin[] __attribute__((visibility("hidden")));
}

namespace kzr::PDF {
namespace {

// The open resource document; guarded by the global recursive mutex. The
// holder is made on the heap and never destroyed: terminate empties it, and a
// program that exits without terminating must not release the document in
// an exit-time destructor, after what its release needs may be gone.
Common::CountedRef<SDF::SDFDoc>& ResourceDoc() noexcept {
    static Common::CountedRef<SDF::SDFDoc>* const doc = new Common::CountedRef<SDF::SDFDoc>();
    return *doc;
}

// Whether the open document is the one read from the built-in bytes, whose
// font programs are also linked in unpacked; guarded like the document.
bool g_built_in_doc_open = false;

struct KnownProgram {
    const char* name;
    UInt64 offset;
    UInt64 size;
};

constexpr KnownProgram kKnownPrograms[] = {KZR_FONT_PROGRAM_ENTRIES};
static_assert(std::size(kKnownPrograms) == 14, "one unpacked program per standard font");
static_assert(kKnownPrograms[13].offset + kKnownPrograms[13].size == KZR_FONT_PROGRAMS_SIZE,
              "the unpacked programs fill their file");

}  // namespace

std::pair<const UInt8*, UInt64> GetBuiltInResourceBytes() noexcept {
    static_assert(KZR_RESOURCE_PDF_SIZE > 0, "the built-in resource PDF is empty");
    // The header and the file are written together by the same run.
    return {kzr_resource_pdf_begin, static_cast<UInt64>(KZR_RESOURCE_PDF_SIZE)};
}

void LoadBuiltInResourceDoc() {
    std::lock_guard<std::recursive_mutex> lock(GetGlobalRecursiveMutex());
    if (ResourceDoc()) return;
    const auto bytes = GetBuiltInResourceBytes();
    SetResourceDoc(std::make_unique<Filters::ExtBufInputFilter>(bytes.first, bytes.second));
    g_built_in_doc_open = true;
}

std::pair<const UInt8*, UInt64> GetBuiltInFontProgram(const char* name) noexcept {
    if (!name) return {nullptr, 0};
    for (const KnownProgram& program : kKnownPrograms) {
        if (std::strcmp(program.name, name) == 0) return {kzr_font_programs_begin + program.offset, program.size};
    }
    return {nullptr, 0};
}

bool SetResourceDoc(Filters::FilterPtr input) {
    std::lock_guard<std::recursive_mutex> lock(GetGlobalRecursiveMutex());
    g_built_in_doc_open = false;
    ResourceDoc().Reset();
    if (!input) return false;
    // A failure to open reaches the caller; the slot stays empty.
    ResourceDoc() = Common::CountedRef<SDF::SDFDoc>(new SDF::SDFDoc(input, false, 0));
    return true;
}

SDF::SDFDoc* GetBuiltInResourceDoc() noexcept { return ResourceDoc().Get(); }

void FreeResourceDoc() noexcept {
    try {
        std::lock_guard<std::recursive_mutex> lock(GetGlobalRecursiveMutex());
        g_built_in_doc_open = false;
        ResourceDoc().Reset();
    } catch (...) {
        // No mutex could be made, so no other thread can hold it either.
        g_built_in_doc_open = false;
        ResourceDoc().Reset();
    }
}

std::unique_ptr<Fnt::CMapStm> FindBuiltInResource(const char* name) {
    std::lock_guard<std::recursive_mutex> lock(GetGlobalRecursiveMutex());
    SDF::SDFDoc* doc = ResourceDoc().Get();
    if (!doc) return nullptr;
    KZR_VERIFY(name != nullptr, "A CMap needs a name");
    SDF::Obj* trailer = doc->GetTrailer();
    KZR_VERIFY(trailer != nullptr, "The resource document has no trailer.");
    SDF::Obj* cmaps = trailer->Get(SDF::Name("C"))->second;
    SDF::Obj* stream = cmaps->Get(SDF::Name(name))->second;
    return std::make_unique<Fnt::CMapStm>(name, stream->GetDecodedStream());
}

bool ReadBuiltInScript(const char* name, std::string& out) {
    std::lock_guard<std::recursive_mutex> lock(GetGlobalRecursiveMutex());
    LoadBuiltInResourceDoc();
    SDF::SDFDoc* doc = ResourceDoc().Get();
    if (!doc || !name) return false;
    try {
        SDF::Obj* trailer = doc->GetTrailer();
        SDF::Obj* scripts = trailer ? trailer->FindObj(SDF::Name("JS")) : nullptr;
        if (!scripts || !scripts->IsDict()) return false;
        SDF::Obj* stream = scripts->FindObj(SDF::Name(name));
        if (!stream || !stream->IsStream()) return false;
        Filters::FilterPtr decoded = stream->GetDecodedStream();
        Filters::FilterReader reader(decoded.get());
        std::string data;
        unsigned char chunk[4096];
        while (const UInt64 got = reader.Read(chunk, sizeof chunk)) {
            data.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(got));
        }
        out.swap(data);
        return true;
    } catch (const Common::Exception&) {
        return false;
    }
}

std::unique_ptr<Fnt::Type1Font> GetBase14Font(const char* name) {
    std::lock_guard<std::recursive_mutex> lock(GetGlobalRecursiveMutex());
    LoadBuiltInResourceDoc();
    SDF::SDFDoc* doc = ResourceDoc().Get();
    if (!doc) {
        Common::ReportText({"ResImpl::gl_norvance_resources.get()", __LINE__, "PDF/NorvanceResources",
                            "GetBase14Font"}, "Cannot find or load Norvance resources");
    }
    SDF::Obj* font = nullptr;
    if (name) {
        SDF::Obj* trailer = doc->GetTrailer();
        SDF::Obj* fonts = trailer ? trailer->FindObj(SDF::Name("F")) : nullptr;
        if (fonts && fonts->IsDict()) font = fonts->FindObj(SDF::Name(name));
    }
    // The font holds the document: a later SetResourceDoc or terminate
    // would otherwise free the dictionary, descriptor and program under it.
    const auto program = font && g_built_in_doc_open ? GetBuiltInFontProgram(name)
                                                     : std::pair<const UInt8*, UInt64>{nullptr, 0};
    return std::make_unique<Fnt::Type1Font>(font, font ? doc : nullptr, program.first, program.second);
}

}  // namespace kzr::PDF
