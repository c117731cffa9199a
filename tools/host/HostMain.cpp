// tessivar_host: a small command-line host for VST3 effects.
//
//   tessivar_host --plugin <bundle.vst3> [options]
//     --rate <Hz> --block <samples> --in <1|2> --out <1|2> --double
//     --set <id>=<value>      set a parameter by the plug-in's ID (value as typed)
//     --set-normalised <id>=<0..1>
//     --list                  list the parameters with their values and texts
//     --input <file.wav> | --signal <sine|sweep|noise|program|impulse> [--seconds <s>] [--level <dBFS>]
//     --output <file.wav>     write the processed signal
//     --load-state <file> --save-state <file>
//
//   Editor mode (needs an X display; xvfb-run -a -s "-screen 0 1920x1400x24"):
//     --editor                open the plug-in's editor in a window while audio plays through it
//     --scale <75..150>       window size in percent (as stored in the plug-in's state)
//     --row2 <on|off>         second control row shown or hidden
//     --opengl <on|off>       the plug-in's OpenGL renderer setting
//     --resize <w>x<h>        a host-side resize after opening
//     --ticks <n> | --wait-ms <ms>   how long to let it run (a tick is the editor's 33 ms)
//     --help <on|off>         the plug-in's help mode (its "?" button)
//     --hover <x>,<y>         rest the pointer on this point of the editor (editor pixels)
//     --screenshot <file.png> what the screen shows over the editor, then close it

#include "tools/host/BackgroundRenderer.h"
#include "tools/host/HeadlessHost.h"
#include "tools/host/HostedEditorWindow.h"
#include "tools/host/ScreenGrab.h"
#include "tools/host/TestSignals.h"
#include "tools/host/WavFiles.h"

#include <cmath>
#include <iostream>

namespace
{
// Everything the command line sets. The 0 and -1 sentinels below leave the plug-in's stored
// settings alone, because runEditor only calls setPluginSetting for a value that differs from
// them. parse checks the numeric fields only after all arguments are read.
struct Options
{
    // signal starts as "program", and makeSignal turns any name it does not recognise into program
    // material as well, so a misspelt --signal still renders rather than failing.
    juce::String plugin, input, signal = "program", output, loadState, saveState;
    juce::StringArray sets, normalisedSets;
    HeadlessHost::Settings settings;
    double seconds = 5.0;
    double levelDb = -12.0;
    bool list = false;

