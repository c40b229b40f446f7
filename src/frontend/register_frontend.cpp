#include "frontend/register_frontend.h"

#include "platform/class_info.h"

namespace frontend {

void register_components(platform::ComponentRegistry& registry) {
    (void)registry;
}

}  // namespace frontend
