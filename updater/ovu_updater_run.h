#ifndef OVU_UPDATER_RUN_H
#define OVU_UPDATER_RUN_H

#include <stdint.h>

#include "ovu_manifest_entry.h"
#include "ovu_progress_receiver.h"

class ovu_file_updater;
struct ovu_update_trust;
struct zell_string_list;

// Chatty mode of the updater run: dots for progress instead of percentage
// lines, and the reasons behind every choice. The app sets it from -v.
extern int32_t verbose_printing;

// Clock second of the last percentage line, so at most one is written per second.
extern int32_t last_percent_print_time;

// The app answers whether beta builds are wanted; without a query they are not.
void ovu_set_beta_query(int (*query)(void));

// The whole work of the updater thread: fetches the remote manifest from host
// (port 80) under root_path, chooses the files to fetch and installs them into
// destination. 1 when it got as far as choosing files, 0 when it gave up earlier.
// With trust (a launcher built with update keys) the manifest is used only
// when its signature holds, and each file only when its SHA-256 matches.
int run_executable_updater(ovu_progress_receiver *receiver, const char *host, const char *root_path,
                           const char *list_name, const char *local_manifest, const char *destination,
                           const char *temporary_file, const ovu_update_trust *trust = nullptr);

// Appends to chosen, in server order, the remote entries to fetch: the first
// ordinary build and, in beta mode, the first beta build when the manifest says
// they changed, plus any entry whose installed file has another size.
void ovu_choose_update_files(ovu_file_updater *updater, const ovu_manifest_entry *remote,
                             const char *destination, zell_string_list *chosen);

void report_overall_progress(void *receiver, double done, double in_all);
void print_run_message(const char *text);
void print_updater_message(void *user_data, const char *text);
void print_fetch_progress(void *user_data, int32_t received, int32_t expected);
void print_file_progress(void *user_data, int32_t received, int32_t expected);

#endif
