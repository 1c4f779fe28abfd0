// Fuzz target for image sample decoding: the first byte picks the
// rasteriser's output channels (1 to 5) and spot mode, the rest is a PDF
// file. Every stream object (up to a bound) is taken as an image XObject:
// its answers are read, its samples go through the sample filters with its
// Decode array, through each colour converter built from the image, through
// the converter a cached image of it (and of its mask) chooses, and through
// the opacity channel of a JPEG 2000 image holding its soft mask
// (/SMaskInData).
// Contract: returns normally, or a step throws kzr::Common::Exception
// (caught here per step); no sanitizer report. What one converter yields
// is read up to a cap, so time and memory stay bounded by the input.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "PDF/Image/CachedImage.h"
#include "PDF/Image/Image.h"
#include "PDF/Image/ImageConverters.h"
#include "PDF/Image/ImageSampleFilters.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;

constexpr UInt32 kMaxObjects = 64;
// Bytes read from one converter: a few rows of any real image, and enough
// to cross many buffer refills.
constexpr std::size_t kMaxBytesRead = 1 << 18;

void Drain(Filters::Filter* filter) {
    if (filter == nullptr) return;
    Filters::FilterReader reader(filter);
    for (std::size_t n = 0; n < kMaxBytesRead && reader.Get() >= 0; ++n) {
    }
}

void Try(const std::function<void()>& step) {
    try {
        step();
    } catch (const Common::Exception&) {
    }
}

void Exercise(SDF::Obj* stream, int channels, bool spot) {
    const PDF::Image image(stream);
    Try([&] {
        image.GetImageRenderingIntent();
        image.GetImageDataSize();
        image.IsImageInterpolate();
        double w = 0, h = 0;
        PDF::Image::GetMaskedImageSize(image, w, h);
    });
    Try([&] {
        PDF::ImageSampleChain chain;
        chain.width = image.GetImageWidth();
        chain.components = image.GetComponentNum();
        chain.bits_per_component = image.GetBitsPerComponent();
        PDF::CheckedImageDataSize(chain.width, 1, chain.bits_per_component, chain.components);
        chain.filter = image.GetImageData();
        bool normalise = false;
        PDF::AddImageDecodeFilters(chain, image.GetDecodeArray(), normalise);
        Drain(chain.filter.get());
    });
    Try([&] {
        if (image.HasSoftMaskInData()) Drain(image.GetSoftMaskInData().get());
    });
    Try([&] {
        PDF::Image2RGB rgb(static_cast<const PDF::ImageBase&>(image));
        Drain(&rgb);
    });
    Try([&] {
        PDF::Image2Gray gray(stream);
        Drain(&gray);
    });
    Try([&] {
        PDF::Image2RGBA rgba(image, true, true);
        Drain(&rgba);
    });
    Try([&] {
        PDF::Image2CMYKA cmyka(image.GetImageWidth(), image.GetImageHeight(), image.GetBitsPerComponent(),
                               image.GetComponentNum(), image.IsImageMask(), image.GetImageColorSpace(),
                               image.GetDecodeArray(), image.GetImageData(), image.GetMask(), true);
        Drain(&cmyka);
    });
    for (bool image_mode : {true, false}) {
        Try([&] {
            PDF::CachedImagePtr record(new PDF::CachedImage);
            record->Init(image, stream, nullptr, channels, image_mode, spot);
            Filters::FilterPtr converter = PDF::CreateImageConverter(
                *record, record->m_source->GetDecodedStream(), record->m_height, record->m_cs, 0);
            Drain(converter.get());
            PDF::MarkFullyCached(*record);
        });
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 64 * 1024) return 0;
    const int channels = 1 + data[0] % 5;
    const bool spot = (data[0] & 0x80) != 0;
    std::unique_ptr<SDF::SDFDoc> doc;
    try {
        doc = std::make_unique<SDF::SDFDoc>(data + 1, size - 1, false, 0);
    } catch (const Common::Exception&) {
        return 0;
    }
    const UInt32 objects = doc->XRefSize() < kMaxObjects ? doc->XRefSize() : kMaxObjects;
    for (UInt32 number = 1; number < objects; ++number) {
        try {
            SDF::Indirect* entry = doc->FindEntry(number);
            if (entry == nullptr || entry->IsFree() || !entry->IsStream()) continue;
            Exercise(entry, channels, spot);
        } catch (const Common::Exception&) {
        }
    }
    return 0;
}
