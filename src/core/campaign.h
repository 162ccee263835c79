#pragma once
// Campaign: the campaign graph, reached as a service (svc<Campaign>()): which mission each
// story node plays, which node follows a won and a lost mission, and which ship and weapon
// rewards a player is owed on reaching a node.
//
// It keeps no progress of its own: the position (current_node), the completed missions and
// the unlocks live in GameState. It moves the position (start_new, advance) and works out owed
// rewards from the objectives of the mission files. Marking a mission completed and recording
// its star are the mission runner's.
//
// Files, in the packed data: data/campaign/<id>.json, an object
//   {"id": text, "start": node id, "nodes": {node id: {"mission", "next_success", "next_fail"}}}
// and data/missions/<mission id>.json, of which only "objectives"[i]."reward"."ships" and
// ."weapons" are read here. A missing, unreadable or non-object campaign file gives the built-in
// one-node campaign; a bad mission file gives no rewards; both silently. A value of the wrong
// type (a node that is not an object, a link that is not text, a "ships" that is not a list)
// counts as missing. Ids that would become file names must be content ids ([a-z0-9_]+):
// anything else is treated as a missing file, with a warning.
//
// Nothing is cached: unlocks_before walks the chain and reads every counted mission file on
// each call (at most 200). It is called on screen changes only, never during a mission.
// Main thread only.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/node.h"

namespace vx {

// What unlocks_before owes: ids in the order met, each once, unchecked against the tables.
struct CampaignRewards {
  std::vector<std::string> ships;
  std::vector<std::string> weapons;
};

class Campaign : public Node {
 public:
  // The success chain stops here, so a cycle of success links cannot run for ever.
  static constexpr size_t MAX_CHAIN = 200;

  Campaign() : Node("Campaign") {}

  // The loaded campaign, as the file holds it (no validation, no merge with the built-in one).
  // Empty until the service has entered the tree; unchanged for the rest of the run.
  Dict data = Dict::object();

  // Loads "main" (the only campaign the game reads).
  void on_attach() override;

  // data becomes the campaign file of id, or the built-in campaign.
  void load_campaign(const std::string& id);
  // The node object of id; an empty object when id is not a node.
  Dict node(std::string_view id) const;
  // Begins a new campaign in GameState: campaign_id <- "id" ("main"), current_node <- "start"
  // ("m01"), completed missions emptied, the default loadout applied. Unlocks, stars,
  // difficulty, ship and saved loadouts stay; nothing is saved until the first advance.
  void start_new();
  // The node's "mission"; id itself when the node has none or id is not a node.
  std::string mission_id_for(std::string_view node_id) const;
  // Moves current_node to the node's "next_success" ("end") for "success", else to its
  // "next_fail" (the node itself), saves the game and returns the new node. Off the graph a
  // win leads to "end".
  std::string advance(std::string_view result);
  // True for "", "end" and any id that is not a node.
  bool is_end(std::string_view node_id) const;
  // Node ids along the success links from "start" (none when "start" is missing), at most
  // MAX_CHAIN: a cycle repeats its ids until then.
  std::vector<std::string> node_order() const;
  // The rewards of the missions of every chain node strictly before node_id, or of the whole
  // chain when node_id is not on it (a custom mission, the benchmark).
  CampaignRewards unlocks_before(std::string_view node_id) const;

  // The campaign used when the file is missing or broken: "m01", then the end.
  static Dict built_in();

 private:
  // The packed data root of this run (the Os's), or "" when there is none.
  std::string data_root() const;
  // Appends the rewards of mission_id's objectives (duplicates included).
  void read_rewards(const std::string& mission_id, CampaignRewards& into) const;
};

}  // namespace vx
