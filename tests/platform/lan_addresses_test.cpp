// The LAN addresses the desktop shows for handhelds: whatever this machine
// has, never loopback or link-local, each a dotted IPv4 address, once.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <set>

#include "platform/lan_addresses.hpp"

namespace brivex {
namespace {

TEST(LanAddresses, OnlyReachableIPv4AddressesEachOnce) {
  auto list = lanIPv4Addresses();
  std::set<std::string> seen;
  for (const auto& ip : list) {
    in_addr a{};
    ASSERT_EQ(inet_pton(AF_INET, ip.c_str(), &a), 1) << ip;
    uint32_t host = ntohl(a.s_addr);
    EXPECT_NE(host >> 24, 127u) << ip;
    EXPECT_NE(host >> 16, 0xA9FEu) << ip;
    EXPECT_TRUE(seen.insert(ip).second) << "twice: " << ip;
  }
}

}  // namespace
}  // namespace brivex
