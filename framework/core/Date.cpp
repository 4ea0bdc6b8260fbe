/*
 * Each Date takes its moment at construction, from the test clock when one is set, else the system
 * clock, and formats it in local time.
 */
#include "Date.h"

#include <ctime>

namespace {
std::optional<std::chrono::system_clock::time_point>& TestNow() {
    static std::optional<std::chrono::system_clock::time_point> now;
    return now;
}
}  // namespace

Date::Date() : when_(TestNow().value_or(std::chrono::system_clock::now())) {}

std::string Date::SQLDateTime() const {
    const std::time_t t = std::chrono::system_clock::to_time_t(when_);
    std::tm local{};
    localtime_r(&t, &local);
    // The formatted text is 19 characters plus the terminator, so 32 bytes is enough.
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return buf;
}

void Date::SetNowForTesting(std::optional<std::chrono::system_clock::time_point> now) {
    TestNow() = now;
}
