"""Writes a trained network as the document the plug-in embeds, plus a small
expected-output file for the C++ tests.

The expected outputs are computed by runtime_mirror from the written JSON
text (not from the PyTorch tensors), so they test the document itself; the
export also checks that the mirror agrees with the trained network.
"""
import datetime
import json
import os
from pathlib import Path

import numpy as np
import torch

from common import DOCUMENTS, FILM_VARIANTS, GAIN_RANGE_DB, NORM_FACTOR, RESOURCES, TEST_DATA, film_dilations
from models import LstmNet, FilmNet, WARMUP_STEPS
from runtime_mirror import LstmMirror, FilmMirror

TEST_LENGTH = 2048
TEST_CONDITION = 0.75
FILM_TEST_BLOCK = 512


def _num(v):
    return str(np.float32(v))


def _emit(value):
    """JSON text with every float written as the shortest float32 digits."""
    if isinstance(value, np.ndarray):
        if value.ndim == 1:
            return "[" + ",".join(_num(v) for v in value) + "]"
        return "[" + ",".join(_emit(v) for v in value) + "]"
    if isinstance(value, dict):
        return "{" + ",".join(json.dumps(k) + ":" + _emit(v) for k, v in value.items()) + "}"
    return json.dumps(value)


def test_signal():
    """A fixed 2048-sample signal in the chain's units (before the norm
    factor): a low sine rising to a loud level with a short burst on top."""
    n = np.arange(TEST_LENGTH)
    env = np.minimum(1.0, n / 1200.0)
    x = 0.9 * env * np.sin(2 * np.pi * 180.0 * n / 96000.0)
    burst = (n >= 1400) & (n < 1500)
    x = x + burst * 0.4 * np.sin(2 * np.pi * 3100.0 * n / 96000.0)
    return x.astype(np.float32)


def metadata(doc, st, epochs_total):
    family, size, stage = DOCUMENTS[doc]
    best = st.get("best_esr")
    st = dict(st, best_esr=float(best) if best is not None and np.isfinite(best) else None)
    info = {"trained_at": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"),
            "lr_at_best": st.get("lr_at_best"), "best_esr": st.get("best_esr"),
            "epochs_trained": epochs_total}
    if st.get("grown_from"):
        info["grown_from"] = st["grown_from"]
    if st.get("frozen_units"):
        info["fixed_units"] = st["frozen_units"]
    # a run with the harmonic term selects by the clip loss plus that term
    loss_mode = "esr+harmonics" if st.get("harmonic_weight") else "esr"
    if family == "lstm":
        if stage == "default":
            return {"input_size": 1, "hidden_size": size, "num_layers": 1, "architecture": "LSTM"}
        return {"input_size": 2, "hidden_size": size, "num_layers": 1, "architecture": "LSTM",
                "norm_factor": NORM_FACTOR[stage], "gain_min_db": GAIN_RANGE_DB[stage][0],
                "gain_max_db": GAIN_RANGE_DB[stage][1], "residual": True,
                "best_loss": st.get("best_esr"), "best_loss_mode": loss_mode, "training_info": info}
    layers, channels = FILM_VARIANTS[size]
    return {"architecture": "FiLMHybrid", "input_size": 2, "conv_channels": channels, "kernel_size": 3,
            "num_layers": layers, "dilations": film_dilations(layers), "norm_factor": NORM_FACTOR[stage],
            "gain_min_db": GAIN_RANGE_DB[stage][0], "gain_max_db": GAIN_RANGE_DB[stage][1], "residual": True,
            "best_loss": st.get("best_esr"), "best_loss_mode": loss_mode, "training_info": info}


def document_from_state(doc, state_dict, meta):
    family = DOCUMENTS[doc][0]
    sd = {k: v.detach().cpu().numpy().astype(np.float32) for k, v in state_dict.items()}
    out = {}
    if family == "lstm":
        for k in ("lstm.weight_ih_l0", "lstm.weight_hh_l0", "lstm.bias_ih_l0", "lstm.bias_hh_l0",
                  "linear.weight", "linear.bias"):
            out[k] = sd[k]
    else:
        layers = FILM_VARIANTS[DOCUMENTS[doc][1]][0]
        for i in range(layers):
            out[f"conv{i}.weight"] = sd[f"conv{i}.weight"]
            out[f"conv{i}.bias"] = sd[f"conv{i}.bias"]
        for k in ("res_proj.weight", "res_proj.bias", "film.weight", "film.bias", "linear.weight", "linear.bias"):
            out[k] = sd[k]
    out["__metadata__"] = meta
    return out


