// The friend's-run link: the input is the text after "?run=" (or a run
// file's contents). A link that is read must pack again into a link that
// reads back as the same run; any other is refused with a message.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/services/run_link.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::RunLimits limits;
    limits.course_boxes.push_back({{-20, -10, -60}, {20, 30, 300}});
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const platform::RunRead read = platform::decode_run(text, limits);
    if (!read.run) {
        if (read.error.empty()) std::abort();
        return 0;
    }
    if (!read.error.empty() || !platform::check_run(*read.run, limits).empty()) std::abort();
    const platform::RunRead again = platform::decode_run(platform::encode_run(*read.run, limits.max_chars), limits);
    if (!again.run || again.run->course != read.run->course || again.run->runner != read.run->runner ||
        again.run->outfit != read.run->outfit || again.run->path.size() > read.run->path.size())
        std::abort();
    if (again.run->path.size() == read.run->path.size())
        for (std::size_t i = 0; i < read.run->path.size(); ++i)
            if (std::fabs(again.run->path[i] - read.run->path[i]) > 0.03f) std::abort();
    return 0;
}
