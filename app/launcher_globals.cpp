/*
 * Defines the launcher's process-wide version, paths and executable list; build_launcher_paths
 * derives all three paths from the configuration directory.
 */
#include "launcher_globals.h"

#include "zell_config_directory.h"

const char launcher_version[] = "1.096-g64-rc5";

zell_fixed_string local_manifest_path;
zell_fixed_string executables_directory_path;
zell_fixed_string crash_detect_file_path;

// Zero until the first load_executable_list(): no entries, nothing to release.
zell_string_list executable_list;

static void build_path(zell_fixed_string *path, const char *directory, const char *suffix)
{
    path->set(directory);
    path->append(suffix);
}

int build_launcher_paths()
{
    const char *directory = zell_client_get_config_directory();
    // Cleared before the directory check, so a missing directory leaves all three paths empty
    // rather than stale from an earlier call.
    local_manifest_path.clear();
    executables_directory_path.clear();
    crash_detect_file_path.clear();
    if (directory == nullptr)
        return 0;
    build_path(&local_manifest_path, directory, "/executables/update_manifest.lst");
    build_path(&executables_directory_path, directory, "/executables");
    build_path(&crash_detect_file_path, directory, "/bootname.txt");
    return 1;
}
