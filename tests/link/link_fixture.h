// A loaded YARL program with the system interface preset, for running the
// wait loop and the operations that reach application processes in-process.
#pragma once

#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "link/gin.h"
#include "link/si.h"
#include "platform/posix_services.h"
#include "runtime/application_values.h"
#include "tests/runtime/yarl_fixture.h"
#include "tests/support/x_screen.h"
#include "toolkit/ui_app_context.h"
#include "toolkit/ui_window.h"

namespace link_test {

// Opcodes of the operations tested here.
namespace op {
constexpr uint8_t OPEN = 27, READ = 28, CLOSE = 35, WRITE = 47, CHECK_STREAM = 71, EVENT_CODE = 110,
                  REPORT_TEK = 115, SEND_SIGNAL = 128, REPORT_ASCII = 141, START_PROCESS = 150,
                  DISPLAY_STDERR = 151, SET_STREAM = 174, READ_APPLICATION_VALUE = 203;
}

// Predefined variables of timer 0: its period in hundredths of a second and
// the count of its ticks.
constexpr uint16_t TIMER_0_PERIOD = 40, TIMER_0_COUNT = 50;

// Registers, in `c`, code on timer 0's count that counts its runs into `runs`
// and then runs `then` (which ends with a release).
inline void on_timer_tick(yarl::Code& c, uint16_t runs, const std::function<void(yarl::Code&)>& then) {
  yarl::Label after = c.label();
  c.op(yarl_test::op::WHEN_CHANGED).ref(yarl::GLOBAL, TIMER_0_COUNT).target(after);
  c.push_var(yarl::GLOBAL, runs).push(1).op(yarl_test::op::ADD_INTEGER).assign(yarl::GLOBAL, runs);
  then(c);
  c.bind(after);
}

// Makes the empty file `path` from YARL code (OPEN for writing, CLOSE).
inline void make_file(yarl::YarlProgram& p, yarl::Code& c, const std::string& path) {
  uint16_t handle = p.add(yarl::GLOBAL, yarl::make_ident(K_INTEGER), "made_" + std::to_string(c.offset()));
  c.push_string(path).push(uint8_t('w')).op(op::OPEN).assign(yarl::GLOBAL, handle);
  c.push_var(yarl::GLOBAL, handle).op(op::CLOSE);
}

// Prints "<name> <value>\n" of an INTEGER variable on standard error.
inline void print(yarl::Code& c, const std::string& name, uint16_t variable) {
  c.push_string(name + " ").op(op::DISPLAY_STDERR).u8(K_STRING);
  c.push_var(yarl::GLOBAL, variable).op(op::DISPLAY_STDERR).u8(K_INTEGER);
  c.push_string("\n").op(op::DISPLAY_STDERR).u8(K_STRING);
}

class Linked : public yarl_test::Loaded {
 protected:
  unsigned char buffer[HOST_INPUT_SIZE + 2] = {};
  buf_ptrs hi{buffer, buffer, buffer};

  void load(const process_queue_limits& limits = {}, const run_time_error_options& errors = {}) {
    preset_posix_services();  // as the server starts: binary files on Windows
    yarl_test::Loaded::load(errors);
    preset_system_interface(limits);
  }
  void TearDown() override {
    kill_all_subprocesses();
    close_all_streams();
    cleanup_system_interface();
    yarl_test::Loaded::TearDown();
  }
  // One refill as text; "<abandoned>" when the refill reported an abandoned command.
  std::string refill() {
    unsigned char* start = refill_host_input(&hi);
    if (start == nullptr) return "<abandoned>";
    return std::string(reinterpret_cast<char*>(hi.start), size_t(hi.end - hi.start));
  }
  // Refills until `n` bytes came.
  std::string refill_bytes(size_t n) {
    std::string all;
    while (all.size() < n) all += refill();
    return all;
  }
  ident_info array_ident(uint8_t kind, uint16_t max) {
    ident_info a = yarl::make_ident(uint8_t(K_ARRAY + kind));
    a.word2 = max;
    return a;
  }
  void start_code(uint32_t offset) { interpret_code(global(1), statement_code(offset), true); }
};

// One toolkit context per suite on the tests' X server, with a screen area of
// the program's own; any X error fails the suite.
class OnScreen : public Linked {
 protected:
  static void SetUpTestSuite() {
    XSetErrorHandler(count_x_error);
    screen_slot_ = claim_screen_slot();
    new UIAppContext(false, nullptr, nullptr, 0, 0, 10, 11);
  }
  static void TearDownTestSuite() {
    delete AppContext;
    AppContext = nullptr;
    EXPECT_EQ(x_error_count(), 0);
  }
  static inline int screen_slot_ = 0;
};

// A program shown on the tests' X server: one visible window "main" with a
// label, and the global shortcut of key 'q' that sets INTEGER "hits" to 7.
// Derived fixtures add to `program` in add_more() before it is loaded.
class ShownProgram : public OnScreen {
 protected:
  uint16_t hits = 0, main_window = 0, shortcut_target = 0;

  virtual void add_more() {}
  void SetUp() override {
    hits = program.add(yarl::GLOBAL, yarl::make_ident(K_INTEGER), "hits");
    menu_item it = yarl::make_item(ITEM_LABEL);
    it.value_kind = K_STRING;
    it.head8 = 9;
    it.code_offset = program.code().offset();
    program.code().push_string("shown").release();
    main_window = yarl::add_shown_window(program, "main", it);
    shortcut_target = program.add(yarl::GLOBAL, yarl::make_ident(K_SUB_WINDOW), "target");
    uint32_t key_action = program.code().offset();
    program.code().push(7).assign(yarl::GLOBAL, hits).release();
    program.shortcut('q') = g_shortcut{key_action, 0, 0, shortcut_target};
    add_more();
    load();
    UIWindow* ui = main_ui();
    ui->set_origin(short(slot_x(screen_slot_)), short(slot_y(screen_slot_)));
    update_menu_windows();
    for (auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
         !ui->mapped && std::chrono::steady_clock::now() < until;) {
      process_events();
      usleep(2000);
    }
    ASSERT_TRUE(ui->mapped);
  }
  void TearDown() override {
    cleanup_event_intake();
    Linked::TearDown();
  }
  UIWindow* main_ui() { return record_of(global(main_window))->ui_window; }
};

}  // namespace link_test
