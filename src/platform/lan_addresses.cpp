/*
 * Walks the getifaddrs list and keeps the IPv4 addresses of interfaces that are up and not
 * loopback. The list is freed before returning.
 */
#include "platform/lan_addresses.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

namespace brivex {

std::vector<std::string> lanIPv4Addresses() {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
    if (!(it->ifa_flags & IFF_UP) || (it->ifa_flags & IFF_LOOPBACK)) continue;
    const auto* sin = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
    const uint32_t host = ntohl(sin->sin_addr.s_addr);
    // The ranges are tested on the host-order value, so 127.x.x.x and 169.254.x.x are dropped even
    // on an interface not flagged loopback.
    if ((host >> 24) == 127 || (host >> 16) == 0xA9FE) continue;  // loopback, link-local
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text)) continue;
    if (std::find(out.begin(), out.end(), text) == out.end()) out.emplace_back(text);
  }
  freeifaddrs(list);
  return out;
}

}  // namespace brivex
