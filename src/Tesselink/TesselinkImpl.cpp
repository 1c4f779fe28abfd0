#include "Tesselink/TesselinkImpl.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "Common/Exception.h"
#include "Common/PathOps.h"
#include "Common/UString.h"
#include "Filters/EVPMessageDigestAlgorithmWrapper.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/SHA256Hasher.h"
#include "Filters/StdFile.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/DispCache/HybridReader.h"
#include "PDF/OCG/OCMD.h"
#include "PDF/PDFDoc.h"
#include "PDF/Render/PDFRasterizer.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "Tesselink/DocumentOutline.h"
#include "Tesselink/Helpers.h"
#include "Tesselink/OrderedParts.h"
#include "Tesselink/TesselinkResources.h"
#include "XPS/CoreProperties.h"
#include "XPS/FixedPage.h"
#include "XPS/VisualData.h"
#include "ZIP/ZIPEncode.h"
#include "ZIP/ZipEntry.h"

namespace kzr::tesselink {

namespace {

constexpr char kGeneratorText[] = "Norvance Generated! Version: 1.0.0";
constexpr UInt64 kFileBufferSize = 65536;
// Above this size the identity digest is OpenSSL's (the same bytes) where
// our own SHA-256 runs without the processor's instructions.
constexpr UInt64 kOwnDigestLimit = 256 * 1024;
// A package smaller than this deflates on the calling thread: starting the
// deflate threads and handing them its few small entries costs more.
constexpr UInt64 kDeflateThreadsAfter = 8 * 1024;

// Writes ` name="value"`.
void WriteAttribute(Filters::FilterWriter& out, const char* name, const char* value) {
    out.WriteUChar(' ');
    out.WriteString(name);
    out.WriteString("=\"");
    out.WriteString(value);
    out.WriteUChar('"');
}

// A file beside the final one that nobody else uses: "<name>.part", else
// "<name>.<k>.part". Created empty, exclusively, and written through the
// handle that created it; `path` gets its name.
std::FILE* CreatePartialFile(const std::string& final_path, std::string& path) {
    for (int k = 0; k < 1000; ++k) {
        std::string candidate = final_path + (k == 0 ? std::string() : "." + std::to_string(k)) + ".part";
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            path = std::move(candidate);
            // Write only: a stream that may also read fills its buffer
            // from the file at every seek back to an entry's header.
            if (std::FILE* stream = ::fdopen(fd, "wb")) return stream;
            const int error = errno;
            ::close(fd);
            std::remove(path.c_str());
            path.clear();
            errno = error;
            break;
        }
        if (errno != EEXIST) break;
    }
    KZR_FAIL("Could not create a file beside %s: %s", final_path.c_str(), std::strerror(errno));
}

// The identity bytes of a package (its font part names and their keys) come
// from the document itself, so that the same file gives the same package
// wherever and whenever it is converted, and different files different
// names: the first twelve bytes of the SHA-256 of the file's bytes. A
// document made in memory without a file gets the digest of no bytes.
void DocumentIdentity(SDF::SDFDoc& doc, UInt8 (&identity)[12]) {
    SDF::SDFDocImpl* impl = doc.GetImpl();
    Filters::FilterPtr source;
    if (impl && impl->m_source.m_input) {
        source = impl->m_source.m_input->CreateInputIterator();
        source->Seek(0, Filters::e_begin);
    }
    const auto read_all = [&source](auto&& update) {
        if (!source) return;
        Filters::FilterReader reader(source.get());
        // Not zero-filled: only what the reader wrote is read, and a small
        // file then touches only the pages it fills.
        const std::unique_ptr<unsigned char[]> chunk(new unsigned char[kFileBufferSize]);
        while (const UInt64 n = reader.Read(chunk.get(), kFileBufferSize))
            update(chunk.get(), static_cast<std::size_t>(n));
    };
    // Hashed here, so that an unencrypted document never loads OpenSSL;
    // only without the processor's SHA instructions is its digest faster
    // than that set-up on long files.
    if (source && !Filters::SHA256Hasher::IsFast() && source->FileSize() > static_cast<Int64>(kOwnDigestLimit)) {
        Filters::EVPMessageDigestAlgorithmWrapper digest(Filters::e_sha256);
        digest.InitDigest();
        read_all([&digest](const unsigned char* data, std::size_t n) { digest.UpdateDigest(data, n); });
        const std::vector<UInt8> bytes = digest.FinalizeAndGetDigest();
        std::memcpy(identity, bytes.data(), sizeof identity);
        return;
    }
    Filters::SHA256Hasher digest;
    read_all([&digest](const unsigned char* data, std::size_t n) { digest.Update(data, n); });
    const std::array<UInt8, 32> bytes = digest.Finish();
    std::memcpy(identity, bytes.data(), sizeof identity);
}

}  // namespace

