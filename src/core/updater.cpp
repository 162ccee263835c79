/*
 * Carries one update attempt from manifest to installer, driven by state_. start() moves INACTIVE
 * to IDLE, check() to CHECKING, a valid manifest to OFFERED, the Update button to DOWNLOADING and
 * a verified package to INSTALLING, while close() ends in CLOSED. The network steps finish in
 * callbacks (on_manifest, on_download), and request_ holds the client that is running, if there is
 * one. Dialog widgets are kept as weak handles and tested before use, since the dialog lives under
 * the tree's root and not under this node.
 */
#include "src/core/updater.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include "engine/core/canvas_layer.h"
#include "engine/core/dict.h"
#include "engine/core/scene_tree.h"
#include "engine/io/sha256.h"
#include "engine/net/http_client.h"
#include "engine/os/os.h"
#include "engine/platform/platform.h"
#include "engine/ui/controls.h"
#include "engine/ui/layouts.h"
#include "engine/ui/modal.h"
#include "src/core/host_setting.h"
#include "src/core/loc.h"
#include "src/ui/ui_kit.h"

namespace vx {

namespace {

namespace fs = std::filesystem;

void note(const std::string& what) { std::fprintf(stderr, "Updater: %s\n", what.c_str()); }

// Returns false so that a bool check can return it directly; read_manifest discards the value with
// a comma and returns its empty optional instead. A null why is allowed.
bool fail(std::string* why, const char* what) {
  if (why) *why = what;
  return false;
}

// An https:// address with a host, of printable ASCII only: it goes to the transfer library
// and to the system browser as it stands.
bool is_https_address(const std::string& url) {
  static constexpr std::string_view SCHEME = "https://";
  // The scheme alone (8 characters) is refused here, and the test also makes the read of the first
  // host character below valid.
  if (url.size() <= SCHEME.size() || url.size() > 2048) return false;
  if (url.compare(0, SCHEME.size(), SCHEME) != 0) return false;
  const char first = url[SCHEME.size()];
  if (first == '/' || first == '?' || first == '#') return false;
  for (unsigned char c : url)
    if (c <= 0x20 || c >= 0x7f) return false;
  return true;
}

// A JSON integer (never a fraction, an exponent form or a string) that fits an int64.
bool strict_integer(const Dict& v, int64_t* out) {
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    // Tested before the cast, which would turn a value above 9223372036854775807 negative.
    if (u > uint64_t(std::numeric_limits<int64_t>::max())) return false;
    *out = int64_t(u);
    return true;
  }
  if (v.is_number_integer()) {
    *out = v.get<int64_t>();
    return true;
  }
  return false;
}

void delete_file(const std::string& path) {
  // The error_code overload does not throw for a file system error, and a file that is not there
  // is no error at all. Other failures are ignored.
  std::error_code ec;
  fs::remove(path, ec);
}

}  // namespace

// Checks the required fields in turn and stops at the first one that fails, so why names a single
// reason. The name and the notes are optional and cannot reject an offer.
std::optional<Updater::Offer> Updater::read_manifest(int status, std::string_view body,
                                                     std::string* why) {
  std::optional<Offer> none;
  if (status != 200) return fail(why, "status is not 200"), none;
  // Invalid UTF-8 inside a string is a parse error too.
  const Dict j = Dict::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return fail(why, "not a JSON object"), none;

  Offer o;
  int64_t build = 0;
  // An absent build stays 0 and is turned down below as not newer; a build of another type is an
  // error. With BUILD at 31, 31 is refused and 32 accepted. The range test has to come before the
  // cast to int.
  if (auto it = j.find("build"); it != j.end() && !strict_integer(*it, &build))
    return fail(why, "build is not an integer"), none;
  if (build > std::numeric_limits<int>::max()) return fail(why, "build out of range"), none;
  if (build <= BUILD) return fail(why, "no newer build"), none;
  o.build = int(build);

  // A missing or non-string url leaves o.url empty, which the address test then refuses.
  if (auto it = j.find("url"); it != j.end() && it->is_string()) o.url = it->get<std::string>();
  if (!is_https_address(o.url)) return fail(why, "no https package address"), none;

  // The package's announced size and digest: what arrives is checked against them before the
  // installer sees it, so a manifest without them cannot offer anything.
  auto size = j.find("size");
  // strict_integer runs first and fills o.size, so the range tests after it read the announced
  // value. The limit is inclusive: 2147483648 bytes still pass.
  if (size == j.end() || !strict_integer(*size, &o.size) || o.size <= 0 || o.size > MAX_PACKAGE)
    return fail(why, "no package size"), none;
  auto digest = j.find("sha256");
  if (digest == j.end() || !digest->is_string() || !is_sha256_hex(digest->get<std::string>()))
    return fail(why, "no package sha256"), none;
  o.sha256 = digest->get<std::string>();
  // package_checks_out compares digests as plain strings, so upper-case hex has to be lowered here
  // or a good package would be refused.
  std::transform(o.sha256.begin(), o.sha256.end(), o.sha256.begin(),
                 [](char c) { return char(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c); });

  if (auto it = j.find("name"); it != j.end() && it->is_string()) o.name = it->get<std::string>();
  if (o.name.empty()) o.name = std::to_string(o.build);
  if (auto it = j.find("notes"); it != j.end() && it->is_string())
    o.notes = it->get<std::string>();
  return o;
}

