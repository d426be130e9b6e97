// Arbitrary bytes as "launcher.cfg", read the way the launcher reads it at
// start-up: the header line, then the XML elements through the XML reader.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "launcher_config_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    FILE *file = fmemopen((void *)data, size, "r");
    if (file == nullptr)
        return 0;
    read_system_config_stream(file);
    fclose(file);
    return 0;
}
