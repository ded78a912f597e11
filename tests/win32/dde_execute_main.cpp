// orvo-dde-execute: a local DDE client that sends one execute command, for the end-to-end
// test. Prints how long the opening and the command took ("connect_ms=C execute_ms=E").
// Exits 0 when the server acknowledged it, 1 when it refused, 2 when no server answered on
// the topic.
//
//   orvo-dde-execute SERVICE TOPIC COMMAND

#include <windows.h>

#include <cstdio>

#include "platform/win32/ddeml_client.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: orvo-dde-execute SERVICE TOPIC COMMAND\n", stderr);
        return 2;
    }
    using orvo::platform::DdeOutcome;
    orvo::platform::win32::DdemlClient client;
    const ULONGLONG start = GetTickCount64();
    const DdeOutcome opened = client.initiateNow(argv[1], argv[2]);
    const ULONGLONG connected = GetTickCount64();
    if (opened != DdeOutcome::Accepted) return 2;
    const DdeOutcome executed = client.executeNow(argv[3]);
    std::printf("connect_ms=%llu execute_ms=%llu\n", connected - start,
                GetTickCount64() - connected);
    return executed == DdeOutcome::Accepted ? 0 : 1;
}