std::string Updater::progress_text(int64_t total, int64_t got, float* percent) {
  std::string text = Loc::t("Downloading…") + "  ";
  if (total > 0) {
    // The bar keeps the fraction while the text rounds down: 51 of 200 bytes give 25.5 for the bar
    // and "25%", and 99.9 still reads "99%". The clamp covers a count beyond the total.
    const double value = std::clamp(double(got) * 100.0 / double(total), 0.0, 100.0);
    if (percent) *percent = float(value);
    return text + std::to_string(int(std::floor(value))) + "%";
  }
  // percent is left untouched here, so the caller's bar stays where it was. 5000000 bytes read as
  // "4 MB", and a negative count as 0.
  return text + std::to_string(std::max<int64_t>(got, 0) / 1048576) + " MB";
}

Updater::Updater() : Node("Updater") {
  set_physics_enabled(false);
  // The dialog works over a paused game too.
  set_pause_mode(PauseMode::ALWAYS);
}

Updater::~Updater() = default;

void Updater::on_attach() {
  // Entering the tree again must not repeat start(), which would delete the package file and reset
  // the state in the middle of an update.
  if (started_) return;
  started_ = true;
  start();
}

void Updater::start() {
  SceneTree* t = tree();
  const Os* os = t ? t->os() : nullptr;
  if (!os || !os->has_feature("android") || !os->has_display()) return;  // stays inactive
  state_ = State::IDLE;
  // The environment supplies only the host; the scheme and the path are fixed, so the manifest is
  // always asked for over https.
  manifest_url_ = "https://" + host_from_environment("VOXMERION_UPDATE_HOST", DEFAULT_UPDATE_HOST) +
                  MANIFEST_PATH;
  apk_path_ = (fs::path(os->user_dir()) / APK_NAME).string();
  // A package left by an earlier update (installed, abandoned or refused) is of no more use.
  delete_file(apk_path_);
  if (Plugin* p = plugin(); p && p->has_method("cleanup")) p->call("cleanup", Dict::array());
  t->call_later(this, [this] { check(); });
}

void Updater::check() {
  if (state_ != State::IDLE) return;
  auto* client = make_child<HttpClient>("ManifestRequest");
  client->completed.connect(this, [this](const HttpResponse& r) { on_manifest(r); });
  const HttpError e = client->request({.url = manifest_url_,
                                       .timeout = MANIFEST_TIMEOUT,
                                       .extra_ca_file = extra_ca_file});
  // A client that did not start never reaches request_, so free_request would not find it and it
  // has to be freed here.
  if (e != HttpError::NONE) {
    note(std::string("manifest request not started: ") + http_error_name(e));
    client->free_later();
    return;  // idle for the rest of the run
  }
  request_ = client;
  state_ = State::CHECKING;
}

void Updater::on_manifest(const HttpResponse& r) {
  free_request();
  state_ = State::IDLE;  // unless an offer follows, for the rest of the run
  if (!r.succeeded()) {
    note(std::string("no manifest: ") + http_error_name(r.error));
    return;
  }
  std::string why;
  std::optional<Offer> offer = read_manifest(r.status, r.text(), &why);
  if (!offer) {
    note("no update offered (" + why + ")");
    return;
  }
  open_dialog(*offer);
}

