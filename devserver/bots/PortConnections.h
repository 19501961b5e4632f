#pragma once

// How many established TCP connections this machine holds on each of some local ports, read from
// /proc/net/tcp and /proc/net/tcp6: behind a proxy, the connections each server process carries
// (the load tool runs on the servers' machine, over loopback).

#include <cstdint>
#include <map>
#include <vector>

namespace devserver::bots {

// Ports absent from the tables count 0; an unreadable table counts nothing.
[[nodiscard]] std::map<std::uint16_t, int> established_on(const std::vector<std::uint16_t>& ports);

}  // namespace devserver::bots
