// The FiLM block operations must not allocate on the audio thread, Eigen's
// internal product buffers included. Eigen checks every heap request against
// a run-time switch when EIGEN_RUNTIME_NO_MALLOC is defined before its first
// inclusion; its asserts are routed to a counter here so that they also fire
// in release builds and the test can report them.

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

TEST (FilmNoAllocationGuard, ReportsAHeapRequestUnderTheGuard)
{
    NoEigenHeapScope guard;
    Eigen::MatrixXf allocated (64, 64);
    EXPECT_GT (guard.failures(), 0) << "the guard would not see an allocation";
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
}
