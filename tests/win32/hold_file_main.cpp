// orvo-hold-file: holds a file as a copy of the program does, from a process of its own, for
// the adapter tests. Exits 0 when it held the file, 1 when it could not. With --stay it
// keeps the hold until it is ended from outside.
//
//   orvo-hold-file PATH [--stay]

#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/win32/win32_files.h"

int main(int argc, char** argv) {
    const bool stay = argc == 3 && std::string(argv[2]) == "--stay";
    if (argc != 2 && !stay) {
        std::fputs("usage: orvo-hold-file PATH [--stay]\n", stderr);
        return 2;
    }
    orvo::platform::win32::Win32Files files;
    const auto held = files.holdFile(argv[1]);
    if (!held) return 1;
    while (stay) Sleep(INFINITE);
    return 0;
}
