#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The editor's own drop-down menu, drawn inside the plug-in window: actions,
// check toggles, radio choices, separators and sub-menu headers. Hovering a
// header opens a second panel beside this one with the rows of its group. The
// panel closes on a click outside, Escape, loss of keyboard focus, or after an
// action row is chosen.
class OptionsPanel : public juce::Component
{
public:
    enum ItemKind : int
    {
        Action = 0,
        Toggle = 1,
        Radio = 2,
        Separator = 3,
        Submenu = 4
    };

    struct Item
    {
        juce::String text;
        ItemKind kind = Action;
        bool ticked = false;
        bool enabled = true;
        // Radio rows with the same number form one group.
        int radioGroup = 0;
        // A Submenu row: the group it opens. Any other row: the group whose
        // sub-panel shows it (empty: a row of this panel).
        juce::String groupKey;
        std::function<void()> action;
    };

    OptionsPanel();
    ~OptionsPanel() override;

    void clearItems();
    void addItem (Item item);
    void addSeparator (const juce::String& groupKey = {});
    void addSubmenu (const juce::String& text, const juce::String& groupKey);
    // Sets one row's mark, and its copy's in an open sub-panel: for a menu
    // whose owner corrects a mark after the row's action.
    void setTicked (int index, bool ticked);

    void openSubmenusToLeft() noexcept { opensRight = false; }
    void setOnDismiss (std::function<void()> callback) { onDismiss = std::move (callback); }

    // Opens with the right edge at rightX and the top at topY (the parent's
    // coordinates), kept above bottomLimit, and takes keyboard focus.
    void showAt (int rightX, int topY, int bottomLimit);
    void dismiss();

    // Index into the rows of the visible row at y (x is not looked at), or -1.
    int getItemIndexAt (juce::Point<float> position) const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusLost (FocusChangeType) override;

    const std::vector<Item>& getItems() const noexcept { return items; }
    int getHoveredRow() const noexcept { return hoveredRow; }
    float getScrollOffset() const noexcept { return scrollOffset; }
    int getContentHeight() const noexcept { return contentHeight; }
    bool opensSubmenusToRight() const noexcept { return opensRight; }
    OptionsPanel* getSubPanel() const noexcept { return subPanel.get(); }
    const juce::String& getOpenGroupKey() const noexcept { return openGroupKey; }

    // True when `component` is this panel, its open sub-panel, or inside
    // either: the focus check and the editor's outside-click test use it.
    bool containsComponent (const juce::Component* component) const;

    // The editor's display scale, written before each showing.
    float scale = 1.0f;

private:
    bool isShownHere (const Item& item) const noexcept;
    float rowHeight (const Item& item) const noexcept;
    int computeContentHeight() const;
    float rowTop (int index) const;
    void openSubmenu (int index);
    void chooseRow (int index);
    void applyToggleOrRadio (int index);
    void refreshCopiedTicks();
    void checkFocusAfterLoss();
    OptionsPanel& rootPanel() noexcept;

    bool opensRight = true;
    float scrollOffset = 0.0f;
    int contentHeight = 0;
    int hoveredRow = -1;
    std::vector<Item> items;
    std::function<void()> onDismiss;
    std::unique_ptr<OptionsPanel> subPanel;
    juce::String openGroupKey;

    // In a sub-panel: the panel that opened it and, per copied row, the index
    // of the row it was copied from, so that a click changes the real row.
    OptionsPanel* owner = nullptr;
    std::vector<int> sourceRows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OptionsPanel)
};
