// Test entry point: JUCE initialised once per process, and a private HOME so
// that preset files written by instances never touch the user's folders.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace
{
// Under a bare Xvfb the framework provokes harmless protocol errors (BadAtom
// and the like) whose default Xlib handler ends the process. Tests that open
// real windows run with a no-op handler instead. Xlib is loaded, not linked,
// as the framework itself does.
void ignoreXErrors()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return;
    auto* xlib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
    if (xlib == nullptr)
        return;
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
    if (auto setHandler = reinterpret_cast<SetErrorHandler> (dlsym (xlib, "XSetErrorHandler")))
        setHandler ([] (void*, void*) { return 0; });
}

class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        ignoreXErrors();
    }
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
