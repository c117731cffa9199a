#include "processor/StateElement.h"

#include <cmath>

namespace
{
bool isDigit (juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

// [+-] digits [. digits] [e [+-] digits], or the same with no digits before
// the point; nothing else, not even trailing characters.
bool isCompleteDecimalNumber (const juce::String& text)
{
    auto p = text.getCharPointer();
    if (*p == '+' || *p == '-')
        ++p;

    int mantissaDigits = 0;
    while (isDigit (*p))
    {
        ++p;
        ++mantissaDigits;
    }
    if (*p == '.')
    {
        ++p;
        while (isDigit (*p))
        {
            ++p;
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (! isDigit (*p))
            return false;
        while (isDigit (*p))
            ++p;
    }
    return p.isEmpty();
}

std::optional<double> finiteOrNothing (double value)
{
    if (std::isfinite (value))
        return value;
    return std::nullopt;
}
} // namespace

void removeLegacyStateEntries (juce::ValueTree& state)
{
    static const juce::Identifier legacyChildren[] = { "hybridMode", "professionalMode", "bypassMasterLink" };
    static const juce::Identifier legacyProperties[] = { "professionalWarningShown", "useFiLMHybrid" };

    for (int i = state.getNumChildren(); --i >= 0;)
    {
        const auto type = state.getChild (i).getType();
        for (const auto& legacy : legacyChildren)
            if (type == legacy)
            {
                state.removeChild (i, nullptr);
                break;
            }
    }

    for (const auto& legacy : legacyProperties)
        state.removeProperty (legacy, nullptr);
}

std::optional<double> readStateNumber (const juce::var& value, bool acceptWords)
{
    if (value.isBool())
        return (bool) value ? 1.0 : 0.0;
    if (value.isInt() || value.isInt64() || value.isDouble())
        return finiteOrNothing ((double) value);
    if (! value.isString())
        return std::nullopt;

    const auto text = value.toString().trim();
    if (acceptWords)
    {
        if (text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("yes"))
            return 1.0;
        if (text.equalsIgnoreCase ("false") || text.equalsIgnoreCase ("no"))
            return 0.0;
    }
    if (! isCompleteDecimalNumber (text))
        return std::nullopt;
    return finiteOrNothing (text.getDoubleValue());
}

void sanitiseParameterValues (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
{
    static const juce::Identifier idKey ("id"), valueKey ("value");

    // The parameter tree takes a parameter's value from any child whose "id"
    // names it, whatever the child's tag, so every such child is checked.
    for (auto child : state)
    {
        if (! child.hasProperty (valueKey))
            continue;

        const auto id = child.getProperty (idKey).toString();
        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr)
            continue;

        const auto stored = readStateNumber (child.getProperty (valueKey));
        if (! stored.has_value())
        {
            const auto current = parameter->convertFrom0to1 (parameter->getValue());
            child.setProperty (valueKey, current, nullptr);
            continue;
        }

        const auto& range = parameter->getNormalisableRange();
        const auto clamped = juce::jlimit ((double) range.start, (double) range.end, *stored);
        if (clamped != *stored)
            child.setProperty (valueKey, clamped, nullptr);
    }
}

std::unique_ptr<juce::XmlElement> parseStateDocument (const juce::String& text, const juce::String& rootTag)
{
    // Parsed from text alone, so a document cannot make the parser read
    // other files (external DTDs).
    // JUCE 7.0.5's reader never returns on a processing instruction followed
    // by text inside an element (<a><?x?>b</a>); states never carry one
    // after the XML declaration, so such a text is refused.
    const int declarationEnd = text.trimStart().startsWith ("<?xml") ? text.indexOf ("?>") + 2 : 0;
    if (text.indexOf (declarationEnd, "<?") >= 0)
        return nullptr;
    juce::XmlDocument document (text);
    auto root = document.getDocumentElement();
    if (root == nullptr || document.getLastParseError().isNotEmpty())
        return nullptr;
    if (! root->getTagName().equalsIgnoreCase (rootTag))
        return nullptr;
    return root;
}
