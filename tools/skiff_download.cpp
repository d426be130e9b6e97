// Fetches one resource with the launcher's HTTP downloader, the way the
// updater does: the client of the end-to-end checks and of the download
// benchmark.
//
//   skiff_download HOST PORT PATH FILE
//
// FILE "-" uses callback mode and writes the body to standard output; any
// other FILE uses file mode. Messages go to standard error. Exit status 0
// when the download succeeded.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zell_debug_log.h"
#include "zell_http_downloader.h"

static int32_t write_to_stdout(void *user_data, const char *bytes, int32_t count)
{
    (void)user_data;
    return fwrite(bytes, 1, (size_t)count, stdout) == (size_t)count;
}

int main(int argc, char **argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: skiff_download HOST PORT PATH FILE|-\n");
        return 2;
    }
    const char *host = argv[1];
    char *end = nullptr;
    long port = strtol(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || port < 1 || port > 65535) {
        fprintf(stderr, "skiff_download: bad port '%s'.\n", argv[2]);
        return 2;
    }
    const char *path = argv[3];
    const char *file = argv[4];

    zell_client_set_debug_logfile_name("/dev/stderr");
    zell_client_try_open_debug_logfile();
    debug_level = 1;

    zell_http_downloader downloader;
    if (!downloader.set_connection(host, (int32_t)port, 0)) {
        fprintf(stderr, "skiff_download: cannot resolve '%s'.\n", host);
        return 1;
    }
    int done;
    if (strcmp(file, "-") == 0) {
        downloader.data_callback = write_to_stdout;
        done = downloader.download(host, path) && fflush(stdout) == 0;
    } else {
        done = downloader.download(host, path, file);
    }
    return done ? 0 : 1;
}
