// Opening a web page in the user's browser; returns at once.
#pragma once

#include <string>

// Only "https://" addresses are opened; anything else is refused (false),
// since the address may come from the network and the system's opener
// would start local programs and files just as readily.
bool openPage(const std::string& url);
