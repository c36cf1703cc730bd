// Two real servers sharing one user interface: each runs in a network
// namespace of the test's own, joined by a veth pair, and both show their
// windows on one X server of the test's own (reached through its filesystem
// socket, since abstract sockets are per network namespace). Real input from
// xdotool works the dialogs; every action reports to an application process
// that writes what it gets to a file.
// The Windows stage runs this program with its servers under wine
// (tests/win/partner_servers.sh, through the QOB_PARTNER_ variables).
#include <gtest/gtest.h>  // before X11, whose macros clash with its names

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/tables.h"
#include "tests/support/own_x_server.h"
#include "tests/support/runner.h"
#include "tests/support/yarl_writer.h"

namespace {

using namespace std::chrono_literals;
using yarl::GLOBAL;

constexpr uint8_t REPORT_ASCII = 141, CONNECT = 70, DISCONNECT = 109, PUSH_0_STRING = 74;
constexpr uint16_t STATUS = 102;
constexpr const char* PORT = "4711";

// The dialog's buttons, one per row, and its text field.
enum button { GO, STATUS_BUTTON, BYE, TITLE, CONNECT_BUTTON, N_BUTTONS };
constexpr int ROW = 30, ITEM_X = 10, FIELD_Y = N_BUTTONS * ROW + 10;
// The dialogs lie right of B's graphics window, 1024 wide, and of the frame
// wine puts around it (4 pixels a side); the screen is 1280 wide.
constexpr int DIALOG_X = 1016, DIALOG_W = 260, DIALOG_H = FIELD_Y + 40;

struct Side {
  const char* name;      // namespace and report-file suffix
  const char* address;   // this side's address
  const char* partner;   // the address its Connect button asks for
  int graphics_w, graphics_h;
  int dialog_y;  // both above 255, so that both programs' code has one size
  const char* title;
};
const Side A = {"a", "10.77.0.1", "10.77.0.2", 800, 600, 300, "from A"};
const Side B = {"b", "10.77.0.2", "10.77.0.1", 1024, 500, 600, "from B"};

// The Windows servers' settings, when the servers run under wine: the script
// that runs one in a wine prefix of its own, the programs and the prefixes'
// folder.
struct Wine {
  std::string side_script, server, app, prefixes;
};
std::optional<Wine> under_wine() {
  const char* values[4] = {getenv("QOB_PARTNER_SIDE"), getenv("QOB_PARTNER_SERVER"), getenv("QOB_PARTNER_APP"),
                           getenv("QOB_PARTNER_PREFIXES")};
  for (const char* v : values)
    if (v == nullptr) return std::nullopt;
  return Wine{values[0], values[1], values[2], values[3]};
}
// A path as a Windows program of the wine runs names it.
std::string program_path(const std::string& path) { return under_wine() ? "Z:" + path : path; }

// The same program for both sides but for constants of equal encoded size:
// the partners' table sizes must match.
yarl::YarlProgram side_program(const Side& side, const std::string& app) {
  yarl::YarlProgram p = program_starting(app);
  ident_info resource = yarl::make_ident(K_STRING);
  resource.word8 |= IDENT_RESOURCE;
  uint16_t title = p.add(GLOBAL, resource, "title");
  uint16_t typed = p.add(GLOBAL, yarl::make_ident(K_STRING), "typed");
  p.initial_code().push_string(side.title).assign(GLOBAL, title).push_string("").assign(GLOBAL, typed);

  p.ident(GLOBAL, 1).code_offset = yarl::add_window_geometry(p, 0, 0, side.graphics_w, side.graphics_h);

  yarl::Code& code = p.code();
  auto report_status = [&] { code.push(0).push_var(GLOBAL, STATUS).push(K_INTEGER).push_string("\n").push(K_STRING).op(REPORT_ASCII); };
  auto item = [&](uint8_t kind, int y) { return yarl::placed_item(p, kind, K_STRING, ITEM_X, y); };
  const char* labels[N_BUTTONS] = {"Go", "Status", "Bye", "Title", "Connect"};
  std::vector<menu_item> items;
  for (int b = 0; b < N_BUTTONS; ++b) {
    menu_item it = item(ITEM_BUTTON, 5 + b * ROW);
    code.push_string(labels[b]).release();
    it.action_offset = code.offset();
    switch (b) {
      case GO: code.push(0).push_string("clicked\n").push(K_STRING).op(REPORT_ASCII); break;
      case STATUS_BUTTON: report_status(); break;
      case BYE: code.op(DISCONNECT), report_status(); break;
      case TITLE: code.push(0).push_var(GLOBAL, title).push(K_STRING).push_string("\n").push(K_STRING).op(REPORT_ASCII); break;
      case CONNECT_BUTTON: code.push_string(side.partner).op(PUSH_0_STRING).op(CONNECT), report_status(); break;
    }
    code.release();
    items.push_back(it);
  }
  menu_item field = item(ITEM_TEXT_FIELD, FIELD_Y);
  field.flags |= ITEM_SIZE_X;
  field.width = 200;
  field.head4 = yarl::ref16(GLOBAL, typed);
  code.push_var(GLOBAL, typed).release();
  field.action_offset = code.offset();  // on Return
  code.push(0).push_var(GLOBAL, typed).push(K_STRING).push_string("\n").push(K_STRING).op(REPORT_ASCII).release();
  items.push_back(field);

  yarl::add_menu_window(p, "dialog", items, {yarl::ref16(GLOBAL, typed)},
                        yarl::add_window_geometry(p, DIALOG_X, side.dialog_y, DIALOG_W, DIALOG_H));
  return p;
}

int run(const std::string& command) { return system((command + " >/dev/null 2>&1").c_str()); }

// Two network namespaces joined by a veth pair, removed again.
class Namespaces {
 public:
  Namespaces() : tag_(std::to_string(getpid())) {
    std::string na = ns(A), nb = ns(B), va = veth(A), vb = veth(B);
    ok_ = run("ip netns add " + na) == 0 && run("ip netns add " + nb) == 0 &&
          run("ip link add " + va + " type veth peer name " + vb) == 0 && run("ip link set " + va + " netns " + na) == 0 &&
          run("ip link set " + vb + " netns " + nb) == 0;
    for (const auto& [n, v, side] : {std::tuple{na, va, A}, std::tuple{nb, vb, B}}) {
      ok_ = ok_ && run("ip -n " + n + " link set lo up") == 0 &&
            run("ip -n " + n + " addr add " + side.address + "/24 dev " + v) == 0 &&
            run("ip -n " + n + " link set " + v + " up") == 0;
    }
  }
  ~Namespaces() {
    run("ip netns del " + ns(A));  // takes the veth pair with it
    run("ip netns del " + ns(B));
  }
  bool ok() const { return ok_; }
  std::string ns(const Side& side) const { return std::string("qob") + side.name + tag_; }
  std::string veth(const Side& side) const { return std::string("qv") + side.name + tag_; }

