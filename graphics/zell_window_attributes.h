#ifndef ZELL_WINDOW_ATTRIBUTES_H
#define ZELL_WINDOW_ATTRIBUTES_H

#include <wx/window.h>

// Fixes the window's font and colours as its own. Every drawing context made
// for a paint asks for them, and unset, each ask queries the toolkit's theme
// anew. As the window's own (not inherited ones) they pass to no child.
void zell_keep_own_attributes(wxWindow *window);

#endif
