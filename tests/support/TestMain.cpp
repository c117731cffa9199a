// Test entry point: JUCE initialised once per process, and a private HOME so
// that preset files written by instances never touch the user's folders. The
// private HOME goes again when the process exits.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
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

std::string& privateHome()
{
    static std::string folder;
    return folder;
}

void usePrivateHome()
{
    std::string pattern = "/tmp/tessivar-test-home-XXXXXX";
    if (mkdtemp (pattern.data()) == nullptr)
        return;
    privateHome() = pattern;
    setenv ("HOME", pattern.c_str(), 1);
    // At exit rather than after the tests: a process that ends through
    // exit() (a failed fixture, a listing run) leaves nothing either.
    std::atexit ([]
                 {
                     std::error_code ignored;
                     std::filesystem::remove_all (privateHome(), ignored);
                 });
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
