/*
 * Builds FiLM model documents for the tests and computes, for any such network, the output a plain
 * loop over layers, taps and channels gives. zeros sizes every tensor for the template's layers
 * and channels, random fills them from a seeded generator, and toJson writes them under the key
 * names and nesting of the exported documents, together with the metadata. reference runs the same
 * network directly in double, so a block implementation loaded from toText can be compared frame
 * by frame. filmText only points into its string, so the string has to outlive the loader call.
 */
#pragma once

// FiLM model documents written by the tests, and a plain scalar reference of
// the network they describe (a direct loop over layers, taps and channels),
// so the block implementation can be checked against something obviously right.

#include "models/FilmDocumentLoader.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

template <int Layers, int Channels>
struct FilmTestNetwork
{
    static constexpr int kernelSize = 3;
    // Each layer and channel has two FiLM values, a scale and a shift. For example, 3 layers of 8
    // channels give 48.
    static constexpr int filmSize = 2 * Layers * Channels;

    // Layer 0 reads the two inputs, the sample and the conditioning value; each later layer reads
    // the previous layer's channels.
    static constexpr int inChannelsOf (int layer) { return layer == 0 ? 2 : Channels; }
    // The dilation doubles with each layer and restarts every ten layers: layer 0 gives 1, layer 9
    // gives 512 and layer 10 gives 1 again.
    static constexpr int dilationOf (int layer) { return 1 << (layer % 10); }

    // Document layout: conv[l][o][i][tap] with tap 2 the current frame.
    std::vector<std::vector<std::vector<std::vector<float>>>> conv;
    std::vector<std::vector<float>> convBias;  // [l][o]
    // This projection applies only to layer 0, mapping its two inputs onto the channels.
    std::vector<std::vector<float>> resWeight; // [o][i]
    std::vector<float> resBias;
    // For layer l and channel o, the scale sits at index 2 * Channels * l + o and its shift sits
    // Channels further on; filmBias uses the same layout.
    std::vector<float> filmWeight;
    std::vector<float> filmBias;
    std::vector<float> headWeight;
    float headBias = 0.0f;
    // normFactor is only written into the metadata; reference expects input that is already
    // scaled.
    float normFactor = 1.0f;

    // Every tensor gets its full size with zero weights, headBias stays 0 and normFactor stays 1.
    static FilmTestNetwork zeros()
    {
        FilmTestNetwork net;
        net.conv.resize (Layers);
        net.convBias.assign (Layers, std::vector<float> (Channels, 0.0f));

        for (int l = 0; l < Layers; ++l)
            net.conv[size_t (l)].assign (Channels, std::vector<std::vector<float>> (size_t (inChannelsOf (l)),
                                                                                    std::vector<float> (kernelSize, 0.0f)));

        net.resWeight.assign (Channels, std::vector<float> (2, 0.0f));
        net.resBias.assign (Channels, 0.0f);
        net.filmWeight.assign (filmSize, 0.0f);
        net.filmBias.assign (filmSize, 0.0f);
        net.headWeight.assign (Channels, 0.0f);
        return net;
    }

    // Weights of the magnitudes a trained model has: pre-activations of order
    // one, FiLM scales near 1 that move with the conditioning value.
    static FilmTestNetwork random (uint32_t seed, float normFactor = 0.8f)
    {
        // The same seed gives the same weights, so the tests can name networks 1, 2 and 3.
        std::mt19937 rng (seed);
        auto uniform = [&rng] (float range) { return std::uniform_real_distribution<float> (-range, range) (rng); };

        FilmTestNetwork net = zeros();
        net.normFactor = normFactor;

        for (int l = 0; l < Layers; ++l)
        {
            // The range shrinks with the fan-in, kernelSize times the input channels: layer 0 has
            // 6 and gets about 0.61, while a layer with 8 channels has 24 and gets about 0.31.
            const float range = 1.5f / std::sqrt (float (kernelSize * inChannelsOf (l)));

            for (auto& out : net.conv[size_t (l)])
                for (auto& in : out)
                    for (auto& w : in)
                        w = uniform (range);

            for (auto& b : net.convBias[size_t (l)])
                b = uniform (0.1f);
        }

        for (auto& row : net.resWeight)
            for (auto& w : row)
                w = uniform (0.7f);

        for (auto& b : net.resBias)
            b = uniform (0.1f);

        for (int l = 0; l < Layers; ++l)
            for (int o = 0; o < Channels; ++o)
            {
                // For example, with Channels 4, layer 1 and channel 2, the scale is at 10 and the
                // shift at 14.
                const size_t scale = size_t (2 * Channels * l + o), shift = scale + Channels;
                net.filmWeight[scale] = uniform (0.5f);
                // Scale biases centre on 1, so at zero conditioning the modulation is close to
                // leaving the convolution as it is.
                net.filmBias[scale] = 1.0f + uniform (0.3f);
                net.filmWeight[shift] = uniform (0.3f);
                net.filmBias[shift] = uniform (0.2f);
            }

        for (auto& w : net.headWeight)
            w = uniform (0.3f);

        net.headBias = uniform (0.05f);
        return net;
    }

