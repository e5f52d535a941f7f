// gst-inspect-1.0 as a user runs it: the element found from the build tree through
// GST_PLUGIN_PATH, as a visualisation, with its properties explained.
#include <gtest/gtest.h>

#include <string>

#include "host/common/host_files.h"
#include "host_test_support.h"
#include "pipeline_support.h"

namespace {

TEST(ElementInspect, FindsTheElementFromTheBuildTree) {
  ProgramResult result = RunProgram({FindProgram("gst-inspect-1.0"), "ravlo"}, "",
                                    GstProgramEnvironment(BuildPluginFolder()));
  ASSERT_EQ(result.status, 0) << result.err;
  for (const char* needle :
       {"Klass                    Visualization", "format: BGRx",
        "render-size         : WIDTHxHEIGHT",
        "scripts             : Folder holding the script folders",
        "settings            : Settings file", "start-tick          : First value",
        "License                  MIT/X11"})
    EXPECT_NE(result.out.find(needle), std::string::npos) << needle << "\n" << result.out;
}

// gst-launch-1.0 with a bad value: an error naming it, not a crash.
TEST(ElementInspect, GstLaunchNamesABadValue) {
  ProgramResult result = RunProgram({FindProgram("gst-launch-1.0"), "audiotestsrc", "num-buffers=5",
                                     "!", "ravlo", "render-size=big", "!", "fakesink"},
                                    "", GstProgramEnvironment(BuildPluginFolder()));
  EXPECT_NE(result.status, 0);
  EXPECT_NE((result.out + result.err).find("bad render-size \"big\""), std::string::npos)
      << result.out << result.err;
}

}  // namespace
