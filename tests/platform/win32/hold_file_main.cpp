// orvo-hold-file: holds a file as a copy of the program does, from a process of its own, for
// the adapter tests. Exits 0 when it held the file, 1 when it could not. With --stay it
// tries until it holds the file, and keeps the hold until it is ended from outside.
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
    auto held = files.holdFile(argv[1]);
    if (!stay) return held ? 0 : 1;
    for (; !held; held = files.holdFile(argv[1])) Sleep(10);
    Sleep(INFINITE);
}