def net_from_document(doc, parsed):
    """A PyTorch network holding the weights of a parsed document."""
    family, size, stage = DOCUMENTS[doc]
    if family == "lstm":
        net = LstmNet(size, inputs=1 if stage == "default" else 2)
    else:
        net = FilmNet(*FILM_VARIANTS[size])
    sd = {k: torch.tensor(np.asarray(v, dtype=np.float32)) for k, v in parsed.items() if k != "__metadata__"}
    net.load_state_dict(sd)
    return net.eval()


def expected_outputs(doc, parsed):
    """(input frames, conditioning, outputs) of the fixed test as the runtime
    computes them from the document."""
    family, size, stage = DOCUMENTS[doc]
    norm = 1.0 if stage == "default" else NORM_FACTOR[stage]
    cond = 0.0 if stage == "default" else TEST_CONDITION
    in0 = (test_signal() / np.float32(norm)).astype(np.float32)
    if family == "lstm":
        m = LstmMirror(parsed)
        m.warm_up(WARMUP_STEPS)
        return in0, cond, m.run(in0, cond)
    layers, channels = FILM_VARIANTS[size]
    m = FilmMirror(parsed, layers, channels, film_dilations(layers))
    m.set_conditioning(cond)
    frames = np.stack([in0, np.full_like(in0, cond)], axis=1)
    outs = [m.process(frames[k:k + FILM_TEST_BLOCK]) for k in range(0, TEST_LENGTH, FILM_TEST_BLOCK)]
    return in0, cond, np.concatenate(outs)


@torch.no_grad()
def torch_outputs(doc, net, in0, cond):
    family = DOCUMENTS[doc][0]
    x = torch.from_numpy(in0)
    if family == "lstm":
        if net.inputs == 1:
            inp = x.view(1, -1, 1)
        else:
            inp = torch.stack([x, torch.full_like(x, cond)], dim=-1).view(1, -1, 2)
        d, _ = net(inp, net.warm_state(1))
        return d[0].numpy()
    frames = torch.stack([x, torch.full_like(x, cond)]).view(1, 2, -1)
    return net(frames, torch.tensor([cond]))[0].numpy()


def destinations():
    """(documents folder, expected-outputs folder) the export writes to: the
    repository's, or with TESSIVAR_EXPORT_TO a staging folder of the same two,
    so that a background run never changes the working tree under a build;
    `trainer.py promote` judges a staged document and copies it in."""
    staging = os.environ.get("TESSIVAR_EXPORT_TO")
    if not staging:
        return RESOURCES, TEST_DATA
    return Path(staging) / "resources", Path(staging) / "trained_models"


def export(doc, state_dict, st, epochs_total, log=print):
    meta = metadata(doc, st, epochs_total)
    text = _emit(document_from_state(doc, state_dict, meta))
    parsed = json.loads(text)
    in0, cond, expected = expected_outputs(doc, parsed)
    got = torch_outputs(doc, net_from_document(doc, parsed), in0, cond)
    diff = float(np.max(np.abs(got - expected)))
    if not np.all(np.isfinite(expected)) or diff > 1e-4:
        raise RuntimeError(f"{doc}: the runtime mirror and the network disagree by {diff:g}")
    resources, test_data = destinations()
    resources.mkdir(parents=True, exist_ok=True)
    tmp = resources / (doc + ".tmp")
    tmp.write_text(text)
    tmp.replace(resources / doc)
    test_data.mkdir(parents=True, exist_ok=True)
    family, size, stage = DOCUMENTS[doc]
    io = {"document": doc, "resource": doc.replace(".", "_"), "family": family,
          "conditioning": cond, "warmup_steps": WARMUP_STEPS if family == "lstm" else 0,
          "block_size": FILM_TEST_BLOCK if family == "film" else 1,
          "norm_factor": 1.0 if stage == "default" else NORM_FACTOR[stage],
          "tolerance": 1e-4, "signal": test_signal(), "input": in0, "output": expected}
    (test_data / doc.replace(".json", ".expected.json")).write_text(_emit(io) + "\n")
    log(f"[{doc}] exported: {len(text)} bytes, mirror vs network max diff {diff:.2e}, "
        f"best ESR {st.get('best_esr')}")
    return diff
