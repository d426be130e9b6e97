#ifndef LAUNCHER_TEST_HOME_H
#define LAUNCHER_TEST_HOME_H

#include <ctype.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "launcher_globals.h"
#include "skiff_log_capture.h"
#include "zell_config_directory.h"

// A fresh home directory holding the launcher's configuration directory,
// with the launcher's paths built from it. HOME is restored afterwards.
class launcher_test_home {
public:
    launcher_test_home()
    {
        const char *old_home = getenv("HOME");
        had_home = old_home != nullptr;
        if (had_home)
            saved_home = old_home;
        setenv("HOME", home.path().c_str(), 1);
        set_up = zell_client_set_up_config_directory("Quillmere") && build_launcher_paths();
        config = home.path() + "/.Quillmere";
        mkdir((config + "/executables").c_str(), 0700);
    }

    ~launcher_test_home()
    {
        if (had_home)
            setenv("HOME", saved_home.c_str(), 1);
        else
            unsetenv("HOME");
    }

    std::string file(const std::string &name) const { return config + "/" + name; }

    skiff_temp_dir home;
    std::string config;
    int set_up = 0;

private:
    bool had_home = false;
    std::string saved_home;
};

// Names a parameterised case after its label, in letters, digits and "_".
struct launcher_test_label_name {
    template <class Case> std::string operator()(const ::testing::TestParamInfo<Case> &info) const
    {
        std::string name;
        for (const char *p = info.param.label; *p != '\0'; p++)
            name += isalnum((unsigned char)*p) ? *p : '_';
        return name;
    }
};

#endif