    nlohmann::json toJson() const
    {
        nlohmann::json doc = nlohmann::json::object();

        for (int l = 0; l < Layers; ++l)
        {
            // The conv weights nest four levels deep, [out][in][tap], one entry per layer.
            doc["conv" + std::to_string (l) + ".weight"] = conv[size_t (l)];
            doc["conv" + std::to_string (l) + ".bias"] = convBias[size_t (l)];
        }

        nlohmann::json res = nlohmann::json::array();
        for (const auto& row : resWeight)
            res.push_back ({ { row[0] }, { row[1] } });

        doc["res_proj.weight"] = res;
        doc["res_proj.bias"] = resBias;

        nlohmann::json film = nlohmann::json::array();
        for (const float w : filmWeight)
            film.push_back ({ w });

        doc["film.weight"] = film;
        doc["film.bias"] = filmBias;
        // The braces make linear.weight a single row of Channels weights and linear.bias a
        // one-element list.
        doc["linear.weight"] = { headWeight };
        doc["linear.bias"] = { headBias };

        std::vector<int> dilations;
        for (int l = 0; l < Layers; ++l)
            dilations.push_back (dilationOf (l));

        // The metadata repeats the template's shape, the dilation list from dilationOf and the
        // norm factor, next to the tensors it describes.
        doc["__metadata__"] = { { "architecture", "FiLMHybrid" },
                                { "input_size", 2 },
                                { "conv_channels", Channels },
                                { "kernel_size", kernelSize },
                                { "num_layers", Layers },
                                { "dilations", dilations },
                                { "norm_factor", normFactor },
                                { "residual", true } };
        return doc;
    }

    // This is a compact, single-line dump, which filmText can wrap.
    std::string toText() const { return toJson().dump(); }

    // Head output per frame for already scaled input samples and one
    // conditioning value, starting from silent histories. Accumulates in double.
    std::vector<float> reference (const std::vector<float>& scaledInput, float conditioning) const
    {
        const size_t frames = scaledInput.size();
        // Every frame carries its own sample together with the same conditioning value, and these
        // are the two channels layer 0 reads.
        std::vector<std::vector<double>> input (frames, std::vector<double> (2));

        for (size_t t = 0; t < frames; ++t)
            input[t] = { scaledInput[t], conditioning };

        // The skip sums collect each layer's tanh activations per frame and channel; only these
        // reach the head, and the last layer's output does not.
        std::vector<std::vector<double>> skip (frames, std::vector<double> (Channels, 0.0));

        for (int l = 0; l < Layers; ++l)
        {
            const int d = dilationOf (l), cin = inChannelsOf (l);
            std::vector<std::vector<double>> output (frames, std::vector<double> (Channels));

            for (size_t t = 0; t < frames; ++t)
            {
                for (int o = 0; o < Channels; ++o)
                {
                    double sum = convBias[size_t (l)][size_t (o)];

                    for (int tap = 0; tap < kernelSize; ++tap)
                    {
                        // Tap 2 reads the current frame and tap 0 reads back 2 * d frames; for
                        // example, with d 4 at frame 10, tap 0 reads frame 2. Sources before frame
                        // 0 are skipped, which acts as the silent history.
                        const long source = long (t) - long ((kernelSize - 1 - tap) * d);

                        if (source >= 0)
                            for (int i = 0; i < cin; ++i)
                                sum += double (conv[size_t (l)][size_t (o)][size_t (i)][size_t (tap)]) * input[size_t (source)][size_t (i)];
                    }

                    const size_t scale = size_t (2 * Channels * l + o), shift = scale + Channels;
                    // Scale and shift are both linear in the conditioning value, with the indices
                    // laid out as in random.
                    const double filmScale = double (conditioning) * filmWeight[scale] + filmBias[scale];
                    const double filmShift = double (conditioning) * filmWeight[shift] + filmBias[shift];
                    const double activation = std::tanh (sum * filmScale + filmShift);
                    skip[t][size_t (o)] += activation;

                    double residual = 0.0;
                    // Layer 0 adds its projected inputs, while every later layer adds its own
                    // input channel unchanged, which is possible because its width equals
                    // Channels.
                    if (l == 0)
                        residual = resBias[size_t (o)] + resWeight[size_t (o)][0] * input[t][0] + resWeight[size_t (o)][1] * input[t][1];
                    else
                        residual = input[t][size_t (o)];

                    // The activation plus the residual becomes the input of the next layer.
                    output[t][size_t (o)] = activation + residual;
                }
            }

            input = std::move (output);
        }

        std::vector<float> head (frames);

        for (size_t t = 0; t < frames; ++t)
        {
            // The head is a linear map of the skip sums plus headBias, narrowed to float only at
            // the end.
            double sum = headBias;
            for (int o = 0; o < Channels; ++o)
                sum += double (headWeight[size_t (o)]) * skip[t][size_t (o)];
            head[t] = float (sum);
        }

        return head;
    }
};

// The string is not copied, so the returned pointer is valid only while the string lives and is
// unchanged; the size is narrowed to int.
inline FilmDocumentText filmText (const std::string& text)
{
    return { text.data(), int (text.size()) };
}
