#ifndef LAUNCHER_GLOBALS_H
#define LAUNCHER_GLOBALS_H

#include "zell_fixed_string.h"
#include "zell_string_list.h"

// Process-wide state of the launcher: there is one launcher per process.

// Shown in the options view, passed to the client, written to launcher.cfg.
extern const char launcher_version[];

// Paths inside the configuration directory, empty until
// build_launcher_paths() has run.
extern zell_fixed_string local_manifest_path;
extern zell_fixed_string executables_directory_path;
extern zell_fixed_string crash_detect_file_path;

// Installed client executables, newest first; the texts belong to the boot
// selection's manifest.
extern zell_string_list executable_list;

// Builds the three paths from the configuration directory. 1, or 0 when no
// configuration directory has been set up (the paths are then left empty).
int build_launcher_paths();

#endif
