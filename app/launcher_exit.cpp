/*
 * Forwards the launcher's immediate exit to the process helper.
 */
#include "launcher_exit.h"

#include "zell_process.h"

void launcher_exit_now(int status)
{
    zell_exit_now(status);
}
