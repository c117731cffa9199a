"""PyTorch networks that compute what the plug-in's runtime computes.

LSTM: one layer, PyTorch gate order (i, f, g, o), a dense head, stepped per
sample; the state at the start of a stream is the one 512 zero steps leave
(the runtime's warm-up with an all-zero input vector, conditioning included).

FiLM: dilated causal convolutions (kernel 3, tap 2 = current frame, tap 0 =
2d frames back), per-layer scale and shift from a linear map of the
conditioning value, tanh, a skip sum of the activations, a residual that is
the projected input for layer 0 and the previous layer's output otherwise,
and a linear head over the skip sum. History before the stream is zero
(sample and conditioning alike), which is exactly what zero left padding of
every layer's input gives.
"""
import torch
import torch.nn as nn
import torch.nn.functional as F

from common import film_dilations

WARMUP_STEPS = 512


class LstmNet(nn.Module):
    def __init__(self, hidden, inputs=2):
        super().__init__()
        self.hidden = hidden
        self.inputs = inputs
        self.lstm = nn.LSTM(inputs, hidden, batch_first=True)
        self.linear = nn.Linear(hidden, 1)

    def warm_state(self, batch):
        z = torch.zeros(1, WARMUP_STEPS, self.inputs)
        _, (h, c) = self.lstm(z)
        return h.expand(1, batch, self.hidden).contiguous(), c.expand(1, batch, self.hidden).contiguous()

    def forward(self, inp, state):
        """inp: (B, T, inputs) already scaled as the chain scales it."""
        out, state = self.lstm(inp, state)
        return self.linear(out).squeeze(-1), state


class FilmNet(nn.Module):
    def __init__(self, layers, channels):
        super().__init__()
        self.layers = layers
        self.channels = channels
        self.dilations = film_dilations(layers)
        for i in range(layers):
            setattr(self, f"conv{i}", nn.Conv1d(2 if i == 0 else channels, channels, 3, dilation=self.dilations[i]))
        self.res_proj = nn.Conv1d(2, channels, 1)
        self.film = nn.Linear(1, 2 * layers * channels)
        self.linear = nn.Linear(channels, 1)
        with torch.no_grad():
            # start near scale 1, shift 0 so the untrained stack passes signal
            b = self.film.bias.view(layers, 2, channels)
            b[:, 0, :] = 1.0
            b[:, 1, :] = 0.0
            self.film.weight.mul_(0.1)
            self.linear.weight.mul_(0.1)

    def forward(self, x, cond):
        """x: (B, 2, T) frames (scaled sample, conditioning); cond: (B,).
        Returns the head output (B, T)."""
        return self.linear(self.features(x, cond).transpose(1, 2)).squeeze(-1)

    def features(self, x, cond):
        """The skip sum the head reads (B, channels, T)."""
        B, _, T = x.shape
        f = self.film(cond.view(B, 1)).view(B, self.layers, 2, self.channels)
        skip = None
        inp = x
        for i, d in enumerate(self.dilations):
            h = getattr(self, f"conv{i}")(F.pad(inp, (2 * d, 0)))
            h = h * f[:, i, 0, :, None] + f[:, i, 1, :, None]
            a = torch.tanh(h)
            skip = a if skip is None else skip + a
            inp = a + (self.res_proj(x) if i == 0 else inp)
        return skip
