// The Win32 side of the platform layer on its own, linked in rather than loaded: the GDI text
// rasteriser, the private-profile strings, the directory listing and the tick; and the module's
// vector kernels as the 32-bit build has them. Run under Wine by tests/win32/run.sh; prints
// "PASS name" or "FAIL name: detail" per check.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/text_raster.h"
#include "tests/win32/frame_run.h"
#include "tests/win32/function_digests.h"
#include "tests/win32/host_checks.h"
#include "tests/win32/kernel_checks.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Text. A box of lit pixels and what colours were found.
struct InkBox {
  // The limits start beyond any raster, so the first lit pixel replaces them all. A box without
  // ink keeps left at 1 << 30 and right at -1, which is why lit has to be looked at along with the
  // limits.
  int lit = 0, otherColours = 0;
  int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};

// Sorts the pixels into three kinds: 0 is untouched background, the ink colour widens the box, and
// anything else is counted without moving the limits. An ink of 0 could therefore never be found.
InkBox MeasureInk(const TextRaster* raster, int32_t width, int32_t height, uint32_t ink) {
  InkBox box;
  for (int32_t row = 0; row < height; ++row) {
    for (int32_t column = 0; column < width; ++column) {
      const uint32_t pixel = PlatformReadTextPixel(raster, column, row);
      if (pixel == 0) continue;
      if (pixel != ink) {
        ++box.otherColours;
        continue;
      }
      ++box.lit;
      if (column < box.left) box.left = column;
      if (column > box.right) box.right = column;
      if (row < box.top) box.top = row;
      if (row > box.bottom) box.bottom = row;
    }
  }
  return box;
}

void CheckRasterBasics() {
  Check(PlatformCreateTextRaster(0, 10) == nullptr && PlatformCreateTextRaster(10, 0) == nullptr &&
            PlatformCreateTextFont("verdana", 0, 700) == nullptr,
        "no raster or font of size 0", "made one");
  TextRaster* raster = PlatformCreateTextRaster(64, 32);
  TextFont* font = PlatformCreateTextFont("verdana", 12, 700);
  const InkBox blank = MeasureInk(raster, 64, 32, 0xFFFFFF);
  // The pointer is tested here as well because a null raster reads as 0 throughout and would
  // measure as blank too.
  Check(raster != nullptr && blank.lit == 0 && blank.otherColours == 0, "a new raster is all black",
        "%d pixels not black", blank.lit + blank.otherColours);
  Check(!PlatformDrawTextLine(nullptr, font, 0, 0, "x", 0xFFFFFF, kTextAlignLeft) &&
            !PlatformDrawTextLine(raster, nullptr, 0, 0, "x", 0xFFFFFF, kTextAlignLeft) &&
            PlatformDrawTextLine(raster, font, 0, 0, "", 0xFFFFFF, kTextAlignLeft),
        "drawing without a raster or a font fails, an empty text succeeds", "wrong results");
  // Columns run from 0 to 63 and rows from 0 to 31, so 64 and 32 are the first positions outside.
  Check(PlatformReadTextPixel(raster, -1, 0) == 0 && PlatformReadTextPixel(raster, 64, 0) == 0 &&
            PlatformReadTextPixel(raster, 0, 32) == 0 && PlatformReadTextPixel(nullptr, 0, 0) == 0,
        "pixels outside the raster read as 0", "not 0");
  const int32_t dpi = PlatformScreenDpiY();
  // The value depends on the machine, hence the wide range: 96 is the usual Windows setting and
  // 480 is five times that.
  Check(dpi >= 72 && dpi <= 480, "the screen's vertical resolution", "%d dots per inch", dpi);
  PlatformReleaseTextFont(font);
  PlatformReleaseTextRaster(raster);
  // Releasing null has no result to check; a crash here is the only way it can fail.
  PlatformReleaseTextFont(nullptr);
  PlatformReleaseTextRaster(nullptr);
}

// One line drawn on a fresh raster, measured.
struct DrawCase {
  const char* name;
  const char* face;
  // The height is that of the em, not of the cell. The weights follow GDI, 400 for regular and 700
  // for bold. What x means depends on align: the left edge of the line or its middle.
  int32_t pixelHeight, weight, x, y, align;
  const char* text;
  // Given as 0x00RRGGBB, and also the ink that DrawAndMeasure looks for afterwards.
  uint32_t colour;
};
constexpr int32_t kRasterWidth = 400, kRasterHeight = 120;

