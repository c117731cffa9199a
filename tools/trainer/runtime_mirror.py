"""The plug-in runtime's arithmetic in NumPy float32, step for step, used to
produce the expected outputs that the C++ tests compare against and to check
that an exported document computes what the trained network computed.

LSTM (per step, gates f, i, o then the candidate): the recurrent product is a
sequential float sum over hidden units j = 0..H-1 of rounded products, then
(R + bias) + K, sigmoid as 1 / (1 + exp(-z)); the cell update c = g*i + f*c
with f*c rounded first and one rounding for the fused add; h = o * tanh(c);
the dense head sums 8-lane blocks in order and then the lanes as
((s0+s4)+(s1+s5))+((s2+s6)+(s3+s7)), then adds the bias.
FiLM: per layer im2col x kernel + bias, x*scale rounded then + shift, tanh,
skip sum, residual; the head is skip . weights + bias.
"""
import numpy as np

f32 = np.float32


def _seqsum_rows(products):
    """Sum of the rows of a (..., H, n) float32 array in row order, float32."""
    return np.add.accumulate(products, axis=-2, dtype=np.float32)[..., -1, :]


class LstmMirror:
    def __init__(self, doc):
        wih = np.asarray(doc["lstm.weight_ih_l0"], dtype=f32)   # 4H x inputs
        whh = np.asarray(doc["lstm.weight_hh_l0"], dtype=f32)   # 4H x H
        self.H = H = whh.shape[1]
        bias = (np.asarray(doc["lstm.bias_ih_l0"], dtype=f32) + np.asarray(doc["lstm.bias_hh_l0"], dtype=f32)).astype(f32)
        K = wih.T                                                # inputs x 4H
        if K.shape[0] == 1:                                      # one-input fallback: second row zero
            K = np.vstack([K, np.zeros((1, 4 * H), f32)])
        U = whh.T                                                # H x 4H, row j = weights from h[j]
        sl = {"i": slice(0, H), "f": slice(H, 2 * H), "c": slice(2 * H, 3 * H), "o": slice(3 * H, 4 * H)}
        self.K = {g: K[:, s].copy() for g, s in sl.items()}
        self.U = {g: U[:, s].copy() for g, s in sl.items()}
        self.B = {g: bias[s].copy() for g, s in sl.items()}
        self.w = np.asarray(doc["linear.weight"], dtype=f32)[0]
        self.b = f32(np.asarray(doc["linear.bias"], dtype=f32).reshape(-1)[0])
        self.reset()

    def reset(self):
        self.h = np.zeros(self.H, f32)
        self.c = np.zeros(self.H, f32)

    def _pre(self, g, x0, x1):
        # x0, x1 are scalars, or (B,) arrays when the state is (B, H): every
        # row then runs the same float steps as a single stream
        R = _seqsum_rows(self.h[..., :, None] * self.U[g])
        Kx = (np.asarray(x0, f32)[..., None] * self.K[g][0]) + (np.asarray(x1, f32)[..., None] * self.K[g][1])
        return ((R + self.B[g]) + Kx).astype(f32)

    def step(self, x0, x1):
        gates = {}
        for g in ("f", "i", "o"):
            z = self._pre(g, x0, x1)
            # a gate driven hard by the sample (the direction units) takes
            # exp to infinity, and 1 / (1 + inf) is the 0 the runtime gives
            with np.errstate(over="ignore"):
                gates[g] = (f32(1) / (f32(1) + np.exp(-z))).astype(f32)
        cand = np.tanh(self._pre("c", x0, x1)).astype(f32)
        fc = (gates["f"] * self.c).astype(f32)
        self.c = (cand.astype(np.float64) * gates["i"].astype(np.float64) + fc.astype(np.float64)).astype(f32)
        self.h = (gates["o"] * np.tanh(self.c)).astype(f32)
        V = self.H // 8
        hb = self.h.reshape(self.h.shape[:-1] + (V, 8))
        wb = self.w.reshape(V, 8)
        s = hb[..., 0, :] * wb[0]
        for b in range(1, V):
            s = (s + hb[..., b, :] * wb[b]).astype(f32)
        s = [s[..., k] for k in range(8)]
        y = ((s[0] + s[4]) + (s[1] + s[5])) + ((s[2] + s[6]) + (s[3] + s[7]))
        return (y + self.b).astype(f32)

    def warm_up(self, count=512):
        self.reset()
        for _ in range(count):
            self.step(0.0, 0.0)

    def run(self, in0, in1):
        return np.asarray([self.step(a, in1) for a in in0], dtype=f32)

    def run_rows(self, in0, in1):
        """Several streams at once from the current (single-stream) state:
        in0 (B, T), in1 (B,) held per row; returns (B, T)."""
        B = in0.shape[0]
        self.h = np.broadcast_to(self.h, (B, self.H)).astype(f32)
        self.c = np.broadcast_to(self.c, (B, self.H)).astype(f32)
        in1 = np.asarray(in1, f32)
        out = np.empty(in0.shape, f32)
        for t in range(in0.shape[1]):
            out[:, t] = self.step(in0[:, t], in1)
        return out


