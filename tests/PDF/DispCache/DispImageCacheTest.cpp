// Decoded images of a display list shared between renders: one entry per
// image XObject (and per mask), found again by a second render on another
// thread, which waits while the first holds it; separate entries with
// separations kept; a private image for a target the entry does not fit;
// the mask keyed by the soft mask; a hit keeps the entry's level range.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "DispListTestDoc.h"
#include "PDF/DispCache/DispImageCache.h"

namespace kzr::PDF::testing {
namespace {

using R = DispRecord;

int g_first_level = 0;

void Levels(const CachedImage&, const Common::Matrix2D&, int& first, int& last) {
    first = g_first_level;
    last = g_first_level + 2;
}

// The page draws image 6 (no masks) and image 30 (soft mask 31 and /Mask 32).
class ImageDoc {
public:
    ImageDoc()
        : m_bytes(ReaderFile("/Im Do /Im2 Do", "<< /XObject << /Im 6 0 R /Im2 30 0 R >> >>", Objects())),
          m_doc(OpenFile(m_bytes)) {
        m_lists.AddRef(Obj(6));
        m_lists.AddRef(Obj(30));
        RecordWriter w;
        w.Op(R::kImageXObject).Ref(Obj(6)).Op(R::kImageXObject).Ref(Obj(30));
        m_lists.SetList(m_doc.GetPageIterator().Current().GetSDFObj(), {w.Bytes()});
        m_lists.EnableImageCache();
    }
    static std::map<unsigned, std::string> Objects() {
        const std::string gray = "/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                                 "/ColorSpace /DeviceGray";
        return {{6, StreamBody("abcd", gray)},
                {30, StreamBody("abcd", "/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                                        "/ColorSpace /DeviceRGB /SMask 31 0 R /Mask 32 0 R")},
                {31, StreamBody("abcd", gray)},
                {32, StreamBody("\x80\x80", "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ImageMask true "
                                            "/BitsPerComponent 1")}};
    }
    SDF::Obj* Obj(unsigned n) { return m_doc.GetSDFDoc()->GetObj(n)->Resolve(true); }
    Page FirstPage() { return m_doc.GetPageIterator().Current(); }
    DispMemoryLists& Lists() { return m_lists; }
    DispImageCache& Cache() { return *m_lists.GetImageCache(); }

private:
    std::string m_bytes;
    PDFDoc m_doc;
    DispMemoryLists m_lists;
};

DispImageTarget Target(int components = 3, bool separations = false) {
    DispImageTarget target;
    target.device_components = components;
    target.keep_separations = separations;
    target.levels = &Levels;
    return target;
}

TEST(DispImageCacheTest, TwoRendersShareOneEntry) {
    ImageDoc d;
    g_first_level = 0;
    DispListReader first(&d.Lists());
    DispListReader second(&d.Lists());
    first.Begin(d.FirstPage(), nullptr);
    second.Begin(d.FirstPage(), nullptr);
    Element* a = first.Next();
    Element* b = second.Next();
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->GetType(), Element::e_image);
    EXPECT_EQ(first.GetLastImage(), d.Obj(6));
    EXPECT_TRUE(first.HasCachedDispList());

    DispCachedImage held = first.GetCachedImage(Common::Matrix2D(), *a, Target());
    ASSERT_NE(held.image, nullptr);
    EXPECT_FALSE(held.owned);
    EXPECT_EQ(held.image->m_first_level, 0);
    EXPECT_EQ(held.image->m_last_level, 2);
    // The second render, on its own thread, waits for the first's handle.
    std::atomic<bool> got{false};
    CachedImage* seen = nullptr;
    std::thread render([&] {
        DispCachedImage again = second.GetCachedImage(Common::Matrix2D(), *b, Target());
        seen = again.image;
        EXPECT_FALSE(again.owned);
        got = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(got.load());
    CachedImage* entry = held.image;
    held = DispCachedImage();
    render.join();
    EXPECT_TRUE(got.load());
    EXPECT_EQ(seen, entry);
    EXPECT_EQ(d.Cache().GetEntryCount(), 1u);
}

TEST(DispImageCacheTest, EntriesByTargetAndMask) {
    ImageDoc d;
    g_first_level = 1;
    DispListReader reader(&d.Lists());
    reader.Begin(d.FirstPage(), nullptr);
    Element* plain = reader.Next();
    ASSERT_TRUE(plain);
    CachedImage* entry = reader.GetCachedImage(Common::Matrix2D(), *plain, Target()).image;
    // Separations kept: an entry of its own, one key further.
    CachedImage* spots = reader.GetCachedImage(Common::Matrix2D(), *plain, Target(3, true)).image;
    EXPECT_NE(spots, entry);
    EXPECT_EQ(d.Cache().GetEntryCount(), 2u);
    EXPECT_EQ(d.Cache().Find(reinterpret_cast<UInt64>(d.Obj(6))), entry);
    EXPECT_EQ(d.Cache().Find(reinterpret_cast<UInt64>(d.Obj(6)) + 1), spots);
    // Another device: a private image, the entry as it was.
    {
        DispCachedImage cmyk = reader.GetCachedImage(Common::Matrix2D(), *plain, Target(4));
        EXPECT_TRUE(cmyk.owned);
        EXPECT_NE(cmyk.image, entry);
    }
    EXPECT_EQ(entry->m_process_components, 3);
    EXPECT_EQ(d.Cache().GetEntryCount(), 2u);
    // A hit keeps the level range the entry was made with.
    g_first_level = 4;
    EXPECT_EQ(reader.GetCachedImage(Common::Matrix2D(), *plain, Target()).image, entry);
    EXPECT_EQ(entry->m_first_level, 1);
    EXPECT_EQ(entry->m_last_level, 3);

    // The mask of an image with both a soft mask and a /Mask is the soft mask.
    Element* masked = reader.Next();
    ASSERT_TRUE(masked);
    EXPECT_EQ(reader.GetLastImageMask(), d.Obj(31));
    EXPECT_EQ(DispImageCache::KeyOf(*masked, false, false), reinterpret_cast<UInt64>(d.Obj(31)) + 2);
    CachedImage* mask = reader.GetCachedChildMask(Common::Matrix2D(), *masked, Target()).image;
    EXPECT_EQ(d.Cache().Find(reinterpret_cast<UInt64>(d.Obj(31)) + 2), mask);
}

}  // namespace
}  // namespace kzr::PDF::testing