// --- the dialog ---

void Updater::open_dialog(const Offer& offer) {
  SceneTree* t = tree();
  // shown_ is never cleared, so a second offer cannot open another dialog or overwrite offer_.
  if (shown_ || !t || !t->root()) return;
  shown_ = true;
  offer_ = offer;
  state_ = State::OFFERED;

  // The layer is not a child of this node, so it is given its own pause mode, and close() has to
  // free it.
  auto* layer = t->root()->make_child<CanvasLayer>("UpdaterDialog", LAYER);
  layer->set_pause_mode(PauseMode::ALWAYS);
  layer_ = layer;
  auto* dimmer = layer->make_child<Modal>(Color(0.0f, 0.0f, 0.0f, DIMMER_ALPHA), "Dimmer");
  dimmer->fill_parent();
  dimmer_ = dimmer;

  Panel* panel = UIKit::panel_rect(dimmer);
  panel->set_name("Panel");
  panel->set_anchors(0.5f, 0.5f, 0.5f, 0.5f);
  // With all anchors at the parent's centre, these offsets run from -260 to 260 across and from
  // -190 to 190 down.
  panel->set_offsets(-PANEL_W * 0.5f, -PANEL_H * 0.5f, PANEL_W * 0.5f, PANEL_H * 0.5f);
  panel->set_min_size(Vec2(PANEL_W, PANEL_H));
  panel_ = panel;
  auto* column = panel->make_child<ColumnLayout>("Column");
  column->set_gap(12.0f);

  column->add_child(UIKit::label(Loc::t("UPDATE AVAILABLE"), 20, UIKit::CYAN))->set_name("Title");
  column->add_child(UIKit::divider(0.0f, UIKit::CYAN, 0.3f));
  Label* version = column->add_child(
      UIKit::label(Loc::t("A newer build is ready") + "  —  v" + offer.name, 15, UIKit::ACCENT));
  version->set_name("Version");
  version_ = version;
  if (!offer.notes.empty()) {
    Label* notes = column->add_child(UIKit::wrap_label(offer.notes, 14, UIKit::DIM));
    notes->set_name("Notes");
    notes->set_min_size(Vec2(BAR_W, 0.0f));
    notes_ = notes;
  }
  Label* status = column->add_child(UIKit::label("", 14, UIKit::ACCENT));
  status->set_name("Status");
  // The status line and the bar below start hidden; set_status and set_bar reveal them at their
  // first call.
  status->set_visible(false);
  status_ = status;

  auto* bar = column->make_child<ColorBox>(Color(1.0f, 1.0f, 1.0f, 0.08f), "Bar");
  bar->set_min_size(Vec2(BAR_W, BAR_H));
  bar->set_h_flags(SIZE_SHRINK_CENTER);
  bar->set_pointer_mode(PointerMode::IGNORE);
  bar->set_visible(false);
  bar_ = bar;
  auto* fill = bar->make_child<ColorBox>(UIKit::ACCENT, "Fill");
  fill->set_pointer_mode(PointerMode::IGNORE);
  fill->place(Vec2(0.0f), Vec2(0.0f, BAR_H));
  fill_ = fill;

  auto* gap = column->make_child<Widget>("Gap");
  gap->set_min_size(Vec2(0.0f, 6.0f));
  gap->set_pointer_mode(PointerMode::IGNORE);

  auto* row = column->make_child<RowLayout>("Buttons");
  row->set_gap(14.0f);
  row->set_h_flags(SIZE_SHRINK_CENTER);
  row_ = row;
  Button* main = row->add_child(UIKit::button(Loc::t("▶   Update"), nullptr, 220.0f));
  main->set_name("Main");
  // One button serves two steps. It starts the download while the offer stands and retries the
  // installer afterwards; both actions check state_ again themselves.
  main->pressed.connect(this, [this] {
    if (state_ == State::OFFERED)
      _on_update();
    else
      _on_install();
  });
  main_ = main;
  Button* later = row->add_child(UIKit::button(Loc::t("Later"), nullptr, 160.0f));
  later->set_name("Later");
  later->pressed.connect(this, [this] { _on_later(); });
  later_ = later;

  UIKit::focus_first(row);
}