 private:
  std::string tag_;
  bool ok_ = false;
};

// A shown top-level window's client area on the screen and its title.
struct Shown {
  Window window;  // the client area's own window
  int x, y, width, height;
  std::string title;  // WM_NAME
};

int ignore_x_error(Display*, XErrorEvent*) { return 0; }  // a window of another client went meanwhile

// The client areas of the viewable top-level windows. Natively a server's
// top-level window is its client area; under wine it is a frame whose one
// child is.
std::vector<Shown> top_levels(Display* d) {
  std::vector<Shown> all;
  const bool framed = under_wine().has_value();
  XErrorHandler previous = XSetErrorHandler(ignore_x_error);
  for (const TopLevel& t : viewable_top_levels(d)) {
    const XWindowAttributes& a = t.attributes;
    Shown s{t.window, a.x, a.y, a.width, a.height, ""};
    char* title = nullptr;
    if (XFetchName(d, t.window, &title) && title != nullptr) s.title = title;
    XFree(title);
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    XWindowAttributes c;
    if (framed && XQueryTree(d, t.window, &root, &parent, &children, &n) && n == 1 &&
        XGetWindowAttributes(d, children[0], &c)) {
      s = {children[0], a.x + c.x, a.y + c.y, c.width, c.height, s.title};
    }
    if (children != nullptr) XFree(children);
    all.push_back(s);
  }
  XSync(d, False);
  XSetErrorHandler(previous);
  return all;
}

// The shown windows, for a failure's message.
std::string shown_list(Display* d) {
  std::string list;
  for (const Shown& s : top_levels(d))
    list += "\n  \"" + s.title + "\" " + std::to_string(s.width) + "x" + std::to_string(s.height) + "+" +
            std::to_string(s.x) + "+" + std::to_string(s.y);
  return list;
}

bool is_dialog(const Shown& s) { return s.width == DIALOG_W && s.height == DIALOG_H; }

template <typename F>
std::optional<Shown> wait_for(Display* d, F match, std::chrono::steady_clock::duration limit = 60s) {
  auto until = std::chrono::steady_clock::now() + limit;
  do {
    for (const Shown& s : top_levels(d))
      if (match(s)) return s;
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < until);
  return std::nullopt;
}

std::optional<Shown> titled(Display* d, const std::string& title, std::chrono::steady_clock::duration limit = 60s) {
  return wait_for(d, [&](const Shown& s) { return s.title == title; }, limit);
}

class PartnerServers : public testing::Test {
 protected:
  void SetUp() override {
    if (getuid() != 0) GTEST_SKIP() << "network namespaces need root";
    ASSERT_TRUE(net_.ok()) << "ip netns and veth (iproute2)";
    ASSERT_FALSE(x_.name().empty()) << "Xvfb did not start";
    d_ = open_own_display(x_.name());
    ASSERT_NE(d_, nullptr);
  }
  void TearDown() override {
    if (d_ != nullptr) XCloseDisplay(d_);
    x_.stop();  // the servers lose their display and end
    for (std::thread& t : threads_)
      if (t.joinable()) t.join();
    if (HasFailure()) {
      for (const Side* side : {&A, &B}) {
        const RunResult& r = side->name == A.name ? result_a_ : result_b_;
        std::cerr << "server " << side->name << ": exit code " << r.exit_code << ", standard error:\n" << r.err;
      }
    }
  }

