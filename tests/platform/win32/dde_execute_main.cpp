// orvo-dde-execute: a local DDE client that sends one execute command, for the end-to-end
// test. With --when, it opens the conversation, prints "connected", and sends the command
// once that file exists. Prints how long the command took ("execute_ms=E"). Exits 0 when
// the server acknowledged it, 1 when it refused, 2 when no server answered on the topic.
//
//   orvo-dde-execute SERVICE TOPIC COMMAND [--when FILE]

#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/win32/ddeml_client.h"

int main(int argc, char** argv) {
    const bool gated = argc == 6 && std::string(argv[4]) == "--when";
    if (argc != 4 && !gated) {
        std::fputs("usage: orvo-dde-execute SERVICE TOPIC COMMAND [--when FILE]\n", stderr);
        return 2;
    }
    using orvo::platform::DdeOutcome;
    orvo::platform::win32::DdemlClient client;
    if (client.initiateNow(argv[1], argv[2]) != DdeOutcome::Accepted) return 2;
    if (gated) {
        std::puts("connected");
        std::fflush(stdout);
        while (GetFileAttributesA(argv[5]) == INVALID_FILE_ATTRIBUTES) Sleep(10);
    }
    const ULONGLONG start = GetTickCount64();
    const DdeOutcome executed = client.executeNow(argv[3]);
    std::printf("execute_ms=%llu\n", GetTickCount64() - start);
    return executed == DdeOutcome::Accepted ? 0 : 1;
}
