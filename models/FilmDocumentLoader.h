#pragma once

#include "models/FilmModelBank.h"

// The text of one embedded JSON document as the resource table hands it out.
// A null pointer or a size of 2 bytes or less means the document is missing.
struct FilmDocumentText
{
    const char* data = nullptr;
    int size = 0;
};

// Loaders of the FiLM model documents: one JSON object per stage and pattern
// with the members "conv<i>.weight" ([out][in][tap], tap 2 the current frame),
// "conv<i>.bias", "res_proj.weight", "res_proj.bias", "film.weight",
// "film.bias", "linear.weight", "linear.bias" and "__metadata__" (read:
// "num_layers", "norm_factor").
//
// Every shape is checked against the bank's variant before anything is laid
// into a model, and every value must be a number that stays finite as a float;
// a document that fails any check leaves the stage not loaded and its models
// untouched. A "norm_factor" must be finite and positive; one read before a
// later failure keeps its value, as the stage's flag alone says whether the
// stage may run. Nothing here throws or reports; run it once, before audio.

// Fills both tube models and the tube head, sets tubeNormFactor and, when the
// whole document is valid, tubeLoaded. A missing or empty document is not
// read at all. Returns whether this document loaded.
template <int Layers, int Channels>
bool loadFilmTube (FilmModelBank<Layers, Channels>& bank, FilmDocumentText tube);

// Fills the pattern A and B models and heads from their two documents; both
// must be present, else neither is read. Sets transNormFactorA and
// transNormFactorB and, when both documents are valid, transLoaded. Returns
// whether the transformer stage loaded.
template <int Layers, int Channels>
bool loadFilmTransformer (FilmModelBank<Layers, Channels>& bank, FilmDocumentText patternA, FilmDocumentText patternB);

// Both of the above for one bank: the tube document, then the pair of transformer documents.
template <int Layers, int Channels>
void loadFilmBank (FilmModelBank<Layers, Channels>& bank, FilmDocumentText tube,
                   FilmDocumentText patternA, FilmDocumentText patternB);

extern template bool loadFilmTube (FilmHybridBank&, FilmDocumentText);
extern template bool loadFilmTube (FilmHybridPlusBank&, FilmDocumentText);
extern template bool loadFilmTube (FilmHybridMinusBank&, FilmDocumentText);
extern template bool loadFilmTransformer (FilmHybridBank&, FilmDocumentText, FilmDocumentText);
extern template bool loadFilmTransformer (FilmHybridPlusBank&, FilmDocumentText, FilmDocumentText);
extern template bool loadFilmTransformer (FilmHybridMinusBank&, FilmDocumentText, FilmDocumentText);
extern template void loadFilmBank (FilmHybridBank&, FilmDocumentText, FilmDocumentText, FilmDocumentText);
extern template void loadFilmBank (FilmHybridPlusBank&, FilmDocumentText, FilmDocumentText, FilmDocumentText);
extern template void loadFilmBank (FilmHybridMinusBank&, FilmDocumentText, FilmDocumentText, FilmDocumentText);
