#ifndef LAUNCHER_SPLASH_H
#define LAUNCHER_SPLASH_H

#include "zell_bitmap.h"

// The splash picture behind the main window's text, decoded once at start-up
// from the PNG embedded in the program; never freed. Null when decoding failed.
extern zell_bitmap *splash_image;

// Registers the PNG handler and decodes the embedded picture into
// splash_image. 1 on success, 0 (logged) when the picture can't be decoded.
int load_splash_image();

#endif
