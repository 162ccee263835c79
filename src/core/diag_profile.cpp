// Diag, the profiling half: section sums, frame measurement, spikes and the report lines.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/scene_tree.h"
#include "engine/os/os.h"
#include "engine/physics/physics_space.h"
#include "engine/platform/perf_counters.h"
#include "engine/platform/platform.h"
#include "engine/ui/controls.h"
#include "src/combat/bullets.h"
#include "src/core/ablate.h"
#include "src/core/diag.h"
#include "src/core/registry.h"
#include "src/core/scene_census.h"
#include "src/core/xr_mode.h"

namespace vx {

namespace {

// Parts of "ship" and "ai": shown on the PROF line, left out of the scripts total so the
// whole tick is not counted twice.
constexpr std::string_view SUB_TAGS[] = {"s_fly", "s_col", "s_rest", "s_trail",
                                         "a_acq", "a_dec", "a_act",  "a_avd"};

// The comparison is on the whole tag, so "s_col" matches while "s_co" and "ship" do not. A part
// missing from the list still prints on the PROF line but is added to the scripts total as well.
bool is_sub_tag(std::string_view tag) {
  return std::find(std::begin(SUB_TAGS), std::end(SUB_TAGS), tag) != std::end(SUB_TAGS);
}

// Text that does not fit the 64 bytes is cut, not overrun. The format must take exactly one
// double.
std::string printf_text(const char* format, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

}  // namespace

// Rounding first sends halves away from zero: 2.5 becomes 3 and prints "3", where "%.0f" alone
// would round to even and print "2".
std::string Diag::whole_text(double value) { return printf_text("%.0f", std::round(value)); }

// 999 stays "999", 12345 becomes "12.3k" and 2500000 becomes "2.5M". The unit is chosen before
// rounding, so 999999 prints as "1000.0k". Negative values fall through to plain digits.
std::string Diag::count_text(int64_t value) {
  if (value >= 1000000) return printf_text("%.1fM", double(value) / 1000000.0);
  if (value >= 1000) return printf_text("%.1fk", double(value) / 1000.0);
  return std::to_string(value);
}

// Units are powers of 1024 and the result has no decimals: 1536 bytes is 1.5 and prints as "2k".
std::string Diag::bytes_text(int64_t bytes) {
  if (bytes >= 1048576) return whole_text(double(bytes) / 1048576.0) + "M";
  if (bytes >= 1024) return whole_text(double(bytes) / 1024.0) + "k";
  return std::to_string(bytes);
}

// Adds ms to the running sum of its tag. write_perf_report divides the sums by the frames of the
// period and then clears them, so a tag may be reported several times in one frame.
void Diag::prof(std::string_view tag, double ms) {
  if (!PROFILING) return;
  // A linear search: a period sees a couple of dozen tags, and this allocates nothing once a
  // tag has been seen.
  for (auto& [name, sum] : sections_) {
    if (name == tag) {
      sum += ms;
      return;
    }
  }
  sections_.emplace_back(std::string(tag), ms);
}

// Names what is happening now, so that a slow frame soon after can be blamed on it. A new mark
// replaces the old one, and the age counts calls of profile_frame, not time.
void Diag::mark(std::string_view tag) {
  mark_tag_ = tag;
  mark_age_ = 0;
}

// Expects one call per frame. Frame times come from the clock, while dt only drives the two report
// timers.
void Diag::profile_frame(double dt) {
  auto* perf = svc<PerfCounters>();
  if (perf) read_physics_figures(*perf);
  // Whole microseconds, so frame times compare exactly against the thresholds.
  const int64_t now_us = std::llround(tree()->clock().now() * 1e6);
  // A negative stamp means there is no earlier frame to measure from, so the first call only
  // records its time.
  if (prev_stamp_us_ >= 0) {
    const double ms = double(now_us - prev_stamp_us_) / 1000.0;
    const bool mark_on = !mark_tag_.empty() && mark_age_ <= MARK_FRAMES;
    // A frame of HARD_SPIKE_MS or more is reported with or without a mark. A shorter one needs a
    // fresh mark and must exceed SPIKE_MS. MAX_SPIKES caps the number of lines.
    if ((ms >= HARD_SPIKE_MS || (mark_on && ms > SPIKE_MS)) && spike_count_ < MAX_SPIKES) {
      ++spike_count_;
      char line[160];
      std::snprintf(line, sizeof line, "SPIKE %.1fms near=%s", ms,
                    mark_on ? mark_tag_.c_str() : "-");
      event(line);
    }
    ++period_frames_;
    period_sum_ms_ += ms;
    const uint64_t steps = perf ? perf->physics_steps() : tree()->physics_steps();
    // The step counter is a running total, so the difference is what this frame added: 240 before
    // and 242 now adds 2. While prev_steps_ is 0 there is no base yet, and the whole total would
    // otherwise land in one frame.
    if (prev_steps_ > 0) period_steps_ += int64_t(steps - prev_steps_);
    prev_steps_ = steps;
    period_worst_ms_ = std::max(period_worst_ms_, ms);
    const double fps = perf ? perf->fps() : 0.0;
    if (fps > 0.0 && fps < period_lowest_fps_) period_lowest_fps_ = fps;
  }
  prev_stamp_us_ = now_us;
  // Aged after the spike check, so a mark set between two calls is still at age 0 when the next
  // frame is judged.
  ++mark_age_;

  perf_t_ += dt;
  if (perf_t_ >= (bench_tag.empty() ? PERF_PERIOD : BENCH_PERF_PERIOD)) {
    // The timer restarts from zero and drops any overshoot, so one long frame gives one report,
    // not a burst of them.
    perf_t_ = 0.0;
    write_perf_report();
  }
  scene_t_ += dt;
  if (scene_t_ >= (bench_tag.empty() ? SCENE_PERIOD : BENCH_SCENE_PERIOD)) {
    scene_t_ = 0.0;
    write_scene_census();
  }
}

void Diag::read_physics_figures(PerfCounters& perf) const {
  // The tree's own space, the one the game's ships and rocks live in; a scene's private space
  // (a preview) is not part of the game's physics cost. Looked up, never made: no space means
  // no physics yet, and all three are 0.
  const PhysicsSpace* space = svc<PhysicsSpace>();
  const PhysicsCounters counters = space ? space->counters() : PhysicsCounters{};
  perf.physics.active_objects = counters.active_objects;
  perf.physics.collision_pairs = counters.collision_pairs;
  perf.physics.islands = counters.islands;
}

// In the browser a line is dropped when there is no page bridge or the hook is not installed.
// Elsewhere it is flushed at once, so it shows even when stdout is a pipe.
void Diag::perf_out(const std::string& line) {
  if (web_) {
    // The page drops it while diagnostics are off; it is never printed in the browser.
    PageBridge* p = page();
    if (p && p->has_function("__vxlogA")) p->call("__vxlogA", Dict::array({line}));
    return;
  }
  std::printf("[PERF] %s\n", line.c_str());
  std::fflush(stdout);
}

// Each part ends in a space so the result can stand directly before the next field: tags "a" and
// "b" give "bench=a abl=b ", and no tags give an empty string.
std::string Diag::report_prefix(bool with_ablation) const {
  std::string prefix;
  if (!bench_tag.empty()) prefix += "bench=" + bench_tag + " ";
  if (with_ablation)
    if (auto* ablate = svc<Ablate>(); ablate && !ablate->tag().empty())
      prefix += "abl=" + ablate->tag() + " ";
  return prefix;
}

// Gives the file name of the scene, so "levels/one.scn" is shown as "one.scn". A scene without a
// path goes by its node name, and "-" stands for no scene.
std::string Diag::scene_name() const {
  Node* scene = tree()->current_scene();
  if (!scene) return "-";
  const std::string& path = tree()->current_scene_path();
  if (path.empty()) return scene->name();
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void Diag::write_gpu_line() {
  auto* perf = svc<PerfCounters>();
  auto* platform = svc<Platform>();
  auto* xr = svc<XRMode>();
  Os* os = tree()->os();
  std::string renderer;
  if (web_)
    renderer = "gl_compat(web)";
  else if (os && (os->has_feature("android") || os->has_feature("ios")))
    renderer = "gl_compat(mobile)";
  else
    renderer = *Os::default_method() ? Os::default_method() : "?";
  const IVec2 win = platform ? platform->window().size() : IVec2(0);
  std::string version = PerfCounters::version();
  if (version.empty()) version = "?";
  char line[512];
  std::snprintf(line, sizeof line,
                "GPUINFO os=%s model=%s renderer=%s gpu=%s vendor=%s cores=%d phz=%d vp=%dx%d "
                "win=%dx%d xr=%s ver=%s",
                os_name(os).c_str(), PerfCounters::device_model().c_str(), renderer.c_str(),
                perf ? perf->render.adapter.c_str() : "?", perf ? perf->render.vendor.c_str() : "?",
                PerfCounters::processor_count(), tree()->ticks_per_second(), tree()->view_width(),
                tree()->view_height(), win.x, win.y, xr && xr->active ? "true" : "false",
                version.c_str());
  perf_out(line);
}

// Turns the sums that profile_frame and prof gathered into averages, writes the lines, then starts
// a new period. The figures in PerfCounters are read here, at report time.
void Diag::write_perf_report() {
  if (!gpu_line_sent_) {
    write_gpu_line();
    gpu_line_sent_ = true;
  }
  auto* perf = svc<PerfCounters>();
  const RenderFigures render = perf ? perf->render : RenderFigures{};
  const PhysicsFigures physics = perf ? perf->physics : PhysicsFigures{};
  // 120 frames adding up to 2000 ms give an average of 16.7 ms and a rate of 60. Both stay 0 for a
  // period without frames.
  const double avg = period_frames_ > 0 ? period_sum_ms_ / double(period_frames_) : 0.0;
  const double rate = avg > 0.0 ? 1000.0 / avg : 0.0;
  const double lowest = period_frames_ > 0 ? period_lowest_fps_ : 0.0;
  const double cpu = perf ? perf->process_ms() : 0.0;
  const double phys = perf ? perf->physics_ms() : 0.0;
  const int64_t nodes = perf ? perf->node_count() : tree()->node_count();
  const int64_t orphans = perf ? perf->orphan_count() : 0;
  const int64_t resources = perf ? perf->resource_count() : 0;
  auto* bullets = svc<Bullets>();
  auto* registry = svc<Registry>();
  const int bullet_count = bullets ? bullets->active_count() : 0;
  const int promoted = registry ? int(registry->asteroids().count()) : 0;
  const double steps_per_frame =
      double(period_steps_) / double(std::max<int64_t>(period_frames_, 1));
  const std::string prefix = report_prefix(true);

  char line[1024];
  std::snprintf(line, sizeof line,
                "PERF %sscn=%s fps=%s min=%s worst=%sms cpu=%.1fms phys=%.1fms steps=%.1f "
                "draw=%lld tri=%s robj=%lld vmem=%s tex=%s buf=%s nodes=%lld orph=%lld res=%lld "
                "smem=%s pact=%lld ppair=%lld pisl=%lld bullets=%d prom=%d",
                prefix.c_str(), scene_name().c_str(), whole_text(rate).c_str(),
                whole_text(lowest).c_str(), whole_text(period_worst_ms_).c_str(), cpu, phys,
                steps_per_frame, (long long)render.draw_calls,
                count_text(render.primitives).c_str(), (long long)render.objects,
                bytes_text(render.video_memory).c_str(), bytes_text(render.texture_memory).c_str(),
                bytes_text(render.buffer_memory).c_str(), (long long)nodes, (long long)orphans,
                (long long)resources, bytes_text(PerfCounters::static_memory()).c_str(),
                (long long)physics.active_objects, (long long)physics.collision_pairs,
                (long long)physics.islands, bullet_count, promoted);
  perf_out(line);

  double scripts = 0.0;
  // With no frames there is nothing to divide by, so the sums are kept for the next report.
  if (!sections_.empty() && period_frames_ > 0) {
    std::string prof_line = "PROF " + prefix;
    for (const auto& [tag, sum] : sections_) {
      const double per_frame = sum / double(period_frames_);
      char part[96];
      std::snprintf(part, sizeof part, "%s=%.1f ", tag.c_str(), per_frame);
      prof_line += part;
      if (!is_sub_tag(tag)) scripts += per_frame;
    }
    perf_out(prof_line);
    sections_.clear();
  }

  if (period_frames_ > 0 && avg > 0.0) {
    // Render is what remains of the frame after cpu and physics, and engine is what remains of
    // those two after scripts. With a 16.6 ms frame, cpu 5, phys 2 and scripts 3, render is 9.6,
    // engine is 4 and the sum is 16.6 again. When a remainder is held at 0, the sum can exceed the
    // frame time.
    const double render_ms = std::max(avg - cpu - phys, 0.0);
    const double engine_ms = std::max(cpu + phys - scripts, 0.0);
    std::snprintf(line, sizeof line,
                  "FRAME %sframe=%.1f fps=%.1f | proc=%.1f phys=%.1f render=%.1f || "
                  "scripts=%.1f engine=%.1f render=%.1f (sum=%.1f)",
                  prefix.c_str(), avg, rate, cpu, phys, render_ms, scripts, engine_ms, render_ms,
                  scripts + engine_ms + render_ms);
    perf_out(line);
  }

  if (Label* label = perf_label_.get()) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "fps %s/%s  %sms  cpu %.1f phys %.1f  draw %lld  tri %s\n"
                  "vmem %s tex %s  nodes %lld  phys %lld obj / %lld pair",
                  whole_text(rate).c_str(), whole_text(lowest).c_str(),
                  whole_text(period_worst_ms_).c_str(), cpu, phys, (long long)render.draw_calls,
                  count_text(render.primitives).c_str(), bytes_text(render.video_memory).c_str(),
                  bytes_text(render.texture_memory).c_str(), (long long)nodes,
                  (long long)physics.active_objects, (long long)physics.collision_pairs);
    label->set_text(text);
  }

  // The previous stamp and step count are left alone, because the next frame is measured against
  // them.
  period_frames_ = 0;
  period_steps_ = 0;
  period_sum_ms_ = 0.0;
  period_worst_ms_ = 0.0;
  period_lowest_fps_ = NO_LOWEST_FPS;
}

// Without a scene nothing is written, and the next attempt comes a full period later because the
// caller has already restarted its timer.
void Diag::write_scene_census() {
  Node* scene = tree()->current_scene();
  if (!scene) return;
  const SceneCensus c = take_scene_census(scene);
  char line[512];
  // The benchmark prefix alone: the census does not change with the ablation mode.
  std::snprintf(line, sizeof line,
                "SCENE %sscn=%s meshinst=%d surf=%d umesh=%d umat=%d shader=%d lights=%d "
                "parts=%d bodies=%d shapes=%d",
                report_prefix(false).c_str(), scene_name().c_str(), c.mesh_instances, c.surfaces,
                int(c.meshes.size()), int(c.materials.size()), int(c.shader_materials.size()),
                c.lights, c.particle_systems, c.bodies, c.shapes);
  perf_out(line);
}

}  // namespace vx
