#pragma once

#include <string>

namespace Globals {

// The fixed opening of the support-report explanation (two blanks at its end).
inline constexpr const char* kSupportReport =
    "If this occurs again, and you think it shouldn't, please report this to Harrowby "
    "Support (along with the precise circumstances) as:  ";

// The support-report explanation for the failing operation `label` (for example
// "MainWindow.DeleteProfile"): the fixed opening, the label and " Error.".
std::string SupportReport(const std::string& label);

void AlertWarning(const std::string& message, const std::string& explanation);
void AlertNotice(const std::string& message, const std::string& explanation);
// 1: action button, 2: cancel, 3: alternate, 0: anything else.
int AlertChoice(const std::string& message, const std::string& explanation, int kind);

}  // namespace Globals
