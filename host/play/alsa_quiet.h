// Before SDL's audio starts: ALSA's library reports its own troubles silently (alsa_quiet.cpp).
#pragma once

void QuietAlsaMessages();
