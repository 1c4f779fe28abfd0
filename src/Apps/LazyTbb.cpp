// The program's calls into oneTBB's library, forwarded to the library opened
// on the first of them (see LazyForward.h): only runs that start the image
// workers open it. The library's entry points are functions of namespace
// tbb::detail::r1, each forwarded under its link name.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>

#include "Apps/LazyForward.h"

KZR_LAZY_LIBRARY("libtbb.so.12")

namespace d1 = tbb::detail::d1;
namespace r1 = tbb::detail::r1;

// One forwarder: link name, the r1 function, its parameter list and the
// arguments passed on. The cast checks that the library declares it so.
#define KZR_FORWARD_AS(link, function, R, params, args)                          \
    extern "C" R __wrap_##link params {                                             \
        using F = R(*) params;                                                      \
        [[maybe_unused]] constexpr F declared = static_cast<F>(&r1::function);      \
        return KZR_LAZY_FUNCTION(link, F) args;                                     \
    }

KZR_FORWARD_AS(_ZN3tbb6detail2r110initializeERNS0_2d115task_arena_baseE, initialize, void,
                (d1::task_arena_base & arena), (arena))
KZR_FORWARD_AS(_ZN3tbb6detail2r110initializeERNS0_2d118task_group_contextE, initialize, void,
                (d1::task_group_context & context), (context))
KZR_FORWARD_AS(_ZN3tbb6detail2r114notify_waitersEm, notify_waiters, void, (std::uintptr_t wait_address),
                (wait_address))
KZR_FORWARD_AS(_ZN3tbb6detail2r115allocate_memoryEm, allocate_memory, void*, (std::size_t size), (size))
KZR_FORWARD_AS(_ZN3tbb6detail2r117deallocate_memoryEPv, deallocate_memory, void, (void* p), (p))
KZR_FORWARD_AS(_ZN3tbb6detail2r116execute_and_waitERNS0_2d14taskERNS2_18task_group_contextERNS2_12wait_contextES6_,
    execute_and_wait, void,
    (d1::task & t, d1::task_group_context & t_context, d1::wait_context & wait, d1::task_group_context & w_context),
    (t, t_context, wait, w_context))
KZR_FORWARD_AS(_ZN3tbb6detail2r116set_end_of_inputERNS0_2d111base_filterE, set_end_of_input, void,
                (d1::base_filter & filter), (filter))
KZR_FORWARD_AS(_ZN3tbb6detail2r117parallel_pipelineERNS0_2d118task_group_contextEmRKNS2_11filter_nodeE,
                parallel_pipeline, void,
                (d1::task_group_context & context, std::size_t max_tokens, const d1::filter_node& chain),
                (context, max_tokens, chain))
KZR_FORWARD_AS(_ZN3tbb6detail2r15spawnERNS0_2d14taskERNS2_18task_group_contextE, spawn, void,
                (d1::task & t, d1::task_group_context & context), (t, context))
KZR_FORWARD_AS(_ZN3tbb6detail2r17destroyERNS0_2d118task_group_contextE, destroy, void,
                (d1::task_group_context & context), (context))
KZR_FORWARD_AS(_ZN3tbb6detail2r17executeERNS0_2d115task_arena_baseERNS2_13delegate_baseE, execute, void,
                (d1::task_arena_base & arena, d1::delegate_base & call), (arena, call))
KZR_FORWARD_AS(_ZN3tbb6detail2r19terminateERNS0_2d115task_arena_baseE, terminate, void,
                (d1::task_arena_base & arena), (arena))
