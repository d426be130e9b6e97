#ifndef SKIFF_PUBLISH_REPORT_H
#define SKIFF_PUBLISH_REPORT_H

#include <string>

// How the publisher speaks: errors on standard error, each prefixed with the
// program's name; names shown with control bytes escaped.

extern const char skiff_publish_program[];

// The name as it can be shown on a terminal: control bytes as \xNN.
std::string skiff_publish_printable(const std::string &name);

// Writes "skiff_publish: message" to standard error; returns 0, so that a
// failing step can end with `return skiff_publish_fail(...)`.
int skiff_publish_fail(const std::string &message);

#endif
