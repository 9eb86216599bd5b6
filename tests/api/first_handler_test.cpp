// The first handler id of a process is 1. Its own binary, so nothing has taken an id before.

#include <gtest/gtest.h>

#include <string>

#include "korvane/zq4_flat.h"

TEST(FirstHandler, FirstIdOfTheProcessIsOneAndTheNextFollows) {
    const zq4_handler_t first = zq4_shutdown();
    const zq4_handler_t second = zq4_shutdown();
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    EXPECT_EQ(std::string(zq4_get_error_info(first)), "null chassis pointer");
    zq4_clear_error_info();
    // Clearing the registry does not restart the counter.
    EXPECT_EQ(zq4_lock(), 3u);
}
