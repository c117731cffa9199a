#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <unordered_map>

// The hover descriptions of the editor's knobs and controls, each in English
// and Japanese. A text is the English part, a blank line, then the Japanese
// part; neither part holds a newline of its own, so the first newline splits
// them. Most keys are parameter IDs; the rest name a display or a button.
using HelpTextTable = std::unordered_map<juce::String, juce::String>;

// The 49 texts, a new table each call (the editor builds it once, binds its
// components and drops it).
HelpTextTable getHelpTexts();

// One text split at its first newline; without one, all of it is English.
struct HelpTextParts
{
    juce::String english;
    juce::String japanese;
};
HelpTextParts splitHelpText (const juce::String& text);

// A control and the key of its text.
struct HelpBinding
{
    const char* key;
    juce::Component* component;
};

// Looks every key up in `texts` and stores the text under its component, in
// the order given, so a component bound twice keeps the last text. A key that
// is not in the table binds nothing (the control then has no help).
void bindHelpTexts (const HelpTextTable& texts,
                    std::initializer_list<HelpBinding> bindings,
                    std::unordered_map<juce::Component*, juce::String>& target);
