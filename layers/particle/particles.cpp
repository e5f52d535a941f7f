// Placeholder until the particles land.
#include "layers/particle/particles.h"

void StepParticles() {}
void ResetParticleState() {}
