#pragma once

#include <QString>

// Creates `path` and any missing parents, private to the user (0700); folders that already exist
// are left as they are.
void makePrivateFolders(const QString &path);
