#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "vision/hmi_shared_channel.h"

namespace {

// A channel name of this test alone; its objects are removed afterwards.
class SharedChannelTest : public testing::Test {
protected:
    std::string name = "ChannelTest." + std::to_string(getpid()) + "." +
                       testing::UnitTest::GetInstance()->current_test_info()->name();
    void TearDown() override
    {
        hmi::platform::RemoveSharedObject(HmiSharedChannel::ObjectName(name) + ".data");
        hmi::platform::RemoveSharedObject(HmiSharedChannel::ObjectName(name) + ".lock");
    }
    HmiSharedChannelHeader Header()
    {
        bool created = false;
        std::string error;
        auto mapping = hmi::platform::SharedMapping::Open(HmiSharedChannel::ObjectName(name) + ".data",
                                                          sizeof(HmiSharedChannelHeader), created, error);
        HmiSharedChannelHeader header{};
        std::memcpy(&header, mapping->data(), sizeof(header));
        return header;
    }
};

TEST_F(SharedChannelTest, CapacityOutsideTheRangeIsRefused)
{
    EXPECT_EQ(HmiSharedChannel::Open(name, 0)->error, "本机通信容量无效");
    EXPECT_EQ(HmiSharedChannel::Open(name, 33554433u)->error, "本机通信容量无效");
    EXPECT_FALSE(HmiSharedChannel::Open(name, 0)->Write({1}));
}

TEST_F(SharedChannelTest, PayloadUpToCapacityTravelsOnceBetweenOpeners)
{
    auto writer = HmiSharedChannel::Open(name, 16);
    auto reader = HmiSharedChannel::Open(name, 16);
    ASSERT_EQ(writer->error, "");
    ASSERT_EQ(reader->error, "");
    EXPECT_FALSE(writer->Write(std::vector<std::uint8_t>(17, 1)));
    const std::vector<std::uint8_t> full(16, 9);
    ASSERT_TRUE(writer->Write(full));

    std::vector<std::uint8_t> out;
    std::uint64_t sequence = 0;
    ASSERT_TRUE(reader->Read(out, sequence));
    EXPECT_EQ(out, full);
    EXPECT_EQ(sequence, 1u);
    EXPECT_FALSE(reader->Read(out, sequence));
    ASSERT_TRUE(writer->Write({1, 2, 3}));
    ASSERT_TRUE(reader->Read(out, sequence));
    EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(Header().magic, 0x484D4931u);
    EXPECT_EQ(Header().capacity, 16u);
}

TEST_F(SharedChannelTest, EmptyOrOversizedLengthReadsAsNothingNew)
{
    auto channel = HmiSharedChannel::Open(name, 16);
    std::vector<std::uint8_t> out;
    std::uint64_t sequence = 0;
    EXPECT_FALSE(channel->Read(out, sequence));
    ASSERT_TRUE(channel->Write({}));
    EXPECT_FALSE(channel->Read(out, sequence));

    ASSERT_TRUE(channel->Write({5}));
    bool created = false;
    std::string error;
    auto mapping = hmi::platform::SharedMapping::Open(HmiSharedChannel::ObjectName(name) + ".data", 24, created, error);
    const std::uint32_t too_long = 17;
    std::memcpy(mapping->data() + 8, &too_long, 4);
    EXPECT_FALSE(channel->Read(out, sequence));
}

TEST_F(SharedChannelTest, ExistingObjectOfAnotherCapacityIsIncompatible)
{
    auto first = HmiSharedChannel::Open(name, 64);
    ASSERT_EQ(first->error, "");
    EXPECT_EQ(HmiSharedChannel::Open(name, 128)->error, "本机共享缓冲大小不兼容");
    auto smaller = HmiSharedChannel::Open(name, 32);
    EXPECT_EQ(smaller->error, "本机通信协议不兼容");
    EXPECT_FALSE(smaller->Write({1}));
}

TEST_F(SharedChannelTest, ForeignMagicIsIncompatible)
{
    auto first = HmiSharedChannel::Open(name, 64);
    bool created = false;
    std::string error;
    auto mapping = hmi::platform::SharedMapping::Open(HmiSharedChannel::ObjectName(name) + ".data", 24, created, error);
    std::memset(mapping->data(), 0, 4);
    EXPECT_EQ(HmiSharedChannel::Open(name, 64)->error, "本机通信协议不兼容");
    EXPECT_FALSE(first->Write({1}));
}

}  // namespace