TesselinkImpl::TesselinkImpl()
    : mp_zip(std::make_unique<Filters::zipencode::ZIPEncode>()),
      mp_package_writer(std::make_unique<Filters::FilterWriter>(mp_zip.get())),
      mp_fonts(std::make_unique<FontResourceCache>(m_context)),
      mp_images(std::make_unique<ImageResourceCache>(m_context, &m_pattern_counter, &m_image_counter)),
      mp_reader(std::make_unique<PDF::ElementReader>(1)) {
    // Page markup and font parts deflate, several at once, while the next
    // bytes are made.
    mp_zip->SetBackgroundDeflate(true);
    m_used_resource_stack.push_back(&m_page_resources);
    m_writer_stack.push_back(mp_package_writer.get());
    mp_current_writer = mp_package_writer.get();
}

TesselinkImpl::~TesselinkImpl() { AbandonPackageFile(); }

void TesselinkImpl::SetDisplayListReading(bool on) {
    if (on) {
        mp_reader = std::make_unique<PDF::ElementReader>(std::make_unique<PDF::HybridReader>(), 1);
    } else {
        mp_reader = std::make_unique<PDF::ElementReader>(1);
    }
}

void TesselinkImpl::AbandonPackageFile() noexcept {
    if (m_finished || m_partial_path.empty()) return;
    try {
        // Close the file before it goes.
        Filters::FilterPtr file = mp_zip->ReleaseAttachedFilter();
        file.reset();
    } catch (...) {
    }
    mp_package_stream.reset();
    std::remove(m_partial_path.c_str());
    m_partial_path.clear();
}

void TesselinkImpl::SetErrorCallback(ErrorCallback callback, void* data) {
    m_error_callback = callback;
    mp_callback_data = data;
}

void TesselinkImpl::SetWarningCallback(ErrorCallback callback, void* data) {
    m_warning_callback = callback;
    mp_warning_data = data;
}
void TesselinkImpl::SetResolution(int dpi) { m_context.SetResolution(static_cast<UInt32>(dpi)); }
void TesselinkImpl::SetRenderingAllowed(bool allowed) { m_context.m_rendering_allowed = allowed; }
void TesselinkImpl::SetOpenXPS(bool openxps) {
    m_openxps = openxps;
    m_context.SetOpenXPS(openxps);
}
void TesselinkImpl::SetPrintMode(bool printmode) { m_print_mode = printmode; }
void TesselinkImpl::SetThinLineEnhancement(bool enhance) { m_thin_lines = enhance; }
xps::XPSContext& TesselinkImpl::GetContext() { return m_context; }

void TesselinkImpl::BeginPackage(SDF::SDFDoc& doc, const UString& output_path, const std::vector<Int32>* page_map) {
    AbandonPackageFile();
    m_finished = false;
    m_final_path = output_path.ConvertToUtf8();
    mp_package_stream.reset(CreatePartialFile(m_final_path, m_partial_path));
    try {
        // The name, as the file's own messages give it, is absolute.
        std::string name = m_partial_path;
        try {
            name = PathOps::AbsolutePath(m_partial_path);
        } catch (const Common::Exception&) {
        }
        auto file = std::make_unique<Filters::StdFile>(mp_package_stream.get(), name.c_str(),
                                                       Filters::StdFile::e_write_mode, kFileBufferSize);
        BeginPackage(doc, std::move(file), page_map);
    } catch (...) {
        AbandonPackageFile();
        throw;
    }
}

