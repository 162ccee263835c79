#pragma once
// Updater: the global service that keeps the Android build current. It offers no operation:
// it acts by itself, and only on Android with a display (Os features "android" and a display);
// anywhere else it does nothing at all and makes no request.
//
// At its start it deletes a package left at APK_PATH by an earlier run, calls the installer
// plug-in's `cleanup` when offered, and at the end of that frame asks the update host for its
// version manifest (MANIFEST_PATH, an 8 s time-out, the client's default body cap). A manifest
// offers an update only when the answer is status 200 with a JSON object whose `build` is a
// JSON integer above BUILD, whose `url` is an https:// address, and which announces the
// package's `size` in bytes and its `sha256` digest. Anything else offers nothing, and nothing
// is asked again in this run.
//
// The offer is a modal dialog (a canvas layer at LAYER under the tree's root, so it outlives
// scene changes) with "▶   Update" and "Later". Update, with the installer plug-in present,
// downloads the package into APK_PATH with a body cap of the announced size and no time-out,
// showing its progress each frame; a finished download goes to the installer only when it is
// a 200 answer whose file has exactly the announced size and digest. A download that fails or
// fails that check (the file is then deleted), or an installer that is missing, opens the
// package address in the system browser instead and closes the dialog. The updater never
// opens or runs the package itself; the platform installer also checks its signature.
//
// "Later" stays on the dialog whenever the main button is gone (downloading, the installer
// gone, the install started), so the player can always leave it; Later abandons a running
// download. Once closed, the dialog does not come back in this run.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/node.h"
#include "engine/core/object.h"

namespace vx {

class Button;
class CanvasLayer;
class ColorBox;
class HttpClient;
class Label;
class Modal;
class Plugin;
class RowLayout;
class Widget;
struct HttpResponse;

class Updater : public Node {
 public:
  static constexpr int BUILD = 31;
  static constexpr int LAYER = 128;
  static constexpr double MANIFEST_TIMEOUT = 8.0;  // seconds
  static constexpr const char* MANIFEST_PATH = "/downloads/android-version.json";
  static constexpr const char* APK_NAME = "voxmerion-update.apk";
  // An update host for deployments that set none (VOXMERION_UPDATE_HOST names the real one).
  static constexpr const char* DEFAULT_UPDATE_HOST = "update.voxmerion.invalid";
  static constexpr const char* PLUGIN = "ApkUpdater";
  // The largest package a manifest may announce.
  static constexpr int64_t MAX_PACKAGE = int64_t(2) << 30;
  static constexpr float PANEL_W = 520.0f, PANEL_H = 380.0f;
  static constexpr float BAR_W = 480.0f, BAR_H = 16.0f;
  static constexpr float DIMMER_ALPHA = 0.6f;

  // Extra trust anchors (a PEM file) for both requests: tests point it at a throwaway
  // certificate authority before the game starts. Class-wide because the check begins with
  // the first frame; the game leaves it empty, so only the system's store counts.
  static inline std::string extra_ca_file;

  enum class State { INACTIVE, IDLE, CHECKING, OFFERED, DOWNLOADING, INSTALLING, CLOSED };

  // What a valid manifest offers.
  struct Offer {
    int build = 0;
    std::string url;
    std::string name;   // the version label shown after "v"
    std::string notes;  // plain text, shown untranslated
    int64_t size = 0;
    std::string sha256;  // lower-case hex
  };
  // The offer in an answer, or none (and *why, for the log).
  static std::optional<Offer> read_manifest(int status, std::string_view body,
                                            std::string* why = nullptr);
  // "Downloading…" and the progress: the percentage when the size is known (total > 0), else
  // whole megabytes received. percent gets the bar's value.
  static std::string progress_text(int64_t total, int64_t got, float* percent = nullptr);

  Updater();
  ~Updater() override;

  // Where the browser fallback sends the package address: the system browser (Os::open_url)
  // unless a test puts a recorder in.
  std::function<bool(const std::string& url)> open_in_browser;
  void on_attach() override;
  void on_frame(double dt) override;

  // --- what the tests look at ---
  State state() const { return state_; }
  const std::string& manifest_url() const { return manifest_url_; }
  const std::string& apk_path() const { return apk_path_; }
  CanvasLayer* dialog() const;
  Modal* dimmer() const;
  Widget* panel() const;
  Label* version_label() const;
  Label* notes_label() const;
  Label* status_label() const;  // null-safe readers below
  std::string status_text() const;
  bool status_shown() const;
  Widget* bar() const;
  float bar_value() const { return bar_value_; }
  Button* main_button() const;  // "▶   Update" or "▶   Install"
  Button* later_button() const;

  // The buttons' actions.
  void _on_update();
  void _on_install();
  void _on_later();

 private:
  void start();
  void check();
  void on_manifest(const HttpResponse& r);
  void open_dialog(const Offer& offer);
  void on_download(const HttpResponse& r);
  bool package_checks_out(std::string* why) const;
  void browser_fallback();
  void close();
  void set_status(const std::string& text);
  void set_bar(float value);
  void show_main(const char* english, bool shown);
  Plugin* plugin() const;
  bool installer_available() const;
  void free_request();

  State state_ = State::INACTIVE;
  bool started_ = false;
  bool shown_ = false;  // the dialog has been opened in this run
  bool downloading_ = false;
  std::string manifest_url_;
  std::string apk_path_;
  Offer offer_;
  float bar_value_ = 0.0f;
  Weak<HttpClient> request_;
  Weak<CanvasLayer> layer_;
  Weak<Modal> dimmer_;
  Weak<Widget> panel_;
  Weak<Label> version_, notes_, status_;
  Weak<Widget> bar_;
  Weak<ColorBox> fill_;
  Weak<RowLayout> row_;
  Weak<Button> main_, later_;
};

}  // namespace vx
