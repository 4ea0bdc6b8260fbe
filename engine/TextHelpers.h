/*
 * Declares helpers for time stamps, the last-action label and safe profile names.
 */
#pragma once

#include <string>

namespace Globals {

std::string GetTimeStamp();
std::string GetLastActionText();
std::string ConvertProfileName(const std::string& name);

}  // namespace Globals
