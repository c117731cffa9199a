#include "processor/StateElement.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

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
// A repeated attribute reaches the tree twice; getProperty reads the first,
// and so does everything that later reads the state.
void copyFirstOfEachProperty (const juce::ValueTree& from, juce::ValueTree& to)
{
    for (int i = 0; i < from.getNumProperties(); ++i)
    {
        const auto name = from.getPropertyName (i);
        if (! to.hasProperty (name))
            to.setProperty (name, from.getProperty (name), nullptr);
    }
}

juce::ValueTree withoutRepeatedProperties (const juce::ValueTree& tree)
{
    juce::ValueTree copy (tree.getType());
    copyFirstOfEachProperty (tree, copy);
    for (const auto& child : tree)
        copy.appendChild (withoutRepeatedProperties (child), nullptr);
    return copy;
}

// A state nests 2 levels deep (the root and one entry per parameter) and its
// root carries a few dozen attributes. The framework's XML reader descends
// one call per level, so 20000 levels overflow a 1 MB thread stack; and the
// tree is built by looking each attribute up among the ones before it, so
// 100000 attributes on one element take seconds to load and to save again.
constexpr int maximumStateNesting = 32;
constexpr int maximumStateAttributes = 1024;

using TextPointer = juce::String::CharPointerType;

bool isNameCharacter (juce::juce_wchar c)
{
    // The reader's name characters, restricted to ASCII: a state's names are.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit (c) || c == '_' || c == '-' || c == ':'
           || c == '.';
}

bool startsWith (TextPointer p, const char* literal)
{
    for (; *literal != 0; ++literal, ++p)
        if (*p != (juce::juce_wchar) *literal)
            return false;
    return true;
}

// Moves past the first `terminator` at or after p; false when there is none.
bool skipPast (TextPointer& p, const char* terminator)
{
    const auto at = p.indexOf (juce::CharPointer_ASCII (terminator));
    if (at < 0)
        return false;
    p += at + (int) std::strlen (terminator);
    return true;
}

// p stands on '&'. The reader takes whatever lies between a '&' and the next
// ';' as a reference, even across quotes and markup, and expands a name it
// does not know (or one the document declares) as markup of its own; only
// the references a writer produces are read here, exactly as the reader
// reads them: the five named ones (in any case) and &#digits; / &#xhex;.
bool skipReference (TextPointer& p)
{
    ++p;
    for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
    {
        const auto length = (int) std::strlen (name);
        if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) == 0)
        {
            p += length;
            return true;
        }
    }
    if (*p != '#')
        return false;
    ++p;
    const bool hex = *p == 'x' || *p == 'X';
    if (hex)
        ++p;
    int digits = 0;
    for (; hex ? juce::CharacterFunctions::getHexDigitValue (*p) >= 0 : isDigit (*p); ++p)
        ++digits;
    // The reader gives up after 8 hex or 12 decimal digits.
    if (*p != ';' || digits == 0 || digits > (hex ? 8 : 12))
        return false;
    ++p;
    return true;
}