void TesselinkImpl::BeginPackage(SDF::SDFDoc& doc, std::unique_ptr<Filters::Filter> output,
                                 const std::vector<Int32>* page_map) {
    mp_zip->AttachFilter(std::move(output));
    mp_zip->SetBackgroundThreads(PartEncodeWorkers(), kDeflateThreadsAfter);
    m_page_list.clear();
    mp_fonts->Clear();
    mp_images->Clear();
    m_canvas_counter_stack.assign(1, std::vector<Int32>());
    m_writer_stack.assign(1, mp_package_writer.get());
    mp_current_writer = mp_package_writer.get();
    m_used_resource_stack.assign(1, &m_page_resources);
    m_in_colored_cell = false;
    mp_page_map = page_map;
    m_current_page = PDF::Page();
    mp_doc = &doc;
    m_has_outline = false;
    m_has_page_links = false;
    if (SDF::Obj* root = doc.GetRoot(); root && root->IsDict()) {
        SDF::Obj* outlines = root->FindObj(SDF::Name("Outlines"));
        m_has_outline = outlines && outlines->IsDict() && outlines->FindObj(SDF::Name("First"));
    }
    m_context.Reset();
    UInt8 identity[12];
    DocumentIdentity(doc, identity);
    m_context.SetIdentityBytes(identity);
    const Filters::zipencode::ReproducibleTime entry_time = Filters::zipencode::ReproducibleTimeFromEnvironment();
    m_entry_time = entry_time.dos_date_time;
    if (entry_time.malformed && m_warning_callback) {
        m_warning_callback("SOURCE_DATE_EPOCH is not a count of seconds; the package's entries carry the fixed time "
                           "1980-01-01 00:00:00",
                           mp_warning_data);
    }
}

// Package parts.

void TesselinkImpl::PartBegin(const std::string& part_name) {
    std::string name = part_name;
    if (!name.empty() && name[0] == '/') name.erase(0, 1);
    // A part left open by a failure is dropped rather than kept cut short.
    if (mp_zip->IsEntryOpen()) mp_zip->DiscardEntry();
    if (name.find(".png") != std::string::npos || name.find(".jpg") != std::string::npos ||
        name.find(".tif") != std::string::npos)
        mp_zip->SetMethod(0);
    Filters::zipencode::CentralDirEntry entry(name);
    // Never the clock: the same input gives the same package at any time.
    entry.SetDosDateTime(m_entry_time);
    entry.SetComment(std::string());
    entry.SetExternalAttributes(0x81B40000);
    mp_zip->BeginEntry(entry);
    m_writer_stack.assign(1, mp_package_writer.get());
    mp_current_writer = mp_package_writer.get();
    mp_current_writer->AttachFilter(mp_zip.get());
}

Filters::FilterWriter& TesselinkImpl::CurrentWriter() { return *mp_current_writer; }

void TesselinkImpl::PartEnd() {
    mp_current_writer->Flush();
    mp_zip->CloseEntry();
    mp_zip->SetMethod(8);
}

bool TesselinkImpl::PartDiscard() {
    if (!mp_zip->IsEntryOpen()) return false;
    mp_zip->DiscardEntry();
    // Bound afresh, the writer forgets what it had not handed on yet.
    mp_current_writer->AttachFilter(mp_zip.get());
    mp_zip->SetMethod(8);
    return true;
}

void TesselinkImpl::AddPageContent(const std::string& part_name, double width, double height) {
    m_page_list.push_back(PageEntry{part_name, width, height});
}

const char* TesselinkImpl::BaseNamespace() const { return xps::PageNamespace(m_openxps); }

