// Switching the model mode must not change what a stage sounds like: every
// mode emulates the same tube and transformer, so a steady 1 kHz sine leaves
// each of them at the level of Standard (the static curves) and with the same
// second and third harmonics. Levels are read over the settled second half of
// a one-second render.
#include "tests/e2e/ChainBundleFixture.h"

#include <algorithm>
#include <iostream>

using namespace signalmeasures;

namespace
{
const char* const modeNames[] = { "Standard", "Hybrid", "Professional", "Professional+", "Extreme", "Hybrid+", "Hybrid-" };
constexpr int modeCount = 7;

// Below this a harmonic is inaudible under the fundamental, and the modes
// need not agree on how far below it lies (the symmetric transformer's even
// harmonics read -100 dB on the curves and anywhere under -80 dB on a
// network without anyone hearing the difference).
constexpr double harmonicFloorDb = -80.0;

struct CharacterCase
{
    const char* name;
    bool tube;
    float drivePercent;
    bool patternB;
    float peak;
};

std::ostream& operator<< (std::ostream& out, const CharacterCase& c) { return out << c.name; }

constexpr float minus18dBFS = 0.12589254f;
constexpr float minus6dBFS = 0.50118723f;

const CharacterCase characterCases[] = {
    { "TubeDrive30At18dB", true, 30.0f, false, minus18dBFS },   { "TubeDrive30At6dB", true, 30.0f, false, minus6dBFS },
    { "TubeDrive70At18dB", true, 70.0f, false, minus18dBFS },   { "TubeDrive70At6dB", true, 70.0f, false, minus6dBFS },
    { "TubeDrive100At18dB", true, 100.0f, false, minus18dBFS }, { "TubeDrive100At6dB", true, 100.0f, false, minus6dBFS },
    { "TransformerAAt18dB", false, 50.0f, false, minus18dBFS }, { "TransformerAAt6dB", false, 50.0f, false, minus6dBFS },
    { "TransformerBAt18dB", false, 50.0f, true, minus18dBFS },  { "TransformerBAt6dB", false, 50.0f, true, minus6dBFS },
};

struct Character
{
    double rmsDb, h2Db, h3Db;
};

class ModelModesCharacter : public ChainBundleTest, public ::testing::WithParamInterface<CharacterCase>
{
protected:
    Character measure (int mode)
    {
        const auto& c = GetParam();
        Sections s;
        s.tube = c.tube;
        s.transformer = ! c.tube;
        useSections (s);
        setPercent ("tubeDrive", c.drivePercent);
        setSwitch ("transPattern", c.patternB);
        setModelMode (mode);
        // the editor pairs mode 0 with the static curves, as a user hears "Standard"
        setSwitch ("standardMode", mode == 0);
        start (0);
        const auto out = render (testsignals::sine (rate, 1000.0, c.peak, 48000, 2));
        const double h1 = amplitudeAt (out, 0, 24000, 24000, 1000.0, rate);
        auto relative = [&] (int n)
        { return std::max (harmonicFloorDb, decibels (amplitudeAt (out, 0, 24000, 24000, 1000.0 * n, rate) / h1)); };
        double sum = 0.0;
        for (int k = 24000; k < 48000; ++k)
            sum += (double) out.getSample (0, k) * out.getSample (0, k);
        return { decibels (std::sqrt (sum / 24000.0)), relative (2), relative (3) };
    }
};
} // namespace

// Waits for networks whose harmonics follow the reference stages: the
// transformer networks add a second harmonic near -50 dB where the symmetric
// core has none, and the tube LSTMs' second harmonic is up to 25 dB low at
// full drive (docs/network-fidelity.md has the measured table).
TEST_P (ModelModesCharacter, DISABLED_EveryModeMatchesStandardInLevelAndSecondAndThirdHarmonic)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a level check: run in the Release build";
#endif
    Character measured[modeCount];
    for (int mode = 0; mode < modeCount; ++mode)
    {
        measured[mode] = measure (mode);
        std::cout << GetParam().name << " | " << modeNames[mode] << " | " << measured[mode].rmsDb - measured[0].rmsDb
                  << " | " << measured[mode].h2Db << " | " << measured[mode].h3Db << "\n";
    }
    double h2Low = measured[0].h2Db, h2High = h2Low, h3Low = measured[0].h3Db, h3High = h3Low;
    for (int mode = 1; mode < modeCount; ++mode)
    {
        const auto& m = measured[mode];
        EXPECT_LE (std::abs (m.rmsDb - measured[0].rmsDb), 0.5) << modeNames[mode];
        h2Low = std::min (h2Low, m.h2Db);
        h2High = std::max (h2High, m.h2Db);
        h3Low = std::min (h3Low, m.h3Db);
        h3High = std::max (h3High, m.h3Db);
    }
    EXPECT_LE (h2High - h2Low, 3.0) << "H2 from " << h2Low << " to " << h2High << " dB";
    EXPECT_LE (h3High - h3Low, 3.0) << "H3 from " << h3Low << " to " << h3High << " dB";
}

INSTANTIATE_TEST_SUITE_P (OneKilohertz, ModelModesCharacter, ::testing::ValuesIn (characterCases),
                          [] (const ::testing::TestParamInfo<CharacterCase>& info) { return std::string (info.param.name); });
