/*
 * Exercises the fake page bridge, back request and updater plugin, which record what is done to
 * them and can be driven by hand. On the page, make_callback ties a function to an owning Node,
 * set_global stores it under a name, and invoke runs it or returns false when nothing callable is
 * there. The back request and the plugins are handed to a Platform and reached through it, while
 * the test keeps a pointer or reference to the fake for firing it or scripting its answers.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/node.h"
#include "engine/platform/fake_apk_updater.h"
#include "engine/platform/platform.h"

namespace vx {
namespace {

TEST(FakePage, CallbackReachesItsFunctionOnceWithItsArguments) {
  FakePageBridge page;
  auto owner = std::make_unique<Node>("BackHandler");
  std::vector<Dict> got;
  PageCallback cb = page.make_callback(owner.get(), [&](const Dict& args) { got.push_back(args); });
  ASSERT_TRUE(cb);
  page.set_global("__vx_back", cb);
  EXPECT_FALSE(page.globals.contains("__vx_back"));  // not a JSON value

  EXPECT_TRUE(page.invoke("__vx_back", Dict::array({"popstate", 2})));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], Dict::array({"popstate", 2}));
  EXPECT_TRUE(page.invoke("__vx_back"));
  ASSERT_EQ(got.size(), 2u);
  // Invoked without arguments, the function receives an empty array.
  EXPECT_EQ(got[1], Dict::array());

  EXPECT_FALSE(page.invoke("__vx_other"));  // nothing stored there

  // The callback ends with its owner, although the global was never cleared: invoke reports false
  // and got stays at two entries.
  owner.reset();
  EXPECT_FALSE(page.invoke("__vx_back"));
  EXPECT_EQ(got.size(), 2u);
}

TEST(FakePage, AGlobalHoldsOneThingAtATime) {
  FakePageBridge page;
  Node owner("owner");
  int first = 0, second = 0;
  PageCallback a = page.make_callback(&owner, [&](const Dict&) { ++first; });
  PageCallback b = page.make_callback(&owner, [&](const Dict&) { ++second; });
  // Handles differ even when the owner is the same, so equality tells one callback from another.
  EXPECT_FALSE(a == b);

  page.set_global("__vx_back", a);
  page.set_global("__vx_back", b);  // replaces a
  EXPECT_TRUE(page.invoke("__vx_back"));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);

  page.set_global("__vx_back", false);  // a plain value takes the callback's place
  EXPECT_FALSE(page.invoke("__vx_back"));
  EXPECT_EQ(page.globals["__vx_back"], false);
  EXPECT_EQ(second, 1);

  EXPECT_FALSE(page.make_callback(nullptr, [](const Dict&) {}));  // an owner is required
}

TEST(FakePage, CallbackMayMakeAndStoreCallbacksWhileRunning) {
  FakePageBridge page;
  // Gathers all that the two functions touch, so that each lambda needs to capture just one
  // address.
  struct Scene {
    FakePageBridge* page;
    Node owner{"owner"};
    int inner = 0;
  } scene{&page};
  // One pointer of capture keeps the closure inside the function object, so it moves with
  // the bridge's list when that grows under it.
  PageCallback outer = page.make_callback(&scene.owner, [s = &scene](const Dict&) {
    // Registers 64 callbacks while outer is still running, which makes the bridge's list grow in
    // the middle of the call. Each replaces the one before under the same name, so the later
    // invoke runs only the last and inner ends at 1.
    for (int i = 0; i < 64; ++i)
      s->page->set_global("__vx_inner", s->page->make_callback(&s->owner, [s](const Dict&) { ++s->inner; }));
  });
  page.set_global("__vx_outer", outer);
  EXPECT_TRUE(page.invoke("__vx_outer"));
  EXPECT_TRUE(page.invoke("__vx_inner"));
  EXPECT_EQ(scene.inner, 1);
}

TEST(FakePage, CallbacksAndReloadsAreRecordedInOrder) {
  FakePageBridge page;
  Node owner("owner");
  PageCallback cb = page.make_callback(&owner, [](const Dict&) {});
  page.set_global("__vx_back", cb);
  page.evaluate("if(!window.__vx_trap){window.__vx_trap=true;}");
  page.set_global("__vx_handled", true);
  page.reload();
  // Five calls on the page leave four records: make_callback adds none, but storing its handle
  // does.
  ASSERT_EQ(page.calls.size(), 4u);
  EXPECT_EQ(page.calls[0].kind, "set_callback");
  EXPECT_EQ(page.calls[0].name, "__vx_back");
  // The record holds the handle's id, which shows which callback was stored.
  EXPECT_EQ(page.calls[0].value, Dict(cb.id));
  EXPECT_EQ(page.calls[1].kind, "evaluate");
  EXPECT_EQ(page.calls[2].kind, "set_global");
  EXPECT_EQ(page.calls[3].kind, "reload");
}

TEST(FakeBack, FiredRequestReachesAListenerOnceAndTheQuitSwitchIsKept) {
  Platform platform;
  auto fake = std::make_unique<FakeBackRequest>();
  // Taken before the move, because the platform owns the fake from then on. The pointer stays good
  // while the platform keeps that fake installed.
  FakeBackRequest* back = fake.get();
  platform.set_back(std::move(fake));
  ASSERT_TRUE(platform.back().available());

  int heard = 0;
  {
    // Lives only to the end of this block, so its connection is gone before the second fire. heard
    // is declared outside to outlast it.
    Node listener("listener");
    platform.back().requested.connect(&listener, [&] { ++heard; });
    platform.back().set_quits_on_back(false);
    back->fire();
    EXPECT_EQ(heard, 1);
  }
  back->fire();  // the listener is gone
  EXPECT_EQ(heard, 1);
  EXPECT_FALSE(back->quits_on_back);
  // quits_on_back is the present setting, while switches keeps the history of changes: one call,
  // one entry.
  EXPECT_EQ(back->switches, std::vector<bool>{false});
}

TEST(FakeApkUpdater, MethodsPerScriptAndLeftOut) {
  Platform platform;
  auto plugins = std::make_unique<FakePlugins>();
  // add returns a reference to the stored plugin, which keeps its answers and call log within
  // reach after ownership moves to the platform.
  FakeApkUpdater& apk = plugins->add(FakeApkUpdater::NAME, std::make_unique<FakeApkUpdater>());
  platform.set_plugins(std::move(plugins));
  ASSERT_EQ(platform.plugins().find("ApkUpdater"), &apk);
  EXPECT_EQ(platform.plugins().find("apkupdater"), nullptr);  // names are exact

  // A left-out method acts as if the plugin lacked it: has_method says false and a call returns an
  // empty Dict. The call is still logged.
  apk.left_out = {"canRequestInstall"};
  struct Case {
    const char* method;
    bool has;
  };
  for (Case c : {Case{"cleanup", true}, Case{"installApk", true}, Case{"canRequestInstall", false},
                 Case{"openInstallPermissionSettings", true}, Case{"uninstall", false}}) {
    SCOPED_TRACE(c.method);
    EXPECT_EQ(apk.has_method(c.method), c.has);
  }

  Plugin& p = *platform.plugins().find("ApkUpdater");
  // Answers are used up in order, one per call, so the first two installApk calls below get false
  // and then true.
  apk.answers["installApk"] = {false, true};
  const Dict path = Dict::array({"/home/u/.local/share/voxmerion/voxmerion-update.apk"});
  EXPECT_EQ(p.call("cleanup", Dict::array()), Dict());
  EXPECT_EQ(p.call("installApk", path), false);
  EXPECT_EQ(p.call("installApk", path), true);
  EXPECT_EQ(p.call("installApk", path), false);  // script spent: nothing started
  EXPECT_EQ(p.call("canRequestInstall", Dict::array()), Dict());  // left out
  apk.left_out.clear();
  EXPECT_EQ(p.call("canRequestInstall", Dict::array()), true);
  // Without a script this method has just answered true, so the false that follows can only come
  // from here.
  apk.answers["canRequestInstall"] = {false};
  EXPECT_EQ(p.call("canRequestInstall", Dict::array()), false);
  EXPECT_EQ(p.call("openInstallPermissionSettings", Dict::array()), Dict());

  const char* order[] = {"cleanup", "installApk", "installApk", "installApk", "canRequestInstall",
                         "canRequestInstall", "canRequestInstall", "openInstallPermissionSettings"};
  // Checked before the loop because order[i] would run past its end if there were more calls.
  // has_method queries add nothing to the log.
  ASSERT_EQ(apk.calls.size(), std::size(order));
  for (size_t i = 0; i < apk.calls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(apk.calls[i].method, order[i]);
  }
  EXPECT_EQ(apk.calls[1].args, path);
  EXPECT_EQ(apk.calls[0].args, Dict::array());
}

}  // namespace
}  // namespace vx
