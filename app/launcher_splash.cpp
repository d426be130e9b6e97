#include "launcher_splash.h"

#include <stddef.h>

#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "zell_debug_log.h"

// Generated at build time from the painted picture.
extern const unsigned char skiff_splash_png[];
extern const size_t skiff_splash_png_size;

zell_bitmap *splash_image = nullptr;

int load_splash_image()
{
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream stream(skiff_splash_png, skiff_splash_png_size);
    wxImage image;
    // A broken picture is reported here, not in a dialog box.
    wxLogNull no_dialog;
    if (!image.LoadFile(stream, wxBITMAP_TYPE_PNG)) {
        zell_debug_message("Error in load_splash_image(), unable to decode the embedded splash picture.",
                           ZELL_MSG_RUNTIME);
        return 0;
    }
    // The PNG reader drops an alpha channel that is opaque everywhere; the
    // bitmap needs one for its 32-bit pixel access.
    if (!image.HasAlpha())
        image.InitAlpha();
    splash_image = new zell_bitmap(image);
    return 1;
}
