/*
 * Prepares a record from which an image, or the mask of an image, is decoded and converted to
 * device channels. Init fills the record and opens its data; ReadReduced may then switch a large
 * one-bit image to a shrunk gray reading, and CreateImageConverter picks a converter from the
 * record's flags and channel count. The flags steer nearly every later decision, so they have to
 * be settled before the counts derived from them. CachedImageRef holds the record's mutex while it
 * is in use, and MarkFullyCached drops the decoding state once it is no longer needed.
 */
#include "PDF/Image/CachedImage.h"

#include <algorithm>

#include <atomic>
#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "Common/Matrix2D.h"
#include "Filters/DCTDecode.h"
#include "Filters/FilterLimits.h"
#include "Filters/OneBitBoxReduce.h"
#include "PDF/Image/Image.h"
#include "PDF/Image/ImageConverters.h"
#include "PDF/Image/ImageLimits.h"
#include "PDF/Image/ImageSlicePlan.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

// Optional hook that replaces the decoder's own header reading; while it is null, IsOneChannelJpeg
// asks the DCTDecode filter itself. It is atomic so that it can be set while other threads read
// it.
std::atomic<JPEGComponentReader> g_jpeg_components{nullptr};

bool BitDepthIsOk(int bpc) { return bpc == 1 || bpc == 2 || bpc == 4 || bpc == 8 || bpc == 16; }

void CheckBitDepth(int bpc, const char* condition, const char* function) {
    if (!BitDepthIsOk(bpc)) Common::ReportText(KZR_SITE(condition, function), "Disallowed bit depth");
}

bool IsGrayLike(int kind) { return kind == ColorSpace::e_device_gray || kind == ColorSpace::e_cal_gray; }

// The colour flags (0x1, 0x2, 0x4, 0x2000) of an image of depth bpc in cs.
void SetColorFlags(CachedImage& record, bool image_mask, int bpc, const ColorSpace& cs) {
    // Init calls this a second time for a one-channel JPEG, and the gray, one-bit and no-colorant
    // answers of the first call must not survive.
    record.m_flags &= ~UInt32(CachedImage::e_gray | CachedImage::e_one_bit | CachedImage::e_colorant_none);
    // A stencil is one bit deep by definition, so neither the depth nor the colour space is looked
    // at.
    if (image_mask) {
        record.m_flags |= CachedImage::e_one_bit;
        return;
    }
    CheckBitDepth(bpc, "BitDepthIsOk(bpc)", "SetColorFlags");
    ColorSpace space = cs;
    // An indexed image is classed by its base space: one bit per pixel over DeviceGray sets the
    // indexed, gray and one-bit flags together.
    if (space.GetType() == ColorSpace::e_indexed) {
        record.m_flags |= CachedImage::e_indexed;
        space = space.GetBaseColorSpace();
        if (space.IsEmpty()) return;
    }
    const int kind = space.GetType();
    if (IsGrayLike(kind)) {
        record.m_flags |= CachedImage::e_gray;
        if (bpc == 1) record.m_flags |= CachedImage::e_one_bit;
    } else if ((kind == ColorSpace::e_separation || kind == ColorSpace::e_device_n) && space.IsNone()) {
        record.m_flags |= CachedImage::e_colorant_none;
    }
}

// Counts spot colorants, looking through an Indexed space to its base: a DeviceN space of 4
// components gives 4, a Separation gives 1, and process spaces give 0.
int GetSpotComponentCount(const ColorSpace& cs) {
    ColorSpace space = cs;
    if (space.GetType() == ColorSpace::e_indexed) space = space.GetBaseColorSpace();
    if (space.IsEmpty()) return 0;
    const int kind = space.GetType();
    if (kind == ColorSpace::e_device_n) return space.GetComponentNum();
    return kind == ColorSpace::e_separation ? 1 : 0;
}

