"""A larger network that starts as an exact copy of a smaller trained one.

Trained from scratch, the larger networks of a family came out worse than the
smaller ones in the time we could give them (the 20 x 24 FiLM stack of
transformer A validated at 1.3 where the 10 x 16 one is near 0.02), although
every function the small network computes is within their reach. Growing
starts them there: the small network's weights are copied into the first
units, channels and layers, and every added part is wired so that it cannot
reach the output yet:

- LSTM: added units get the usual random input and recurrent weights, so they
  carry a state from the first step, but their weights into the old units and
  into the dense head are zero. The old units see exactly what they saw.
- FiLM: added channels of the copied layers compute as usual, but the weights
  from them into the next layer's old channels and into the head are zero.
  Added layers get a FiLM scale and shift of zero (weights and biases), so
  their activation tanh(0) is zero: they add nothing to the skip sum and pass
  the residual on unchanged.

Each of those zeros multiplies a non-zero activation, so the first gradient
step already moves it; training then keeps whichever network validates best,
starting from the small network's own loss.
"""
import torch

from models import LstmNet, FilmNet


@torch.no_grad()
def grow_lstm(small, hidden):
    if hidden < small.hidden:
        raise ValueError("an LSTM can only grow")
    net = LstmNet(hidden, inputs=small.inputs)
    hs = small.hidden
    src, dst = small.lstm, net.lstm
    for g in range(4):
        rows_dst = slice(g * hidden, g * hidden + hs)
        rows_src = slice(g * hs, (g + 1) * hs)
        dst.weight_ih_l0[rows_dst] = src.weight_ih_l0[rows_src]
        dst.bias_ih_l0[rows_dst] = src.bias_ih_l0[rows_src]
        dst.bias_hh_l0[rows_dst] = src.bias_hh_l0[rows_src]
        dst.weight_hh_l0[rows_dst, :hs] = src.weight_hh_l0[rows_src]
        dst.weight_hh_l0[rows_dst, hs:] = 0.0
    net.linear.weight.zero_()
    net.linear.weight[:, :hs] = small.linear.weight
    net.linear.bias.copy_(small.linear.bias)
    return net


@torch.no_grad()
def grow_film(small, layers, channels):
    if layers < small.layers or channels < small.channels:
        raise ValueError("a FiLM stack can only grow")
    net = FilmNet(layers, channels)
    if net.dilations[:small.layers] != small.dilations:
        raise ValueError("the larger stack does not begin with the smaller one's dilations")
    ls, cs = small.layers, small.channels
    for i in range(ls):
        conv, old = getattr(net, f"conv{i}"), getattr(small, f"conv{i}")
        if i == 0:
            conv.weight[:cs] = old.weight
        else:
            conv.weight[:cs, :cs] = old.weight
            conv.weight[:cs, cs:] = 0.0
        conv.bias[:cs] = old.bias
    net.res_proj.weight[:cs] = small.res_proj.weight
    net.res_proj.bias[:cs] = small.res_proj.bias

    # film rows are (layer, scale | shift, channel)
    weight = net.film.weight.view(layers, 2, channels)
    bias = net.film.bias.view(layers, 2, channels)
    weight[:ls, :, :cs] = small.film.weight.view(ls, 2, cs)
    bias[:ls, :, :cs] = small.film.bias.view(ls, 2, cs)
    weight[ls:] = 0.0
    bias[ls:] = 0.0

    net.linear.weight.zero_()
    net.linear.weight[:, :cs] = small.linear.weight
    net.linear.bias.copy_(small.linear.bias)
    return net
