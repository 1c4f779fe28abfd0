// Fuzz target for the images of the flow output: image elements with
// untrusted fields and data drawn by a page-mode FlowToPDFStream, then the
// document saved.
// Input: a 96-byte header of the description's fields (flags, size, crops,
// opacity, angles, tilt, tile counts, the pen's move, a choice of path,
// tag and link), then the image data. The data is drawn inline, or read by
// a path through an in-memory provider, or named by a path the policy
// refuses; each description is drawn twice, so that the second one meets
// the cache.
// Contract: returns, or throws kzr::Common::Exception; no sanitizer report,
// no file or network read, bounded time and memory (the tiles of a repeated
// image are a pattern, never a loop).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/iDataProvider.h"
#include "Layout/ResourcePolicy.h"
#include "Layout/Stream/RunInfoSink.h"
#include "Layout/Stream/StreamContent.h"
#include "Layout/Style/ImageDescription.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/PDFDoc.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;

constexpr std::size_t kFlowImageHeader = 96;

// Every path names the same bytes.
class FlowImageFuzzProvider : public Filters::iDataProvider {
public:
    FlowImageFuzzProvider(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    Filters::FilterPtr GetDataForPath(const char*) override {
        return std::make_unique<Filters::ExtBufInputFilter>(m_data, m_size);
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

template <class T>
T FlowImageField(const std::uint8_t* data, std::size_t at) {
    T value;
    std::memcpy(&value, data + at, sizeof value);
    return value;
}

const char kFlowImageEmptyPdf[] =
    "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    "2 0 obj\n<< /Type /Pages /Count 0 /Kids [] >>\nendobj\n"
    "trailer\n<< /Root 1 0 R /Size 3 >>\n%%EOF\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kFlowImageHeader) return 0;
    const std::uint8_t* image_data = data + kFlowImageHeader;
    const std::size_t image_size = size - kFlowImageHeader;
    FlowImageFuzzProvider provider(image_data, image_size);

    Layout::ImageDescription image;
    image.m_content_flags = FlowImageField<UInt32>(data, 0);
    image.m_width = FlowImageField<Int32>(data, 4);
    image.m_height = FlowImageField<Int32>(data, 8);
    image.m_left_crop = FlowImageField<float>(data, 12);
    image.m_top_crop = FlowImageField<float>(data, 16);
    image.m_right_crop = FlowImageField<float>(data, 20);
    image.m_bottom_crop = FlowImageField<float>(data, 24);
    image.m_opacity = FlowImageField<double>(data, 28);
    image.m_rotation = FlowImageField<double>(data, 36);
    image.m_rotation_lat = FlowImageField<double>(data, 44);
    image.m_rotation_lon = FlowImageField<double>(data, 52);
    image.m_rotation_rev = FlowImageField<double>(data, 60);
    image.m_embedded_rotation = FlowImageField<double>(data, 68);
    image.m_num_tiles_x = FlowImageField<Int32>(data, 76);
    image.m_num_tiles_y = FlowImageField<Int32>(data, 80);
    const Int32 move_x = FlowImageField<Int32>(data, 84);
    const Int32 move_y = FlowImageField<Int32>(data, 88);
    const std::uint8_t source = data[92];
    const bool tagged = data[93] & 1;
    const bool linked = data[93] & 2;
    const bool second_page = data[93] & 4;

    // The provider is the only reader the flags may name.
    image.m_content_flags &= ~UInt32(Layout::eImageProvider);
    switch (source % 4) {
        case 0:  // inline
            image.m_data = image_data;
            image.m_data_size = static_cast<UInt32>(image_size);
            break;
        case 1:  // a path read through the provider
            image.m_path = "image";
            image.m_content_flags |= Layout::eImageProvider | Layout::eImagePath;
            image.m_package = reinterpret_cast<std::uintptr_t>(static_cast<Filters::iDataProvider*>(&provider));
            break;
        case 2:  // a file name the policy refuses
            image.m_path = "/etc/hostname";
            image.m_content_flags |= Layout::eImagePath;
            break;
        default:  // a path and inline data: the path is the cache key
            image.m_path = "image";
            image.m_data = image_data;
            image.m_data_size = static_cast<UInt32>(image_size);
            break;
    }

    try {
        PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(kFlowImageEmptyPdf), sizeof kFlowImageEmptyPdf - 1);
        Layout::RunInfoSink run_info;
        {
            PDF::ElementWriter writer;
            PDF::FlowToPDFStream out(doc, writer);
            out.SetPageMode(true);
            out.SetImagePolicy(Layout::ResourcePolicy());
            out.SetRunInfo(&run_info);
            out.BeginPage(24480, 31680);
            if (tagged) out.BeginTag("<<Figure:f:>>");
            out.MoveTo(move_x, move_y);
            if (linked) out.Signal("{{ImageURI}}https://example.org/");
            out.OnImage(image);
            if (second_page) {
                out.EndPage();
                out.BeginPage(24480, 31680);
            }
            image.m_width /= 2;
            out.OnImage(image);
            out.EndPage();
        }
        run_info.GetResult();
        const UInt8* saved = nullptr;
        UInt64 saved_size = 0;
        doc.GetSDFDoc()->Save(saved, saved_size, SDF::SDFDoc::e_no_object_streams, nullptr, "%PDF-1.7");
    } catch (const Common::Exception&) {
    }
    return 0;
}
