// The visual table on Mesa, display modes and the offscreen probe.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gl/gl_context.h"
#include "runtime/predefined.h"
#include "scene/offscreen_drawable.h"
#include "tests/support/dump_files.h"
#include "tests/support/runner.h"
#include "view/graphics_display.h"
#include "view/graphics_window.h"

namespace {

// Checks the graphics window layer against Mesa on the test display: which visual slots are
// filled, which display modes are accepted, that switching modes leaves a current context with no
// GL error, the preset query results, that the offscreen probe leaves the current context
// untouched, and how rubber-band drawing sets and misuses state. The last tests run the preset
// probe as a child process with DISPLAY set and compare its exit status, standard error and
// output. Tests share the process's display and current context. Here config reads one GLX
// attribute of a visual and gives -1 when glXGetConfig writes nothing.
int config(XVisualInfo* vi, int attribute) {
  int v = -1;
  glXGetConfig(graphics_display(), vi, attribute, &v);
  return v;
}

TEST(GraphicsWindow, VisualTableHoldsOnlyWhatMesaReallyOffers) {
  // Mesa under Xvfb: RGBA only, no stereo.
  EXPECT_NE(get_visual_slot(0), nullptr);
  // Slots 6 and 12 are missing from this list because Mesa fills them; they are checked below for
  // multisampling and an accumulation buffer.
  for (int slot : {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17})
    EXPECT_EQ(get_visual_slot(slot), nullptr) << "slot " << slot;
  XVisualInfo* multisample = get_visual_slot(6);
  ASSERT_NE(multisample, nullptr) << "the multisample slot";
  EXPECT_EQ(config(multisample, GLX_SAMPLE_BUFFERS), 1);
  EXPECT_GE(config(multisample, GLX_SAMPLES), 2);
  XVisualInfo* accumulation = get_visual_slot(12);
  ASSERT_NE(accumulation, nullptr);
  EXPECT_GE(config(accumulation, GLX_ACCUM_RED_SIZE), 3);
  EXPECT_EQ(config(get_visual_slot(0), GLX_RGBA), 1);
}

TEST(GraphicsWindow, AvailableDisplayModes) {
  EXPECT_TRUE(available_display_mode(0, 0, 0, 0));
  EXPECT_TRUE(available_display_mode(1, 0, 0, 0));
  EXPECT_TRUE(available_display_mode(2, 0, 0, 0));
  EXPECT_FALSE(available_display_mode(0, 0, 0, 1)) << "no stereo";
  EXPECT_FALSE(available_display_mode(0, 1, 0, 0)) << "no colour index";
  EXPECT_FALSE(available_display_mode(3, 0, 0, 0));
  EXPECT_FALSE(available_display_mode(0, 3, 0, 0));
  EXPECT_FALSE(available_display_mode(0, 0, 3, 0));
  EXPECT_FALSE(available_display_mode(0, 0, 0, 2));
  EXPECT_FALSE(available_display_mode(0xFFFFFFFF, 0, 0, 0));
}

TEST(GraphicsWindow, EveryChosenModeMakesAWindowWithoutXError) {
  // Any X error would end the test program through the error handler.
  for (uint32_t aa : {1u, 2u, 0u}) {
    // Modes Mesa does not offer are skipped, so set_display_mode is only tried on modes that
    // available_display_mode accepts.
    if (!available_display_mode(aa, 0, 0, 0)) continue;
    EXPECT_TRUE(set_display_mode(aa, 0, 0, 0));
    // Setting the same mode again returns false, so set_display_mode reports true only when the
    // mode changes.
    EXPECT_FALSE(set_display_mode(aa, 0, 0, 0)) << "unchanged";
    // XSync makes any X error from creating the window arrive now, while this mode is being
    // tested.
    XSync(graphics_display(), False);
    EXPECT_NE(XGLContext::current_context, nullptr);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
  // Stereo is not available, so asking for it ends the process with exit code 1 and a dump that
  // removing_dump matches.
  EXPECT_EXIT(set_display_mode(0, 0, 0, 1), testing::ExitedWithCode(1),
              removing_dump("line number in that module: 683"));
}

TEST(GraphicsWindow, PresetResults) {
  EXPECT_EQ(get_predef(106), 1) << "Mesa draws offscreen";
  EXPECT_GT(get_gl_max_texture_size(), 0);
  EXPECT_LE(get_gl_max_texture_size(), 2048);
  EXPECT_NE(get_graphics_window(), None);
  EXPECT_TRUE(get_stencil_buffer_present());
  EXPECT_TRUE(get_gl_version(1, 1));
  EXPECT_FALSE(get_gl_version(99, 0));
  EXPECT_TRUE(get_glx_version(graphics_display(), 1, 3));
  // The extension lookup matches by prefix, so a cut-off name still counts as present.
  EXPECT_TRUE(get_gl_extension("GL_ARB_multisampl")) << "a prefix of a longer name counts";
}

TEST(GraphicsWindow, TheOffscreenProbeMakesNoContextAndDecidesAsOneOfItsOwn) {
  const uint32_t made_before = XGLContext::highest_id;
  XGLContext* current = XGLContext::current_context;
  const GLXDrawable drawable = XGLContext::current_drawable;
  // The context, drawable and highest id are saved before the probe so the checks below can show
  // it changed none of them.
  const bool probed = probe_offscreen_drawable();
#ifndef _WIN32  // the layer's contexts name no visual: its probe makes one of its own
  EXPECT_EQ(XGLContext::highest_id, made_before) << "the probe made a context";
#else
  (void)made_before;
#endif
  EXPECT_EQ(XGLContext::current_context, current);
  EXPECT_EQ(XGLContext::current_drawable, drawable);
  bool own;
  {
    // The inner scope makes the drawable's destructor run before the window's context is made
    // active again.
    OffscreenDrawable probe(graphics_display(), 512, 512, 3, 3, 2, 16, true);
    own = probe.has_context();
  }
  // The drawable may have made its own context current, so the window's context is restored before
  // GL errors are checked.
  make_graphics_context_active();
  EXPECT_EQ(probed, own);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GraphicsWindow, RubberBandInvertsAndRestores) {
  begin_rubber_drawing(false);
  GLint blend_dst = 0;
  glGetIntegerv(GL_BLEND_DST, &blend_dst);
  EXPECT_EQ(blend_dst, GL_ZERO);
  draw_rubber_box(10, 10, 100, 100);
  clear_rubber_box(10, 10, 100, 100);
  // Calling begin a second time without end ends the process.
  EXPECT_EXIT(begin_rubber_drawing(false), testing::ExitedWithCode(1),
              removing_dump("line number in that module: 779"));
  end_rubber_drawing();
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  // Calling end without a matching begin ends the process in the same way.
  EXPECT_EXIT(end_rubber_drawing(), testing::ExitedWithCode(1), removing_dump("line number in that module: 861"));
}

// Runs the preset probe on a display; its exit status, standard error and output.
int run_probe(const std::string& display, std::string* err, const char* option = nullptr, std::string* out = nullptr) {
  RunOptions o;
  o.program = PRESET_PROBE;
  // With no option the probe runs its default path.
  if (option != nullptr) o.args = {option};
  o.env = {"DISPLAY=" + display};
  RunResult r = run_program(o);
  *err = r.err;
  if (out != nullptr) *out = r.out;
  return r.exit_code;
}

TEST(GraphicsWindow, PresetAndCleanupOnTheTestDisplay) {
  std::string err;
  EXPECT_EQ(run_probe(getenv("DISPLAY"), &err), 0) << err;
  EXPECT_EQ(err, "");
}

TEST(GraphicsWindow, KeepsItsOwnContextBesideTheDialogVisuals) {
  std::string err;
  EXPECT_EQ(run_probe(getenv("DISPLAY"), &err, "--with-app-context"), 0) << err;
  EXPECT_EQ(err, "graphics context of its own\n");
}

TEST(GraphicsWindow, BesideTheDialogVisualsThePresetMakesNoContextAndStillProbesOffscreen) {
  std::string err, out;
  EXPECT_EQ(run_probe(getenv("DISPLAY"), &err, "--with-app-context", &out), 0) << err;
#ifndef _WIN32
  const std::string probe_context = "0";
#else  // the layer's contexts name no visual: its probe makes one of its own
  const std::string probe_context = "1";
#endif
  EXPECT_EQ(out, "offscreen 1\ncontexts the preset made " + probe_context + "\n") << "Mesa draws offscreen";
  // Alone, the window's context is made at once, and the probe runs on it.
  EXPECT_EQ(run_probe(getenv("DISPLAY"), &err, nullptr, &out), 0) << err;
  // Run alone, the preset also makes the window's context, so it makes one more context than
  // beside the dialog visuals.
  EXPECT_EQ(out, "offscreen 1\ncontexts the preset made " + std::to_string(1 + std::stoi(probe_context)) + "\n");
}

}  // namespace