void Updater::set_status(const std::string& text) {
  if (Label* s = status_.get()) {
    s->set_text(text);
    s->set_visible(true);
  }
}

void Updater::set_bar(float value) {
  // Kept even when the widgets are gone, since on_frame starts from it. A value of 25 makes the
  // fill 480 x 25 / 100 = 120 px wide.
  bar_value_ = std::clamp(value, 0.0f, 100.0f);
  if (Widget* b = bar_.get()) b->set_visible(true);
  if (ColorBox* f = fill_.get()) f->place(Vec2(0.0f), Vec2(BAR_W * bar_value_ / 100.0f, BAR_H));
}

// The main button shown with that text, or hidden; Later stays in every case, and the focus
// goes to whichever leads.
void Updater::show_main(const char* english, bool shown) {
  Button* main = main_.get();
  Button* later = later_.get();
  if (RowLayout* row = row_.get()) row->set_visible(true);
  if (main) {
    // A null text keeps the present label, which suits the calls that only hide the button.
    if (english) main->set_text(Loc::t(english));
    main->set_visible(shown);
  }
  if (shown && main)
    main->take_focus();
  else if (later)
    later->take_focus();
}

// --- the plug-in ---

Plugin* Updater::plugin() const {
  // Looked up at each call and not cached, so the result follows the platform's plug-in list as it
  // is at that moment.
  Platform* platform = svc<Platform>();
  return platform ? platform->plugins().find(PLUGIN) : nullptr;
}

bool Updater::installer_available() const {
  Plugin* p = plugin();
  return p && p->has_method("installApk");
}

// --- Update, the download and Install ---

void Updater::_on_update() {
  if (state_ != State::OFFERED) return;
  if (offer_.url.empty()) {
    close();
    return;
  }
  // Tested before the download, because a package that nothing can install would be fetched for
  // nothing.
  if (!installer_available()) {
    browser_fallback();
    return;
  }
  show_main(nullptr, false);
  set_status(Loc::t("Downloading…"));
  set_bar(0.0f);
  auto* client = make_child<HttpClient>("PackageRequest");
  client->completed.connect(this, [this](const HttpResponse& r) { on_download(r); });
  // Capped at the announced size: a longer answer stops there, the disk is not filled.
  const HttpError e = client->request({.url = offer_.url,
                                       .download_path = apk_path_,
                                       .max_body = offer_.size,
                                       .extra_ca_file = extra_ca_file});
  if (e != HttpError::NONE) {
    note(std::string("download not started: ") + http_error_name(e));
    client->free_later();
    browser_fallback();
    return;
  }
  // From here on, on_frame reads the progress through request_, and close() can cancel the
  // transfer through it.
  request_ = client;
  downloading_ = true;
  state_ = State::DOWNLOADING;
}

void Updater::on_frame(double) {
  if (!downloading_) return;
  HttpClient* client = request_.get();
  if (!client) return;
  // Starts at the present bar value, because progress_text writes percent only when the total size
  // is known.
  float percent = bar_value_;
  const std::string text = progress_text(client->body_size(), client->received_bytes(), &percent);
  set_bar(percent);
  set_status(text);
}

bool Updater::package_checks_out(std::string* why) const {
  std::error_code ec;
  const uintmax_t size = fs::file_size(apk_path_, ec);
  // ec has to be tested as well, since on failure file_size returns the largest uintmax_t and not
  // a real size. The size comes first because it is cheap, while the digest reads the whole file.
  if (ec || int64_t(size) != offer_.size)
    return fail(why, "the package is not the announced size");
  if (sha256_file_hex(apk_path_) != offer_.sha256)
    return fail(why, "the package does not match the announced sha256");
  return true;
}

