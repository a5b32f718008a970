// The installer's buffer: bytes survive every growth, and a move hands the block over as it is.
#include "update/byte_buffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace qm::update {
namespace {

// 40 MiB in chunks of varied sizes, so the block grows (and moves) several times.
std::vector<std::uint8_t> filled(ByteBuffer& buffer) {
  std::vector<std::uint8_t> want;
  std::vector<std::uint8_t> chunk;
  for (std::size_t i = 0; want.size() < (std::size_t{40} << 20); ++i) {
    chunk.resize((i * 7919) % (std::size_t{700} << 10));  // 0 included
    for (std::size_t j = 0; j < chunk.size(); ++j) chunk[j] = static_cast<std::uint8_t>(i + j);
    EXPECT_TRUE(buffer.append(chunk));
    want.insert(want.end(), chunk.begin(), chunk.end());
  }
  return want;
}

TEST(ByteBuffer, GrowthKeepsEveryByte) {
  ByteBuffer buffer;
  const auto want = filled(buffer);
  ASSERT_EQ(buffer.size(), want.size());
  EXPECT_TRUE(std::equal(want.begin(), want.end(), buffer.begin()));
}

TEST(ByteBuffer, MovingHandsOverTheBlockAndEmptiesTheSource) {
  ByteBuffer source;
  const auto want = filled(source);
  const std::uint8_t* block = source.data();

  ByteBuffer constructed(std::move(source));
  EXPECT_EQ(constructed.data(), block);
  EXPECT_EQ(constructed.size(), want.size());
  EXPECT_TRUE(source.empty());
  EXPECT_EQ(source.data(), nullptr);

  ByteBuffer assigned;
  ASSERT_TRUE(assigned.append(std::vector<std::uint8_t>{1, 2, 3}));
  assigned = std::move(constructed);
  EXPECT_EQ(assigned.data(), block);
  EXPECT_TRUE(constructed.empty());
  EXPECT_TRUE(std::equal(want.begin(), want.end(), assigned.begin()));

  // A moved-from buffer is usable again.
  ASSERT_TRUE(source.append(std::vector<std::uint8_t>{9}));
  EXPECT_EQ(source.span().size(), 1u);
  EXPECT_EQ(source.data()[0], 9);
}

TEST(ByteBuffer, MemoryThatCannotBeHadLeavesTheBufferAsItWas) {
  ByteBuffer buffer;
  ASSERT_TRUE(buffer.append(std::vector<std::uint8_t>{1, 2, 3}));
  const std::uint8_t* block = buffer.data();
  // More than the whole address space: no block that large can be had (the bytes are never read).
  const std::uint8_t byte = 0;
  EXPECT_FALSE(buffer.append(std::span(&byte, std::size_t{1} << 47)));
  EXPECT_EQ(buffer.data(), block);
  ASSERT_EQ(buffer.size(), 3u);
  EXPECT_EQ(buffer.data()[2], 3);
  ASSERT_TRUE(buffer.append(std::vector<std::uint8_t>{4}));
  EXPECT_EQ(buffer.size(), 4u);
}

}  // namespace
}  // namespace qm::update
