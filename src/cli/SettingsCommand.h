// glymora-cli settings [set KEY VALUE]: every key with its value, default and state; or one key
// checked and written.
#pragma once

#include <QStringList>

// Returns the process exit code: 0 done, 1 the file could not be written, 2 a bad argument, an
// unknown key or a value out of bounds.
int RunSettingsCommand(const QStringList& args);