// A fresh raster for every case keeps the ink of one line out of the measurement of the next. A
// failed drawing still returns a box, so callers must look at *drawn too.
InkBox DrawAndMeasure(const DrawCase& line, bool* drawn) {
  TextRaster* raster = PlatformCreateTextRaster(kRasterWidth, kRasterHeight);
  TextFont* font = PlatformCreateTextFont(line.face, line.pixelHeight, line.weight);
  *drawn = PlatformDrawTextLine(raster, font, line.x, line.y, line.text, line.colour, line.align);
  const InkBox box = MeasureInk(raster, kRasterWidth, kRasterHeight, line.colour);
  PlatformReleaseTextFont(font);
  PlatformReleaseTextRaster(raster);
  return box;
}

// The cases share one box and one flag, so the checks of a case must stand before the next
// DrawAndMeasure call.
void CheckDrawnLines() {
  const DrawCase kLeft = {"left",         "verdana",       48,      700, 5, 5,
                          kTextAlignLeft, "Deep Blue Sea", 0xFFFFFF};
  const DrawCase kRed = {"red", "verdana", 24, 400, 5, 5, kTextAlignLeft, "Red", 0xFF0000};
  const DrawCase kCentre = {"centre", "verdana",        40,    700,     200,
                            10,       kTextAlignCentre, "HOH", 0xFFFFFF};
  const DrawCase kCap = {"cap", "verdana", 60, 700, 10, 10, kTextAlignLeft, "H", 0xFFFFFF};
  const DrawCase kEdge = {"edge", "verdana", 40, 700, 380, 10, kTextAlignLeft, "WWWWWW", 0xFFFFFF};
  const DrawCase kNoFace = {"no face", "no such face at all", 30,      700,     5,
                            5,         kTextAlignLeft,        "Ravlo", 0xFFFFFF};
  bool drawn = false;
  InkBox box = DrawAndMeasure(kLeft, &drawn);
  // Without anti-aliasing every pixel is the text colour or untouched black.
  Check(drawn && box.lit > 200 && box.otherColours == 0, "text is drawn without anti-aliasing",
        "%d lit, %d in other colours", box.lit, box.otherColours);
  // An empty box would satisfy these limits as well; the lit count in the check above is what
  // gives them meaning.
  Check(box.left >= 5 && box.top >= 5, "left alignment: x is the left edge, y the top",
        "ink from (%d, %d)", box.left, box.top);
  // GDI's own COLORREF has red in the low byte. If the bytes were swapped on one side only, this
  // text would read back as 0x0000FF, with nothing lit and all its ink among the other colours.
  box = DrawAndMeasure(kRed, &drawn);
  Check(drawn && box.lit > 20 && box.otherColours == 0, "the colour reads back as 0x00RRGGBB",
        "%d red, %d in other colours", box.lit, box.otherColours);
  box = DrawAndMeasure(kCentre, &drawn);
  // Columns of ink left of 200 minus those from 200 on; right is inclusive, hence the + 1. Ink
  // from 150 to 249 gives 50 - 50 = 0. The text is symmetrical, so 3 pixels of slack are enough
  // for rounding and the space around the letters.
  const int imbalance = (200 - box.left) - (box.right + 1 - 200);
  Check(drawn && box.lit > 0 && imbalance >= -3 && imbalance <= 3 && box.top >= 10,
        "centre alignment: x is the middle of the line", "ink from %d to %d", box.left, box.right);
  // The requested height is the em, not the cell with its internal leading: the capitals of the
  // sans-serif faces are 0.71 to 0.73 em high, which a 60-pixel cell would bring down to about 39.
  box = DrawAndMeasure(kCap, &drawn);
  // Both rows are inclusive. The accepted range is 40 to 48 pixels: a 60-pixel em gives capitals
  // of about 43, while a 60-pixel cell would give about 39 and fail.
  const int cap = box.bottom - box.top + 1;
  Check(drawn && cap >= 60 * 68 / 100 && cap <= 60 * 80 / 100,
        "the height asked for is the character height", "capital H %d pixels high at 60", cap);
  // The text starts 20 columns before the edge and a bold W at this size is wider than that, so
  // ink must reach the last column, 399, without wrapping round to the left.
  box = DrawAndMeasure(kEdge, &drawn);
  Check(drawn && box.lit > 0 && box.left >= 380 && box.right == kRasterWidth - 1,
        "a long line is cut at the raster's edge", "ink from %d to %d", box.left, box.right);
  // Which face steps in depends on the installed fonts, so the check asks for no more than a fair
  // amount of ink.
  box = DrawAndMeasure(kNoFace, &drawn);
  Check(drawn && box.lit > 50, "a missing face falls back to a sans-serif font", "%d lit", box.lit);
}

