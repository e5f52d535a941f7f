// MP3 files through libmpg123 itself, which can be told to keep quiet: through libsndfile the
// decoder prints its own notes and warnings on standard error, before and between ours.
#pragma once

#include <string>

#include "host/common/audio_source.h"

// Whether the file begins with an MPEG audio frame, directly or after an ID3v2 tag.
bool HoldsMpegAudio(const char* path);

// Decodes the whole file into the source, with the title and artist of its ID3 tags. The samples
// are those libsndfile gives for the same file. A stream that ends before its own header says
// (a truncated file) is kept as far as it goes, with source->warning saying so. False with one
// line in *error when the file holds no decodable audio.
bool DecodeMp3File(const char* path, AudioSource* source, std::string* error);