void Updater::on_download(const HttpResponse& r) {
  // Cleared first, so on_frame stops drawing progress before the client is let go.
  downloading_ = false;
  free_request();
  // Both tests are needed: an exchange can complete without a transport error and still carry an
  // error page, such as a 404.
  if (!r.succeeded() || r.status != 200) {
    note(std::string("download failed: ") + http_error_name(r.error) + ", status " +
         std::to_string(r.status));
    delete_file(apk_path_);
    browser_fallback();
    return;
  }
  std::string why;
  if (!package_checks_out(&why)) {
    // Never handed on: what arrived is not what the host announced.
    note("download refused: " + why);
    delete_file(apk_path_);
    browser_fallback();
    return;
  }
  set_bar(100.0f);
  // Must come before the call below, which returns at once in any other state.
  state_ = State::INSTALLING;
  _on_install();
}

void Updater::_on_install() {
  if (state_ != State::INSTALLING) return;
  Plugin* p = plugin();
  // This also covers a null p, which is used without a further test below.
  if (!installer_available()) {
    set_status(Loc::t("Update downloaded, but the installer isn't available."));
    show_main(nullptr, false);
    return;
  }
  // A plug-in without canRequestInstall skips the permission step. Any answer other than true
  // counts as a refusal; the state stays INSTALLING, so pressing Install after granting the
  // permission runs this method again.
  if (p->has_method("canRequestInstall") && p->call("canRequestInstall", Dict::array()) != true) {
    if (p->has_method("openInstallPermissionSettings"))
      p->call("openInstallPermissionSettings", Dict::array());
    set_status(Loc::t("Allow installs from this source, then tap Install"));
    show_main("▶   Install", true);
    return;
  }
  std::error_code ec;
  const std::string path = fs::absolute(apk_path_, ec).string();
  Dict args = Dict::array();
  // fs::absolute yields an empty path on error, so the stored path is passed instead.
  args.push_back(ec ? apk_path_ : path);
  // Neither outcome changes the state or deletes the file, so a failed start can be retried with
  // the same package.
  if (p->call("installApk", args) == true) {
    set_status(Loc::t("Starting install…"));
    show_main(nullptr, false);
  } else {
    set_status(Loc::t("Install couldn't start — tap Install to retry."));
    show_main("▶   Install", true);
  }
}

void Updater::_on_later() { close(); }

// --- leaving ---

void Updater::browser_fallback() {
  downloading_ = false;
  if (open_in_browser) {
    open_in_browser(offer_.url);
  } else if (const Os* os = tree() ? tree()->os() : nullptr) {
    // The dialog closes below whether or not the browser opened; a failure leaves just a log line.
    SpawnResult opened = os->open_url(offer_.url);
    if (!opened.ok) note("browser: " + opened.error);
  }
  close();
}

// on_manifest and on_download call this from inside the client's own completed signal, so the
// client is freed later and not deleted on the spot. With no request running it does nothing but
// reset the handle.
void Updater::free_request() {
  if (HttpClient* c = request_.get()) {
    c->cancel();
    c->free_later();
  }
  request_.reset();
}

// Reached from Later, from the browser fallback and from an offer without an address. It deletes
// no file itself; whatever is left at apk_path_ is removed by start() in the next run.
void Updater::close() {
  downloading_ = false;
  free_request();  // a running download is abandoned
  // Hidden first, so the focus handed back to the screen beneath is not refused by its veil.
  if (Modal* d = dimmer_.get()) d->set_visible(false);
  if (CanvasLayer* l = layer_.get()) {
    l->set_visible(false);
    l->free_later();
  }
  // free_later leaves the layer alive for a moment, so the handle is dropped here to make dialog()
  // return null at once.
  layer_.reset();
  state_ = State::CLOSED;
}

// --- readers ---

CanvasLayer* Updater::dialog() const { return layer_.get(); }
Modal* Updater::dimmer() const { return dimmer_.get(); }
Widget* Updater::panel() const { return panel_.get(); }
Label* Updater::version_label() const { return version_.get(); }
Label* Updater::notes_label() const { return notes_.get(); }
Label* Updater::status_label() const { return status_.get(); }
// With the label gone this gives an empty string, and status_shown gives false, so callers need no
// null test of their own.
std::string Updater::status_text() const {
  const Label* s = status_.get();
  return s ? s->text() : std::string();
}
bool Updater::status_shown() const {
  const Label* s = status_.get();
  return s && s->is_visible();
}
Widget* Updater::bar() const { return bar_.get(); }
Button* Updater::main_button() const { return main_.get(); }
Button* Updater::later_button() const { return later_.get(); }

}  // namespace vx
