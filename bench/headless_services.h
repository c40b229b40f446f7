// The services a benchmark scene runs on: the engine's headless set
// (in-memory keys, a log, a seeded random, input nobody touches, a host that
// only records and silent audio).
#pragma once

#include "platform/host/headless_services.h"

using platform::HeadlessServices;
