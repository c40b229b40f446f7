#include <gtest/gtest.h>

#include <string>

#include "platform/services/debug_log.h"
#include "platform/services/page_opener.h"

namespace {

using platform::PageOpenResult;

// Only web addresses reach the desktop's opener; anything else is refused
// before a process is started, and the log says why.
TEST(PageOpener, RefusesWhatIsNotAWebAddress) {
    const char* refused[] = {"", "file:///etc/passwd", "javascript:alert(1)", "ftp://example.org/",
                             "  https://example.org/", "HTTPS-ish://x", "-https://example.org/"};
    for (const char* address : refused) {
        platform::DebugLog log;
        EXPECT_EQ(platform::open_page(address, &log), PageOpenResult::NotAWebAddress) << address;
        const auto lines = log.take_new();
        ASSERT_EQ(lines.size(), 1u) << address;
        EXPECT_NE(lines[0].find("not a web address"), std::string::npos) << lines[0];
    }
}

}  // namespace