// Walks the markup the way the framework's XML reader will (the root element
// and what stands before it) and says whether the text stays within the
// nesting and attribute limits. Anything the walk cannot follow exactly as
// the reader would (a document type declaration, an unknown reference, an
// unquoted value, markup inside a start tag) counts as outside them: a state
// never holds it, and a walk that lost step with the reader could miss
// nesting the reader then descends into.
bool isWithinStateLimits (const juce::String& text)
{
    auto p = text.getCharPointer();
    int depth = 0;
    for (;;)
    {
        const auto c = *p;
        if (c == 0)
            return false; // before the root, or inside it: the reader fails too
        if (c == '&')
        {
            if (depth == 0 || ! skipReference (p))
                return false;
            continue;
        }
        if (c != '<')
        {
            if (depth == 0 && ! juce::CharacterFunctions::isWhitespace (c))
                return false;
            ++p;
            continue;
        }

        if (startsWith (p, "<!--"))
        {
            p += 4;
            if (! skipPast (p, "-->"))
                return false;
            continue;
        }
        if (startsWith (p, "<?"))
        {
            p += 2;
            if (! skipPast (p, "?>"))
                return false;
            continue;
        }
        if (depth > 0 && startsWith (p, "<![CDATA["))
        {
            p += 9;
            if (! skipPast (p, "]]>"))
                return false;
            continue;
        }
        if (depth > 0 && p[1] == '/')
        {
            // The reader ends an element at the next '>', whatever its name;
            // without one it closes every open element and reads no further.
            if (! skipPast (p, ">") || --depth == 0)
                return true;
            continue;
        }
        if (! isNameCharacter (p[1]))
            return false;

        // A start tag: its name, then name="value" or name='value' pairs.
        for (++p; isNameCharacter (*p); ++p) {}
        for (int attributes = 0;;)
        {
            while (juce::CharacterFunctions::isWhitespace (*p))
                ++p;
            if (*p == '/' && p[1] == '>')
            {
                p += 2;
                if (depth == 0)
                    return true; // the root, empty; the reader stops after it
                break;
            }
            if (*p == '>')
            {
                ++p;
                if (++depth > maximumStateNesting)
                    return false;
                break;
            }
            if (! isNameCharacter (*p) || ++attributes > maximumStateAttributes)
                return false;
            while (isNameCharacter (*p))
                ++p;
            while (juce::CharacterFunctions::isWhitespace (*p))
                ++p;
            if (*p != '=')
                return false;
            ++p;
            while (juce::CharacterFunctions::isWhitespace (*p))
                ++p;
            const auto quote = *p;
            if (quote != '"' && quote != '\'')
                return false;
            for (++p; *p != quote;)
            {
                if (*p == 0)
                    return false;
                if (*p != '&')
                    ++p;
                else if (! skipReference (p))
                    return false;
            }
            ++p;
        }
    }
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

    // A repeated attribute reaches the tree twice and removeProperty takes
    // out one at a time; a copy left behind would be saved again.
    for (const auto& legacy : legacyProperties)
        while (state.hasProperty (legacy))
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

juce::ValueTree rebuildStateElement (const juce::ValueTree& stored, juce::AudioProcessorValueTreeState& parameters)
{
    static const juce::Identifier idKey ("id"), valueKey ("value"), paramType ("PARAM");

    juce::ValueTree rebuilt (stateRootTag);
    copyFirstOfEachProperty (stored, rebuilt);

    struct Entry
    {
        juce::RangedAudioParameter* parameter = nullptr;
        juce::var value;
        bool readable = false;
        bool written = false;
    };
    std::vector<Entry> entries; // in the order the state names the parameters

    const auto findEntry = [&entries] (const juce::RangedAudioParameter* parameter) -> Entry*
    {
        for (auto& entry : entries)
            if (entry.parameter == parameter)
                return &entry;
        return nullptr;
    };

    // The parameter tree binds a parameter to any child whose "id" names it,
    // whatever the tag, so every child is looked at.
    for (const auto& child : stored)
    {
        auto* parameter = parameters.getParameter (child.getProperty (idKey).toString());
        if (parameter == nullptr)
            continue;

        auto* entry = findEntry (parameter);
        if (entry == nullptr)
            entry = &entries.emplace_back (Entry { parameter, {}, false, false });
        if (entry->readable || ! child.hasProperty (valueKey))
            continue;

        const auto& storedValue = child.getProperty (valueKey);
        const auto number = readStateNumber (storedValue);
        if (! number.has_value())
        {
            // Nothing readable yet: the parameter keeps what it has.
            if (entry->value.isVoid())
                entry->value = parameter->convertFrom0to1 (parameter->getValue());
            continue;
        }

        const auto& range = parameter->getNormalisableRange();
        const auto clamped = juce::jlimit ((double) range.start, (double) range.end, *number);
        // A value in range is kept as it was written, so that it saves again
        // exactly as it came.
        entry->value = clamped == *number ? storedValue : juce::var (clamped);
        entry->readable = true;
    }

    const auto paramElement = [] (const Entry& entry)
    {
        const auto value = entry.value.isVoid()
                               ? juce::var (entry.parameter->convertFrom0to1 (entry.parameter->getDefaultValue()))
                               : entry.value;
        juce::ValueTree param (paramType);
        param.setProperty (idKey, entry.parameter->paramID, nullptr);
        param.setProperty (valueKey, value, nullptr);
        return param;
    };

    // Each parameter's element stands where the state first named it;
    // children naming no parameter (a newer version's, say) stay as they were.
    for (const auto& child : stored)
    {
        auto* parameter = parameters.getParameter (child.getProperty (idKey).toString());
        if (parameter == nullptr)
            rebuilt.appendChild (withoutRepeatedProperties (child), nullptr);
        else if (auto* entry = findEntry (parameter); ! entry->written)
        {
            rebuilt.appendChild (paramElement (*entry), nullptr);
            entry->written = true;
        }
    }

    for (auto* parameter : parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && findEntry (ranged) == nullptr)
            rebuilt.appendChild (paramElement (Entry { ranged, {}, false, true }), nullptr);

    return rebuilt;
}

std::optional<juce::String> stateTextFromBytes (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return juce::String();
    if (numBytes > (size_t) std::numeric_limits<int>::max())
        return std::nullopt;

    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (numBytes >= 2
        && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
            || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
        return juce::String::createStringFromData (data, (int) numBytes);

    const auto* text = static_cast<const char*> (data);
    if (numBytes >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
    {
        text += 3;
        numBytes -= 3;
    }
    // The text ends at a NUL, as a reader of it would end; what follows is
    // never looked at.
    numBytes = (size_t) (std::find (text, text + numBytes, '\0') - text);
    if (! juce::CharPointer_UTF8::isValidString (text, (int) numBytes))
        return std::nullopt;
    return juce::String::fromUTF8 (text, (int) numBytes);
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
    if (! isWithinStateLimits (text))
        return nullptr;
    juce::XmlDocument document (text);
    auto root = document.getDocumentElement();
    if (root == nullptr || document.getLastParseError().isNotEmpty())
        return nullptr;
    if (! root->getTagName().equalsIgnoreCase (rootTag))
        return nullptr;
    return root;
}
