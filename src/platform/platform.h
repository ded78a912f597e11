#pragma once
// Every platform service the behaviour uses, handed to it as one bundle.

#include "platform/dde.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "platform/socket_control.h"
#include "platform/window_services.h"

namespace orvo::platform {

struct Platform {
    SocketControl& TCPIP;        // listens for the host
    SocketControl& TCPIPLISTEN;  // carries the accepted connection
    DdeClient& dde;              // the client link of TXT_DDE
    DdeSource& ddeSource;        // the window as a DDE source
    Shell& shell;
    WindowServices& window;
    Files& files;
    Process& process;
};

}  // namespace orvo::platform
