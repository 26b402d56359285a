// The desktop's own folder dialog, asked for through the XDG desktop
// portal (org.freedesktop.portal.FileChooser) on the session bus.
#pragma once

#include <optional>
#include <string>

// Shows the portal's folder dialog with the title and waits for the
// answer: the chosen folder, or empty text when the user cancelled (or the
// portal went away meanwhile). nullopt when there is no portal to ask: no
// session bus in DBUS_SESSION_BUS_ADDRESS, no FileChooser of version 3 or
// later (the first to choose folders), or the call was refused.
std::optional<std::string> portalFolder(const std::string& title);

