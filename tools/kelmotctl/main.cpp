#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("kelmotctl " KELMOT_VERSION);
        return 0;
    }
    std::fputs("usage: kelmotctl --help\n", stderr);
    return 64;
}
