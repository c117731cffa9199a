// refmodel_render: renders a raw little-endian float32 mono file at 96 kHz
// through one stage of the reference model. Used by the trainer, one process
// per stage and conditioning value.

#include "RefModel.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

namespace
{
// Prints the problem and the usage line to stderr and returns 2, so argument errors can end main
// with return usage (...) and exit 2, while I/O failures exit 1; --help also writes to stderr, but
// main then returns 0.
int usage (const std::string& problem)
{
    std::cerr << "refmodel_render: " << problem << "\n"
              << "usage: refmodel_render --stage tube|transA|transB --cond <0..1> --in <raw f32 LE mono 96 kHz> --out <file>\n";
    return 2;
}

bool hostIsLittleEndian()
{
    // The lowest-addressed byte of the integer 1 is 1 only on a little-endian host; the floats are
    // read and written raw, with no byte swapping.
    const std::uint32_t probe = 1;
    unsigned char first = 0;
    std::memcpy (&first, &probe, 1);
    return first == 1;
}

bool readFloats (const std::string& path, std::vector<float>& out, std::string& error)
{
    // Opened at the end so that tellg gives the file size in bytes.
    std::ifstream in (path, std::ios::binary | std::ios::ate);
    if (! in)
    {
        error = "cannot open input file '" + path + "'";
        return false;
    }
    const std::streamoff bytes = in.tellg();
    // A partial sample at the end of the file is rejected rather than dropped.
    if (bytes % 4 != 0)
    {
        error = "input file size is not a multiple of 4 bytes";
        return false;
    }
    out.resize (size_t (bytes / 4));
    in.seekg (0);
    // An empty file succeeds with an empty vector, and the read is skipped when there are zero
    // bytes.
    if (bytes > 0 && ! in.read (reinterpret_cast<char*> (out.data()), bytes))
    {
        error = "cannot read input file '" + path + "'";
        return false;
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    std::string stageName, condText, inPath, outPath;
    // Arguments come as flag and value pairs, so a value that looks like a flag is still taken as
    // a value, and a repeated flag keeps its last value.
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
        {
            usage ("help");
            return 0;
        }
        if (i + 1 >= argc)
            return usage ("missing value after " + arg);
        const std::string value = argv[++i];
        if (arg == "--stage")
            stageName = value;
        else if (arg == "--cond")
            condText = value;
        else if (arg == "--in")
            inPath = value;
        else if (arg == "--out")
            outPath = value;
        else
            return usage ("unknown argument " + arg);
    }
    if (stageName.empty() || condText.empty() || inPath.empty() || outPath.empty())
        return usage ("--stage, --cond, --in and --out are all required");

    refmodel::Stage stage;
    if (stageName == "tube")
        stage = refmodel::Stage::Tube;
    else if (stageName == "transA")
        stage = refmodel::Stage::TransformerA;
    else if (stageName == "transB")
        stage = refmodel::Stage::TransformerB;
    else
        return usage ("unknown stage '" + stageName + "'");

    char* end = nullptr;
    const double cond = std::strtod (condText.c_str(), &end);
    // Rejects text with no number, trailing characters such as "0.5x", and values outside 0..1;
    // the negated range test also rejects NaN, because every comparison with NaN is false.
    if (end == condText.c_str() || *end != '\0' || ! (cond >= 0.0 && cond <= 1.0))
        return usage ("--cond must be a number from 0 to 1, got '" + condText + "'");

    if (! hostIsLittleEndian())
    {
        std::cerr << "refmodel_render: only little-endian hosts are supported\n";
        return 1;
    }

    std::vector<float> input;
    std::string error;
    if (! readFloats (inPath, input, error))
    {
        std::cerr << "refmodel_render: " << error << "\n";
        return 1;
    }

    // Rendered at 96 kHz, the rate the input file is taken to have.
    const std::vector<float> output = refmodel::render (stage, cond, input, 96000.0);

    std::ofstream out (outPath, std::ios::binary | std::ios::trunc);
    // An open failure and a short write both exit with 1.
    if (! out || ! out.write (reinterpret_cast<const char*> (output.data()), std::streamsize (output.size() * 4)))
    {
        std::cerr << "refmodel_render: cannot write output file '" << outPath << "'\n";
        return 1;
    }
    return 0;
}
