#include "platform/render/mesh_renderer.h"

// MeshRenderer holds data only; the window's scene renderer draws it.
