#ifndef LAUNCHER_CONFIG_FILE_H
#define LAUNCHER_CONFIG_FILE_H

#include <stdio.h>

#include <atomic>

// The launcher's one persistent setting, beta test mode, kept in
// "launcher.cfg" in the configuration directory together with the version of
// the launcher that wrote the file.

// 0 off, anything else on. Written on the GUI thread only; the updater thread
// reads it, so it is atomic like the other flags the two threads share.
extern std::atomic<int> beta_test_enable;

int get_beta_test_enable();

// Stores the value and saves the file when it differs from the previous one.
void set_beta_test_enable(int value);

// Reads the file; rewrites it when it is missing, unreadable or written by
// another launcher version.
void load_system_config_file();

// Reads the settings from an open file in the format of "launcher.cfg": the
// header line, then the elements. Decides nothing about saving.
void read_system_config_stream(FILE *file);

// Writes the running version and the current setting. The file is replaced
// only once the whole new text has been written and closed.
void save_system_config_file();

#endif
