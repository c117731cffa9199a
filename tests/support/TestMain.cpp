// Test entry point: JUCE initialised once per process, and a private HOME so
// that preset files written by instances never touch the user's folders.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { initialiser.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

void usePrivateHome()
{
    std::string pattern = "/tmp/tessivar-test-home-XXXXXX";
    if (char* folder = mkdtemp (pattern.data()))
        setenv ("HOME", folder, 1);
}
} // namespace

int main (int argc, char** argv)
{
    if (std::getenv ("TESSIVAR_KEEP_HOME") == nullptr)
        usePrivateHome();
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
