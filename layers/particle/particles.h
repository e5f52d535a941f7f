// The particle step of a frame: up to three particle scripts started by chance.
#pragma once

// Step 7 of a frame, after the waveforms.
void StepParticles();

void ResetParticleState();
