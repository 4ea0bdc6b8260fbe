#pragma once

#include <string>

// Base64 of `data`, broken into lines of `lineLength` characters (0: one line) joined by
// the platform's line end; no line end after the last line.
std::string EncodeBase64(const std::string& data, int lineLength = 0);
// Decodes base64 text; line ends and other characters outside the alphabet are skipped.
std::string DecodeBase64(const std::string& text);
