// glymora-cli: the diary's reports and import for terminals and scripts.
#include <cstdio>

int main(int, char**)
{
    std::fprintf(stderr, "usage: glymora-cli [--db PATH] report|print|import ...\n");
    return 2;
}
