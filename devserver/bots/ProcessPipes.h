#pragma once

// The pipes between the load tool and its processes: whole values and runs of plain values,
// going on after a signal. Every call is false at the pipe's end or on an error.

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace devserver::bots {

// Moves all `size` bytes through `step` (::read or ::write).
template <class Byte, class Step>
bool transfer_all(Byte* bytes, std::size_t size, Step step) {
    while (size > 0) {
        const ssize_t n = step(bytes, size);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

inline bool write_all(int fd, const void* data, std::size_t size) {
    return transfer_all(static_cast<const std::uint8_t*>(data), size,
                        [fd](const std::uint8_t* at, std::size_t n) { return ::write(fd, at, n); });
}

inline bool read_all(int fd, void* data, std::size_t size) {
    return transfer_all(static_cast<std::uint8_t*>(data), size,
                        [fd](std::uint8_t* at, std::size_t n) { return ::read(fd, at, n); });
}

template <class T>
bool send_value(int fd, const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    return write_all(fd, &value, sizeof value);
}

template <class T>
bool receive_value(int fd, T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    return read_all(fd, &value, sizeof value);
}

// A run: its length, then its values.
template <class T>
bool send_values(int fd, const std::vector<T>& values) {
    static_assert(std::is_trivially_copyable_v<T>);
    const std::uint64_t size = values.size();
    return send_value(fd, size) && write_all(fd, values.data(), values.size() * sizeof(T));
}

// A run of at most `most` values.
template <class T>
bool receive_values(int fd, std::vector<T>& values, std::uint64_t most) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::uint64_t size = 0;
    if (!receive_value(fd, size) || size > most) {
        return false;
    }
    values.resize(size);
    return read_all(fd, values.data(), size * sizeof(T));
}

}  // namespace devserver::bots