// /Mask of an image without soft mask that is no image mask: a stream is an
// explicit mask, an array a colour key (which is no longer one-bit gray).
void SetKeyOrMaskFlags(CachedImage& record, SDF::Obj* mask) {
    if (mask == nullptr) return;
    if (mask->IsStream()) {
        record.m_flags |= CachedImage::e_explicit_mask;
    } else if (mask->IsArray()) {
        record.m_color_key = mask;
        record.m_flags |= CachedImage::e_color_key;
        record.m_flags &= ~UInt32(CachedImage::e_one_bit);
    }
}

void ClearMaskFlags(CachedImage& record) {
    record.m_flags &= ~UInt32(CachedImage::e_color_key | CachedImage::e_explicit_mask | CachedImage::e_soft_masked |
                              CachedImage::e_matte_zero);
}

// A soft mask takes precedence over the image's mask entry. It is flagged only for DeviceRGB and
// three-component ICC images; in other spaces its presence still keeps the mask entry from being
// considered. It reads m_cs, so that has to be set first.
void SetMaskFlags(CachedImage& record, const ImageBase& element) {
    ClearMaskFlags(record);
    SDF::Obj* smask = element.GetSoftMask();
    const int kind = record.m_cs.GetType();
    const bool rgb_like = kind == ColorSpace::e_device_rgb ||
                          (kind == ColorSpace::e_icc && record.m_cs.GetComponentNum() == 3);
    if (rgb_like && smask != nullptr && smask->IsStream()) {
        record.m_flags |= CachedImage::e_soft_masked;
        SDF::Obj* matte = smask->FindObj(SDF::Name("Matte"));
        if (matte != nullptr && matte->IsArray()) {
            // Holds when every entry is the number zero, and so for an empty array too; an entry
            // that is not a number ends the scan with false.
            bool zeros = true;
            for (UInt32 i = 0; i < matte->Size() && zeros; ++i) {
                SDF::Obj* v = matte->GetAt(i);
                zeros = SDF::Obj::IsNumber(v) && v->GetNumber() == 0.0;
            }
            if (zeros) record.m_flags |= CachedImage::e_matte_zero;
        }
    } else if (smask == nullptr && !element.IsImageMask()) {
        SetKeyOrMaskFlags(record, element.GetMask());
    }
}

// The output channel count reads the flags and the spot count, so this runs after both flag
// setters and again whenever the flags or the colour space change.
void SetCounts(CachedImage& record) {
    record.m_components = record.m_cs.GetComponentNum();
    record.m_spot_components = GetSpotComponentCount(record.m_cs);
    record.m_output_channels = record.GetOutputChannelCount();
}

bool IsOneChannelJpeg(Filters::Filter* filter) {
    if (filter == nullptr || std::strcmp(filter->GetName(), "DCTDecode") != 0) return false;
    // Loaded once, so that the null test and the call see the same pointer even if the hook is
    // changed in between.
    const JPEGComponentReader reader = g_jpeg_components.load();
    if (reader != nullptr) return reader(*filter) == 1;
    // The JPEG decoder's own header: a header it cannot read counts as not one-channel.
    auto* dct = dynamic_cast<Filters::DCTDecode*>(filter);
    if (dct == nullptr) return false;
    try {
        return dct->GetNumComponents() == 1;
    } catch (const Common::Exception&) {
        return false;
    }
}

// The samples of the record's source: the opacity channel of an image
// whose soft mask is in its data, else the stream decoded; read shrunk
// when the record says so.
Filters::FilterPtr SourceData(const CachedImage& record) {
    Filters::FilterPtr data = (record.m_flags & CachedImage::e_opacity_in_data)
                                  ? Image(record.m_source).GetSoftMaskInData()
                                  : record.m_source->GetDecodedStream();
    // After ReadReduced the record's width and height are the shrunk ones, so the reducer is given
    // the saved source size to walk the full-size rows.
    if (record.m_reduction < 2 || !data) return data;
    return std::make_unique<Filters::OneBitBoxReduce>(
        std::move(data), static_cast<UInt32>(record.m_source_width), static_cast<UInt32>(record.m_source_height),
        record.m_reduction, record.m_sample_bytes[0], record.m_sample_bytes[1]);
}

}  // namespace

