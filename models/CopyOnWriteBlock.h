#pragma once

#include <memory>
#include <utility>

/**
    A block of data that never changes once a network is built (weights, a
    dense head, a warmed state), shared by every copy of its owner.

    The embedded networks are loaded once per process and every plug-in
    instance runs them, each with its own recurrent state or histories:
    copying an owner copies one pointer, not the block (the recurrent weights
    of a 96-unit layer alone are 147 kB).

    An owner that has written nothing refers to one zero block per type. A
    write goes to a block of the owner's own, copied first when anything else
    still refers to the current one; writes happen only while a network is
    built, before anything that runs it can see it. Reading is one pointer
    dereference and never allocates, so the audio thread reads freely.
*/
template <typename Block>
class CopyOnWriteBlock
{
public:
    CopyOnWriteBlock()
        : block (zeroBlock())
    {
    }

    const Block& operator*() const noexcept     { return *block; }
    const Block* operator->() const noexcept    { return block.get(); }

    /** The block for a setter: this owner's alone, copied first if shared. */
    Block& writable()
    {
        if (block.use_count() != 1)
            block = std::shared_ptr<const Block> (new Block (*block));

        // Either just copied or referred to by this owner only: no one else
        // can see the write.
        return const_cast<Block&> (*block);
    }

    /** The block itself, for another owner to share. */
    const std::shared_ptr<const Block>& shared() const noexcept    { return block; }

    /** Refers to another owner's block from now on; null changes nothing. */
    void share (std::shared_ptr<const Block> other) noexcept
    {
        if (other != nullptr)
            block = std::move (other);
    }

private:
    static const std::shared_ptr<const Block>& zeroBlock()
    {
        static const std::shared_ptr<const Block> zero (new Block());
        return zero;
    }

    std::shared_ptr<const Block> block;
};
