/*
 * Binds the inherited angles and direction factors to field names; rotationSpeed is not among
 * them, so the constructor's value stands.
 */
#include "obstacles/Fan_rotation.h"

namespace obstacles {

void Fan_rotation::describe(platform::Describer<Fan_rotation>& d) {
    d.field("currentEulerAngles", &Fan_rotation::currentEulerAngles);
    d.field("x", &Fan_rotation::x);
    d.field("y", &Fan_rotation::y);
    d.field("z", &Fan_rotation::z);
}

}  // namespace obstacles
