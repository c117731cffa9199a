/*
 * Wraps an alert window that remembers its owner through a SafePointer and listens for that
 * owner's deletion to close itself. It owns its message component while the base class only holds
 * a plain pointer to it, so the component is always taken out of the base's list before being
 * replaced or destroyed.
 */
#include "editor/dialogs/FixedAlertWindow.h"

FixedAlertWindow::FixedAlertWindow (const juce::String& title, const juce::String& message, juce::Component* ownerToUse)
    : juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon), owner (ownerToUse)
{
    // With no owner, no listener is registered and the window never closes itself.
    if (ownerToUse != nullptr)
        ownerToUse->addComponentListener (this);
}

FixedAlertWindow::~FixedAlertWindow()
{
    // This runs while the member still owns the component, before the base destructor could reach
    // the pointer it holds.
    setMessageComponent (nullptr);
    if (auto* component = owner.getComponent())
        component->removeComponentListener (this);
}

void FixedAlertWindow::setMessageComponent (std::unique_ptr<juce::Component> component)
{
    // The base keeps a plain pointer to its custom components: take the old
    // one out before it is deleted.
    for (int i = getNumCustomComponents(); --i >= 0;)
        if (getCustomComponent (i) == messageComponent.get())
            removeCustomComponent (i);
    messageComponent = std::move (component);
    if (messageComponent != nullptr)
        addCustomComponent (messageComponent.get());
}

void FixedAlertWindow::componentBeingDeleted (juce::Component& component)
{
    component.removeComponentListener (this);
    if (isCurrentlyModal (false))
        exitModalState (0);
}

int FixedAlertWindow::centreModalWindowsOf (juce::Component& ownerComponent)
{
    int centred = 0;
    // With two editors, each showing one dialog, each editor centres only its own dialog and the
    // call returns 1.
    for (int i = juce::Component::getNumCurrentlyModalComponents(); --i >= 0;)
        if (auto* window = dynamic_cast<FixedAlertWindow*> (juce::Component::getCurrentlyModalComponent (i)))
            if (window->getOwner() == &ownerComponent)
            {
                window->centreAroundComponent (&ownerComponent, window->getWidth(), window->getHeight());
                ++centred;
            }
    return centred;
}
