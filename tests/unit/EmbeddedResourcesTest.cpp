// Embedded resources: the generated BinaryData lookup finds every one of the
// table's 29 files of resources/, with its size and bytes, in the table's
// order, and gives null for anything else, including names whose hash
// collides with a real one.

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// name is the identifier passed to the lookup. fileName is the file under resources/ whose bytes
// it must return.
struct TableEntry
{
    const char* name;
    const char* fileName;
};

// The resource table in its order: all 29 are shipped.
constexpr int tableSize = 29;
// The order must match the generated name lists entry for entry, as the second test checks by
// index.
const TableEntry resourceTable[tableSize] = {
    { "default_model_json", "default_model.json" },
    { "model_tube_R_lstm_sd_json", "model_tube_R_lstm_sd.json" },
    { "model_trans_A_lstm_sd_json", "model_trans_A_lstm_sd.json" },
    { "model_trans_B_lstm_sd_json", "model_trans_B_lstm_sd.json" },
    { "model_tube_R_lstm_sd_64_json", "model_tube_R_lstm_sd_64.json" },
    { "model_trans_A_lstm_sd_64_json", "model_trans_A_lstm_sd_64.json" },
    { "model_trans_B_lstm_sd_64_json", "model_trans_B_lstm_sd_64.json" },
    { "model_tube_R_lstm_sd_96_json", "model_tube_R_lstm_sd_96.json" },
    { "model_trans_A_lstm_sd_96_json", "model_trans_A_lstm_sd_96.json" },
    { "model_trans_B_lstm_sd_96_json", "model_trans_B_lstm_sd_96.json" },
    { "filter_coefficients_json", "filter_coefficients.json" },
    { "clipper_params_json", "clipper_params.json" },
    { "static_curves_tube_R_json", "static_curves_tube_R.json" },
    { "static_curves_trans_A_json", "static_curves_trans_A.json" },
    { "static_curves_trans_B_json", "static_curves_trans_B.json" },
    { "expansion_diff_hardware_json", "expansion_diff_hardware.json" },
    { "film_tube_R_json", "film_tube_R.json" },
    { "film_trans_A_json", "film_trans_A.json" },
    { "film_trans_B_json", "film_trans_B.json" },
    { "film_tube_R_plus_json", "film_tube_R_plus.json" },
    { "film_trans_A_plus_json", "film_trans_A_plus.json" },
    { "film_trans_B_plus_json", "film_trans_B_plus.json" },
    { "film_tube_R_10L8ch_json", "film_tube_R_10L8ch.json" },
    { "film_trans_A_10L8ch_json", "film_trans_A_10L8ch.json" },
    { "film_trans_B_10L8ch_json", "film_trans_B_10L8ch.json" },
    { "PlayRegular_ttf", "Play-Regular.ttf" },
    { "PlayBold_ttf", "Play-Bold.ttf" },
    { "IBMPlexSansJPRegular_ttf", "IBMPlexSansJP-Regular.ttf" },
    { "IBMPlexSansJPBold_ttf", "IBMPlexSansJP-Bold.ttf" },
};

bool readResourceFile (const char* fileName, std::string& out)
{
    // Binary mode keeps the bytes unaltered, so the size and memcmp checks compare the raw file.
    // TESSIVAR_SOURCE_DIR locates the source tree.
    std::ifstream in (std::string (TESSIVAR_SOURCE_DIR) + "/resources/" + fileName, std::ios::binary);
    if (! in)
        return false;
    out.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    return true;
}

// The lookup's hash: h = 31 h + c, bytes as signed 8-bit values, 32-bit wrap.
std::uint32_t nameHash (const std::string& s)
{
    std::uint32_t h = 0;
    for (const char c : s)
        h = 31u * h + std::uint32_t (std::int32_t (static_cast<signed char> (c)));
    return h;
}
} // namespace

TEST (EmbeddedResources, EveryTableFileIsFoundWithItsSizeAndBytes)
{
    for (const TableEntry& e : resourceTable)
    {
        SCOPED_TRACE (e.name);
        std::string file;
        // ASSERT ends this entry before the lookup if the file can't be read.
        ASSERT_TRUE (readResourceFile (e.fileName, file)) << "resources/" << e.fileName << " is missing";
        // A size of -1 would fail the size check if the lookup never wrote it.
        int size = -1;
        const char* data = BinaryData::getNamedResource (e.name, size);
        ASSERT_NE (data, nullptr);
        // The size is checked before memcmp, so the comparison never reads past the embedded data.
        ASSERT_EQ (size, int (file.size()));
        EXPECT_EQ (std::memcmp (data, file.data(), file.size()), 0);
    }
}

TEST (EmbeddedResources, NameListsHoldTheWholeTableInItsOrder)
{
    ASSERT_EQ (BinaryData::namedResourceListSize, tableSize);
    for (int i = 0; i < tableSize; ++i)
    {
        EXPECT_STREQ (BinaryData::namedResourceList[i], resourceTable[i].name);
        // originalFilenames holds the resources/ file names, while namedResourceList holds the
        // identifiers.
        EXPECT_STREQ (BinaryData::originalFilenames[i], resourceTable[i].fileName);
    }
}

TEST (EmbeddedResources, NamesOutsideTheTableGiveNullAndZero)
{
    // The cases are null, empty, a file name in place of an identifier, a case change, a trailing
    // space, a missing suffix and another entry's file name.
    const char* const notNames[] = {
        nullptr,
        "",
        "Play-Regular.ttf", // the file name, not the resource name
        "playregular_ttf",
        "PlayRegular_ttf ",
        "PlayRegular",
        "static_curves_tube_R.json",
    };
    for (const char* name : notNames)
    {
        SCOPED_TRACE (name == nullptr ? "(null)" : name);
        // The 12345 sentinel proves the lookup writes 0 rather than leaving size untouched.
        int size = 12345;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
    }
}

TEST (EmbeddedResources, NameWithTheHashOfARealNameButOtherTextGivesNull)
{
    for (const TableEntry& e : resourceTable)
    {
        // Raising one character by 1 and lowering the next by 31 keeps
        // 31 h + c unchanged: the same hash, a different name.
        const std::string real = e.name;
        std::string twin;
        // The first pair that stays printable is used. For "PlayRegular_ttf", P becomes Q and l
        // becomes M, giving "QMayRegular_ttf". The hash stays the same because 31(h+1) + (c-31) =
        // 31h + c.
        for (size_t i = 0; i + 1 < real.size() && twin.empty(); ++i)
            if (real[i] + 1 < 127 && real[i + 1] - 31 > 32)
            {
                twin = real;
                twin[i] = char (twin[i] + 1);
                twin[i + 1] = char (twin[i + 1] - 31);
            }
        ASSERT_FALSE (twin.empty()) << e.name;
        // This checks the twin really collides under nameHash, so the null result below shows the
        // lookup compares text and not just the hash.
        ASSERT_EQ (nameHash (twin), nameHash (real));
        ASSERT_NE (twin, real);

        SCOPED_TRACE (twin);
        int size = 12345;
        EXPECT_EQ (BinaryData::getNamedResource (twin.c_str(), size), nullptr);
        EXPECT_EQ (size, 0);
    }
}
