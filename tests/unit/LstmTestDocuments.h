#pragma once

// Small LSTM state dictionaries written by the tests, and a plain scalar LSTM
// that runs them straight from the document's own (PyTorch) layout.

#include <nlohmann/json.hpp>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace LstmTestDocuments
{
    /** The arrays of one document in the layout they are stored in: gate rows
        in the order i, f, g, o, 4H rows in all. */
    struct TorchLstm
    {
        int hiddenSize = 0;
        int inputs = 2;
        std::vector<std::vector<float>> weightIh;   // 4H x inputs
        std::vector<std::vector<float>> weightHh;   // 4H x H
        std::vector<float> biasIh, biasHh;          // 4H
        std::vector<float> linearWeight;            // H
        float linearBias = 0.0f;
    };

    inline TorchLstm zeroLstm (int hiddenSize, int inputs = 2)
    {
        TorchLstm p;
        p.hiddenSize = hiddenSize;
        p.inputs = inputs;
        const auto gateRows = (size_t) (4 * hiddenSize);
        p.weightIh.assign (gateRows, std::vector<float> ((size_t) inputs, 0.0f));
        p.weightHh.assign (gateRows, std::vector<float> ((size_t) hiddenSize, 0.0f));
        p.biasIh.assign (gateRows, 0.0f);
        p.biasHh.assign (gateRows, 0.0f);
        p.linearWeight.assign ((size_t) hiddenSize, 0.0f);
        return p;
    }

    /** Uniform weights in +-scale / sqrt(H), the range PyTorch initialises an
        LSTM with, widened so the gates leave their linear region. */
    inline TorchLstm randomLstm (int hiddenSize, unsigned seed, float scale = 2.0f, int inputs = 2)
    {
        auto p = zeroLstm (hiddenSize, inputs);
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-scale / std::sqrt ((float) hiddenSize), scale / std::sqrt ((float) hiddenSize));

        for (auto* rows : { &p.weightIh, &p.weightHh })
            for (auto& row : *rows)
                for (auto& v : row)
                    v = dist (rng);

        for (auto* values : { &p.biasIh, &p.biasHh, &p.linearWeight })
            for (auto& v : *values)
                v = dist (rng);

        p.linearBias = dist (rng);
        return p;
    }

    inline nlohmann::json toJson (const TorchLstm& p)
    {
        nlohmann::json doc = nlohmann::json::object();
        doc["lstm.weight_ih_l0"] = p.weightIh;
        doc["lstm.weight_hh_l0"] = p.weightHh;
        doc["lstm.bias_ih_l0"] = p.biasIh;
        doc["lstm.bias_hh_l0"] = p.biasHh;
        doc["linear.weight"] = std::vector<std::vector<float>> { p.linearWeight };
        doc["linear.bias"] = std::vector<float> { p.linearBias };
        return doc;
    }

    inline nlohmann::json withMetadata (nlohmann::json doc, float normFactor, bool residual)
    {
        doc["__metadata__"] = { { "input_size", 2 }, { "hidden_size", doc["linear.weight"][0].size() },
                                { "num_layers", 1 }, { "architecture", "LSTM" },
                                { "norm_factor", normFactor }, { "residual", residual } };
        return doc;
    }

    /** A straightforward float LSTM over the stored arrays, one loop per sum. */
    class ScalarLstm
    {
    public:
        explicit ScalarLstm (TorchLstm parameters)
            : p (std::move (parameters)), h ((size_t) p.hiddenSize, 0.0f), c ((size_t) p.hiddenSize, 0.0f)
        {
        }

        void reset()
        {
            std::fill (h.begin(), h.end(), 0.0f);
            std::fill (c.begin(), c.end(), 0.0f);
        }

        float step (float x0, float x1)
        {
            const int H = p.hiddenSize;
            const float x[2] = { x0, x1 };
            std::vector<float> z ((size_t) (4 * H));

            for (int row = 0; row < 4 * H; ++row)
            {
                float sum = p.biasIh[(size_t) row] + p.biasHh[(size_t) row];

                for (int k = 0; k < p.inputs; ++k)
                    sum += p.weightIh[(size_t) row][(size_t) k] * x[k];

                for (int j = 0; j < H; ++j)
                    sum += p.weightHh[(size_t) row][(size_t) j] * h[(size_t) j];

                z[(size_t) row] = sum;
            }

            auto sigmoid = [] (float v) { return 1.0f / (1.0f + std::exp (-v)); };

            for (int u = 0; u < H; ++u)
            {
                const float i = sigmoid (z[(size_t) u]);
                const float f = sigmoid (z[(size_t) (H + u)]);
                const float g = std::tanh (z[(size_t) (2 * H + u)]);
                const float o = sigmoid (z[(size_t) (3 * H + u)]);
                c[(size_t) u] = f * c[(size_t) u] + i * g;
                h[(size_t) u] = o * std::tanh (c[(size_t) u]);
            }

            float y = p.linearBias;

            for (int u = 0; u < H; ++u)
                y += p.linearWeight[(size_t) u] * h[(size_t) u];

            return y;
        }

    private:
        TorchLstm p;
        std::vector<float> h, c;
    };
}
