/*
 * Test helpers. skiff_log_capture points the debug log at a fresh temporary file for its lifetime
 * and restores the debug level afterwards. skiff_temp_dir makes a temporary directory and removes
 * it again. The two file functions read and write whole files in binary.
 */
#include "skiff_log_capture.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "zell_debug_log.h"

// The old level is taken in the initialiser list, before the body changes it.
skiff_log_capture::skiff_log_capture(int level) : saved_level(debug_level)
{
    char pattern[] = "/tmp/skiff_log_XXXXXX";
    int fd = mkstemp(pattern);
    // Only the unique name is needed; the logger opens the file itself.
    if (fd >= 0)
        close(fd);
    log_path = pattern;
    // Any log already open is closed so the new name takes effect on the next open.
    if (zell_client_debug_logfile_is_open())
        zell_client_debug_logfile_close();
    zell_client_set_debug_logfile_name(log_path.c_str());
    zell_client_try_open_debug_logfile();
    debug_level = level;
    reset();
}

skiff_log_capture::~skiff_log_capture()
{
    if (zell_client_debug_logfile_is_open())
        zell_client_debug_logfile_close();
    // The file is unlinked only after the logger has closed it.
    unlink(log_path.c_str());
    debug_level = saved_level;
}

std::string skiff_log_capture::text() const
{
    return skiff_read_file(log_path);
}

bool skiff_log_capture::contains(const std::string &needle) const
{
    return text().find(needle) != std::string::npos;
}

void skiff_log_capture::reset()
{
    // A failed truncate is ignored and leaves the file as it was.
    if (truncate(log_path.c_str(), 0) != 0)
        return;
}

skiff_temp_dir::skiff_temp_dir()
{
    char pattern[] = "/tmp/skiff_test_XXXXXX";
    const char *made = mkdtemp(pattern);
    // If mkdtemp fails the path falls back to /tmp, which the destructor then leaves alone.
    dir_path = made ? made : "/tmp";
}

skiff_temp_dir::~skiff_temp_dir()
{
    if (dir_path == "/tmp")
        return;
    std::string command = "rm -rf '" + dir_path + "'";
    if (system(command.c_str()) != 0)
        return;
}

std::string skiff_read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    // A file that cannot be opened yields an empty string.
    content << in.rdbuf();
    return content.str();
}

void skiff_write_file(const std::string &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}
