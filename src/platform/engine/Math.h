/*
 * Small value types for positions, sizes and colours that start at usable defaults: zero vectors
 * and opaque white.
 */
#pragma once

#include <cstdint>

namespace platform {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
    // Compares floats exactly, so values that differ by a rounding error are unequal.
    friend bool operator==(const Vec2&, const Vec2&) = default;
};

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    friend bool operator==(const Vec3&, const Vec3&) = default;
    friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    // Scales z too, so depth changes along with x and y.
    friend Vec3 operator*(Vec3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
};

// 32 bits of four 8-bit channels; alpha 255 is opaque.
struct Color {
    std::uint8_t r = 255;
    std::uint8_t g = 255;
    std::uint8_t b = 255;
    std::uint8_t a = 255;
    friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace platform