// Text over text: only the glyphs' pixels change.
void CheckTransparentBackground() {
  TextRaster* raster = PlatformCreateTextRaster(200, 60);
  TextFont* font = PlatformCreateTextFont("verdana", 40, 700);
  PlatformDrawTextLine(raster, font, 2, 2, "IIIIIIIIII", 0xFF0000, kTextAlignLeft);
  const InkBox red = MeasureInk(raster, 200, 60, 0xFF0000);
  PlatformDrawTextLine(raster, font, 2, 2, "--", 0x0000FF, kTextAlignLeft);
  // MeasureInk counts one colour at a time, so the same raster is measured once for the red that
  // is left and once for the blue.
  const InkBox redAfter = MeasureInk(raster, 200, 60, 0xFF0000);
  const InkBox blue = MeasureInk(raster, 200, 60, 0x0000FF);
  // A red pixel may vanish only where a blue one took its place, so the two counts together cannot
  // fall below the first. With 900 red and 80 blue, 60 of them on red, 840 + 80 = 920 passes. An
  // opaque background would wipe out red between the strokes with no blue to make up for it.
  Check(red.lit > 0 && blue.lit > 0 && redAfter.lit > red.lit / 2 &&
            redAfter.lit + blue.lit >= red.lit,
        "the background stays transparent", "red %d, then red %d and blue %d", red.lit,
        redAfter.lit, blue.lit);
  PlatformReleaseTextFont(font);
  PlatformReleaseTextRaster(raster);
}

// ---------------------------------------------------------------------------------------------
// Profile strings.
void CheckProfiles(const TempFolder& folder) {
  char path[MAX_PATH], missing[MAX_PATH], value[64];
  TempFilePath(folder, "profile.ini", path);
  TempFilePath(folder, "missing.ini", missing);
  // The section and key are spelt differently here from the way they are asked for below, which is
  // what tests the matching of names.
  WriteTextFile(path, "[Ravlo]\r\nKey=abcdefghij\r\nOther=keep\r\n");
  size_t length = PlatformReadProfileString("ravlo", "KEY", "9999", value, sizeof value, path);
  Check(length == 10 && std::strcmp(value, "abcdefghij") == 0, "names match without regard to case",
        "got %s", value);
  // Five bytes hold four characters and the terminator, and the length returned leaves the
  // terminator out.
  length = PlatformReadProfileString("ravlo", "Key", "9999", value, 5, path);
  Check(length == 4 && std::strcmp(value, "abcd") == 0, "a value is cut to fit the buffer",
        "got %s (%u)", value, static_cast<unsigned>(length));
  length = PlatformReadProfileString("ravlo", "Key", "9999", value, sizeof value, missing);
  // The second answer goes into the upper half of value, so that both defaults can be compared and
  // printed together.
  const size_t other = PlatformReadProfileString("nothing", "Key", "dflt", value + 32, 32, path);
  Check(length == 4 && std::strcmp(value, "9999") == 0 && other == 4 &&
            std::strcmp(value + 32, "dflt") == 0,
        "a missing file or section gives the default", "got %s and %s", value, value + 32);
  // The last write creates the missing file, so it must stay below the read that relies on its
  // absence.
  const bool wrote = PlatformWriteProfileString("ravlo", "Key", "new", path) &&
                     PlatformWriteProfileString("ravlo", "Added", "1", path) &&
                     PlatformWriteProfileString("fresh", "Key", "2", missing);
  char added[8], kept[8], fresh[8];
  PlatformReadProfileString("ravlo", "Key", "", value, sizeof value, path);
  PlatformReadProfileString("ravlo", "Added", "", added, sizeof added, path);
  PlatformReadProfileString("ravlo", "Other", "", kept, sizeof kept, path);
  PlatformReadProfileString("fresh", "Key", "", fresh, sizeof fresh, missing);
  Check(wrote && std::strcmp(value, "new") == 0 && std::strcmp(added, "1") == 0 &&
            std::strcmp(kept, "keep") == 0 && std::strcmp(fresh, "2") == 0,
        "a write replaces, adds, keeps the rest and creates the file", "got %s, %s, %s, %s", value,
        added, kept, fresh);
}