class FilmMirror:
    def __init__(self, doc, layers, channels, dilations):
        self.L, self.C, self.d = layers, channels, dilations
        self.kern, self.bias = [], []
        for i in range(layers):
            w = np.asarray(doc[f"conv{i}.weight"], dtype=f32)   # C x Cin x 3
            cin = w.shape[1]
            m = np.zeros((3 * cin, w.shape[0]), f32)
            m[0:cin] = w[:, :, 2].T      # current frame
            m[cin:2 * cin] = w[:, :, 1].T  # d frames back
            m[2 * cin:] = w[:, :, 0].T   # 2d frames back
            self.kern.append(m)
            self.bias.append(np.asarray(doc[f"conv{i}.bias"], dtype=f32))
        self.rp_w = np.asarray(doc["res_proj.weight"], dtype=f32)[:, :, 0].T  # 2 x C
        self.rp_b = np.asarray(doc["res_proj.bias"], dtype=f32)
        self.film_w = np.asarray(doc["film.weight"], dtype=f32)[:, 0]
        self.film_b = np.asarray(doc["film.bias"], dtype=f32)
        self.head_w = np.asarray(doc["linear.weight"], dtype=f32)[0]
        self.head_b = f32(np.asarray(doc["linear.bias"], dtype=f32).reshape(-1)[0])
        self.reset()
        self.set_conditioning(0.0)
        self.scale = [np.ones(channels, f32) for _ in range(layers)]
        self.shift = [np.zeros(channels, f32) for _ in range(layers)]

    def reset(self):
        self.hist = [np.zeros((2 * d, 2 if i == 0 else self.C), f32) for i, d in enumerate(self.d)]

    def set_conditioning(self, c):
        out = (f32(c) * self.film_w + self.film_b).astype(f32)
        C = self.C
        self.scale = [out[2 * C * l: 2 * C * l + C] for l in range(self.L)]
        self.shift = [out[2 * C * l + C: 2 * C * (l + 1)] for l in range(self.L)]

    def process(self, frames):
        """frames: (n, 2) float32 -> head output (n,)."""
        n = len(frames)
        x0 = frames.astype(f32)
        inp = x0
        skip = np.zeros((n, self.C), f32)
        for l, d in enumerate(self.d):
            hb = np.vstack([self.hist[l], inp]).astype(f32)
            h = 2 * d
            im = np.hstack([hb[h:h + n], hb[h - d:h - d + n], hb[0:n]]).astype(f32)
            conv = (im @ self.kern[l] + self.bias[l]).astype(f32)
            act = np.tanh((conv * self.scale[l]).astype(f32) + self.shift[l]).astype(f32)
            skip = (skip + act).astype(f32)
            if l == 0:
                out = act + (x0 @ self.rp_w + self.rp_b).astype(f32)
            else:
                out = act + inp
            self.hist[l] = hb[n:n + h].copy()
            inp = out.astype(f32)
        return (skip @ self.head_w + self.head_b).astype(f32)