void TesselinkImpl::WriteRequiredResources(const UsedResourceSet& resources) {
    Filters::FilterWriter& out = *mp_current_writer;
    const std::string type = std::string(BaseNamespace()) + "/required-resource";
    UInt32 n = 0;
    for (XPSResource* resource : resources) {
        out.WriteString("<Relationship");
        WriteAttribute(out, "Target", ResourcePartName(*resource, m_context).c_str());
        std::snprintf(m_text_buffer, sizeof m_text_buffer, "R%u", n++);
        WriteAttribute(out, "Id", m_text_buffer);
        WriteAttribute(out, "Type", type.c_str());
        out.WriteString("/>\n");
    }
}

void TesselinkImpl::WriteXMLDeclaration() {
    Filters::FilterWriter& out = *mp_current_writer;
    out.WriteString("<?xml");
    WriteAttribute(out, "version", "1.0");
    WriteAttribute(out, "encoding", "UTF-8");
    out.WriteString("?>\n");
}

Filters::FilterWriter& TesselinkImpl::BeginMarkupPart(const std::string& part_name, const char* root,
                                                      const char* xmlns) {
    PartBegin(part_name);
    WriteXMLDeclaration();
    Filters::FilterWriter& out = *mp_current_writer;
    out.WriteUChar('<');
    out.WriteString(root);
    WriteAttribute(out, "xmlns", xmlns);
    out.WriteString(">\n");
    return out;
}

void TesselinkImpl::WriteFixedDocument() {
    Filters::FilterWriter& out = BeginMarkupPart("Documents/1/FixedDocument_1.fdoc", "FixedDocument", BaseNamespace());
    UInt64 k = 0;
    for (const PageEntry& page : m_page_list) {
        ++k;
        out.WriteString("<PageContent");
        WriteAttribute(out, "Source", page.m_part_name.c_str());
        std::snprintf(m_text_buffer, sizeof m_text_buffer, "%.4g", page.m_width);
        WriteAttribute(out, "Width", m_text_buffer);
        std::snprintf(m_text_buffer, sizeof m_text_buffer, "%.4g", page.m_height);
        WriteAttribute(out, "Height", m_text_buffer);
        if (m_has_outline || m_has_page_links) {
            out.WriteString("><PageContent.LinkTargets><LinkTarget");
            std::snprintf(m_text_buffer, sizeof m_text_buffer, "P%llu", static_cast<unsigned long long>(k));
            WriteAttribute(out, "Name", m_text_buffer);
            out.WriteString(" /></PageContent.LinkTargets></PageContent>\n");
        } else {
            out.WriteString("/>\n");
        }
    }
    out.WriteString("</FixedDocument>\n");
    PartEnd();
}

void TesselinkImpl::WriteDocumentSequence() {
    Filters::FilterWriter& out = BeginMarkupPart("FixedDocumentSequence.fdseq", "FixedDocumentSequence", BaseNamespace());
    out.WriteString("<DocumentReference");
    WriteAttribute(out, "Source", "/Documents/1/FixedDocument_1.fdoc");
    out.WriteString("/>\n<!-- ");
    out.WriteString(kGeneratorText);
    out.WriteString(" -->\n</FixedDocumentSequence>\n");
    PartEnd();
}

void TesselinkImpl::WriteContentTypes() {
    static const char* const kDefaults[][2] = {
        {"rels", "application/vnd.openxmlformats-package.relationships+xml"},
        {"fdseq", "application/vnd.ms-package.xps-fixeddocumentsequence+xml"},
        {"fdoc", "application/vnd.ms-package.xps-fixeddocument+xml"},
        {"fpage", "application/vnd.ms-package.xps-fixedpage+xml"},
        {"tif", "image/tiff"},
        {"jpg", "image/jpeg"},
        {"png", "image/png"},
        {"xml", "application/xml"},
        {"dict", "application/vnd.ms-package.xps-resourcedictionary+xml"},
        {"odttf", "application/vnd.ms-package.obfuscated-opentype"},
        {"struct", "application/vnd.ms-package.xps-documentstructure+xml"},
    };
    Filters::FilterWriter& out = BeginMarkupPart("[Content_Types].xml", "Types", xps::kContentTypesNamespace);
    for (const auto& entry : kDefaults) {
        out.WriteString("<Default");
        WriteAttribute(out, "Extension", entry[0]);
        WriteAttribute(out, "ContentType", entry[1]);
        out.WriteString("/>\n");
    }
    out.WriteString("<Override");
    WriteAttribute(out, "PartName", "/docProps/core.xml");
    WriteAttribute(out, "ContentType", "application/vnd.openxmlformats-package.core-properties+xml");
    out.WriteString("/></Types>\n");
    PartEnd();
}

