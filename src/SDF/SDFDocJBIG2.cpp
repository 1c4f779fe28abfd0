// Deferred JBIG2 compression of the bi-level images queued by image creation.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterLimits.h"
#include "Filters/FilterReader.h"
#include "Filters/JBIG2Encode.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::SDF {
namespace {

// An image's rows as the encoder takes them: (w + 7) / 8 bytes each, the
// samples inverted (the image's 0 = black becomes 1 = black). Rows the data
// does not reach stay white.
struct QueuedPage {
    UInt32 obj_num = 0;
    UInt32 width = 0, height = 0;
    std::vector<unsigned char> rows;
};

bool ReadQueuedPage(Indirect& image, QueuedPage& page) {
    Obj* w = image.FindObj(Name("Width"));
    Obj* h = image.FindObj(Name("Height"));
    const double wv = w && w->IsNumber() ? std::trunc(w->GetNumber()) : 0;
    const double hv = h && h->IsNumber() ? std::trunc(h->GetNumber()) : 0;
    if (!image.IsStream() || !(wv >= 1 && hv >= 1) ||
        wv * hv > static_cast<double>(Filters::kMaxJBIG2EncodePixels)) {
        KZR_WARN("false", "Image %u is not a bi-level image JBIG2 can hold (%g x %g); left as it is",
                 static_cast<unsigned>(image.GetObjNum()), wv, hv);
        return false;
    }
    page.obj_num = image.GetObjNum();
    page.width = static_cast<UInt32>(wv);
    page.height = static_cast<UInt32>(hv);
    const UInt64 row_bytes = (UInt64{page.width} + 7) / 8;
    page.rows.assign(static_cast<std::size_t>(row_bytes * page.height), 0);
    Filters::FilterPtr data = image.GetDecodedStream();
    Filters::FilterReader reader(data.get());
    const UInt64 got = reader.Read(page.rows.data(), page.rows.size());
    for (UInt64 i = 0; i < got; ++i) page.rows[i] = static_cast<unsigned char>(~page.rows[i]);
    if (got < page.rows.size()) {
        KZR_WARN("false", "Image %u holds %llu of its %llu bytes; the rest is taken as white",
                 static_cast<unsigned>(page.obj_num), static_cast<unsigned long long>(got),
                 static_cast<unsigned long long>(page.rows.size()));
    }
    return true;
}

Indirect* StreamFromBytes(SDFDoc& doc, const std::vector<unsigned char>& bytes) {
    Filters::ExtBufInputFilter source(bytes.data(), bytes.size());
    Filters::FilterReader reader(&source);
    return CreateIndirectStream(doc, reader);
}

}  // namespace

void SDFDocImpl::QueueJBIG2Image(Indirect* image, double threshold, Int32 batch) {
    KZR_VERIFY(image != nullptr, "No image to queue");
    m_jbig2_images.push_back(image->GetObjNum());
    m_jbig2_threshold = threshold;
    m_jbig2_batch = batch;
}

void SDFDocImpl::CompressPendingJBIG2() {
    if (m_jbig2_images.empty()) return;
    const std::vector<UInt32> queue = std::move(m_jbig2_images);
    const std::map<UInt32, UInt32> links = std::move(m_jbig2_links);
    m_jbig2_images.clear();
    m_jbig2_links.clear();
    const std::size_t batch = m_jbig2_batch < 1 ? 1 : static_cast<std::size_t>(m_jbig2_batch);
    const float threshold = std::min(0.9f, std::max(0.4f, static_cast<float>(m_jbig2_threshold)));
    SDFDoc& doc = *m_doc;

    for (std::size_t start = 0; start < queue.size(); start += batch) {
        const std::size_t end = std::min(queue.size(), start + batch);
        std::vector<QueuedPage> pages;
        Filters::JBIG2Encoder encoder(threshold, 0.5f, 0, 0, false, -1);
        for (std::size_t i = start; i < end; ++i) {
            QueuedPage page;
            if (!ReadQueuedPage(*GetObj(queue[i]), page)) continue;
            encoder.AddPage({page.width, page.height, (UInt64{page.width} + 7) / 8, page.rows.data()});
            pages.push_back(std::move(page));
        }
        if (pages.empty()) continue;
        Indirect* globals = StreamFromBytes(doc, encoder.PagesComplete());
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const std::vector<unsigned char> bytes = encoder.ProducePage(static_cast<int>(i), -1, -1);
            Indirect* encoded = StreamFromBytes(doc, bytes);
            Indirect* image = GetObj(pages[i].obj_num);
            for (auto it = image->DictBegin(); it != image->DictEnd(); ++it)
                encoded->Put(Name(it->first->GetName()), it->second->Clone());
            PutNumberByName(*encoded, "Length", static_cast<double>(bytes.size()));
            PutName(*encoded, "Filter", "JBIG2Decode");
            PutDict(*encoded, "DecodeParms")->Put(Name("JBIG2Globals"), globals);
            const UInt32 n = pages[i].obj_num;
            const UInt32 temp = encoded->GetObjNum();
            Swap(n, temp);
            FreeObj(GetObj(temp));
            const auto link = links.find(n);
            if (link != links.end()) {
                const UInt32 k = link->second;
                if (GetObj(k)->GetRawStreamLength() < GetObj(n)->GetRawStreamLength()) Swap(n, k);
                FreeObj(GetObj(k));
            }
        }
    }
}

}  // namespace kzr::SDF
