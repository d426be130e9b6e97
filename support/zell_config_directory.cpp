/*
 * Picks the per-user configuration directory and keeps its path for the rest of the process.
 * Set-up builds up to four candidate paths from HOME and the base name. It keeps the first
 * candidate that can be created, proves writeable and passes the privacy check, and records a heap
 * copy of that path. The getter and the chdir helper both read the newest recorded copy, so a
 * successful set-up must come first; before it, the getter yields null and the chdir helper yields
 * 0.
 */
#include "zell_config_directory.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "zell_debug_log.h"
#include "zell_debug_report.h"
#include "zell_file_utils.h"
#include "zell_fixed_string.h"

namespace {

// Every successful set-up records a copy of its own and none is released: a
// pointer handed out before a later set-up keeps the text it had. The older
// copies stay chained to the newest so they remain reachable.
struct recorded_path {
    // The previous copy, linked here only so that it stays reachable.
    recorded_path *older;
    char text[ZELL_FIXED_STRING_CAPACITY];
};

recorded_path *config_path = nullptr;

int record_config_path(const char *text)
{
    recorded_path *copy = (recorded_path *)malloc(sizeof *copy);
    if (copy == nullptr) {
        zell_debug_message("Error in zell_client_set_up_config_directory(), out of memory.", ZELL_MSG_RESOURCE);
        return 0;
    }
    // snprintf cuts an over-long path to fit text rather than overrun it.
    snprintf(copy->text, sizeof copy->text, "%s", text);
    copy->older = config_path;
    config_path = copy;
    return 1;
}

// A directory that another user made or can change (a shared fallback under
// /tmp, say) is refused: files written there and programs started from it
// would be theirs to replace.
int check_candidate(const zell_fixed_string &candidate)
{
    zell_fixed_string refusal;
    // Because of the && short-circuit, the privacy check runs only when creating the directory and
    // the writeable check both passed.
    int passed = zell_create_and_check_writeable_directory(candidate.text, nullptr) &&
                 zell_is_private_directory(candidate.text, &refusal);
    zell_debug_report("Checking config directory: ", candidate.text, passed ? "" : " [FAIL]",
                ZELL_MSG_VERBOSE);
    // Only a non-empty refusal reason is logged, on top of the FAIL mark.
    if (refusal.length > 0) {
        zell_fixed_string message("zell_client_set_up_config_directory() - refused '");
        message.append(candidate.text);
        message.append("': ");
        message.append(refusal.text);
        message.append(".");
        zell_debug_message(message.text, ZELL_MSG_VERBOSE);
    }
    return passed;
}

}  // namespace

int zell_client_set_up_config_directory(const char *base_name)
{
    if (base_name == nullptr)
        return 0;
    // A second set-up is reported but not stopped. It goes on, and if it succeeds the getter
    // answers with the new path, while pointers handed out earlier keep the old text.
    if (config_path != nullptr) {
        zell_debug_message("Error in zell_client_set_up_config_directory(), attempt to change "
                           "config directory path after initial configuration.",
                           ZELL_MSG_USAGE);
        zell_fixed_string message("Old path '");
        message.append(config_path->text);
        message.append("', new base name '");
        message.append(base_name);
        message.append("'");
        zell_debug_message(message.text, ZELL_MSG_VERBOSE);
    }
    const char *home = getenv("HOME");
    if (home == nullptr) {
        zell_debug_message("Error in zell_client_set_up_config_directory(), unable to fetch home "
                           "directory - please set HOME environment variable and restart.",
                           ZELL_MSG_USAGE);
        return 0;
    }
    // Prefixes pair by index with joiners. With HOME "/h" and base "app", the candidates are
    // "/h/.app", ".app", "/tmp/app" and "app"; the second and fourth are relative to the current
    // directory.
    const char *prefixes[] = { home, "", "/tmp/", "" };
    const char *joiners[] = { "/.", ".", "", "" };
    for (int i = 0; i < 4; i++) {
        zell_fixed_string candidate(prefixes[i]);
        candidate.append(joiners[i]);
        candidate.append(base_name);
        if (!check_candidate(candidate))
            continue;
        // Running out of memory ends the search at once with 0, leaving later candidates untried.
        if (!record_config_path(candidate.text))
            return 0;
        zell_debug_report("zell_client_set_up_config_directory() - got final config directory '",
                    config_path->text, "'", ZELL_MSG_VERBOSE);
        return 1;
    }
    zell_debug_message("zell_client_set_up_config_directory() - Giving up.  Cannot create config "
                       "directory.",
                       ZELL_MSG_GIVING_UP);
    return 0;
}

const char *zell_client_get_config_directory()
{
    return config_path != nullptr ? config_path->text : nullptr;
}

int zell_client_cd_to_config_directory()
{
    if (config_path == nullptr)
        return 0;
    if (chdir(config_path->text) == 0)
        return 1;
    // errno is read right after chdir fails, before any other call can change it. Errors other
    // than these three return 0 without a message.
    switch (errno) {
    case EACCES:
        zell_debug_message("Error in zell_client_cd_to_config_directory(), failed due to access "
                           "permissions.",
                           ZELL_MSG_USAGE);
        break;
    case ENOTDIR:
        zell_debug_message("Error in zell_client_cd_to_config_directory(), target path is not a "
                           "directory.",
                           ZELL_MSG_USAGE);
        break;
    case ENOENT:
        zell_debug_message("Error in zell_client_cd_to_config_directory(), target path does not "
                           "exist.",
                           ZELL_MSG_USAGE);
        break;
    default:
        break;
    }
    return 0;
}
