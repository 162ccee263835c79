#include "src/core/game_services.h"

#include "engine/core/scene_tree.h"
#include "src/combat/bullets.h"
#include "src/core/ablate.h"
#include "src/core/audio.h"
#include "src/core/campaign.h"
#include "src/core/dbg.h"
#include "src/core/diag.h"
#include "src/core/event_bus.h"
#include "src/core/game_data.h"
#include "src/core/boot.h"
#include "src/core/game_state.h"
#include "src/core/input_setup.h"
#include "src/core/music.h"
#include "src/core/net.h"
#include "src/core/net_game.h"
#include "src/core/registry.h"
#include "src/core/settings.h"
#include "src/core/screenshot.h"
#include "src/core/touch.h"
#include "src/core/updater.h"
#include "src/core/voice.h"
#include "src/core/vr_ui.h"
#include "src/core/web_back.h"
#include "src/core/xr_mode.h"
#include "src/dev/dev_scenes.h"
#include "src/effects/effects.h"
#include "src/flow/screens.h"
#include "src/game/battle_scene.h"
#include "src/mission/mission_runner.h"
#include "src/ship/model_loader.h"

namespace vx {

void declare_game_services(ServiceTable& t) {
  // The whole start-up order of the game. A service arrives with the system that owns it by
  // turning its commented line into a declaration, in place: the position is the order, and
  // the names after it are the services it must follow (create_all refuses a table that
  // breaks one). Why each rule holds:
  //   GameState after GameData: the default loadout needs the ship table.
  //   Settings after GameState, Boot, Touch, Diag, Audio: applying the stored options writes
  //     the language into GameState, reads the touch mode, and reaches the diagnostics flag
  //     and the volumes; Boot may rewrite the renderer keys of the file before it is read.
  //   RemotePad after Touch: it reads the touch mode.   Diag after Dbg.
  //   Voice, Effects and NetGame after EventBus: they connect to its signals as they start.
  //   NetGame after Net.   VRUI after XRMode.
  t.declare<EventBus>("EventBus");
  t.declare<GameData>("GameData");
  t.declare<GameState>("GameState", {"GameData"});
  t.declare<Campaign>("Campaign");
  t.declare<Registry>("Registry");
  t.declare<Boot>("Boot");
  t.declare<Touch>("Touch");
  t.declare<Dbg>("Dbg");
  t.declare<Diag>("Diag", {"Dbg"});
  t.declare<Audio>("Audio");
  t.declare<Settings>("Settings", {"GameState", "Boot", "Touch", "Diag", "Audio"});
  t.declare<InputSetup>("InputSetup");
  t.declare<Music>("Music");
  t.declare<Voice>("Voice", {"EventBus"});
  // t.declare<Bench>("Bench");
  t.declare<Ablate>("Ablate");
  t.declare<Screenshot>("Screenshot");
  t.declare<Effects>("Effects", {"EventBus"});
  t.declare<ModelLoader>("ModelLoader");
  t.declare<Bullets>("Bullets");
  t.declare<XRMode>("XRMode");
  t.declare<VRUI>("VRUI", {"XRMode"});
  t.declare<Updater>("Updater");
  t.declare<BackHandler>("BackHandler");
  t.declare<Net>("Net");
  t.declare<NetGame>("NetGame", {"Net", "EventBus"});
  // t.declare<RemotePad>("RemotePad", {"Touch"});

  // The developer scenes, listed in no menu, are registered with the services: this library
  // is linked statically, and a file that registered itself would be dropped by the linker.
  BattleScene::register_scene();
  register_dev_scenes();
  MissionRunner::register_scene();
  register_screens();
}

int start_game(SceneTree& tree, const std::string& scene, std::string* error) {
  declare_game_services(tree.services());
  std::string why;
  if (!tree.services().create_all(tree, &why)) {
    if (error) *error = why;
    return 1;
  }
  std::string first = scene.empty() ? std::string(START_SCENE) : scene;
  if (!tree.go_to_scene(first)) {
    if (error) *error = "no scene '" + first + "'";
    return 1;
  }
  return 0;
}

}  // namespace vx
