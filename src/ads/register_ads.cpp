/*
 * Makes the three ad components known to the registry, each under a name that matches its class
 * name exactly.
 */
#include "ads/register_ads.h"

#include "ads/Brava_AdsManager.h"
#include "ads/Mediation.h"
#include "ads/OfferWall.h"
#include "platform/core/class_info.h"

namespace ads {

void register_components(platform::ComponentRegistry& registry) {
    registry.add<Mediation>("Mediation");
    registry.add<OfferWall>("OfferWall");
    registry.add<Brava_AdsManager>("Brava_AdsManager");
}

}  // namespace ads
