#include "cli/ImportCommand.h"

#include <cstdio>

int RunImportCommand(const QString&, const QStringList&)
{
    std::fprintf(stderr, "glymora-cli: import is not available yet\n");
    return 2;
}
