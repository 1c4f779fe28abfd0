#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "PDF/DispCache/InterruptedException.h"

using kzr::PDF::InterruptedException;

// A cancelled build must not be mistaken for a reported error.
TEST(InterruptedException, IsNotCaughtAsAToolkitException)
{
    bool reached_outer = false;
    try {
        try {
            throw InterruptedException();
        } catch (const kzr::Common::Exception&) {
            FAIL() << "caught as a toolkit exception";
        }
    } catch (const InterruptedException&) {
        reached_outer = true;
    }
    EXPECT_TRUE(reached_outer);
}
