// Stand-in for the game client that the launcher installs and starts.
//
// It prints the command line the launcher gave it (its bare name, "-l", the
// launcher version) and, as a healthy client does once it runs well, empties
// the launcher's crash-detect file so the next launch may start this build
// again. The "crashy" build (SKIFF_DEMO_CLIENT_CRASHES) ends with status 1
// before that, so the crash-detect file keeps naming it and the next launch
// falls back to an older build.
//
// The launcher starts the client from its executables directory inside the
// configuration directory, so the crash-detect file is found next to that
// directory rather than through HOME.

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace {

const char crash_detect_name[] = "bootname.txt";

#ifdef SKIFF_DEMO_CLIENT_CRASHES
const bool crashes = true;
#else
const bool crashes = false;
#endif

// The configuration directory: the parent of the folder holding this program.
std::string config_directory()
{
    char exe[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0)
        return std::string();
    std::string path(exe, (size_t)length);
    for (int level = 0; level < 2; level++) {
        size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0)
            return std::string();
        path.erase(slash);
    }
    return path;
}

// Empties the crash-detect file; a missing file has nothing to clear.
int clear_crash_detect_file(const std::string &path)
{
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0)
        return 0;
    close(fd);
    return 1;
}

void print_command_line(int argc, char **argv)
{
    printf("skiff demo client: started with %d arguments:\n", argc);
    for (int i = 0; i < argc; i++)
        printf("skiff demo client:   argument %d: '%s'\n", i, argv[i]);
}

}  // namespace

int main(int argc, char **argv)
{
    print_command_line(argc, argv);
    if (argc != 3 || strcmp(argv[1], "-l") != 0) {
        printf("skiff demo client: expected NAME -l LAUNCHER_VERSION, giving up.\n");
        return 2;
    }
    printf("skiff demo client: build '%s', started by launcher version '%s'.\n", argv[0], argv[2]);
    if (crashes) {
        printf("skiff demo client: this build crashes before it runs well; "
               "the crash-detect file still names it.\n");
        return 1;
    }
    std::string dir = config_directory();
    std::string crash_detect = dir.empty() ? std::string() : dir + "/" + crash_detect_name;
    if (!crash_detect.empty() && clear_crash_detect_file(crash_detect))
        printf("skiff demo client: running well; emptied the crash-detect file '%s'.\n",
               crash_detect.c_str());
    else
        printf("skiff demo client: running well; no crash-detect file to empty.\n");
    return 0;
}
