#ifndef LAUNCHER_UPDATE_KEYS_H
#define LAUNCHER_UPDATE_KEYS_H

// The minisign public keys the launcher was built to trust, in minisign's
// public-key format; empty for a launcher that installs unsigned updates.
extern const char skiff_update_keys_text[];

#endif