void TesselinkImpl::WriteCorePropertiesPart() {
    xps::CoreProperties record;
    try {
        FillCoreProperties(record, *mp_doc);
    } catch (const Common::Exception& e) {
        ReportException(nullptr, e.GetMessage());
    }
    PartBegin("DocProps/core.xml");
    WriteXMLDeclaration();
    WriteCoreProperties(record, m_context, *mp_current_writer);
    PartEnd();
}

void TesselinkImpl::WriteDocumentStructureParts() {
    if (!m_has_outline) return;
    xps::DocumentStructureData record;
    BuildOutline(record, *mp_doc, mp_page_map, m_context);
    PartBegin("Documents/1/Structure/DocStruct.struct");
    WriteXMLDeclaration();
    WriteDocumentStructure(record, m_context, *mp_current_writer);
    PartEnd();

    Filters::FilterWriter& out =
        BeginMarkupPart("Documents/1/_rels/FixedDocument_1.fdoc.rels", "Relationships", xps::kRelationshipsNamespace);
    out.WriteString("<Relationship");
    WriteAttribute(out, "Id", "R0");
    WriteAttribute(out, "Type", (std::string(BaseNamespace()) + "/documentstructure").c_str());
    WriteAttribute(out, "Target", "/Documents/1/Structure/DocStruct.struct");
    out.WriteString("/>\n</Relationships>");
    PartEnd();
}

