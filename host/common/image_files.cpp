// PNG reading and writing with libpng's simplified interface, and the frame hash.
#include "host/common/image_files.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
// Moves pictures between 32-bit pixels in memory and RGB PNG files, and folds a picture into one
// 64-bit number. Both file directions go through a packed buffer of three bytes per pixel, the
// layout asked of libpng. Pitch counts pixels, not bytes, and what lies between the width and the
// pitch is neither written nor hashed.
constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;
}  // namespace

bool WritePngFile(const std::string& path, const uint32_t* pixels, int width, int height, int pitch,
                  std::string* error) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = pixels + static_cast<size_t>(y) * pitch;
    uint8_t* out = &rgb[static_cast<size_t>(y) * width * 3];
    for (int x = 0; x < width; ++x) {
      // The cast keeps the low eight bits: 0x00123456 gives 0x12, 0x34 and 0x56, and the top byte
      // is dropped.
      out[3 * x] = static_cast<uint8_t>(row[x] >> 16);
      out[3 * x + 1] = static_cast<uint8_t>(row[x] >> 8);
      out[3 * x + 2] = static_cast<uint8_t>(row[x]);
    }
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  std::string temporary = path + ".partial";
  if (!png_image_write_to_file(&image, temporary.c_str(), 0, rgb.data(), width * 3, nullptr)) {
    *error = "cannot write " + path + ": " + image.message;
    unlink(temporary.c_str());
    return false;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool ReadPngFile(const std::string& path, std::vector<uint32_t>* pixels, int* width, int* height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // The format must be set before PNG_IMAGE_SIZE, which works out the buffer from it; libpng
  // converts other kinds of PNG to it.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  // A failure up to here leaves the caller's pixels, width and height untouched.
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  pixels->resize(static_cast<size_t>(*width) * *height);
  for (size_t i = 0; i < pixels->size(); ++i)
    (*pixels)[i] = (uint32_t{rgb[3 * i]} << 16) | (uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2];
  return true;
}

uint64_t HashFramePixels(const uint32_t* pixels, int width, int height, int pitch) {
  uint64_t hash = kFnvOffset;
  // The size is not hashed, so 2 x 3 and 3 x 2 pictures with the same run of pixels hash alike.
  // The top byte does count, though WritePngFile ignores it.
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = pixels + static_cast<size_t>(y) * pitch;
    for (int x = 0; x < width; ++x) hash = (hash ^ row[x]) * kFnvPrime;
  }
  return hash;
}
