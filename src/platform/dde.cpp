/*
 * Names each DDE outcome in a short phrase for messages.
 */
#include "platform/dde.h"

namespace orvo::platform {

const char* describe(DdeOutcome outcome) {
    switch (outcome) {
        case DdeOutcome::Accepted:
            return "accepted";
        case DdeOutcome::Refused:
            return "refused";
        case DdeOutcome::Busy:
            return "busy";
        case DdeOutcome::Unreachable:
            return "not reachable";
        case DdeOutcome::NoAnswer:
            return "no answer in time";
    }
    // A value outside the enumerators falls through the switch and reads as unknown.
    return "unknown";
}

}  // namespace orvo::platform
