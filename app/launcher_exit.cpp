#include "launcher_exit.h"

#include <stdio.h>
#include <unistd.h>

void launcher_exit_now(int status)
{
    fflush(nullptr);
    _exit(status);
}
