#pragma once

#include "editor/widgets/OptionsPanel.h"

// Drives an OptionsPanel as the pointer does: the panel sits in a host the
// size of the editor (its sub-panels open there), rows are found by text,
// group rows are reached through their sub-menu header.
class PanelClicks
{
public:
    explicit PanelClicks (OptionsPanel& panelToDrive) : panel (panelToDrive)
    {
        host.setSize (1078, 850);
        host.addChildComponent (panel);
    }

    ~PanelClicks() { host.removeAllChildren(); }

    void show() { panel.showAt (1000, 40, host.getHeight()); }

    // The host with the panel and any open sub-panel, as drawn.
    juce::Image snapshot() { return host.createComponentSnapshot (host.getLocalBounds()); }

    // Index of the row with this text (and group), or -1.
    static int rowOf (const OptionsPanel& target, const juce::String& text, const juce::String& groupKey = {})
    {
        const auto& items = target.getItems();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].text == text && items[i].groupKey == groupKey)
                return (int) i;
        return -1;
    }

    // Clicks the row with this text: in the panel itself, or, for a row of a
    // group, in the sub-panel its header opens. False when there is no such
    // visible row.
    bool click (const juce::String& text)
    {
        if (const int row = rowOf (panel, text); row >= 0)
            return clickRowOf (panel, row);

        for (const auto& item : panel.getItems())
            if (item.kind != OptionsPanel::Submenu && item.text == text && item.groupKey.isNotEmpty())
            {
                if (! openGroup (item.groupKey))
                    return false;
                auto* sub = panel.getSubPanel();
                const int row = sub != nullptr ? rowOf (*sub, text) : -1;
                return row >= 0 && clickRowOf (*sub, row);
            }
        return false;
    }

    // Hovers the header of a group, which opens its sub-panel.
    bool openGroup (const juce::String& groupKey)
    {
        const int header = headerOf (groupKey);
        return header >= 0 && send (panel, header, false);
    }

private:
    int headerOf (const juce::String& groupKey) const
    {
        const auto& items = panel.getItems();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].kind == OptionsPanel::Submenu && items[i].groupKey == groupKey)
                return (int) i;
        return -1;
    }

    static bool clickRowOf (OptionsPanel& target, int row) { return send (target, row, true); }

    // A mouse move (hover) or press in the middle of the row.
    static bool send (OptionsPanel& target, int row, bool press)
    {
        for (float y = 0.5f; y < (float) target.getHeight(); y += 1.0f)
            if (target.getItemIndexAt ({ 20.0f, y }) == row)
            {
                const juce::Point<float> at { 20.0f, y + 4.0f };
                const auto now = juce::Time::getCurrentTime();
                const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), at,
                                              press ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)
                                                    : juce::ModifierKeys(),
                                              0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now, at, now, 1, false);
                if (press)
                    target.mouseDown (event);
                else
                    target.mouseMove (event);
                return true;
            }
        return false;
    }

    OptionsPanel& panel;
    juce::Component host;
};
