#pragma once
// The layout engine's internal assertion: the condition text in parentheses
// as the condition, the bare text as the message, code 0.
#include "Common/Exception.h"

#define KZR_LAYOUT_ASSERT_FAIL(cond_text)                                                               \
    ::kzr::Common::ReportText<::kzr::Layout::LayoutAssertException>(KZR_SITE("(" cond_text ")", KZR_FUNCTION), \
                                                                    cond_text, 0)

#define KZR_LAYOUT_ASSERT(cond)                 \
    do {                                        \
        if (!(cond)) KZR_LAYOUT_ASSERT_FAIL(#cond); \
    } while (0)
