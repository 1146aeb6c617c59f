#pragma once

#include <string>
#include <vector>

namespace brivex {

// The IPv4 addresses other devices on the local network can reach this
// computer at (getifaddrs): interfaces that are up, without loopback and
// link-local (169.254.x.x) ones, in interface order, no duplicates. Empty
// when none is found or the list cannot be read.
std::vector<std::string> lanIPv4Addresses();

}  // namespace brivex