// ---------------------------------------------------------------------------------------------
// Listing. The names a scan must see, and the ones it must not: an upper-case extension counts,
// a longer extension does not even though its 8.3 alias ends in .RMS, and a folder is reported
// as a folder.
void CheckListing(const TempFolder& folder) {
  const char* names[] = {"spiral.rms", "LOUD.RMS", "long.rmsx", "backup.rms.bak", "notes.txt"};
  for (const char* name : names) {
    char path[MAX_PATH];
    TempFilePath(folder, name, path);
    WriteTextFile(path, "x");
  }
  char sub[MAX_PATH], previous[MAX_PATH];
  // The folder's name matches the pattern on purpose: the listing has to report it, but as a
  // folder.
  TempFilePath(folder, "old.rms", sub);
  CreateDirectoryA(sub, nullptr);
  // The current directory belongs to the whole process, so it is saved here and put back at the
  // end.
  GetCurrentDirectoryA(sizeof previous, previous);
  Check(!PlatformChangeDirectory("no such folder"), "a missing folder cannot be entered",
        "entered");
  const bool entered = PlatformChangeDirectory(folder.path);
  char seen[512] = "";
  int files = 0, folders = 0, unknown = 0;
  DirectoryEntry entry;
  // The pattern is relative, so the folder must have been entered first. This call already fills
  // entry, and the loop uses each entry before asking for the next.
  DirectoryListing* listing = PlatformListFirst("*.rms", &entry);
  for (bool more = listing != nullptr; more; more = PlatformListNext(listing, &entry)) {
    std::strncat(seen, entry.name, sizeof seen - std::strlen(seen) - 2);
    std::strcat(seen, " ");
    unknown += !entry.attributesKnown;
    (entry.isDirectory ? folders : files) += 1;
  }
  PlatformListEnd(listing);
  // The space after each name marks its end, and no order is assumed. The exact counts below shut
  // out the rest: had long.rmsx been listed, files would be 3.
  const bool expected = std::strstr(seen, "spiral.rms ") && std::strstr(seen, "LOUD.RMS ") &&
                        std::strstr(seen, "old.rms ");
  Check(entered && expected && files == 2 && folders == 1 && unknown == 0,
        "the listing takes the names ending in the extension", "saw: %s", seen);
  Check(PlatformListFirst("*.none", &entry) == nullptr, "a listing without a match is none",
        "found one");
  // old.rms is empty, so a match for *.txt can come only from its parent, where notes.txt lies.
  PlatformChangeDirectory("old.rms");
  Check(PlatformChangeDirectory("..") && PlatformListFirst("*.txt", &entry) != nullptr,
        "\"..\" goes back up", "not back");
  // Windows does not remove a directory that is still current, so this must happen before the
  // caller deletes the folder.
  SetCurrentDirectoryA(previous);
}

// ---------------------------------------------------------------------------------------------
void CheckTick() {
  // A virtual tick would not follow Sleep, so the real clock is selected first.
  PlatformUseRealClock();
  const uint32_t before = PlatformTick();
  Sleep(60);
  // Unsigned subtraction stays right when the tick wraps: from 0xFFFFFFF0 to 0x2C is still 60.
  const uint32_t elapsed = PlatformTick() - before;
  // The lower bound leaves room for a tick that advances in coarse steps, the upper one for a busy
  // machine.
  Check(elapsed >= 40 && elapsed < 2000, "the tick counts milliseconds", "%u ms over a 60 ms sleep",
        elapsed);
}

// ---------------------------------------------------------------------------------------------
// Memory for machine code, as a library of a thousand move scripts asks for it: a page of code and
// a page of numbers each. They share the 64 KiB granules of the address space, every one runs what
// was written into it, and freeing them all gives the address space back. The user's switch
// refuses code memory.
constexpr int kCodeBlocks = 1000;
// The 16 bytes beyond the code page push each block into a second page.
constexpr size_t kCodeBlockBytes = kCodePageBytes + 16;

