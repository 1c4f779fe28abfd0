#include "PDF/Render/PDFAGG/ImagePipelineTBBLayer.h"

#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <atomic>

namespace kzr::PDF::parallel_pipeline {

namespace {

tbb::filter_mode ModeOf(const filter& f) noexcept {
    return f.GetMode() == filter::serial_in_order ? tbb::filter_mode::serial_in_order : tbb::filter_mode::parallel;
}

// Calls the filter; an exception stops every filter that has not started
// on its item yet, so that nothing more is drawn after a failure.
void* CallFilter(filter& f, void* item, std::atomic<bool>& failed) {
    try {
        return f(item);
    } catch (...) {
        failed.store(true, std::memory_order_release);
        throw;
    }
}

}  // namespace

void Run(filter* const* filters, UInt32 count, UInt32 max_tokens, UInt32 threads) {
    if (count == 0 || max_tokens == 0) return;
    // stop: a filter ended the run; failed: one threw. Either way no further
    // item is taken and the items in flight are passed over by the filters
    // that have not started on them.
    std::atomic<bool> stop{false};
    std::atomic<bool> failed{false};
    tbb::filter<void, void> chain;
    filter* first = filters[0];
    if (count == 1) {
        chain = tbb::make_filter<void, void>(ModeOf(*first), [first, &stop, &failed](tbb::flow_control& fc) {
            if (stop.load(std::memory_order_acquire) || CallFilter(*first, nullptr, failed) == nullptr) {
                stop.store(true, std::memory_order_release);
                fc.stop();
            }
        });
    } else {
        tbb::filter<void, void*> head =
            tbb::make_filter<void, void*>(ModeOf(*first), [first, &stop, &failed](tbb::flow_control& fc) -> void* {
                const bool ended = stop.load(std::memory_order_acquire) || failed.load(std::memory_order_acquire);
                void* item = ended ? nullptr : CallFilter(*first, nullptr, failed);
                if (item == nullptr) fc.stop();
                return item;
            });
        for (UInt32 i = 1; i + 1 < count; ++i) {
            filter* f = filters[i];
            head = head & tbb::make_filter<void*, void*>(ModeOf(*f), [f, &stop, &failed](void* item) -> void* {
                       if (item == nullptr || stop.load(std::memory_order_acquire) ||
                           failed.load(std::memory_order_acquire))
                           return nullptr;
                       void* out = CallFilter(*f, item, failed);
                       if (out == nullptr) stop.store(true, std::memory_order_release);
                       return out;
                   });
        }
        filter* last = filters[count - 1];
        chain = head & tbb::make_filter<void*, void>(ModeOf(*last), [last, &stop, &failed](void* item) {
                    if (item == nullptr || stop.load(std::memory_order_acquire) ||
                        failed.load(std::memory_order_acquire))
                        return;
                    CallFilter(*last, item, failed);
                });
    }
    // The arena bounds the threads to what the caller asked for, never the
    // machine's whole count.
    tbb::task_arena arena(static_cast<int>(std::max<UInt32>(threads, 1)));
    arena.execute([&] { tbb::parallel_pipeline(max_tokens, chain); });
}

}  // namespace kzr::PDF::parallel_pipeline
