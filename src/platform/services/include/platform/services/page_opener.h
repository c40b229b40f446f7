// Opens a web page with the desktop's own opener (xdg-open), never through a
// shell: the address is handed over as one argument, and only http(s)
// addresses are taken. The opener's process is reaped when it ends. In a web
// page the address opens in a new tab.
#pragma once

#include <string>

namespace platform {

class DebugLog;

// Why an address was not opened; Opened when the opener was started.
enum class PageOpenResult { Opened, NotAWebAddress, NoOpener };

// Starts the opener for `address` and returns at once; writes a line to
// `log` (may be null) when it refuses or cannot start one.
PageOpenResult open_page(const std::string& address, DebugLog* log);

}  // namespace platform
