// The player's decisions, its commands against the kit's driver, the error
// screens and the start-up exit codes.
#include <gtest/gtest.h>

#include "discdeck/cdplay.h"

namespace {

using namespace discdeck;

TEST(deck_decisions, RemoteCodesGiveTheirCommands) {
    const char expected[] = {0, 0, 'E', 'P', 'U', 'S', 'K', 'B', 'F', 'R', 'M', 'M', 0};
    for (int code = 0; code < int(sizeof expected); ++code) EXPECT_EQ(remotecommand(code), expected[code]) << code;
    EXPECT_EQ(remotecommand(-1), 0);
    EXPECT_EQ(remotecommand(255), 0);
}

}  // namespace
