// Shared by every fuzz target: the library's messages stay off, since
// malformed input is what the targets feed and every rejection would log.

#include "zell_debug_log.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    debug_level = 0;
    return 0;
}
