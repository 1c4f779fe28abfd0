#include "FontSupport/FontDataCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FontSupport/FontSupportLimits.h"

namespace kzr::FT {
namespace {

FontDataPtr Buffer(UInt32 size) {
    auto data = std::make_shared<FontData>();
    data->Allocate(size);
    return data;
}

TEST(FontDataCacheTest, LeastRecentlyUsedGoesFirst) {
    FontDataCache cache(100);
    const FontDataPtr a = Buffer(40), b = Buffer(40), c = Buffer(40);
    cache.Put("a", a);
    cache.Put("b", b);
    EXPECT_EQ(cache.Get("a"), a);  // a is now the more recent
    cache.Put("c", c);
    EXPECT_EQ(cache.Get("b"), nullptr);
    EXPECT_EQ(cache.Get("a"), a);
    EXPECT_EQ(cache.Get("c"), c);
    EXPECT_EQ(cache.GetTotal(), 80u);
    EXPECT_EQ(b.use_count(), 1);  // the cache let go of it

    // Larger than the whole capacity: everything else goes, it stays alone.
    const FontDataPtr big = Buffer(150);
    cache.Put("big", big);
    EXPECT_EQ(cache.Get("a"), nullptr);
    EXPECT_EQ(cache.Get("c"), nullptr);
    EXPECT_EQ(cache.Get("big"), big);
    EXPECT_EQ(cache.GetTotal(), 150u);
    EXPECT_EQ(cache.GetBufferCount(), 1u);
    cache.Put("a", a);
    EXPECT_EQ(cache.Get("big"), nullptr);
    EXPECT_EQ(cache.GetTotal(), 40u);
}

TEST(FontDataCacheTest, NamesAndBuffers) {
    FontDataCache cache(1000);
    const FontDataPtr one = Buffer(30), two = Buffer(50), three = Buffer(70);
    cache.Put("", one);
    cache.Put("x", nullptr);
    EXPECT_EQ(cache.GetTotal(), 0u);
    EXPECT_EQ(cache.Get(""), nullptr);

    // One buffer under two names is held and counted once.
    cache.Put("x", one);
    cache.Put("y", one);
    EXPECT_EQ(cache.GetBufferCount(), 1u);
    EXPECT_EQ(cache.GetTotal(), 30u);
    EXPECT_EQ(cache.Get("y"), one);

    // A new buffer under a name replaces it in place: the total follows.
    cache.Put("x", two);
    EXPECT_EQ(cache.Get("x"), two);
    EXPECT_EQ(cache.GetTotal(), 50u);
    EXPECT_EQ(cache.Get("y"), nullptr);  // the other name of the old buffer
    EXPECT_EQ(one.use_count(), 1);

    // A name given a buffer that another name holds joins it.
    cache.Put("z", three);
    cache.Put("x", three);
    EXPECT_EQ(cache.Get("x"), three);
    EXPECT_EQ(cache.GetBufferCount(), 2u);  // two stays in its slot
    EXPECT_EQ(cache.GetTotal(), 120u);
}

// The cache against a plain model of it: held entries in order of use, names
// bound to an entry and its generation.
TEST(FontDataCacheTest, AgreesWithAModel) {
    struct Held {
        FontDataPtr buffer;
        UInt64 generation;
        UInt64 last_use;
    };
    struct Model {
        UInt64 capacity = 100, clock = 0, generations = 0;
        std::vector<Held> held;
        std::map<std::string, std::pair<FontDataPtr, UInt64>> names;

        Held* Find(const FontDataPtr& b) {
            for (Held& h : held)
                if (h.buffer == b) return &h;
            return nullptr;
        }
        Held* Live(const std::string& name) {
            const auto it = names.find(name);
            if (it == names.end()) return nullptr;
            Held* h = Find(it->second.first);
            return h && h->generation == it->second.second ? h : nullptr;
        }
        UInt64 Total() const {
            UInt64 t = 0;
            for (const Held& h : held) t += h.buffer->GetCapacity();
            return t;
        }
        void Evict(UInt64 bytes, const FontDataPtr& keep) {
            if (bytes + Total() < capacity) return;
            while (capacity < bytes + Total() || (bytes >= capacity && held.size() > (keep ? 1u : 0u))) {
                auto oldest = held.end();
                for (auto it = held.begin(); it != held.end(); ++it)
                    if (it->buffer != keep && (oldest == held.end() || it->last_use < oldest->last_use)) oldest = it;
                if (oldest == held.end()) break;
                held.erase(oldest);
            }
        }
        FontDataPtr Get(const std::string& name) {
            Held* h = Live(name);
            if (!h) return nullptr;
            h->last_use = ++clock;
            return h->buffer;
        }
        void Put(const std::string& name, const FontDataPtr& b) {
            Held* h = Live(name);
            Held* other = Find(b);
            if (h && h->buffer == b) {
                h->last_use = ++clock;
            } else if (other) {
                other->last_use = ++clock;
                names[name] = {b, other->generation};
            } else if (h) {
                *h = {b, ++generations, ++clock};
                names[name] = {b, h->generation};
                Evict(0, b);
            } else {
                Evict(b->GetCapacity(), nullptr);
                held.push_back({b, ++generations, ++clock});
                names[name] = {b, generations};
            }
        }
    };
    std::mt19937 random(20240611);
    std::vector<FontDataPtr> buffers;
    for (int i = 0; i < 12; ++i) buffers.push_back(Buffer(1 + random() % (i == 11 ? 150 : 60)));
    Model model;
    FontDataCache cache(model.capacity);
    for (int step = 0; step < 4000; ++step) {
        const std::string name(1, static_cast<char>('a' + random() % 8));
        if (random() % 2) {
            const FontDataPtr& b = buffers[random() % buffers.size()];
            cache.Put(name, b);
            model.Put(name, b);
        } else {
            ASSERT_EQ(cache.Get(name), model.Get(name)) << "step " << step << " name " << name;
        }
        ASSERT_EQ(cache.GetTotal(), model.Total()) << "step " << step;
        ASSERT_EQ(cache.GetBufferCount(), model.held.size()) << "step " << step;
    }
}

TEST(FontDataCacheTest, LibraryCapacity) {
    FontDataCache cache(kFontDataCacheBytes);
    const FontDataPtr a = Buffer(40 << 20), b = Buffer(40 << 20), c = Buffer(40 << 20);
    cache.Put("a", a);
    cache.Put("b", b);
    EXPECT_EQ(cache.GetTotal(), UInt64{80} << 20);
    cache.Put("c", c);  // 120 MiB would pass 100 MiB
    EXPECT_EQ(cache.Get("a"), nullptr);
    EXPECT_EQ(cache.GetTotal(), UInt64{80} << 20);
    const FontDataPtr huge = Buffer(kFontDataCacheBytes + 1);
    cache.Put("huge", huge);
    EXPECT_EQ(cache.GetBufferCount(), 1u);
    EXPECT_EQ(cache.GetTotal(), kFontDataCacheBytes + 1);
}

// Names whose data went are dropped in bulk: a long run of distinct names
// does not grow the cache's index without bound.
TEST(FontDataCacheTest, StaleNamesAreSwept) {
    FontDataCache cache(10);
    for (int i = 0; i < 5000; ++i) cache.Put("font" + std::to_string(i), Buffer(8));
    EXPECT_EQ(cache.GetBufferCount(), 1u);
    EXPECT_LE(cache.GetNameCount(), 2u * cache.GetBufferCount() + 65);
    EXPECT_NE(cache.Get("font4999"), nullptr);
}

}  // namespace
}  // namespace kzr::FT
