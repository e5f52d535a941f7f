// ravlo-render: renders Ravlo offline, on the virtual clock, to a video, PNG files or a gallery.
#include <cstdio>

#include "host/render/gallery.h"
#include "host/render/render_options.h"
#include "host/render/render_run.h"

int main(int argc, char** argv) {
  RenderOptions options;
  std::string error;
  switch (ParseRenderOptions(argc, argv, &options, &error)) {
    case ParseResult::kHelp:
      std::fputs(RenderUsage(), stdout);
      return 0;
    case ParseResult::kVersion:
      std::printf("ravlo-render %s\n", RAVLO_VERSION);
      return 0;
    case ParseResult::kError:
      ReportError(error);
      return 2;
    case ParseResult::kRun:
      break;
  }
  if (!options.galleryPath.empty()) return RunGallery(options);
  if (options.react) return RunReact(options);
  return RunRender(options);
}
