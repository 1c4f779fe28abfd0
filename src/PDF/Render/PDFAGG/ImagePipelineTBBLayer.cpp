#include "PDF/Render/PDFAGG/ImagePipelineTBBLayer.h"

#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <memory>

namespace kzr::PDF::parallel_pipeline {

namespace {

tbb::filter_mode ModeOf(const filter& f) noexcept {
    return f.GetMode() == filter::serial_in_order ? tbb::filter_mode::serial_in_order : tbb::filter_mode::parallel;
}

// The order the library keeps is also kept by atomics of our own, edge by
// edge: the library's synchronisation is not visible to a race checker
// built into our code, and these edges are the ones the pipeline promises
// (no more, so that races between calls it does not order still show):
// Run's set-up before every call, every call before Run returns, the calls
// of a serial filter one after the other, and a filter's calls before the
// next filter's. A namespace-scope atomic for the first, so that a call
// reaches it before it reads anything the caller's thread wrote.
std::atomic<UInt64> g_run_started{0};

// What one run shares between its filter calls: stop, a filter ended the
// run; failed, one threw. Either way no further item is taken and the items
// in flight are passed over by the filters that have not started on them.
struct RunState {
    explicit RunState(UInt32 count)
        : serial(new std::atomic<UInt64>[count]), handed_on(new std::atomic<UInt64>[count]) {
        for (UInt32 i = 0; i < count; ++i) {
            serial[i].store(0, std::memory_order_relaxed);
            handed_on[i].store(0, std::memory_order_relaxed);
        }
    }

    bool Ended() const noexcept {
        return stop.load(std::memory_order_acquire) || failed.load(std::memory_order_acquire);
    }

    std::atomic<bool> stop{false};
    std::atomic<bool> failed{false};
    std::atomic<UInt64> done{0};
    std::unique_ptr<std::atomic<UInt64>[]> serial;     // per filter
    std::unique_ptr<std::atomic<UInt64>[]> handed_on;  // filter i to i + 1
};

// The edges of one call of filter `index`.
class CallOrder {
public:
    CallOrder(RunState& run, UInt32 index, bool serial, bool last) noexcept
        : m_run(run), m_index(index), m_serial(serial), m_last(last) {
        if (m_serial) (void)m_run.serial[m_index].load(std::memory_order_acquire);
        if (m_index > 0) (void)m_run.handed_on[m_index - 1].load(std::memory_order_acquire);
    }
    CallOrder(const CallOrder&) = delete;
    CallOrder& operator=(const CallOrder&) = delete;
    ~CallOrder() {
        if (m_serial) m_run.serial[m_index].fetch_add(1, std::memory_order_acq_rel);
        if (!m_last) m_run.handed_on[m_index].fetch_add(1, std::memory_order_acq_rel);
        m_run.done.fetch_add(1, std::memory_order_acq_rel);
    }

private:
    RunState& m_run;
    UInt32 m_index;
    bool m_serial;
    bool m_last;
};

// Calls the filter; an exception stops every filter that has not started
// on its item yet, so that nothing more is drawn after a failure.
void* CallFilter(filter& f, void* item, RunState& run) {
    try {
        return f(item);
    } catch (...) {
        run.failed.store(true, std::memory_order_release);
        throw;
    }
}

}  // namespace

void Run(filter* const* filters, UInt32 count, UInt32 max_tokens, UInt32 threads) {
    if (count == 0 || max_tokens == 0) return;
    RunState run(count);
    tbb::filter<void, void> chain;
    filter* first = filters[0];
    const bool first_serial = first->GetMode() == filter::serial_in_order;
    if (count == 1) {
        chain = tbb::make_filter<void, void>(ModeOf(*first), [first, first_serial, &run](tbb::flow_control& fc) {
            (void)g_run_started.load(std::memory_order_acquire);
            const CallOrder order(run, 0, first_serial, true);
            if (run.Ended() || CallFilter(*first, nullptr, run) == nullptr) {
                run.stop.store(true, std::memory_order_release);
                fc.stop();
            }
        });
    } else {
        tbb::filter<void, void*> head = tbb::make_filter<void, void*>(
            ModeOf(*first), [first, first_serial, &run](tbb::flow_control& fc) -> void* {
                (void)g_run_started.load(std::memory_order_acquire);
                const CallOrder order(run, 0, first_serial, false);
                void* item = run.Ended() ? nullptr : CallFilter(*first, nullptr, run);
                if (item == nullptr) fc.stop();
                return item;
            });
        for (UInt32 i = 1; i + 1 < count; ++i) {
            filter* f = filters[i];
            const bool serial = f->GetMode() == filter::serial_in_order;
            head = head & tbb::make_filter<void*, void*>(ModeOf(*f), [f, i, serial, &run](void* item) -> void* {
                       (void)g_run_started.load(std::memory_order_acquire);
                       const CallOrder order(run, i, serial, false);
                       if (item == nullptr || run.Ended()) return nullptr;
                       void* out = CallFilter(*f, item, run);
                       if (out == nullptr) run.stop.store(true, std::memory_order_release);
                       return out;
                   });
        }
        filter* last = filters[count - 1];
        const UInt32 last_index = count - 1;
        const bool last_serial = last->GetMode() == filter::serial_in_order;
        chain = head & tbb::make_filter<void*, void>(ModeOf(*last), [last, last_index, last_serial, &run](void* item) {
                    (void)g_run_started.load(std::memory_order_acquire);
                    const CallOrder order(run, last_index, last_serial, true);
                    if (item != nullptr && !run.Ended()) CallFilter(*last, item, run);
                });
    }
    // The arena bounds the threads to what the caller asked for, never the
    // machine's whole count.
    tbb::task_arena arena(static_cast<int>(std::max<UInt32>(threads, 1)));
    g_run_started.fetch_add(1, std::memory_order_acq_rel);
    struct Finish {
        RunState& run;
        ~Finish() { (void)run.done.load(std::memory_order_acquire); }
    } finish{run};
    arena.execute([&] { tbb::parallel_pipeline(max_tokens, chain); });
}

void RunBoth(const std::function<void()>& a, const std::function<void()>& b) {
    // The same edges as Run's: the caller's writes before either call,
    // both calls before the return.
    std::atomic<UInt32> started{0};
    std::atomic<UInt32> done{0};
    started.store(1, std::memory_order_release);
    const auto call = [&started, &done](const std::function<void()>& f) {
        (void)started.load(std::memory_order_acquire);
        struct Done {
            std::atomic<UInt32>& done;
            ~Done() { done.fetch_add(1, std::memory_order_acq_rel); }
        } mark{done};
        f();
    };
    struct Finish {
        std::atomic<UInt32>& done;
        ~Finish() { (void)done.load(std::memory_order_acquire); }
    } finish{done};
    tbb::parallel_invoke([&] { call(a); }, [&] { call(b); });
}

}  // namespace kzr::PDF::parallel_pipeline
