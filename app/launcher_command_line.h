#ifndef LAUNCHER_COMMAND_LINE_H
#define LAUNCHER_COMMAND_LINE_H

#include <wx/arrstr.h>

// Handles the launcher's options left to right: -h/--help writes the help
// text to the debug log and standard output and ends the process with status
// 0; -b/--beta and -u/--unbeta switch beta test mode (saved at once);
// -v/--verbose sets verbose printing; --version prints the version on
// standard output and ends with status 0; anything else is reported in the
// log and on standard error and ends the process with status 1. An argument
// matches on its first word, case-insensitively. args[0] is the program
// name.
void launcher_parse_command_line(const wxArrayString &args);

#endif
