// orvo-dde-execute: a local DDE client that sends one execute command, for the end-to-end
// test. Exits 0 when the server acknowledged it, 1 when it refused, 2 when no server
// answered on the topic.
//
//   orvo-dde-execute SERVICE TOPIC COMMAND

#include <cstdio>

#include "platform/win32/ddeml_client.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: orvo-dde-execute SERVICE TOPIC COMMAND\n", stderr);
        return 2;
    }
    orvo::platform::win32::DdemlClient client;
    if (client.initiateNow(argv[1], argv[2]) != orvo::platform::DdeOutcome::Accepted) return 2;
    return client.executeNow(argv[3]) == orvo::platform::DdeOutcome::Accepted ? 0 : 1;
}
