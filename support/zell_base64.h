#ifndef ZELL_BASE64_H
#define ZELL_BASE64_H

class zell_fixed_string;

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
// The encoders and zell_base64_decode_text append to dest and return 1 when
// dest still has room afterwards (length at most 5998), else 0; what does not
// fit is dropped.
int zell_base64_encode(zell_fixed_string *dest, const void *bytes, int count);
int zell_base64_encode_text(zell_fixed_string *dest, const char *text);
int zell_base64_decode_text(zell_fixed_string *dest, const char *text);

// Decodes text up to its end or its first "=" into buffer; returns the number
// of bytes stored, or 0 when the text is empty or does not fit.
int zell_base64_decode(unsigned char *buffer, int capacity, const char *text);

#endif