  void start(const Side& side) {
    TempDir& dir = side.name == A.name ? dir_a_ : dir_b_;
    const std::optional<Wine> wine = under_wine();
    std::string app = wine ? program_path(wine->app) + " -o " + program_path(dir.file("reports"))
                           : write_app_script(dir, "exec 2>/dev/null; cat > reports");
    ASSERT_TRUE(side_program(side, app).write(dir.file("partner.b")));
    RunOptions o;
    o.program = "/usr/sbin/ip";
    o.args = {"netns", "exec", net_.ns(side)};
    if (wine)
      o.args.insert(o.args.end(), {wine->side_script, wine->prefixes + "/" + side.name, wine->server});
    else
      o.args.push_back(QOB_PROGRAM);
    o.args.insert(o.args.end(), {"-r", "-e", "", "-m", "", "-y", PORT, "-u", program_path(dir.file("partner.b"))});
    o.env = {"DISPLAY=" + x_.name(), "LIBGL_ALWAYS_SOFTWARE=1", "HOME=" + dir.path(), "PATH=/usr/bin:/bin"};
    if (const char* relay = getenv("QOB_WINE_RELAY")) o.env.push_back(std::string("QOB_WINE_RELAY=") + relay);
    o.timeout_seconds = 100;
    RunResult* result = side.name == A.name ? &result_a_ : &result_b_;
    threads_.emplace_back([o, result] { *result = run_program(o); });
  }
  const RunResult& wait_end(const Side& side) {
    threads_[side.name == A.name ? 0 : 1].join();  // started in this order
    return side.name == A.name ? result_a_ : result_b_;
  }