    bool editor = false;
    juce::String screenshot, resize;
    int scalePercent = 0;          // 0: as the state has it
    int row2 = -1, openGL = -1;    // -1: as the state has it
    int help = -1;                 // -1: as the state has it
    juce::String hover;            // "x,y" in the editor, or empty
    // One second unless --ticks or --wait-ms says otherwise. --ticks 30 becomes 990 ms, and a
    // later --ticks or --wait-ms replaces an earlier one.
    int waitMilliseconds = 1000;
};

// "on"/"off" (also 1/0, true/false) to 1/0; -1 when it is neither.
int onOff (const juce::String& text)
{
    // Trimmed and lowercased first, so " On " and "TRUE" both count as 1.
    const auto t = text.trim().toLowerCase();
    if (t == "on" || t == "1" || t == "true") return 1;
    if (t == "off" || t == "0" || t == "false") return 0;
    return -1;
}

// Prints the message above the synopsis and returns 2, which main passes straight out as the exit
// status. Failures after parsing use 1 instead.
int usage (const juce::String& message)
{
    std::cerr << message << "\nusage: tessivar_host --plugin <bundle.vst3> [--rate Hz] [--block n] [--in 1|2] "
                            "[--out 1|2] [--double] [--set id=value] [--set-normalised id=x] [--list] "
                            "[--input in.wav | --signal sine|sweep|noise|program|impulse] [--seconds s] "
                            "[--level dBFS] [--output out.wav] [--load-state f] [--save-state f]\n"
                            "       editor mode: --editor [--scale 75..150] [--row2 on|off] [--opengl on|off] "
                            "[--resize WxH] [--help on|off] [--hover x,y] [--ticks n | --wait-ms ms] "
                            "[--screenshot out.png]\n";
    return 2;
}

// The rendered signal is one buffer in memory: a bound keeps a typing slip
// (or NaN, which every comparison lets through) from asking for terabytes.
constexpr double maxSampleRate = 1536000.0;
// 2^26 is 67,108,864 samples, about 1398 seconds at 48 kHz; parse compares seconds times rate
// against it.
constexpr double maxSignalSamples = 1 << 26;

// The host's own window is painted through an image of its size, so a
// window larger than any screen would ask for gigabytes before the plug-in
// could constrain it.
constexpr int maxWindowSide = 8192;

// Splits at the first lowercase "x"; when there is none, both halves are the whole text, so "800"
// passes as 800 by 800. The five-digit cap keeps getIntValue within int before the comparison with
// maxWindowSide. The digit-only test turns away signs, spaces and an uppercase "X". For example
// "1024x768" passes and "9000x100" does not.
bool resizeIsSound (const juce::String& resize)
{
    const auto width = resize.upToFirstOccurrenceOf ("x", false, true);
    const auto height = resize.fromFirstOccurrenceOf ("x", false, true);
    const auto side = [] (const juce::String& text)
    { return text.isNotEmpty() && text.length() <= 5 && text.containsOnly ("0123456789") && text.getIntValue() <= maxWindowSide; };
    return side (width) && side (height);
}

// Walks the arguments once, storing each option's value, and stops at the first error. The range
// checks then run in a fixed order, and only the first failing one is reported. Returns true when
// error is still empty.
bool parse (const juce::StringArray& args, Options& options, juce::String& error)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Captures i by reference and advances it, so a value is consumed here and never read
        // again as an option name. At the end of the list it records the error and returns an
        // empty string, which the check after the chain turns into a false return.
        auto next = [&]() -> juce::String
        {
            if (i + 1 >= args.size())
            {
                error = "missing value after " + arg;
                return {};
            }
            return args[++i];
        };
        // A repeated single-value option keeps its last value, while --set and --set-normalised
        // accumulate. Numbers go through getIntValue and getDoubleValue, which read non-numeric
        // text as 0, so "--block abc" fails the block size check below.
        if (arg == "--plugin") options.plugin = next();
        else if (arg == "--rate") options.settings.sampleRate = next().getDoubleValue();
        else if (arg == "--block") options.settings.blockSize = next().getIntValue();
        else if (arg == "--in") options.settings.inputChannels = next().getIntValue();
        else if (arg == "--out") options.settings.outputChannels = next().getIntValue();
        else if (arg == "--double") options.settings.doublePrecision = true;
        else if (arg == "--set") options.sets.add (next());
        else if (arg == "--set-normalised") options.normalisedSets.add (next());
        else if (arg == "--list") options.list = true;
        else if (arg == "--input") options.input = next();
        else if (arg == "--signal") options.signal = next();
        else if (arg == "--seconds") options.seconds = next().getDoubleValue();
        else if (arg == "--level") options.levelDb = next().getDoubleValue();
        else if (arg == "--output") options.output = next();
        else if (arg == "--load-state") options.loadState = next();
        else if (arg == "--save-state") options.saveState = next();
        else if (arg == "--editor") options.editor = true;
        else if (arg == "--screenshot") { options.screenshot = next(); options.editor = true; }
        else if (arg == "--scale") options.scalePercent = next().getIntValue();
        else if (arg == "--row2") { options.row2 = onOff (next()); if (options.row2 < 0) error = "--row2 takes on or off"; }
        else if (arg == "--opengl") { options.openGL = onOff (next()); if (options.openGL < 0) error = "--opengl takes on or off"; }
        else if (arg == "--resize") options.resize = next();
        else if (arg == "--help") { options.help = onOff (next()); if (options.help < 0) error = "--help takes on or off"; }
        else if (arg == "--hover") { options.hover = next(); options.editor = true; }
        else if (arg == "--ticks") options.waitMilliseconds = next().getIntValue() * 33;
        else if (arg == "--wait-ms") options.waitMilliseconds = next().getIntValue();
        else
            error = "unknown argument " + arg;
        if (error.isNotEmpty())
            return false;
    }
    // Written as negated ranges so that a NaN rate, for which every comparison is false, is
    // rejected too.
    if (options.plugin.isEmpty())
        error = "--plugin is required";
    else if (! (options.settings.sampleRate > 0.0 && options.settings.sampleRate <= maxSampleRate)
             || options.settings.blockSize <= 0)
        error = "rate and block size must be positive (rate at most 1536000 Hz)";
    else if (! (options.seconds >= 0.0 && options.seconds * options.settings.sampleRate <= maxSignalSamples))
        error = "--seconds takes 0 to " + juce::String (maxSignalSamples / options.settings.sampleRate, 1)
                + " at this rate";
    else if (! std::isfinite (options.levelDb) || options.levelDb > 24.0)
        error = "--level takes dBFS up to +24";
    else if (options.scalePercent != 0 && (options.scalePercent < 75 || options.scalePercent > 150))
        error = "--scale takes 75 to 150";
    else if (options.hover.isNotEmpty() && ! options.hover.containsOnly ("0123456789,"))
        error = "--hover takes x,y";
    else if (options.resize.isNotEmpty() && ! resizeIsSound (options.resize))
        error = "--resize takes <width>x<height>, each at most " + juce::String (maxWindowSide);
    return error.isEmpty();
}

