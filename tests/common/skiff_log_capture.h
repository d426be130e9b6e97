#ifndef SKIFF_LOG_CAPTURE_H
#define SKIFF_LOG_CAPTURE_H

#include <string>

// Points the process's debug log at a fresh temporary file for the length of
// one test, so the test can read back exactly what was written.
class skiff_log_capture {
public:
    explicit skiff_log_capture(int level = 3);
    ~skiff_log_capture();
    std::string text() const;
    bool contains(const std::string &needle) const;
    void reset();
    const std::string &path() const { return log_path; }

private:
    std::string log_path;
    int saved_level;
};

// A fresh, empty directory under /tmp, removed with its contents at the end.
class skiff_temp_dir {
public:
    skiff_temp_dir();
    ~skiff_temp_dir();
    const std::string &path() const { return dir_path; }
    std::string file(const std::string &name) const { return dir_path + "/" + name; }

private:
    std::string dir_path;
};

std::string skiff_read_file(const std::string &path);
void skiff_write_file(const std::string &path, const std::string &content);

#endif