void SetJPEGComponentReader(JPEGComponentReader reader) noexcept { g_jpeg_components.store(reader); }

int CachedImage::GetOutputChannelCount() const noexcept {
    const bool spots = (m_flags & e_spot_mode) != 0 && m_spot_components > 0;
    // A colour key adds one opacity channel and is tested before gray, so a keyed gray image with
    // 3 process components gives 4 channels, not 1. CreateImageConverter matches these totals.
    if (m_flags & e_color_key) return (spots ? m_spot_components : m_process_components) + 1;
    if (m_flags & (e_gray | e_one_bit)) return 1;
    return spots ? m_spot_components : m_process_components;
}

// In image mode the record describes the element itself, otherwise its mask. The mutex is replaced
// as well, so this has to run before a CachedImageRef locks the record; a lock taken earlier would
// be on the old mutex.
void CachedImage::Init(const ImageBase& element, SDF::Obj* xobject, SDF::Obj* transfer, int process_components,
                       bool image_mode, bool spot_mode) {
    m_cs = element.GetImageColorSpace();
    m_level_store = nullptr;
    SDF::Obj* mask = nullptr;
    // A JPEG 2000 image's opacity channel is its soft mask when it says so
    // and has neither /SMask nor /Mask.
    bool in_data = false;
    if (!image_mode) {
        mask = element.GetSoftMask();
        if (mask == nullptr) mask = element.GetMask();
        in_data = mask == nullptr && xobject != nullptr && Image(xobject).HasSoftMaskInData();
        // The opacity channel lives in the image's own stream, so that stream becomes the source
        // and e_opacity_in_data tells SourceData to extract the channel.
        if (in_data) mask = xobject;
    }
    m_source = image_mode ? xobject : mask;
    m_process_components = process_components;
    m_spot_components = 0;
    m_flags = 0;
    m_output_channels = 0;
    m_block_rows = 0;
    m_first_level = m_last_level = 0;
    m_decode = m_color_key = m_transfer = nullptr;
    m_reduction = 1;
    m_decode_filter.reset();
    m_second_decode_filter.reset();
    m_lock = std::make_shared<std::mutex>();

    if (spot_mode) m_flags |= e_spot_mode;
    if (in_data) m_flags |= e_opacity_in_data;
    // A colour key or nothing cannot be drawn as a mask.
    if (!image_mode && (mask == nullptr || !mask->IsStream())) {
        Common::ReportText(KZR_SITE("mask->IsStream()", "Init"), "No mask to cache");
    }
    // In image mode mask is still null here, and mask_image is consulted only on the mask path.
    const Image mask_image(mask);
    if (element.IsImageMask()) {
        m_flags |= e_stencil;
    } else if (!image_mode) {
        m_flags |= mask_image.IsImageMask() ? e_stencil : e_mask_image;
    }
    // A transfer given as a name, such as Identity, is no function to apply, so m_transfer stays
    // null.
    if (transfer != nullptr && !transfer->IsName()) m_transfer = transfer;

    if (image_mode) {
        if (m_flags & (e_stencil | e_mask_image)) m_cs = ColorSpace::CreateDeviceGray();
        m_cs_type = m_cs.GetType();
        if (element.IsImageInterpolate()) m_flags |= e_interpolate;
        m_width = element.GetImageWidth();
        m_height = element.GetImageHeight();
        // The order matters: a colour key found by SetMaskFlags takes away the one-bit flag that
        // SetColorFlags may have set, and SetCounts needs the final flags.
        SetColorFlags(*this, element.IsImageMask(), element.GetBitsPerComponent(), m_cs);
        SetMaskFlags(*this, element);
        SetCounts(*this);
        m_raw_bits_per_comp = element.GetBitsPerComponent();
        CheckBitDepth(m_raw_bits_per_comp, "BitDepthIsOk(m_raw_bits_per_comp)", "Init");
        CheckedImageDataSize(m_width, m_height, m_raw_bits_per_comp, m_components);
        m_decode_filter = std::shared_ptr<Filters::Filter>(element.GetImageData().release());
        // The dictionary may claim three components while the JPEG holds one. Going by the data,
        // the space becomes gray and m_components drops from 3 to 1, so the converter does not
        // take three samples for each pixel. The mask flags found for the declared space are kept.
        if (m_components != 1 && IsOneChannelJpeg(m_decode_filter.get())) {
            m_cs = ColorSpace::CreateDeviceGray();
            m_cs_type = m_cs.GetType();
            SetColorFlags(*this, element.IsImageMask(), m_raw_bits_per_comp, m_cs);
            m_flags |= e_one_channel_jpeg;
            SetCounts(*this);
        }
        m_decode = element.GetDecodeArray();
        return;
    }

    m_cs = ColorSpace::CreateDeviceGray();
    m_cs_type = ColorSpace::e_device_gray;
    if (mask_image.IsImageInterpolate()) m_flags |= e_interpolate;
    m_width = mask_image.GetImageWidth();
    m_height = mask_image.GetImageHeight();
    // The mask is drawn as gray whatever its dictionary says, so its
    // colour flags are those of its depth in DeviceGray.
    const bool mask_is_stencil = mask_image.IsImageMask();
    // The extracted opacity channel is handled as 8 bits a sample, whatever depth the dictionary
    // gives.
    m_raw_bits_per_comp = in_data ? 8 : mask_image.BitsPerComponent();
    SetColorFlags(*this, mask_is_stencil, m_raw_bits_per_comp, m_cs);
    ClearMaskFlags(*this);
    if (!in_data && mask_image.GetSoftMask() == nullptr && !mask_is_stencil) {
        SetKeyOrMaskFlags(*this, mask_image.GetMask());
    }
    SetCounts(*this);
    CheckBitDepth(m_raw_bits_per_comp, "BitDepthIsOk(m_raw_bits_per_comp)", "Init");
    CheckedImageDataSize(m_width, m_height, m_raw_bits_per_comp, 1);
    m_decode_filter = std::shared_ptr<Filters::Filter>(SourceData(*this).release());
    // For opacity held in the data, a Decode array in that dictionary describes the image's
    // colours, so it is not applied to the mask.
    m_decode = in_data ? nullptr : mask_image.GetDecodeArray();
}

