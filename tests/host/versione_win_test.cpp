/*
 * Checks that the version read from the version resource is "0.9.9".
 */
#include "host/api/api.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

TEST(Versione, ReadFromTheVersionResource) { EXPECT_EQ(Api::VersioneAttuale(), "0.9.9"); }

}  // namespace
}  // namespace torvin
