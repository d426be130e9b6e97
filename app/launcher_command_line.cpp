/*
 * Turns the launcher's arguments into settings or an immediate exit. launcher_parse_command_line
 * converts each argument to ASCII and hands all but the program name to handle_option.
 * handle_option matches the argument against word lists and then either changes the beta or
 * verbose state or ends the process. Help text goes through help_line, so one call feeds both the
 * debug log and standard output.
 */
#include "launcher_command_line.h"

#include <stdarg.h>
#include <stdio.h>

#include "launcher_config_file.h"
#include "launcher_exit.h"
#include "launcher_globals.h"
#include "launcher_log.h"
#include "ovu_updater_run.h"
#include "zell_debug_log.h"
#include "zell_fixed_string.h"
#include "zell_text_to_ascii.h"
#include "zell_words.h"

// A line of the help text: in the log, and on the terminal where the user
// asked for it.
static void help_line(const char *format, ...) __attribute__((format(printf, 1, 2)));

static void help_line(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // A va_list is used up by one consumer; the copy lets vprintf read the same arguments after
    // the debug log has.
    va_list for_terminal;
    va_copy(for_terminal, arguments);
    // The terminal always gets the help text, but the log gets it only when debug_level is above
    // 0.
    if (debug_level > 0)
        zell_debug_vprintf(format, arguments);
    vprintf(format, for_terminal);
    va_end(for_terminal);
    va_end(arguments);
}

static void write_help_text(const char *program_name)
{
    help_line("Syntax:\n");
    help_line("%s [-h] [-b] [-u] [-v]\n", program_name);
    help_line("\n");
    help_line("Options are:\n");
    help_line("  -h   - this help screen\n");
    help_line("  -b   - switch to beta test mode\n");
    help_line("  -u   - switch out of beta test mode\n");
    help_line("  -v   - more verbose debug printing\n");
    help_line("\n");
}

static void to_ascii(const wxString &argument, zell_fixed_string *ascii)
{
    // Cleared first so the converted text starts from empty.
    ascii->clear();
    zell_wide_text_to_ascii(argument, *ascii);
}

static void handle_option(const char *option, const wxString &program_name)
{
    if (zell_word_in_list(option, "-h --help")) {
        zell_fixed_string name;
        to_ascii(program_name, &name);
        write_help_text(name.text);
        // Help ends the process here, so any options after it are never handled.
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
    // --version has no short form, unlike the other options.
    if (zell_word_in_list(option, "--version")) {
        printf("skiff_launcher %s\n", launcher_version);
        launcher_exit_now(0);
    }
    launcher_log(0, "Sorry, unknown command line option '%s'.  Use '-h' for a list.\n", option);
    fprintf(stderr, "Sorry, unknown command line option '%s'.  Use '-h' for a list.\n", option);
    launcher_exit_now(1);
}

void launcher_parse_command_line(const wxArrayString &args)
{
    zell_fixed_string argument;
    for (size_t i = 0; i < args.GetCount(); i++) {
        // One buffer is reused for every argument; args[0] stays unconverted so the help text can
        // name the program.
        to_ascii(args[i], &argument);
        if (i == 0) {
            launcher_log(0, "Executable name '%s'.\n", argument.text);
            continue;
        }
        handle_option(argument.text, args[0]);
    }
}