// The mutex goes first, so whoever holds the record must unlock it before deleting it;
// CachedImageRef::Release does.
void CachedImageDeleter::operator()(CachedImage* image) const noexcept {
    if (image == nullptr) return;
    image->m_lock.reset();
    image->m_second_decode_filter.reset();
    image->m_decode_filter.reset();
    image->m_cs = ColorSpace();
    delete image;
}

// A depth of 0 means the record's own. The colour key is tested first because it needs an opacity
// channel even for gray images. A channel count with no matching converter returns null, and
// source, being passed by value, is then destroyed with the call.
Filters::FilterPtr CreateImageConverter(const CachedImage& image, Filters::FilterPtr source, int rows,
                                        const ColorSpace& cs, int bits_per_component) {
    const int bpc = bits_per_component == 0 ? image.m_raw_bits_per_comp : bits_per_component;
    const bool stencil = (image.m_flags & CachedImage::e_stencil) != 0;
    const bool spots = (image.m_flags & CachedImage::e_spot_mode) != 0 && image.m_spot_components > 0;
    const int channels = image.m_output_channels;
    const int w = image.m_width;
    const int n = image.m_components;
    SDF::Obj* decode = image.m_decode;
    if (image.m_flags & CachedImage::e_color_key) {
        SDF::Obj* key = image.m_color_key;
        if (spots) return std::make_unique<Image2DeviceN>(w, rows, bpc, n, stencil, cs, decode, std::move(source), key);
        // Four channels here are three process colours plus opacity, and five are CMYK plus
        // opacity; without a key, four mean plain CMYK.
        if (channels == 4) {
            return std::make_unique<Image2BGRA>(w, rows, bpc, n, stencil, cs, decode, std::move(source), key, true,
                                                false);
        }
        if (channels == 5) {
            return std::make_unique<Image2CMYKA>(w, rows, bpc, n, stencil, cs, decode, std::move(source), key, true);
        }
        return nullptr;
    }
    if (image.m_flags & (CachedImage::e_stencil | CachedImage::e_mask_image | CachedImage::e_gray)) {
        const ColorSpace space = cs.IsEmpty() ? ColorSpace::CreateDeviceGray() : cs;
        return std::make_unique<Image2DeviceN>(w, rows, bpc, n, stencil, space, decode, std::move(source), nullptr);
    }
    if (spots) return std::make_unique<Image2DeviceN>(w, rows, bpc, n, stencil, cs, decode, std::move(source), nullptr);
    if (channels == 3) return std::make_unique<Image2BGR>(w, rows, bpc, n, stencil, cs, decode, std::move(source));
    if (channels == 4) return std::make_unique<Image2CMYK>(w, rows, bpc, n, stencil, cs, decode, std::move(source));
    return nullptr;
}

