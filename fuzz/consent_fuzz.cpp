// The consent file opening: the input is ads-consent.json in the local ad
// SDK's data folder. The SDK reads it; a choice made then is written and a
// second SDK over the same folder must read that choice back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "fuzz_support.h"
#include "platform/services/ad_sdk.h"
#include "platform/services/debug_log.h"
#include "platform/services/local_ad_sdk.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path dir = fuzz_support::scratch() / "ads";
    fs::create_directories(dir);
    fuzz_support::write_file(platform::LocalAdSdk::consent_store_path(dir.string()), data, size);
    platform::DebugLog log;
    platform::ConsentStatus read;
    {
        platform::LocalAdSdk sdk(dir.string(), {}, &log);
        read = sdk.stored_consent();
        (void)sdk.consent_status();
        if (size % 2) sdk.grant_consent();
        else sdk.revoke_consent();
    }
    platform::LocalAdSdk again(dir.string(), {}, &log);
    const auto want = size % 2 ? platform::ConsentStatus::Consented : platform::ConsentStatus::Denied;
    if (again.stored_consent() != want) std::abort();
    (void)read;
    return 0;
}
