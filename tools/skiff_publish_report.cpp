/*
 * Formats the publisher's messages. skiff_publish_printable rewrites bytes below 0x20 and 0x7f as
 * \xNN and passes every other byte unchanged, and skiff_publish_fail prints one prefixed line and
 * returns 0.
 */
#include "skiff_publish_report.h"

#include <stdio.h>

const char skiff_publish_program[] = "skiff_publish";

std::string skiff_publish_printable(const std::string &name)
{
    std::string shown;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\x%02x", c);
            shown += escape;
        } else {
            shown += (char)c;
        }
    }
    return shown;
}

int skiff_publish_fail(const std::string &message)
{
    fprintf(stderr, "%s: %s\n", skiff_publish_program, message.c_str());
    return 0;
}
