#pragma once

#include <functional>

class TessivarProcessor;

// What the save and load buttons open: by default the processor's own file
// choosers. Everything that opens one goes through here, so tests replace
// the choosers with a function that picks a file at once and never wait on
// a dialog.
namespace PresetDialogs
{
using Chooser = std::function<void (TessivarProcessor&)>;

struct Choosers
{
    Chooser save;
    Chooser load;
};

// The choosers in use.
Choosers& choosers();

// Replacements for the lifetime of the object, for tests.
class ScopedChoosers
{
public:
    explicit ScopedChoosers (Choosers replacement);
    ~ScopedChoosers();

private:
    Choosers previous;
};

void save (TessivarProcessor& processor);
void load (TessivarProcessor& processor);
} // namespace PresetDialogs
