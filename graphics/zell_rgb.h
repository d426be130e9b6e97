#ifndef ZELL_RGB_H
#define ZELL_RGB_H

// A colour as three ints, each meant as 0-255; the drawing routines store
// the low 8 bits of whatever they write.
struct zell_rgb {
    int red;
    int green;
    int blue;
};

#endif