// Uses the --rate value, since main calls this only when no --input was given. The length
// truncates, so 5 s at 44100 Hz is 220500 samples, and -12 dBFS becomes a peak gain of about
// 0.251.
juce::AudioBuffer<float> makeSignal (const Options& options, int channels)
{
    const double rate = options.settings.sampleRate;
    const int length = (int) (options.seconds * rate);
    const float peak = juce::Decibels::decibelsToGain ((float) options.levelDb);
    if (options.signal == "sine") return testsignals::sine (rate, 1000.0, peak, length, channels);
    if (options.signal == "sweep") return testsignals::logSweep (rate, 20.0, 20000.0, peak, length, channels);
    if (options.signal == "noise") return testsignals::whiteNoise (peak, length, channels, 1);
    // The impulse ignores --level: a full-scale sample at position 0 on every channel, or none
    // when the length is zero.
    if (options.signal == "impulse") return testsignals::impulse (0, length, channels);
    auto program = testsignals::programMaterial (rate, length, channels);
    // Program material is scaled so its largest absolute sample over all channels equals the
    // requested peak. The 1e-6 floor keeps an empty or silent buffer from dividing by zero.
    program.applyGain (peak / juce::jmax (1.0e-6f, program.getMagnitude (0, length)));
    return program;
}

// One line per channel; the -200 dB floor prints silence as a number rather than minus infinity.
void printLevels (const char* label, const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const float peak = buffer.getMagnitude (c, 0, buffer.getNumSamples());
        const float rms = buffer.getRMSLevel (c, 0, buffer.getNumSamples());
        std::cout << label << " channel " << c << ": peak " << juce::Decibels::gainToDecibels (peak, -200.0f)
                  << " dBFS, RMS " << juce::Decibels::gainToDecibels (rms, -200.0f) << " dBFS\n";
    }
}

