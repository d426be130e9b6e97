/*
 * Copies the window's current font and colours back as its own settings.
 */
#include "zell_window_attributes.h"

void zell_keep_own_attributes(wxWindow *window)
{
    window->SetOwnFont(window->GetFont());
    window->SetOwnForegroundColour(window->GetForegroundColour());
    window->SetOwnBackgroundColour(window->GetBackgroundColour());
}
