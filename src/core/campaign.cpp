/*
 * Answers every question about the story graph by looking it up afresh in one loaded Dict, with a
 * fallback at each lookup, so a partly broken campaign file still yields a playable step. Loading
 * fills that Dict; start_new and advance then write the position to GameState, while node_order,
 * read_rewards and unlocks_before form a read-only pipeline from success links to mission files to
 * a merged reward list. The lookups work without GameState, and advance then returns a node but
 * stores nothing.
 */
#include "src/core/campaign.h"

#include <algorithm>
#include <cstdio>

#include "engine/os/os.h"
#include "src/core/content_id.h"
#include "src/core/game_state.h"
#include "src/core/mission_file.h"

namespace vx {

namespace {

// The object a data file holds, or null for a missing, unreadable or non-object one.
Dict read_object(const std::string& root, const std::string& path) {
  return read_data_object(root, path).value;
}

void append_absent(std::vector<std::string>& list, const std::string& id) {
  if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

void append_texts(const Dict& reward, std::string_view key, std::vector<std::string>& into) {
  for (const Dict& v : dict_array(reward, key))
    if (v.is_string()) into.push_back(v.get<std::string>());
}

void warn_bad_id(const char* what, const std::string& id) {
  std::fprintf(stderr, "Campaign: %s id '%s' ignored: ids are made of a-z, 0-9 and _\n", what,
               id.c_str());
}

}  // namespace

void Campaign::on_attach() { load_campaign("main"); }

// Winning m01 ends this campaign and losing it leads back to m01, so the fallback can be replayed
// until won.
Dict Campaign::built_in() {
  return Dict{
      {"id", "main"},
      {"start", "m01"},
      {"nodes", {{"m01", {{"mission", "m01"}, {"next_success", "end"}, {"next_fail", "m01"}}}}}};
}

std::string Campaign::data_root() const {
  const Os* os = tree() ? tree()->os() : nullptr;
  return os ? os->data_root() : std::string();
}

void Campaign::load_campaign(const std::string& id) {
  // The check comes before the id is joined into a path, so a refused id never reaches the file
  // reader.
  if (!is_content_id(id)) {
    warn_bad_id("campaign", id);
    data = built_in();
    return;
  }
  Dict loaded = read_object(data_root(), "data/campaign/" + id + ".json");
  data = loaded.is_object() ? std::move(loaded) : built_in();
}

Dict Campaign::node(std::string_view id) const {
  const Dict* n = dict_find(dict_object(data, "nodes"), id);
  return n && n->is_object() ? *n : Dict::object();
}

bool Campaign::is_end(std::string_view node_id) const {
  if (node_id.empty() || node_id == "end") return true;
  const Dict* n = dict_find(dict_object(data, "nodes"), node_id);
  return !(n && n->is_object());
}

std::string Campaign::mission_id_for(std::string_view node_id) const {
  // The node id doubles as the mission id: a node "m02" without "mission" plays mission "m02".
  return dict_string(node(node_id), "mission", node_id);
}

void Campaign::start_new() {
  GameState* gs = svc<GameState>();
  if (!gs) return;
  gs->campaign_id = dict_string(data, "id", "main");
  gs->current_node = dict_string(data, "start", "m01");
  gs->completed_missions.clear();
  gs->apply_default_loadout();
  gs->_campaign_started();
}

std::string Campaign::advance(std::string_view result) {
  GameState* gs = svc<GameState>();
  const std::string current = gs ? gs->current_node : std::string();
  Dict n = node(current);
  // Any result other than "success" counts as a loss. Off the graph the node is empty, so a loss
  // stays on current.
  std::string next = result == "success" ? dict_string(n, "next_success", "end")
                                         : dict_string(n, "next_fail", current);
  if (gs) {
    // The move comes before the save, so that the save is made with the new position already set.
    gs->_campaign_moved(next);
    gs->save_game();
  }
  return next;
}

std::vector<std::string> Campaign::node_order() const {
  std::vector<std::string> out;
  // Unlike start_new, a campaign without "start" has no chain at all here.
  std::string id = dict_string(data, "start", "");
  // With links a to b and b to a, is_end never turns true, and the size test ends the walk at 200
  // ids.
  while (!is_end(id) && out.size() < MAX_CHAIN) {
    out.push_back(id);
    id = dict_string(node(id), "next_success", "end");
  }
  return out;
}

void Campaign::read_rewards(const std::string& mission_id, CampaignRewards& into) const {
  if (!is_content_id(mission_id)) {
    warn_bad_id("mission", mission_id);
    return;
  }
  Dict mission = read_mission(data_root(), mission_id).value;
  for (const Dict& objective : dict_array(mission, "objectives")) {
    const Dict& reward = dict_object(objective, "reward");
    append_texts(reward, "ships", into.ships);
    append_texts(reward, "weapons", into.weapons);
  }
}

CampaignRewards Campaign::unlocks_before(std::string_view node_id) const {
  std::vector<std::string> chain = node_order();
  // The first match counts: for m01, m02, m03, asking for "m03" collects m01 and m02, and asking
  // for "m01" collects nothing.
  auto stop = std::find(chain.begin(), chain.end(), node_id);  // the end when off the chain
  CampaignRewards owed;
  for (auto it = chain.begin(); it != stop; ++it) {
    CampaignRewards one;
    read_rewards(mission_id_for(*it), one);
    // read_rewards keeps duplicates, so they are dropped here, both within one mission and across
    // nodes sharing a mission.
    for (const std::string& s : one.ships) append_absent(owed.ships, s);
    for (const std::string& w : one.weapons) append_absent(owed.weapons, w);
  }
  return owed;
}

}  // namespace vx
