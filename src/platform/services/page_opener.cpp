#include "platform/services/page_opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "platform/services/debug_log.h"

extern char** environ;

namespace platform {

PageOpenResult open_page(const std::string& address, DebugLog* log) {
    if (address.rfind("https://", 0) != 0 && address.rfind("http://", 0) != 0) {
        if (log) log->write("open page: refused, not a web address");
        return PageOpenResult::NotAWebAddress;
    }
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
}

}  // namespace platform
