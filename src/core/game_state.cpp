/*
 * Keeps one player's progress in plain fields and moves it to and from a JSON save. On attach it
 * fits the default loadout; load_game later overwrites the progress fields and refits from the
 * saved loadouts. Unlock order is shared state: rewards are appended, and the default fit walks
 * the list backwards to find the newest. Whether save_game writes the whole state or only merges
 * stars and language rests on holds_campaign_ plus the match between current_node and
 * campaign_node_, so code that sets either node affects what reaches the disk.
 */
#include "src/core/game_state.h"

#include <algorithm>
#include <cstdio>

#include "engine/io/json.h"
#include "engine/os/os.h"
#include "src/core/campaign.h"
#include "src/core/content_id.h"
#include "src/core/diag.h"
#include "src/core/game_data.h"

namespace vx {

namespace {

bool contains(const std::vector<std::string>& list, std::string_view id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// A repeated id keeps its first position, so unlocking something twice does not make it the newest
// for apply_default_loadout.
void append_absent(std::vector<std::string>& list, const std::string& id) {
  if (!contains(list, id)) list.push_back(id);
}

Dict to_json_list(const std::vector<std::string>& list) {
  // Starting from an explicit array makes an empty list save as [] rather than null.
  Dict out = Dict::array();
  for (const std::string& s : list) out.push_back(s);
  return out;
}

// A saved list with every element as text; a key that is missing or not a list gives an empty
// list, not the starter one (an old save without weapons keeps none).
std::vector<std::string> text_list(const Dict& file, std::string_view key) {
  // A non-string element is kept as its JSON text, so a saved 7 becomes "7".
  std::vector<std::string> out;
  for (const Dict& v : dict_array(file, key))
    out.push_back(v.is_string() ? v.get<std::string>() : v.dump());
  return out;
}

// The string entries of a saved loadout list (anything else could name no weapon).
std::vector<std::string> id_list(const Dict& value) {
  std::vector<std::string> out;
  if (!value.is_array()) return out;
  for (const Dict& v : value)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

}  // namespace

Dict RunStats::to_dict() const {
  Dict d = Dict::object();
  d["kills"] = kills;
  d["shots_fired"] = shots_fired;
  d["shots_hit"] = shots_hit;
  d["friendly_losses"] = friendly_losses;
  d["objectives_primary"] = objectives_primary;
  d["objectives_secondary"] = objectives_secondary;
  d["time"] = time;
  return d;
}

void GameState::on_attach() {
  reset_stats();
  apply_default_loadout();
}

// --- Unlocks ---

void GameState::unlock_ship(const std::string& id) { append_absent(unlocked_ships, id); }
void GameState::unlock_weapon(const std::string& id) { append_absent(unlocked_weapons, id); }
bool GameState::is_ship_unlocked(std::string_view id) const { return contains(unlocked_ships, id); }
bool GameState::is_weapon_unlocked(std::string_view id) const {
  return contains(unlocked_weapons, id);
}

// The starter reset also drops the claim on the campaign, even when current_node still equals
// campaign_node_; a later save_game then merges into an existing file instead of replacing its
// unlocks.
void GameState::reset_unlocks_to_starter() {
  unlocked_ships = STARTER_SHIPS;
  unlocked_weapons = STARTER_WEAPONS;
  holds_campaign_ = false;
}

void GameState::ensure_unlocks_for(const std::string& node_id) {
  Campaign* campaign = svc<Campaign>();
  if (!campaign) return;
  // This only adds. Ids already unlocked keep their place, and newly owed ones go to the end,
  // where the default fit counts them as newest.
  CampaignRewards owed = campaign->unlocks_before(node_id);
  for (const std::string& id : owed.ships) unlock_ship(id);
  for (const std::string& id : owed.weapons) unlock_weapon(id);
}

void GameState::mark_completed(const std::string& node) { append_absent(completed_missions, node); }

// --- Loadout ---

void GameState::apply_default_loadout() {
  const GameData* gd = svc<GameData>();
  const ShipData* ship = gd ? gd->get_ship(selected_ship_id) : nullptr;
  // An unknown ship leaves the previous lists and ammo as they were, since nothing has been
  // cleared yet.
  if (!ship) return;
  loadout_primaries = ship->default_primaries;
  loadout_secondaries = ship->default_secondaries;
  loadout_ammo.clear();

  // Only the single newest reward of each kind is fitted: a player who just earned a weapon
  // sees it on the ship, without the default fit turning into a list of every unlock.
  auto fit_newest = [&](std::vector<std::string>& list, int slots, WeaponData::Kind kind) {
    // An empty default list is not filled: a ship that starts with no weapon of this kind gets no
    // reward fitted either.
    if (slots <= 0 || list.empty()) return;
    // Walks from the last unlock backwards. With the four starters followed by a primary A and
    // then a secondary B, the primary pass skips B for its kind and puts A in slot 0, and the
    // secondary pass takes B at once.
    for (auto it = unlocked_weapons.rbegin(); it != unlocked_weapons.rend(); ++it) {
      if (contains(STARTER_WEAPONS, *it)) continue;
      const WeaponData* w = gd->get_weapon(*it);
      if (!w || w->kind != kind) continue;
      // The search ends here even when the weapon is already fitted, so an older reward is not put
      // in instead.
      if (!contains(list, *it)) list[0] = *it;
      return;
    }
  };
  fit_newest(loadout_primaries, ship->primary_slots, WeaponData::Kind::PRIMARY);
  fit_newest(loadout_secondaries, ship->secondary_slots, WeaponData::Kind::SECONDARY);
}

void GameState::apply_loadout_for_selected() {
  const Dict* saved = dict_find(saved_loadouts, selected_ship_id);
  if (!saved) {
    apply_default_loadout();
    return;
  }
  // A stored entry of the wrong shape gives empty lists, not the default fit. Ids are taken as
  // saved, with no check here against unlocks or slot counts.
  loadout_primaries = id_list(saved->is_object() ? dict_array(*saved, "primaries") : Dict());
  loadout_secondaries = id_list(saved->is_object() ? dict_array(*saved, "secondaries") : Dict());
  loadout_ammo.clear();
}

void GameState::remember_current_loadout() {
  if (!saved_loadouts.is_object()) saved_loadouts = Dict::object();
  Dict entry = Dict::object();
  entry["primaries"] = to_json_list(loadout_primaries);
  entry["secondaries"] = to_json_list(loadout_secondaries);
  saved_loadouts[selected_ship_id] = std::move(entry);
}

void GameState::clear_saved_loadout(const std::string& ship_id) {
  // The loadout currently fitted stays; the default returns at the next apply_loadout_for_selected
  // for this ship.
  if (saved_loadouts.is_object()) saved_loadouts.erase(ship_id);
}

void GameState::apply_mission_default(const std::string& node_id, const std::string& ship_id,
                                      const Dict& loadout) {
  // Only the last handled node is remembered, so going from one suggesting node to another and
  // back applies the first one's suggestion again.
  if (mission_default_node_ && *mission_default_node_ == node_id) return;
  const bool has_loadout = loadout.is_object() && !loadout.empty();
  // A node that suggests nothing leaves before being recorded, so the previously handled node
  // still counts as the last one.
  if (ship_id.empty() && !has_loadout) return;
  mission_default_node_ = node_id;

  const GameData* gd = svc<GameData>();
  if (!ship_id.empty() && is_ship_unlocked(ship_id) && gd && gd->get_ship(ship_id)) {
    // The ship must change before its loadout is applied, because the lookup goes by
    // selected_ship_id. The lists fitted here stand for any kind the mission does not name.
    selected_ship_id = ship_id;
    apply_loadout_for_selected();
  }
  // Looked up after the switch above, so the slot counts are those of the ship that will fly, also
  // when the suggested one was refused.
  const ShipData* ship = gd ? gd->get_ship(selected_ship_id) : nullptr;
  if (!has_loadout || !ship) return;

  auto filtered = [&](const Dict& ids, WeaponData::Kind kind, int slots) {
    std::vector<std::string> out;
    for (const std::string& id : id_list(ids)) {
      // Counts accepted weapons, not entries read: with 2 slots and the ids unknown, a, b, c the
      // result is a, b. Repeated ids each take a slot.
      if ((int)out.size() >= slots) break;
      const WeaponData* w = gd->get_weapon(id);
      if (w && w->kind == kind && is_weapon_unlocked(id)) out.push_back(id);
    }
    return out;
  };
  // A list that is present replaces the fitted one even if filtering leaves it empty; a missing
  // one changes nothing.
  if (const Dict* p = dict_find(loadout, "primaries"); p && p->is_array())
    loadout_primaries = filtered(*p, WeaponData::Kind::PRIMARY, ship->primary_slots);
  if (const Dict* s = dict_find(loadout, "secondaries"); s && s->is_array())
    loadout_secondaries = filtered(*s, WeaponData::Kind::SECONDARY, ship->secondary_slots);
  loadout_ammo.clear();
}

// --- Difficulty and stars ---

int GameState::difficulty_rank() const {
  auto it = std::find(DIFFICULTIES.begin(), DIFFICULTIES.end(), difficulty);
  return it == DIFFICULTIES.end() ? 2 : int(it - DIFFICULTIES.begin()) + 1;
}

void GameState::set_difficulty(const std::string& diff) {
  auto it = DIFFICULTY_SCALE.find(diff);
  // Returning before any assignment keeps difficulty and enemy_scale a matching pair, as both are
  // saved and loaded separately.
  if (it == DIFFICULTY_SCALE.end()) return;
  difficulty = diff;
  enemy_scale = it->second;
  save_game();
}

void GameState::record_mission_star(const std::string& node) {
  if (!node.empty()) {
    int rank = difficulty_rank();
    // A node without a star reads as 0, so even rank 1 is stored. With 3 stored, a win on Normal
    // (rank 2) changes nothing.
    if (rank > mission_star(node)) mission_stars[node] = rank;
  }
  save_game();
}

int GameState::mission_star(std::string_view node) const {
  return int(dict_int(mission_stars, node, 0));
}

double GameState::subsystem_hp_scale() const {
  auto it = SUBSYSTEM_HP_SCALE.find(difficulty);
  return it == SUBSYSTEM_HP_SCALE.end() ? 1.0 : it->second;
}

bool GameState::consume_cmdline_mission() {
  if (cmdline_consumed_) return false;
  // Set before the arguments are looked at, so a call that finds no Os or no match uses up the one
  // chance too.
  cmdline_consumed_ = true;
  const Os* os = tree() ? tree()->os() : nullptr;
  if (!os) return false;
  static constexpr std::string_view KEY = "mission=";
  for (const std::string& arg : os->user_args()) {
    // The first argument with the prefix decides: "mission=m03" yields "m03", while a malformed id
    // ends the scan without trying later arguments.
    if (arg.compare(0, KEY.size(), KEY) != 0) continue;
    std::string id = arg.substr(KEY.size());
    if (!is_content_id(id)) {
      // The id names the mission file the runner opens, so it may not steer the path.
      std::fprintf(
          stderr, "GameState: user argument '%s' ignored: a mission id is made of a-z, 0-9 and _\n",
          arg.c_str());
      return false;
    }
    current_node = id;
    return true;
  }
  return false;
}

// --- The save file ---

std::optional<UserFiles> GameState::user_files() const {
  const Os* os = tree() ? tree()->os() : nullptr;
  if (!os || os->user_dir().empty()) return std::nullopt;
  UserFiles files(os->user_dir());
  // The fault hook is handed over on each call because a new UserFiles is made every time.
  files.set_write_fault(write_fault_);
  return files;
}

Dict GameState::save_dict() const {
  Dict d = Dict::object();
  d["selected_ship_id"] = selected_ship_id;
  d["campaign_id"] = campaign_id;
  d["current_node"] = current_node;
  d["unlocked_ships"] = to_json_list(unlocked_ships);
  d["unlocked_weapons"] = to_json_list(unlocked_weapons);
  d["completed_missions"] = to_json_list(completed_missions);
  d["enemy_scale"] = enemy_scale;
  d["difficulty"] = difficulty;
  d["language"] = language;
  d["saved_loadouts"] = saved_loadouts.is_object() ? saved_loadouts : Dict::object();
  d["mission_stars"] = mission_stars.is_object() ? mission_stars : Dict::object();
  return d;
}

// Starts from the file's own object, so keys not touched here pass through unchanged. With m01:3,
// m02:1 in the file and m01:2, m02:2, m03:1 in this run, the result is m01:3, m02:2, m03:1.
Dict GameState::merged_into(Dict file) const {
  Dict stars = dict_object(file, "mission_stars");
  if (mission_stars.is_object()) {
    for (auto it = mission_stars.begin(); it != mission_stars.end(); ++it) {
      if (!it.value().is_number()) continue;
      long long mine = dict_int(mission_stars, it.key(), 0);
      if (mine > dict_int(stars, it.key(), 0)) stars[it.key()] = mine;
    }
  }
  file["mission_stars"] = std::move(stars);
  file["language"] = language;
  return file;
}

bool GameState::save_game() {
  std::optional<UserFiles> files = user_files();
  if (!files) {
    report("save: no per-user folder; progress not saved");
    return false;
  }
  Dict out = save_dict();
  // A held campaign skips the read and replaces the file whole. Otherwise a change such as a new
  // difficulty stays in memory, since the merge does not carry it into an existing file.
  if (!holds_campaign() && files->exists(SAVE_FILE)) {
    IoResult<Dict> file = load_json(*files, SAVE_FILE);
    if (!file || !file.value.is_object()) {
      // The player's save may still be mended by hand or by a later build; a side trip's
      // defaults are not worth more than it.
      report(std::string("save: ") + SAVE_FILE + " cannot be read (" +
             (file ? std::string("not a JSON object") : file.error) +
             "); left as it is, this run's progress not saved");
      return false;
    }
    out = merged_into(std::move(file.value));
  }
  IoStatus written = save_json(*files, SAVE_FILE, out);
  if (!written) {
    report("save: could not write " + std::string(SAVE_FILE) + ": " + written.error);
    return false;
  }
  return true;
}

bool GameState::load_game() {
  std::optional<UserFiles> files = user_files();
  if (!files || !files->exists(SAVE_FILE)) return false;
  IoResult<Dict> read = load_json(*files, SAVE_FILE);
  // All checks that can fail come before the first assignment, which is what lets a false result
  // leave the state untouched.
  if (!read || !read.value.is_object()) return false;
  const Dict& f = read.value;

  // A missing scalar key keeps the value the run already has, whereas the lists below become empty
  // when their key is missing.
  selected_ship_id = dict_string(f, "selected_ship_id", selected_ship_id);
  campaign_id = dict_string(f, "campaign_id", campaign_id);
  current_node = dict_string(f, "current_node", current_node);
  difficulty = dict_string(f, "difficulty", difficulty);
  enemy_scale = dict_number(f, "enemy_scale", enemy_scale);
  unlocked_ships = text_list(f, "unlocked_ships");
  unlocked_weapons = text_list(f, "unlocked_weapons");
  completed_missions = text_list(f, "completed_missions");
  // The ship id, the unlocked weapons and this table must all be in place before the loadout is
  // applied below, which reads them.
  saved_loadouts = dict_object(f, "saved_loadouts");
  mission_stars = Dict::object();
  const Dict& stars = dict_object(f, "mission_stars");
  for (auto it = stars.begin(); it != stars.end(); ++it)
    if (it.value().is_number()) mission_stars[it.key()] = dict_int(stars, it.key(), 0);
  // "language" is not read back: the settings file owns that choice.
  apply_loadout_for_selected();

  holds_campaign_ = true;
  // Copied after current_node is read; with an older value here holds_campaign() could answer
  // false and the next save would only merge.
  campaign_node_ = current_node;
  return true;
}

bool GameState::has_save() const {
  std::optional<UserFiles> files = user_files();
  return files && files->exists(SAVE_FILE);
}

void GameState::_campaign_started() {
  holds_campaign_ = true;
  // Takes the position as it stands, so current_node must already be the new campaign's first node
  // when this is called.
  campaign_node_ = current_node;
}

void GameState::_campaign_moved(const std::string& next) {
  // Asked before current_node changes, as the answer compares the two nodes. Held at m01 and
  // moving to m02, both become m02; after a side trip the answer is false and campaign_node_ stays
  // where the campaign was.
  const bool own = holds_campaign();
  current_node = next;
  if (own) campaign_node_ = next;
}

void GameState::report(const std::string& line) const {
  // Without a Diag service the line is dropped, and callers learn of the failure from save_game's
  // result alone.
  if (Diag* diag = svc<Diag>()) diag->event(line);
}

}  // namespace vx