// Each entry is split at its first "=". An unknown ID stops at once with false, leaving the
// earlier entries of the list already applied.
bool applySets (HeadlessHost& host, const juce::StringArray& sets, bool normalised)
{
    for (const auto& set : sets)
    {
        const auto id = set.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto value = set.fromFirstOccurrenceOf ("=", false, false).trim();
        auto* parameter = host.findParameter (id);
        if (parameter == nullptr)
        {
            std::cerr << "unknown parameter " << id << "\n";
            return false;
        }
        // Normalised values are clamped to 0..1. A discrete parameter with more than one step,
        // given a plain non-negative number, goes through host.setParameter. Everything else goes
        // through the parameter's own text parsing, including "-3", since the minus sign fails the
        // digit test.
        if (normalised)
            parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value.getFloatValue()));
        else if (parameter->isDiscrete() && parameter->getNumSteps() > 1 && value.containsOnly ("0123456789."))
            host.setParameter (id, value.getFloatValue());
        else
            parameter->setValueNotifyingHost (parameter->getValueForText (value));
    }
    return true;
}
// Opens the editor while audio plays, lets it run, takes the picture.
int runEditor (HeadlessHost& host, const Options& options)
{
    // Checked first because, as ScreenGrab.h notes, putting an editor into a window without a
    // display crashes.
    if (! screengrab::displayAvailable())
    {
        std::cerr << "editor mode needs an X display (DISPLAY is unset or cannot be opened)\n";
        return 1;
    }
    // These settings reach the plug-in before the window below creates the editor, so the editor
    // opens with them.
    if (options.scalePercent != 0) host.setPluginSetting ("editorScale", options.scalePercent);
    if (options.row2 >= 0) host.setPluginSetting ("row2Expanded", options.row2);
    if (options.openGL >= 0) host.setPluginSetting ("useOpenGL", options.openGL);
    if (options.help >= 0) host.setPluginSetting ("helpMode", options.help);

    const int channels = juce::jmax (options.settings.inputChannels, options.settings.outputChannels);
    // On the path that reaches the end, the renderer exists before the window opens and is stopped
    // only after the window is gone, so audio runs the whole time the editor exists. Its channel
    // count is the larger of the two layouts.
    BackgroundRenderer audio (*host.plugin(), options.settings.sampleRate, options.settings.blockSize, channels);
    int status = 0;
    {
        HostedEditorWindow window (*host.plugin());
        if (! window.isOpen())
        {
            std::cerr << "the plug-in opened no editor\n";
            return 1;
        }
        // Uses the same split at the first "x" that resizeIsSound checked. The plug-in may
        // constrain the size, and the bounds printed below show what it kept.
        if (options.resize.isNotEmpty())
            window.resizeEditor (options.resize.upToFirstOccurrenceOf ("x", false, true).getIntValue(),
                                 options.resize.fromFirstOccurrenceOf ("x", false, true).getIntValue());
        if (options.hover.isNotEmpty())
        {
            // Let the window settle where it will stay before the pointer
            // arrives, so the editor sees it enter.
            HeadlessHost::pumpMessages (300);
            // Editor pixels are offset by the editor's screen position, so "10,20" lands 10 right
            // of and 20 below its top-left corner.
            const juce::Point<int> point { options.hover.upToFirstOccurrenceOf (",", false, false).getIntValue(),
                                           options.hover.fromFirstOccurrenceOf (",", false, false).getIntValue() };
            if (! screengrab::moveTo (window.editorScreenBounds().getPosition() + point))
            {
                std::cerr << "cannot move the pointer (the display has no XTEST)\n";
                return 1;
            }
        }
        // A negative --wait-ms or --ticks counts as no wait.
        HeadlessHost::pumpMessages (juce::jmax (0, options.waitMilliseconds));
        const auto bounds = window.editorScreenBounds();
        std::cout << "editor: " << bounds.getWidth() << " x " << bounds.getHeight() << "\n";
        if (options.screenshot.isNotEmpty())
        {
            const auto picture = window.grab();
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.screenshot);
            // Deleted first because a FileOutputStream on an existing file writes from its end,
            // which would leave the old PNG's bytes in front.
            file.deleteFile();
            juce::FileOutputStream stream (file);
            // Any of the three failures gives status 1, yet the window still closes and the
            // renderer still stops before returning.
            if (! picture.isValid() || ! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (picture, stream))
            {
                std::cerr << "cannot write " << options.screenshot << "\n";
                status = 1;
            }
        }
    }
    audio.stop();
    std::cout << "audio blocks while open: " << audio.blocksRendered() << "\n";
    return status;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // Runs after the GUI initialiser, as ScreenGrab.h asks, and only when a display opens. The
    // handler then ignores X errors for the rest of the process.
    if (screengrab::displayAvailable())
        screengrab::ignoreXErrors();
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    Options options;
    juce::String error;
    if (! parse (args, options, error))
        return usage (error);

    HeadlessHost host;
    // Relative paths here and below resolve against the current directory.
    const juce::File bundle = juce::File::getCurrentWorkingDirectory().getChildFile (options.plugin);
    if (! host.load (bundle, error))
    {
        std::cerr << "cannot load plug-in: " << error << "\n";
        return 1;
    }

    juce::AudioBuffer<float> audio;
    // A WAV file overrides --rate with its own rate and sets the input channels from its channel
    // count, clamped to 1..2. Outputs are raised to at least as many. A mono file with --out 2
    // gives 1 in and 2 out; a six-channel file gives 2 in, and only its first two channels reach
    // the plug-in.
    if (options.input.isNotEmpty())
    {
        double rate = 0.0;
        if (! readWavFile (juce::File::getCurrentWorkingDirectory().getChildFile (options.input), audio, rate))
        {
            std::cerr << "cannot read " << options.input << "\n";
            return 1;
        }
        options.settings.sampleRate = rate;
        options.settings.inputChannels = juce::jlimit (1, 2, audio.getNumChannels());
        options.settings.outputChannels = juce::jmax (options.settings.outputChannels, options.settings.inputChannels);
    }

    if (! host.prepare (options.settings))
    {
        std::cerr << "the plug-in refused the layout or precision\n";
        return 1;
    }
    if (options.loadState.isNotEmpty())
    {
        juce::MemoryBlock state;
        if (! juce::File::getCurrentWorkingDirectory().getChildFile (options.loadState).loadFileAsData (state))
        {
            std::cerr << "cannot read state " << options.loadState << "\n";
            return 1;
        }
        // Restored before the --set values, so those override what the file holds.
        host.restoreState (state);
    }
    // Plain sets run before normalised ones, so when both name the same ID the normalised value
    // wins. Either list failing ends with exit status 1.
    if (! applySets (host, options.sets, false) || ! applySets (host, options.normalisedSets, true))
        return 1;
    // Let the plug-in see the new values before the first block.
    host.prepare (options.settings);

    std::cout << "plug-in: " << host.description().name << " by " << host.description().manufacturerName << " "
              << host.description().version << "\n";
    std::cout << "latency: " << host.latencySamples() << " samples\n";
    std::cout << "tail: " << host.tailSeconds() << " s\n";

    // Tab-separated output: a 1-based index, the name cut to 64 characters, the normalised value,
    // then the value text and label.
    if (options.list)
    {
        const auto& parameters = host.plugin()->getParameters();
        for (int i = 0; i < parameters.size(); ++i)
        {
            auto* p = parameters[i];
            std::cout << i + 1 << "\t" << p->getName (64) << "\t" << p->getValue() << "\t" << p->getCurrentValueAsText()
                      << " " << p->getLabel() << "\n";
        }
    }

    // Editor mode returns here, so --output and --save-state are not acted on with --editor,
    // --screenshot or --hover.
    if (options.editor)
        return runEditor (host, options);

    // The work buffer holds the larger of the two layouts. Channels beyond the input's stay
    // silent, so a mono signal into a stereo output has a silent second channel.
    const int channels = juce::jmax (options.settings.inputChannels, options.settings.outputChannels);
    if (options.input.isEmpty())
        audio = makeSignal (options, options.settings.inputChannels);
    juce::AudioBuffer<float> work (channels, audio.getNumSamples());
    work.clear();
    for (int c = 0; c < audio.getNumChannels() && c < channels; ++c)
        work.copyFrom (c, 0, audio, c, 0, audio.getNumSamples());
    // Levels of the source, measured before it is padded to the work buffer's channel count.
    printLevels ("input", audio);

    // In double precision the work buffer is widened sample by sample, processed, then narrowed
    // back. The output stage below is therefore the same for both precisions.
    if (options.settings.doublePrecision)
    {
        juce::AudioBuffer<double> doubles (channels, work.getNumSamples());
        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < work.getNumSamples(); ++k)
                doubles.setSample (c, k, work.getSample (c, k));
        host.process (doubles);
        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < work.getNumSamples(); ++k)
                work.setSample (c, k, (float) doubles.getSample (c, k));
    }
    else
    {
        host.process (work);
    }

    // Only the first outputChannels channels of the processed buffer are kept and written.
    juce::AudioBuffer<float> output (options.settings.outputChannels, work.getNumSamples());
    for (int c = 0; c < options.settings.outputChannels; ++c)
        output.copyFrom (c, 0, work, c, 0, work.getNumSamples());
    printLevels ("output", output);

    // Written at the settings' rate, which is the input file's rate when --input was given.
    if (options.output.isNotEmpty()
        && ! writeWavFile (juce::File::getCurrentWorkingDirectory().getChildFile (options.output), output,
                           options.settings.sampleRate))
    {
        std::cerr << "cannot write " << options.output << "\n";
        return 1;
    }
    // Saved after processing, so the file holds the state as it stands at the end of the render.
    if (options.saveState.isNotEmpty())
    {
        const auto state = host.saveState();
        if (! juce::File::getCurrentWorkingDirectory().getChildFile (options.saveState).replaceWithData (state.getData(),
                                                                                                           state.getSize()))
        {
            std::cerr << "cannot write state " << options.saveState << "\n";
            return 1;
        }
    }
    return 0;
}