// The blocks stay allocated until the granules have been counted, since sharing shows only while
// they exist side by side.
void CheckCodeRegions() {
  static void* blocks[kCodeBlocks];
  int given = 0, ran = 0;
  for (int i = 0; i < kCodeBlocks; ++i) {
    auto* code = static_cast<unsigned char*>(PlatformAllocateCode(kCodeBlockBytes));
    blocks[i] = code;
    if (code == nullptr) continue;
    ++given;
    // The number goes in low byte first: 999 is 0x3E7, stored as 0xE7, 0x03. As every block
    // returns its own index, a right answer shows that the call ran the bytes just written and not
    // those of an earlier block.
    const unsigned char returnI[] = {
        0xB8, static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 8), 0, 0, 0xC3};
    std::memcpy(code, returnI, sizeof returnI);
    // The order is write, seal, call, and a block whose sealing failed is never called.
    if (PlatformSealCode(code, kCodeBlockBytes, kCodePageBytes) &&
        reinterpret_cast<int (*)()>(code)() == i)
      ++ran;
  }
  int granules = 0;
  for (int i = 0; i < kCodeBlocks; ++i) {
    bool first = blocks[i] != nullptr;
    const uintptr_t granule = reinterpret_cast<uintptr_t>(blocks[i]) >> 16;
    // Counts distinct granules: a block scores only if no earlier block has the same address above
    // the low 16 bits. 0x410000 and 0x412000 both give 0x41 and count once. Comparing all pairs
    // takes at most 499,500 steps, little enough for a test.
    for (int j = 0; j < i && first; ++j)
      first = blocks[j] == nullptr || reinterpret_cast<uintptr_t>(blocks[j]) >> 16 != granule;
    granules += first ? 1 : 0;
  }
  Check(given == kCodeBlocks && ran == kCodeBlocks,
        "a thousand blocks of code memory run their code", "%d given, %d ran", given, ran);
  // With 4 KiB pages a granule holds 16, so 2000 pages need at least 125 granules; the limit of
  // 127 allows two more. One granule per block would make 1000.
  Check(granules <= kCodeBlocks * 2 / 16 + 2, "blocks of code memory share 64 KiB granules",
        "%d granules for %d blocks", granules, kCodeBlocks);
  MEMORY_BASIC_INFORMATION info{};
  // All blocks go before the query, because the first one shares its granule with others.
  for (void* block : blocks) PlatformFreeCode(block, kCodeBlockBytes);
  // The old pointer serves as an address to ask about and is not read through. Pages merely
  // decommitted would show as MEM_RESERVE, so MEM_FREE proves that the reservation is gone too.
  const bool queried = VirtualQuery(blocks[0], &info, sizeof info) != 0;
  Check(queried && info.State == MEM_FREE, "freed code memory gives its address space back",
        "state %lx", static_cast<unsigned long>(info.State));
  _putenv("RAVLO_NO_MACHINE_CODE=1");
  void* refused = PlatformAllocateCode(kCodeBlockBytes);
  // An empty value removes the variable again. The check passes only if the switch is looked up at
  // each allocation rather than remembered from the first.
  _putenv("RAVLO_NO_MACHINE_CODE=");
  void* givenAgain = PlatformAllocateCode(kCodeBlockBytes);
  Check(refused == nullptr && givenAgain != nullptr, "RAVLO_NO_MACHINE_CODE refuses code memory",
        "refused %p, given %p", refused, givenAgain);
  // Null when the switch worked; the call is for the case where memory was handed out after all.
  PlatformFreeCode(refused, kCodeBlockBytes);
  PlatformFreeCode(givenAgain, kCodeBlockBytes);
}

}  // namespace

// "functions": the digests of the elementary functions instead of the checks.
int main(int argc, char** argv) {
  // Handled before anything else so that standard output holds the digests and no check lines.
  if (argc == 2 && std::strcmp(argv[1], "functions") == 0) {
    PrintFunctionDigests(stdout);
    return 0;
  }
  // Without this a crash or a missing file could open a dialog box and leave an unattended run
  // waiting.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  CheckRasterBasics();
  CheckDrawnLines();
  CheckTransparentBackground();
  TempFolder folder;
  if (MakeTempFolder(&folder)) {
    CheckProfiles(folder);
    CheckListing(folder);
    RemoveTempFolder(folder);
  } else {
    // Losing the folder costs the profile and listing checks; the rest still run, but the exit
    // status reports the failure.
    Check(false, "temporary folder", "cannot make one");
  }
  CheckTick();
  CheckCodeRegions();
  CheckPaletteKernels();
  CheckMoveKernels();
  CheckStampKernels();
  return CheckFailures() != 0 ? 1 : 0;
}
