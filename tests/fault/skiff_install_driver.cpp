// The launcher's updater run once, without a window, for tests that kill or
// fail it part way: installs into the executables directory given, from the
// update server on 127.0.0.1:80, with beta builds wanted. Exit status 0 when
// the run got as far as choosing files, 3 when it gave up earlier, 1 when it
// bailed out, 2 on a usage error.

#include <stdio.h>

#include <string>

#include "ovu_updater_run.h"

namespace {

class ignored_progress : public ovu_progress_receiver {
public:
    void set_download_progress(double) override {}
};

int beta_wanted()
{
    return 1;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: skiff_install_driver EXECUTABLES_DIRECTORY\n");
        return 2;
    }
    std::string directory = argv[1];
    std::string manifest = directory + "/update_manifest.lst";
    std::string temporary = directory + "/download.tmp";
    ovu_set_beta_query(beta_wanted);
    ignored_progress receiver;
    int chose = run_executable_updater(&receiver, "127.0.0.1", "/downloads/skiff_v3",
                                       "manifest_linux64_executables.txt.gz", manifest.c_str(),
                                       directory.c_str(), temporary.c_str());
    return chose ? 0 : 3;
}
