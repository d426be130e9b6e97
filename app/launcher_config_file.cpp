#include "launcher_config_file.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include "launcher_globals.h"
#include "launcher_log.h"
#include "zell_config_directory.h"
#include "zell_fixed_string.h"
#include "zell_text_record.h"
#include "zell_xml_reader.h"
#include "zell_xml_writer.h"

enum {
    CONFIG_LINE_CAPACITY = 1000,
    CONFIG_TAG_CAPACITY = 1000
};

std::atomic<int> beta_test_enable(0);

// The launcher_version text of the file last read, or null when it had none.
static char *stored_launcher_version = nullptr;

int get_beta_test_enable()
{
    return beta_test_enable;
}

void set_beta_test_enable(int value)
{
    if (value == beta_test_enable)
        return;
    beta_test_enable = value;
    save_system_config_file();
}

static void forget_stored_version()
{
    free(stored_launcher_version);
    stored_launcher_version = nullptr;
}

static void read_launcher_version(zell_xml_reader *reader)
{
    char version[CONFIG_TAG_CAPACITY];
    if (!reader->read_data(version, sizeof version))
        return;
    forget_stored_version();
    stored_launcher_version = strdup(version);
}

static void read_beta_test_enable(zell_xml_reader *reader)
{
    int32_t value = 0;
    if (reader->read_data(&value))
        beta_test_enable = value;
}

// The children of <launcher_config>, up to its closing tag.
static void read_launcher_config(zell_xml_reader *reader)
{
    char tag[CONFIG_TAG_CAPACITY];
    while (reader->read_tag(tag, sizeof tag)) {
        if (strcasecmp(tag, "launcher_version") == 0)
            read_launcher_version(reader);
        else if (strcasecmp(tag, "beta_test_enable") == 0)
            read_beta_test_enable(reader);
        else
            reader->skip_data();
    }
}

void read_system_config_stream(FILE *file)
{
    char line[CONFIG_LINE_CAPACITY] = "";
    fget_line(file, line, sizeof line);
    zell_xml_file_reader reader(file);
    if (!reader.check_xml_header_string(line)) {
        launcher_log(0, "Warning in load_system_config_file() - bad XML header, bailing.\n");
        return;
    }
    char tag[CONFIG_TAG_CAPACITY];
    while (reader.read_tag(tag, sizeof tag)) {
        if (strcasecmp(tag, "launcher_config") == 0) {
            read_launcher_config(&reader);
        } else {
            launcher_log(0, "load_system_config_file() got unknown tag '%s'\n", tag);
            reader.skip_data();
        }
    }
}

// The file's path, formed anew on each use; 0 after the message when there is
// no configuration directory. operation is "load" or "save".
static int form_config_path(zell_fixed_string *path, const char *operation)
{
    const char *directory = zell_client_get_config_directory();
    if (directory == nullptr) {
        launcher_log(0, "Unable to %s system config - no config file directory.\n", operation);
        return 0;
    }
    path->set(directory);
    path->append("/launcher.cfg");
    return 1;
}

void load_system_config_file()
{
    zell_fixed_string path;
    if (!form_config_path(&path, "load"))
        return;
    launcher_log(2, "load_system_config_file() - using core config file name '%s'.\n", path.text);

    // The decision to rewrite is about this file alone.
    forget_stored_version();
    FILE *file = fopen(path.text, "r");
    if (file == nullptr) {
        launcher_log(0, "Unable to load system config - cannot open config file '%s'.\n", path.text);
    } else {
        read_system_config_stream(file);
        fclose(file);
    }
    if (stored_launcher_version != nullptr && strcmp(stored_launcher_version, launcher_version) == 0)
        return;
    save_system_config_file();
}

// Lines 2 to 6 of the file, after the header.
static void write_config_elements(zell_xml_writer *writer)
{
    char number[32];
    snprintf(number, sizeof number, "%d", beta_test_enable.load());
    writer->write_tag("launcher_config", 1, nullptr);
    writer->write_tag("launcher_version", 0, nullptr);
    writer->write_string(launcher_version);
    writer->end_tag("launcher_version", 0);
    writer->write_tag("beta_test_enable", 0, nullptr);
    writer->write_string(number);
    writer->end_tag("beta_test_enable", 0);
    writer->end_tag("launcher_config", 1);
    writer->write_newline();
}

// Writes the whole file into the open stream; 1 when every byte got there
// and the stream closed cleanly. The stream is closed either way.
static int write_config_stream(FILE *file, const char *path)
{
    zell_xml_file_writer writer(file);
    writer.write_header();
    if (fflush(file) != 0 || ferror(file)) {
        fclose(file);
        return 0;
    }
    launcher_log(2, "Saving system config to file '%s'.\n", path);
    write_config_elements(&writer);
    int written = fflush(file) == 0 && !ferror(file) && fsync(fileno(file)) == 0;
    return fclose(file) == 0 && written;
}

void save_system_config_file()
{
    zell_fixed_string path;
    if (!form_config_path(&path, "save"))
        return;
    // A half-written file would lose the setting: write beside it, then
    // rename over it only when the write is known to be whole.
    zell_fixed_string temporary_path(path);
    temporary_path.append(".tmp");
    FILE *file = fopen(temporary_path.text, "w");
    if (file == nullptr) {
        launcher_log(0, "Unable to save system config - cannot open config file '%s'.\n", path.text);
        return;
    }
    if (!write_config_stream(file, path.text) || rename(temporary_path.text, path.text) != 0) {
        launcher_log(0, "Error in save_system_config_file(), unable to write to system config file '%s'.\n",
                     path.text);
        unlink(temporary_path.text);
        return;
    }
    fflush(nullptr);
}
