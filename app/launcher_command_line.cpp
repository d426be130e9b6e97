#include "launcher_command_line.h"

#include "launcher_config_file.h"
#include "launcher_exit.h"
#include "launcher_log.h"
#include "ovu_updater_run.h"
#include "zell_fixed_string.h"
#include "zell_text_to_ascii.h"
#include "zell_words.h"

static void write_help_text(const char *program_name)
{
    launcher_log(0, "Syntax:\n");
    launcher_log(0, "%s [-h] [-b] [-u] [-v]\n", program_name);
    launcher_log(0, "\n");
    launcher_log(0, "Options are:\n");
    launcher_log(0, "  -h   - this help screen\n");
    launcher_log(0, "  -b   - switch to beta test mode\n");
    launcher_log(0, "  -u   - switch out of beta test mode\n");
    launcher_log(0, "  -v   - more verbose debug printing\n");
    launcher_log(0, "\n");
}

static void to_ascii(const wxString &argument, zell_fixed_string *ascii)
{
    ascii->clear();
    zell_wide_text_to_ascii(argument, *ascii);
}

static void handle_option(const char *option, const wxString &program_name)
{
    if (zell_word_in_list(option, "-h --help")) {
        zell_fixed_string name;
        to_ascii(program_name, &name);
        write_help_text(name.text);
        launcher_exit_now(0);
    }
    if (zell_word_in_list(option, "-b --beta")) {
        launcher_log(0, "Forcing beta test mode.\n");
        set_beta_test_enable(1);
        return;
    }
    if (zell_word_in_list(option, "-u --unbeta")) {
        launcher_log(0, "Forcing non-beta test mode.\n");
        set_beta_test_enable(0);
        return;
    }
    if (zell_word_in_list(option, "-v --verbose")) {
        launcher_log(0, "Setting verbose printing mode.\n");
        verbose_printing = 1;
        return;
    }
    launcher_log(0, "Sorry, unknown command line option '%s'.  Use '-h' for a list.\n", option);
    launcher_exit_now(1);
}

void launcher_parse_command_line(const wxArrayString &args)
{
    zell_fixed_string argument;
    for (size_t i = 0; i < args.GetCount(); i++) {
        to_ascii(args[i], &argument);
        if (i == 0) {
            launcher_log(0, "Executable name '%s'.\n", argument.text);
            continue;
        }
        handle_option(argument.text, args[0]);
    }
}