// Starts decoding again from the first row, through SourceData so that shrinking and opacity
// extraction still apply. A record without a source, or one that is fully cached, is left alone.
// The block height only grows: 16 stays 16 when 8 rows are asked for.
void CachedImage::ReopenSourceData(UInt32 rows) {
    if (m_source == nullptr || (m_flags & e_fully_cached) != 0) return;
    Filters::FilterPtr fresh = SourceData(*this);
    // A failure to share it leaves fresh to delete the filter.
    m_decode_filter = std::shared_ptr<Filters::Filter>(std::move(fresh));
    m_block_rows = std::max(m_block_rows, rows);
}

// Switches the record to a shrunk 8-bit gray reading. It returns false with the record unchanged
// if the image does not qualify or is already reduced, and it must be called before rows are taken
// from the filter, since that is replaced.
bool CachedImage::ReadReduced(UInt32 factor) {
    const UInt32 refused = e_color_key | e_spot_mode | e_fully_cached;
    // An inline image (no source) cannot be read again.
    if (factor < 2 || !(m_flags & e_one_bit) || (m_flags & refused) || m_reduction != 1 || !m_source ||
        m_width <= 0 || m_height <= 0) {
        return false;
    }
    // Has to read the colour space, Decode array and stencil flag before they are overwritten
    // below.
    parallel_pipeline::OneBitSampleBytes((m_flags & e_stencil) != 0, m_cs, m_decode, m_sample_bytes);
    // The full size and the factor must be stored before SourceData runs, because it builds the
    // reducer from them.
    m_source_width = m_width;
    m_source_height = m_height;
    m_reduction = factor;
    // Nothing has been read yet: the samples are read again, shrunk.
    m_decode_filter = std::shared_ptr<Filters::Filter>(SourceData(*this).release());
    m_second_decode_filter.reset();
    m_width = static_cast<int>(Filters::OneBitBoxReduce::ReducedSide(static_cast<UInt32>(m_width), factor));
    m_height = static_cast<int>(Filters::OneBitBoxReduce::ReducedSide(static_cast<UInt32>(m_height), factor));
    m_raw_bits_per_comp = 8;
    m_cs = ColorSpace::CreateDeviceGray();
    m_cs_type = m_cs.GetType();
    // Decode already went into the two sample bytes; keeping it would apply it a second time.
    m_decode = nullptr;
    // One byte a pixel, grey or coverage as it is.
    m_flags = (m_flags & ~UInt32(e_one_bit | e_indexed)) | e_gray;
    SetCounts(*this);
    return true;
}

