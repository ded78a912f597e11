// A copy of "the program" for the process tests.
//   process_probe hold LOCKFILE   joins the running copies, prints "other 0" or "other 1",
//                                 then holds the lock until standard input closes;
//   process_probe end STATUS TEXT writes TEXT without a line end, then ends at once.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/linux/linux_process.h"

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "hold" && argc == 3) {
        orvo::platform::linux::LinuxProcess process(argc, argv, argv[2]);
        std::cout << "other " << process.anotherCopyRunning() << std::endl;
        while (std::getchar() != EOF) {
        }
        return 0;
    }
    if (mode == "end" && argc == 4) {
        orvo::platform::linux::LinuxProcess process(argc, argv, "/dev/null/unused");
        std::cout << argv[3];
        std::fputs(argv[3], stdout);
        process.endNow(std::atoi(argv[2]));
    }
    return 64;
}
