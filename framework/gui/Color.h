#pragma once

#include <cstdint>

#include <QColor>

// A colour as the controls take it: red, green and blue, 0 to 255 each.
struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    static constexpr Color RGB(int r, int g, int b) {
        return {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)};
    }
    // From 0xRRGGBB.
    static constexpr Color Hex(std::uint32_t rgb) {
        return RGB(int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF));
    }

    QColor ToQColor() const { return QColor(red, green, blue); }
    friend bool operator==(const Color&, const Color&) = default;
};
