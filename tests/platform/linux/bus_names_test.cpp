/*
 * Checks how an application name becomes a bus name, and whether a bus name serves an application
 * regardless of case, against fixed pairs of inputs and expected results.
 */
#include "platform/linux/bus_names.h"

#include <gtest/gtest.h>

namespace orvo::platform::linux {
namespace {

TEST(BusNameTest, MapsApplicationNamesOntoValidBusNames) {
    // Letters, digits and underscores keep their case, and any other byte becomes an underscore. A
    // name that starts with a digit, or is empty, gets an underscore in front.
    const std::pair<const char*, const char*> cases[] = {
        {"Excel", "org.orvo.dde.Excel"},   {"orvo-dde-excel", "org.orvo.dde.orvo_dde_excel"},
        {"EXCEL", "org.orvo.dde.EXCEL"},   {"my_app2", "org.orvo.dde.my_app2"},
        {"7zip", "org.orvo.dde._7zip"},    {"a.b c", "org.orvo.dde.a_b_c"},
        {"\xE9t\xE9", "org.orvo.dde._t_"}, {"", "org.orvo.dde._"},
    };
    for (const auto& [application, busName] : cases)
        EXPECT_EQ(busNameFor(application), busName) << application;
}

TEST(BusNameTest, AServerServesItsApplicationInAnyCase) {
    EXPECT_TRUE(servesApplication("org.orvo.dde.Excel", "EXCEL"));
    EXPECT_TRUE(servesApplication("org.orvo.dde.EXCEL", "excel"));
    EXPECT_TRUE(servesApplication("org.orvo.dde.orvo_dde_excel", "ORVO-DDE-EXCEL"));
    // A longer application name does not match, and neither does a bus name outside the
    // org.orvo.dde. prefix.
    EXPECT_FALSE(servesApplication("org.orvo.dde.Excel", "Excel2"));
    EXPECT_FALSE(servesApplication("org.other.Excel", "Excel"));
}

}  // namespace
}  // namespace orvo::platform::linux
