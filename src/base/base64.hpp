// Base64 as the Windows folder dialog's script writes it.
#pragma once

#include <string>
#include <string_view>

// Standard base64 with padding; at the first character that does not belong
// (or an unfinished last group) decoding stops and what was decoded is kept.
std::string decodeBase64Prefix(std::string_view text);
