// The start of a settings file on which every kind holds its script for one second and fades in
// one: runs of a few seconds then pass through many scripts and fades. A test appends the keys it
// needs beside these, as string literals joined to this one.
#pragma once

#define RAVLO_FAST_ROTATION_SETTINGS             \
  "[ravlo]\n"                                    \
  "Movemap Hold Time (1/10ths of seconds)=10\n"  \
  "Movemap Fade Time (1/10ths of seconds)=10\n"  \
  "Colormap Hold Time (1/10ths of seconds)=10\n" \
  "Colormap Fade Time (1/10ths of seconds)=10\n" \
  "Waveform Hold Time (1/10ths of seconds)=10\n" \
  "Waveform Fade Time (1/10ths of seconds)=10\n" \
  "Particle Hold Time (1/10ths of seconds)=10\n" \
  "Particle Fade Time (1/10ths of seconds)=10\n"
