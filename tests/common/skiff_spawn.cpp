/*
 * Forks, and the parent gets the child's pid, or -1, back at once. The child reads /dev/null,
 * appends stdout and stderr to output_path, sets the variables in its own environment only and
 * runs argv through PATH. It exits 126 when a file won't open and 127 when exec fails.
 */
#include "skiff_spawn.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

pid_t skiff_spawn(const std::vector<std::string> &argv, const std::string &output_path,
                  const std::map<std::string, std::string> &variables)
{
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    int out = open(output_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    int in = open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0)
        _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    for (const auto &variable : variables)
        setenv(variable.first.c_str(), variable.second.c_str(), 1);
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}
