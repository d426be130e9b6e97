#ifndef SKIFF_SPAWN_H
#define SKIFF_SPAWN_H

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

// Starts a program (looked up on PATH) with standard input from /dev/null,
// its output appended to output_path and the given variables set. The pid,
// or -1 when fork failed.
pid_t skiff_spawn(const std::vector<std::string> &argv, const std::string &output_path,
                  const std::map<std::string, std::string> &variables = {});

#endif
