#include "ads/register_ads.h"

#include "platform/class_info.h"

namespace ads {

void register_components(platform::ComponentRegistry& registry) {
    (void)registry;
}

}  // namespace ads
