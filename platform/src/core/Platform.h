// Start-up of the layer: the Qt application and the built-in window classes
// (winapi::initialize, initializeConsole), declared with the layer's other
// public hooks in starvane/Harness.h.
#pragma once

#include "starvane/Harness.h"
