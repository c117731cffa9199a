// The block every copy of a network shares: copies refer to one block until
// one of them is written, and a write never shows in any other owner (least
// of all in the zero block that every unwritten owner reads).

#include <gtest/gtest.h>

#include "models/CopyOnWriteBlock.h"

namespace
{
struct Values
{
    int a = 0;
    int b = 0;
};
} // namespace

TEST (CopyOnWriteBlock, CopiesShareUntilWrittenAndAWriteStaysWithItsOwner)
{
    CopyOnWriteBlock<Values> fresh, other;
    EXPECT_EQ (fresh.shared(), other.shared()) << "unwritten owners read one zero block";

    CopyOnWriteBlock<Values> loaded;
    loaded.writable().a = 7;
    EXPECT_EQ (fresh->a, 0) << "a write went into the zero block";
    EXPECT_EQ (CopyOnWriteBlock<Values>()->a, 0);

    // A sole owner writes in place: a network is built by many setters.
    const auto* before = loaded.shared().get();
    loaded.writable().b = 3;
    EXPECT_EQ (loaded.shared().get(), before);

    auto copy = loaded;
    EXPECT_EQ (copy.shared(), loaded.shared()) << "a copy refers to the block, it does not copy it";
    copy.writable().a = 9;
    EXPECT_EQ (loaded->a, 7) << "a write to the copy reached the original";
    EXPECT_EQ (loaded->b, 3);
    EXPECT_EQ (copy->a, 9);
    EXPECT_EQ (copy->b, 3) << "the copy starts from the block it shared";

    CopyOnWriteBlock<Values> sharing;
    sharing.share (loaded.shared());
    EXPECT_EQ (sharing.shared(), loaded.shared());
    sharing.share (nullptr);
    EXPECT_EQ (sharing->a, 7) << "sharing nothing keeps the block";
    sharing.writable().a = 1;
    EXPECT_EQ (loaded->a, 7);
}