void TesselinkImpl::WritePackageRelationships() {
    Filters::FilterWriter& out = BeginMarkupPart("_rels/.rels", "Relationships", xps::kRelationshipsNamespace);
    out.WriteString("<Relationship");
    WriteAttribute(out, "Id", "R3");
    WriteAttribute(out, "Type", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties");
    WriteAttribute(out, "Target", "DocProps/core.xml");
    out.WriteString("/><Relationship");
    WriteAttribute(out, "Id", "R1");
    WriteAttribute(out, "Type", (std::string(BaseNamespace()) + "/fixedrepresentation").c_str());
    WriteAttribute(out, "Target", "FixedDocumentSequence.fdseq");
    out.WriteString("/>\n</Relationships>\n");
    PartEnd();
}

void TesselinkImpl::Finish() {
    KZR_VERIFY(mp_doc, "Finish without BeginPackage");
    // A resource whose writing throws must not keep the ones queued after
    // it from being written: each failure is reported and the loop goes on
    // with the rest of the queue. The bound only guards against a writer
    // that fails without taking anything from the queue.
    for (int attempt = 0; attempt < 100000; ++attempt) {
        try {
            WriteAllResources(*mp_fonts, *mp_images, *this, m_context, m_error_callback, mp_callback_data);
            break;
        } catch (const Common::Exception& e) {
            if (mp_zip->IsEntryOpen()) mp_zip->DiscardEntry();
            ReportError(e.GetMessage());
        }
    }
    WriteFixedDocument();
    WriteDocumentSequence();
    WriteContentTypes();
    WriteCorePropertiesPart();
    WriteDocumentStructureParts();
    WritePackageRelationships();
    mp_zip->Finish();
    if (!m_partial_path.empty()) {
        // Closed first, then moved into place: the final name only ever
        // holds a complete package.
        Filters::FilterPtr file = mp_zip->ReleaseAttachedFilter();
        if (file) file->Flush();
        file.reset();
        mp_package_stream.reset();
        if (std::rename(m_partial_path.c_str(), m_final_path.c_str()) != 0)
            KZR_FAIL("Could not write the package %s: %s", m_final_path.c_str(), std::strerror(errno));
        m_partial_path.clear();
    }
    m_finished = true;
}

// Errors and effects that are not translated yet.

void TesselinkImpl::ReportError(const char* message) {
    if (m_error_callback) m_error_callback(message, mp_callback_data);
}

void TesselinkImpl::ReportWarning(const char* message) {
    if (m_warning_callback) m_warning_callback(message, mp_warning_data);
}

void TesselinkImpl::ReportException(const char* prefix, const char* message) {
    std::string text = prefix ? prefix : "";
    text += "Error: ";
    text += message;
    ReportError(text.c_str());
}

void TesselinkImpl::ReportPageNotes(UInt32 page_number) {
    if (m_needs_rendering_reported) {
        std::snprintf(m_text_buffer, sizeof m_text_buffer,
                      "Page %u: effects that need rendering are converted without it", page_number);
        ReportError(m_text_buffer);
        m_needs_rendering_reported = false;
    }
}

// The page.

void TesselinkImpl::OverprintSimulationForPage() {
    switch (m_context.m_overprint_mode) {
        case 0: m_overprint_simulation = false; break;
        case 1: m_overprint_simulation = true; break;
        case 2:
            try {
                m_overprint_simulation = !DocumentInfoString(*mp_doc, "GTS_PDFXConformance").empty();
            } catch (const Common::Exception&) {
                // The flag keeps its value.
            }
            break;
        default: break;
    }
}

void TesselinkImpl::ResetPageStacks(const PDF::Rect& crop_box) {
    m_transform_stack.assign(1, Common::Matrix2D());
    m_stroke_opacity_stack.assign(1, 1.0);
    m_fill_opacity_stack.assign(1, 1.0);
    m_soft_mask_stack.assign(1, std::string());
    m_soft_mask_bounds_stack.assign(1, PDF::Rect(0, 0, 0, 0));
    m_clip_box_stack.assign(1, crop_box);
    m_visible_area_stack.assign(1, crop_box);
    m_blend_mode_stack.assign(1, std::string());
    m_group_flag_stack.assign(1, 0);
    m_blend_in_group = false;
    m_form_canvas_base_stack.assign(1, 0);
}

bool TesselinkImpl::RendersAnnotations() const {
    // A rendered page shows a highlight's blend: highlights are drawn with
    // the other annotations, over the content.
    return m_context.m_rendering_allowed;
}

void TesselinkImpl::ConvertPage(const PDF::Page& page) {
    KZR_VERIFY(mp_doc, "ConvertPage without BeginPackage");
    m_element_count = 0;
    m_current_page = page;
    // A mask's keyed visual lives in its page's markup only.
    m_mask_visuals.clear();
    m_mask_inlined.clear();
    m_inlined_pattern_elements = 0;
    OverprintSimulationForPage();

    m_context.SetKeepSourceNames(true);
    const UInt32 n = m_context.NextPage();
    UInt32 pdf_page_number = n;
    if (mp_page_map) {
        for (size_t i = 1; i < mp_page_map->size(); ++i)
            if ((*mp_page_map)[i] == static_cast<Int32>(n)) {
                pdf_page_number = static_cast<UInt32>(i);
                break;
            }
    }
    m_pdf_page_number = pdf_page_number;
    m_needs_rendering_reported = false;

    bool plain_group = false;
    CheckPageGroup(page.GetSDFObj(), plain_group);
    m_in_colored_cell = false;
    m_capture_elements = false;
    m_page_resources.clear();
    m_used_resource_stack.assign(1, &m_page_resources);
    m_element_list_stack.assign(1, nullptr);
    m_factory_stack.clear();
    m_factory_stack.push_back(std::make_unique<xps::ElementFactory>());
    mp_factory = m_factory_stack.back().get();

    std::snprintf(m_text_buffer, sizeof m_text_buffer, "%u.fpage", n);
    const std::string part_name = m_context.GetPagesFolder() + m_text_buffer;
    const double width = PageWidth(page) * kPointsToXPS;
    const double height = PageHeight(page) * kPointsToXPS;
    const Common::Matrix2D page_matrix = PageMatrix(page);

    PartBegin(part_name);
    WriteXMLDeclaration();
    xps::FixedPageHeader header("EN", width, height);
    header.WriteStart(m_context, *mp_current_writer);

    PDF::Rect crop = page.GetCropBox();
    crop.Normalize();
    ResetPageStacks(crop);
    {
        std::unique_ptr<xps::Element> owner;
        xps::Element& canvas = NewCanvas(owner);
        canvas.SetRenderTransform(page_matrix);
        EmitElement(canvas, owner);
    }
    m_canvas_counter_stack.assign(1, std::vector<Int32>(1, 1));
    PushGraphicsLevel();

    // The page's optional-content context, also for the highlights drawn
    // before its content.
    mp_ocg.reset();
    if (PDF::HasOptionalContent(*mp_doc)) {
        auto ocg = std::make_unique<PDF::OCGContext>();
        ocg->Init(*mp_doc, PDF::OCGConfig(PDF::PDFDoc::GetRootEntryChain(*mp_doc)));
        mp_ocg = std::move(ocg);
    }

    if (!RendersAnnotations()) ProcessAnnotations(page, kAnnotPassHighlights);

    try {
        // No settings given: every flag, and no clip.
        m_text_extractor.BeginConverterPage(page, nullptr);
        PDF::ElementReaderGuard guard = mp_reader->ScopedBegin(page, mp_ocg.get());
        m_type3_depth = 0;
        ProcessElements();
        const size_t levels = m_canvas_counter_stack.back().size();
        for (size_t k = 1; k < levels; ++k) PopGraphicsLevel();
        ProcessAnnotations(page, kAnnotPassAll);
    } catch (const Common::Exception& e) {
        // Keep the Part's words, and say which page it was.
        std::snprintf(m_text_buffer, sizeof m_text_buffer, "Corrupt Page %u ", pdf_page_number);
        ReportException(m_text_buffer, e.GetMessage());
        // Captures left open by the failure end here; their canvases were
        // never written to the page.
        m_capture_elements = false;
        m_element_list_stack.assign(1, nullptr);
        m_factory_stack.resize(1);
        mp_factory = m_factory_stack.back().get();
    }

    // Whatever the content left open is closed, the page canvas last.
    while (m_canvas_counter_stack.size() > 1) PopFormLevel();
    std::vector<Int32>& counters = m_canvas_counter_stack.back();
    while (!counters.empty()) {
        for (Int32 c = counters.back(); c > 0; --c) WriteCanvasEnd();
        DropGraphicsLevel();
    }

    int render_mode = 1;
    if (m_context.m_rendering_allowed)
        render_mode = m_context.GetPageState();
    else if (m_context.GetPageState() == 2)
        m_needs_rendering_reported = true;
    RenderPageImage(page, page_matrix, render_mode);
    if (render_mode == 2) AddImageOverlay(*mp_page_image, m_page_image_transform);

    header.WriteEnd(m_context, *mp_current_writer);
    PartEnd();
    if (render_mode == 2) {
        WriteImagePart(*mp_page_image);
        m_page_resources.insert(mp_page_image);
    }

    if (!m_page_resources.empty()) {
        std::snprintf(m_text_buffer, sizeof m_text_buffer, "_rels/%u.fpage.rels", n);
        Filters::FilterWriter& out = BeginMarkupPart(m_context.GetPagesFolder() + m_text_buffer, "Relationships",
                                                     xps::kRelationshipsNamespace);
        WriteRequiredResources(m_page_resources);
        out.WriteString("</Relationships>\n");
        PartEnd();
    }
    // A replaced page stays in the archive, referred to by nothing.
    if (render_mode == 0)
        WriteRenderedPage(page, *mp_page_image, m_page_image_transform);
    else
        AddPageContent(part_name, width, height);
    ReleasePageImage();
    ReportPageNotes(pdf_page_number);
}

}  // namespace kzr::tesselink
