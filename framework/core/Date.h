#pragma once

#include <chrono>
#include <optional>
#include <string>

// A moment in local time.
class Date {
public:
    // The current moment (of the test clock when one is set).
    Date();
    explicit Date(std::chrono::system_clock::time_point when) : when_(when) {}

    // "YYYY-MM-DD HH:MM:SS" in local time.
    std::string SQLDateTime() const;
    std::chrono::system_clock::time_point TimePoint() const { return when_; }

    // Test seam: makes every new Date take this moment; std::nullopt restores the clock.
    static void SetNowForTesting(std::optional<std::chrono::system_clock::time_point> now);

private:
    std::chrono::system_clock::time_point when_;
};
