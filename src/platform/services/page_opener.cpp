#include "platform/services/page_opener.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <spawn.h>
#include <sys/wait.h>

#include <thread>
#endif

#include "platform/services/debug_log.h"

#ifndef __EMSCRIPTEN__
extern char** environ;
#endif

namespace platform {

PageOpenResult open_page(const std::string& address, DebugLog* log) {
    if (address.rfind("https://", 0) != 0 && address.rfind("http://", 0) != 0) {
        if (log) log->write("open page: refused, not a web address");
        return PageOpenResult::NotAWebAddress;
    }
#ifdef __EMSCRIPTEN__
    // In a web page: a new tab, which may not reach back into the game's page.
    // The tap that asked for it is a moment old, well inside the browser's
    // window for opening a tab on a player's gesture.
    const int opened = EM_ASM_INT(
        {
            var tab = window.open(UTF8ToString($0), "_blank");
            if (!tab) return 0;
            try { tab.opener = null; } catch (e) {}
            return 1;
        },
        address.c_str());
    if (!opened) {
        if (log) log->write("open page: the browser did not open a new tab");
        return PageOpenResult::NoOpener;
    }
    return PageOpenResult::Opened;
#else
    const char* opener = "xdg-open";
    std::string arg = address;
    char* argv[] = {const_cast<char*>(opener), arg.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ) != 0) {
        if (log) log->write("open page: no opener available");
        return PageOpenResult::NoOpener;
    }
    // The opener hands the page to the browser and ends; reap it so that it
    // does not linger as a dead process until the game quits.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return PageOpenResult::Opened;
#endif
}

}  // namespace platform