  std::string reports(const Side& side) const {
    return read_file((side.name == A.name ? dir_a_ : dir_b_).file("reports"));
  }
  bool reports_become(const Side& side, const std::string& expected) const {
    return reports_become_one_of(side, {expected});
  }
  bool reports_become_one_of(const Side& side, const std::vector<std::string>& expected) const {
    auto met = [&] { return std::find(expected.begin(), expected.end(), reports(side)) != expected.end(); };
    auto until = std::chrono::steady_clock::now() + 60s;
    while (!met() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
    return met();
  }

  void xdotool(const std::string& arguments) {
    ASSERT_EQ(run("DISPLAY=" + x_.name() + " xdotool " + arguments), 0) << arguments;
  }
  void click_at(int x, int y) { xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"); }
  void click(const Side& side, int b) { click_at(DIALOG_X + ITEM_X + 8, side.dialog_y + 5 + b * ROW + 8); }
  // Accept on the connection request that the side shows.
  void accept_request() {
    std::optional<Shown> request = titled(d_, "Connection Request", 60s);
    ASSERT_TRUE(request.has_value()) << "no connection request shown; shown:" << shown_list(d_);
    int x = request->x + 12, y = request->y + request->height - 10;
    // The Accept button is drawn once its label shows: the strip it lies in
    // holds more than the one colour of a bare window.
    bool drawn = poll_screen(d_, 60s, [&](const Screenshot& shot) {
      for (int dx = -10; dx <= 10; ++dx)
        for (int dy = -6; dy <= 6; ++dy)
          if (!(shot.at(x + dx, y + dy) == shot.at(x, y))) return true;
      return false;
    });
    ASSERT_TRUE(drawn) << "the Accept button was not drawn";
    click_at(x, y);
    // The configuration received, the window closes; both servers then
    // redisplay their dialogs, and a click before they rest may be lost.
    auto until = std::chrono::steady_clock::now() + 60s;
    while (titled(d_, "Connection Request", 0s) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(50ms);
    std::unique_ptr<Screenshot> shot;
    ASSERT_TRUE(rested_screen(d_, 60s, &shot)) << "the screen did not rest after the connection";
  }

  Namespaces net_;
  OwnXServer x_;
  Display* d_ = nullptr;
  TempDir dir_a_, dir_b_;
  RunResult result_a_, result_b_;
  std::vector<std::thread> threads_;
};

TEST_F(PartnerServers, ConnectShareInputDisconnectAndListenAgain) {
  for (const Side* side : {&A, &B}) start(*side);
  for (const Side* side : {&A, &B}) {
    ASSERT_TRUE(wait_for(d_, [&](const Shown& s) { return is_dialog(s) && s.y == side->dialog_y; }, 60s))
        << side->name << ": the dialog was not shown";
  }
  std::optional<Shown> graphics_a = wait_for(d_, [](const Shown& s) { return s.width == 800 && s.height == 600; });
  std::optional<Shown> graphics_b = wait_for(d_, [](const Shown& s) { return s.width == 1024 && s.height == 500; });
  ASSERT_TRUE(graphics_a && graphics_b) << "graphics windows of 800 x 600 and 1024 x 500";

  // A asks, B's user accepts: A's status becomes 0, both windows 800 x 500.
  click(A, CONNECT_BUTTON);
  accept_request();
  ASSERT_TRUE(reports_become(A, "0\n")) << reports(A);
  for (const Shown& g : {*graphics_a, *graphics_b}) {
    XWindowAttributes a{};
    for (auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1); 
         XGetWindowAttributes(d_, g.window, &a) && !(a.width == 800 && a.height == 500) && std::chrono::steady_clock::now() < until;)
      std::this_thread::sleep_for(50ms);
    EXPECT_EQ(a.width, 800);
    EXPECT_EQ(a.height, 500);
  }

  // B took A's resource state; clicks and typing on A act on B too.
  click(A, TITLE);
  EXPECT_TRUE(reports_become(A, "0\nfrom A\n")) << reports(A);
  EXPECT_TRUE(reports_become(B, "from A\n")) << reports(B);
  click(A, GO);
  EXPECT_TRUE(reports_become(A, "0\nfrom A\nclicked\n")) << reports(A);
  EXPECT_TRUE(reports_become(B, "from A\nclicked\n")) << reports(B);
  // B shows the partner's pointer where it is over B's own dialog.
  int px = DIALOG_X + ITEM_X + 8, py = B.dialog_y + 5 + GO * ROW + 8;
  auto partner_cursor = [](const Shown& s) { return s.width == 20 && s.height == 25; };  // a pop-up: no class hint
  std::optional<Shown> cursor = wait_for(d_, [&](const Shown& s) { return partner_cursor(s) && s.x == px && s.y == py; });
  EXPECT_TRUE(cursor.has_value()) << "PartnerCursor at (" << px << ", " << py << ")";
  click_at(DIALOG_X + ITEM_X + 20, A.dialog_y + FIELD_Y + 10);
  xdotool("type --delay 30 hi");
  xdotool("key Return");
  EXPECT_TRUE(reports_become(A, "0\nfrom A\nclicked\nhi\n")) << reports(A);
  EXPECT_TRUE(reports_become(B, "from A\nclicked\nhi\n")) << reports(B);

  // A disconnects: 13 there, 14 on B; then B asks A, which listens again.
  click(A, BYE);
  EXPECT_TRUE(reports_become(A, "0\nfrom A\nclicked\nhi\n13\n")) << reports(A);
  click(B, STATUS_BUTTON);
  EXPECT_TRUE(reports_become(B, "from A\nclicked\nhi\n14\n")) << reports(B);
  EXPECT_FALSE(wait_for(d_, partner_cursor, 0s).has_value()) << "the cursor goes with the connection";
  click(B, CONNECT_BUTTON);
  accept_request();
  EXPECT_TRUE(reports_become(B, "from A\nclicked\nhi\n14\n0\n")) << reports(B);
  click(B, BYE);
  EXPECT_TRUE(reports_become(B, "from A\nclicked\nhi\n14\n0\n13\n")) << reports(B);
  click(A, STATUS_BUTTON);
  EXPECT_TRUE(reports_become(A, "0\nfrom A\nclicked\nhi\n13\n14\n")) << reports(A);
  // And B listens again too.
  click(A, CONNECT_BUTTON);
  accept_request();
  ASSERT_TRUE(reports_become(A, "0\nfrom A\nclicked\nhi\n13\n14\n0\n")) << reports(A);

  // CONNECT while connected ends A with its run-time error; B, left
  // unconnected, ends on DISCONNECT with its own.
  click(A, CONNECT_BUTTON);
  const RunResult& a = wait_end(A);
  EXPECT_EQ(a.exit_code, 1);
  EXPECT_NE(a.err.find("Already connected"), std::string::npos) << a.err;
  // B learns that A went by reading its end (7), or, where the click on B's
  // button is sent to A before B reads that end, by the failed write (8).
  click(B, STATUS_BUTTON);
  const std::string before = "from A\nclicked\nhi\n14\n0\n13\n";
  EXPECT_TRUE(reports_become_one_of(B, {before + "7\n", before + "8\n"})) << "the partner went: " << reports(B);
  click(B, BYE);
  const RunResult& b = wait_end(B);
  EXPECT_EQ(b.exit_code, 1);
  EXPECT_NE(b.err.find("Not connected"), std::string::npos) << b.err;
}

// A partner address that takes nothing: the neighbour entry sends the
// connection's packets to no host, and the attempt ends within its bound.
TEST_F(PartnerServers, AConnectionToAHostThatNeverAnswersTimesOut) {
  const Side lost = {"a", A.address, "10.77.0.9", 800, 600, 300, "from A"};
  ASSERT_EQ(run("ip -n " + net_.ns(A) + " neigh add 10.77.0.9 lladdr 02:00:00:00:00:09 dev " + net_.veth(A) +
                " nud permanent"), 0);
  start(lost);
  ASSERT_TRUE(wait_for(d_, is_dialog, 60s));
  auto begin = std::chrono::steady_clock::now();
  click(lost, CONNECT_BUTTON);
  EXPECT_TRUE(reports_become(lost, "9\n")) << reports(lost);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  EXPECT_GT(s, 9.5);
  EXPECT_LT(s, 30.0) << "the bound is 10 s";
}

}  // namespace
