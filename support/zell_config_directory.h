#ifndef ZELL_CONFIG_DIRECTORY_H
#define ZELL_CONFIG_DIRECTORY_H

// Finds or makes the per-user configuration directory for base_name, trying
// in order $HOME/.<base>, .<base>, /tmp/<base> and <base>; the first that
// proves writeable is recorded. 1 on success, 0 otherwise.
int zell_client_set_up_config_directory(const char *base_name);

// The recorded path, or null before a successful set-up. Not to be released
// or changed by the caller; a later successful set-up rewrites it in place.
const char *zell_client_get_config_directory();

// chdir to the recorded path; 1 on success.
int zell_client_cd_to_config_directory();

#endif