// Samples a device pixel a shrunk image keeps each way: its last row and
// column stand for a box cut short, so the shrunk image lies up to a box
// further out than the image, less than 1 / 8 pixel.
constexpr double kReducedSamplesPerPixel = 8;

UInt32 OneBitReductionFor(const CachedImage& image, const Common::Matrix2D& device) noexcept {
    // A reduced record is judged by its source size, and the one-bit test is skipped because
    // ReadReduced cleared that flag. The factor is thus always relative to the original image and
    // can be compared with m_reduction.
    const bool reduced = image.m_reduction > 1;
    const int width = reduced ? image.m_source_width : image.m_width;
    const int height = reduced ? image.m_source_height : image.m_height;
    if ((!reduced && !(image.m_flags & CachedImage::e_one_bit)) || width <= 0 || height <= 0) return 1;
    // The product is taken in 64 bits: 70000 by 70000 pixels would overflow 32.
    if (UInt64(width) * UInt64(height) <= ImageLimits::kMaxUnreducedOneBitPixels) return 1;
    // The lengths of the two matrix rows are the device sizes of the image's width and height,
    // whatever the rotation. The negated tests below turn away NaN as well as zero.
    const double across = std::hypot(device.a, device.b), down = std::hypot(device.c, device.d);
    if (!(across > 0) || !(down > 0) || !std::isfinite(across) || !std::isfinite(down)) return 1;
    const double spare = std::min(width / across, height / down) / kReducedSamplesPerPixel;
    // Doubles while the samples to spare allow it, up to the cap. An image 16000 wide drawn 500
    // pixels across has 32 samples a pixel, 4 after the division by 8, so the factor reaches 4 if
    // the height and the cap permit.
    UInt32 factor = 1;
    while (factor * 2.0 <= spare && factor < (UInt32{1} << Filters::kMaxDownsampleLevels)) factor *= 2;
    return factor;
}

// Takes ownership and waits for the record's mutex. mp_image is read from mp_owned, which must
// therefore be declared before it.
CachedImageRef::CachedImageRef(CachedImagePtr image) : mp_owned(std::move(image)), mp_image(mp_owned.get()) {
    if (mp_image && mp_image->m_lock) m_lock = std::unique_lock<std::mutex>(*mp_image->m_lock);
}

// Borrows an entry whose lock the caller already holds: mp_owned stays empty, so Release unlocks
// the entry without deleting it.
CachedImageRef::CachedImageRef(CachedImage& entry, std::unique_lock<std::mutex> held) noexcept
    : mp_image(&entry), m_lock(std::move(held)) {}

CachedImageRef& CachedImageRef::operator=(CachedImageRef&& other) noexcept {
    // Without this test, assigning a reference to itself would release the record it is meant to
    // keep.
    if (this != &other) {
        Release();
        mp_owned = std::move(other.mp_owned);
        mp_image = other.mp_image;
        m_lock = std::move(other.m_lock);
        // Moving does not clear a raw pointer, so it is reset by hand; otherwise the source would
        // still point at a record it no longer locks.
        other.mp_image = nullptr;
    }
    return *this;
}

void CachedImageRef::Release() noexcept {
    // Unlocking comes before the reset of mp_owned, whose deleter lets go of the mutex. The empty
    // lock assigned next drops the pointer to that mutex.
    if (m_lock.owns_lock()) m_lock.unlock();
    m_lock = std::unique_lock<std::mutex>();
    mp_owned.reset();
    mp_image = nullptr;
}

// Frees the filters and the colour space but keeps the size, flags and counts. The flag makes
// ReopenSourceData and ReadReduced refuse the record from then on.
void MarkFullyCached(CachedImage& image) {
    image.m_decode_filter.reset();
    image.m_second_decode_filter.reset();
    image.m_cs = ColorSpace();
    image.m_flags |= CachedImage::e_fully_cached;
}

}  // namespace kzr::PDF
