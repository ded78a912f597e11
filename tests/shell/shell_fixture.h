#pragma once
// A window, the fake platform and the start-up, shared by the shell tests.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "fakes/fake_platform.h"
#include "shell/application.h"

namespace orvo::shell {

// Places that record "place N" in the shared call log; those not listed stay empty.
inline StartupPlaces recordingPlaces(fakes::CallLog& log, const std::set<int>& present) {
    auto place = [&](int number) -> std::function<void()> {
        if (present.count(number) == 0) return {};
        return [&log, number] { log.push_back("place " + std::to_string(number)); };
    };
    return {place(1),  place(2),  place(3),  place(4),  place(5),  place(6), place(9),
            place(11), place(12), place(13), place(14), place(15), {}};
}

inline const std::set<int> kAllPlaces{1, 2, 3, 4, 5, 6, 9, 11, 12, 13, 14, 15};

class ShellTest : public testing::Test {
  protected:
    fakes::FakePlatform fake;
    F_MAIN form;
    Application app{form, fake.platform()};
};

}  // namespace orvo::shell
