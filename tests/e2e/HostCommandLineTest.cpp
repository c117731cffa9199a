// The command-line host's refusals: a value the render cannot be made from
// ends with the usage text and exit code 2, before the plug-in is loaded,
// rather than an abort on a buffer or window of absurd size or NaN samples.

#include "tests/e2e/BundleFixture.h"

TEST (HostCommandLine, ValuesNoRenderCanBeMadeFromAreRefusedWithTheUsage)
{
    const juce::StringArray refused[] = {
        { "--seconds", "-1" },
        { "--seconds", "nan" },
        { "--seconds", "1e12" },
        { "--rate", "nan" },
        { "--rate", "inf" },
        { "--rate", "0" },
        { "--block", "0" },
        { "--level", "nan" },
        { "--level", "1e9" },
        { "--editor", "--resize", "100000x100000" },
        { "--editor", "--resize", "-5x400" },
        { "--editor", "--resize", "800" },
    };
    for (const auto& values : refused)
    {
        juce::StringArray command { TESSIVAR_HOST_EXECUTABLE, "--plugin", builtBundle().getFullPathName() };
        command.addArray (values);
        command.addArray ({ "--output", juce::File::createTempFile (".wav").getFullPathName() });
        juce::ChildProcess child;
        ASSERT_TRUE (child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        const auto output = child.readAllProcessOutput();
        ASSERT_TRUE (child.waitForProcessToFinish (60000)) << values.joinIntoString (" ");
        EXPECT_EQ (child.getExitCode(), 2u) << values.joinIntoString (" ") << ":\n" << output;
        EXPECT_TRUE (output.contains ("usage: tessivar_host")) << values.joinIntoString (" ") << ":\n" << output;
    }
}
