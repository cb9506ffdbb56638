/*
 * Checks the network-or-local answer on bare type numbers, which need no mount, and on real paths
 * in a scratch folder.
 */
#include "platform/network_file_system.h"

#include "support/scratch_folder.h"

#include <gtest/gtest.h>

using namespace hmi::platform;

TEST(NetworkFileSystem, KnowsNetworkTypesFromLocalOnes) {
    for (const long type : {0x6969L, 0x517BL, 0xFF534D42L, 0xFE534D42L, 0x01021997L}) {
        EXPECT_TRUE(IsNetworkFileSystemType(type)) << std::hex << type;
    }
    for (const long type : {0xEF53L, 0x01021994L, 0x58465342L, 0x9123683EL}) {
        EXPECT_FALSE(IsNetworkFileSystemType(type)) << std::hex << type;
    }
}

TEST(NetworkFileSystem, ALocalFolderAndAPathNotYetMadeAreLocal) {
    ScratchFolder scratch;
    EXPECT_FALSE(IsOnNetworkFileSystem(scratch.path()));
    // Nothing below the scratch folder exists, so the answer cannot come from looking up the full
    // path itself.
    EXPECT_FALSE(IsOnNetworkFileSystem(scratch.path() / "alarm_history/new/line1.hmi.sqlite"));
}
