// Arbitrary bytes as a trusted comment. What the parser accepts must begin
// with the three fields written back in their one canonical form, within
// their bounds.

#include <inttypes.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "ovu_signed_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text((const char *)data, size);
    ovu_trusted_comment comment;
    if (!ovu_parse_trusted_comment(text.c_str(), &comment))
        return 0;
    if (comment.version < 1 || comment.version > (uint64_t)INT64_MAX || comment.expires < 0 || comment.size < 0 ||
        comment.size > OVU_SIGNED_MANIFEST_LIMIT)
        abort();
    char canonical[128];
    int length = snprintf(canonical, sizeof canonical, "skiff-manifest version=%" PRIu64 " expires=%" PRId64
                          " size=%" PRId64, comment.version, comment.expires, comment.size);
    if (text.compare(0, (size_t)length, canonical) != 0)
        abort();
    // Whatever follows is " name=value" fields only.
    const char *rest = text.c_str() + length;
    if (*rest != '\0' && (*rest != ' ' || strchr(rest, '=') == nullptr))
        abort();
    return 0;
}
