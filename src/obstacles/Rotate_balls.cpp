/*
 * Binds the inherited swing state to field names; rotationSpeed is left out and keeps the
 * constructor's value.
 */
#include "obstacles/Rotate_balls.h"

namespace obstacles {

void Rotate_balls::describe(platform::Describer<Rotate_balls>& d) {
    d.field("currentEulerAngles", &Rotate_balls::currentEulerAngles);
    d.field("x", &Rotate_balls::x);
    d.field("y", &Rotate_balls::y);
    d.field("z", &Rotate_balls::z);
}

}  // namespace obstacles
