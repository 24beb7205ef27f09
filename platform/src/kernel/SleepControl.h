// Lets a companion tool that runs the system's code without an operator
// (the log decoder, benchmarks) make Sleep return at once: setSleepDisabled,
// declared with the layer's other public hooks in starvane/Harness.h.
#pragma once

#include "starvane/Harness.h"
