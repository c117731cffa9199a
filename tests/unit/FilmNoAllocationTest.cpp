// The FiLM block operations must not allocate on the audio thread, Eigen's
// internal product buffers included. Two witnesses:
// - Eigen's own guard: with EIGEN_RUNTIME_NO_MALLOC defined before its first
//   inclusion, Eigen checks its heap requests against a run-time switch; its
//   asserts are routed to a counter here so that they fire in release builds.
//   It only sees Eigen code compiled in this file, and the linker may keep
//   another file's copy of a shared Eigen function (its product kernels, say).
// - HeapRequestWatch, which sees every heap request of this thread, from any
//   file or library, where the build allows it.

#define EIGEN_RUNTIME_NO_MALLOC
#define eigen_assert(condition)        \
    do                                 \
    {                                  \
        if (! (condition))             \
            ++::filmEigenAssertFailures; \
    } while (false)

namespace
{
int filmEigenAssertFailures = 0;
}

#include "tests/unit/FilmTestDocuments.h"
#include "tests/unit/HeapRequestWatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Counts Eigen's refused heap requests (and any other failed Eigen assert) within a scope.
class NoEigenHeapScope
{
public:
    NoEigenHeapScope()
    {
        failuresBefore = filmEigenAssertFailures;
        Eigen::internal::set_is_malloc_allowed (false);
    }

    ~NoEigenHeapScope() { Eigen::internal::set_is_malloc_allowed (true); }

    int failures() const { return filmEigenAssertFailures - failuresBefore; }

private:
    int failuresBefore = 0;
};

template <typename Bank>
struct FilmNetworkOf;

template <int Layers, int Channels>
struct FilmNetworkOf<FilmModelBank<Layers, Channels>>
{
    using Type = FilmTestNetwork<Layers, Channels>;
};

template <typename Bank>
class FilmNoAllocationTest : public ::testing::Test
{
};

using FilmVariants = ::testing::Types<FilmHybridBank, FilmHybridPlusBank, FilmHybridMinusBank>;
TYPED_TEST_SUITE (FilmNoAllocationTest, FilmVariants);
} // namespace

// The Eigen witness must see a heap request, or the block test below would
// pass whatever the block operations do. A build whose linker keeps another
// file's unchecked copy of Eigen's allocation functions (possible without
// inlining) fails here: its Eigen witness is blind.
TEST (FilmNoAllocationGuard, EigenGuardReportsAHeapRequest)
{
    {
        NoEigenHeapScope guard;
        Eigen::MatrixXf allocated (64, 64);
        EXPECT_GT (guard.failures(), 0) << "a 64 x 64 matrix was allocated under the guard unseen";
    }

    // Outside a guarded scope the same request is allowed and not counted.
    const int before = filmEigenAssertFailures;
    Eigen::MatrixXf allowed (64, 64);
    EXPECT_EQ (filmEigenAssertFailures, before);
}

TEST (FilmNoAllocationGuard, HeapWatchReportsARequestOfThisThread)
{
    if (! HeapRequestWatch::available())
        GTEST_SKIP() << "this build replaces the allocator itself";

    // Through a volatile pointer, so the compiler cannot drop the pair of calls.
    void* (*volatile allocate) (size_t) = std::malloc;
    HeapRequestWatch watch;
    void* memory = allocate (64);
    std::free (memory);
    EXPECT_EQ (watch.requests(), 1);
}

TYPED_TEST (FilmNoAllocationTest, BlockOperationsRunWithoutHeap)
{
    using Bank = TypeParam;
    using Network = typename FilmNetworkOf<Bank>::Type;
    constexpr int prepared = 4096;

    auto bank = std::make_unique<Bank>();
    const auto tube = Network::random (1).toText(), a = Network::random (2).toText(), b = Network::random (3).toText();
    loadFilmBank (*bank, filmText (tube), filmText (a), filmText (b));
    ASSERT_TRUE (bank->tubeLoaded && bank->transLoaded);
    bank->prepare (prepared);

    std::vector<float> left (prepared), right (prepared);
    for (int i = 0; i < prepared; ++i)
    {
        left[size_t (i)] = 0.3f * std::sin (0.01f * float (i));
        right[size_t (i)] = 0.3f * std::cos (0.017f * float (i));
    }
    const std::vector<double> leftWide (left.begin(), left.end()), rightWide (right.begin(), right.end());
    const float* narrow[] = { left.data(), right.data() };
    const double* wide[] = { leftWide.data(), rightWide.data() };

    HeapRequestWatch watch;
    NoEigenHeapScope guard;

    for (const int count : { 1, 2, 7, 255, 256, 257, 1000, prepared })
    {
        bank->processTube (narrow, count, 2, 1.0f, 0.5f);
        bank->processTransformer (narrow, count, 2, 1.0f, 0.3f, false);
        bank->processTransformer (wide, count, 2, 1.0f, 0.3f, true);
        bank->processTube (wide, count, 1, 1.2589254f, 0.9f);
    }

    bank->reset();
    bank->processTube (narrow, prepared, 2, 1.0f, 0.5f);

    EXPECT_EQ (guard.failures(), 0);
    EXPECT_EQ (watch.requests(), 0) << (HeapRequestWatch::available() ? "" : "(not counted in this build)");
}
