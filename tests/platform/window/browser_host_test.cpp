// The page's screenshot answer: the PNG's bytes as a base64 data address,
// padded as browsers and decoders expect, every byte value kept.
#include <gtest/gtest.h>

#include <string>

#include "platform/window/browser_host.h"

namespace {

TEST(PngDataUrl, EncodesEveryLengthAndByteValueAsStandardBase64) {
    struct Case {
        std::string bytes, base64;
    };
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foobar", "Zm9vYmFy"},
        {std::string("\x00\xff\x80", 3), "AP+A"},
        {std::string("\xfb\xff", 2), "+/8="},
        {std::string("\x89PNG\r\n\x1a\n", 8), "iVBORw0KGgo="},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::png_data_url(c.bytes), "data:image/png;base64," + c.base64) << c.base64;
}

}  // namespace
