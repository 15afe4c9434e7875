#pragma once
// What the dialog tests share: a small session whose web-API module talks to a scripted
// loopback server, its boxes answered by recording message services.

#include "ScriptedHttpServer.h"
#include "SessionTestSupport.h"

namespace DialogTest {

using namespace SessionTest;

struct TLoopbackApi {
  TScriptedHttpServer Server;
  TTestSession Session{LoopbackSettings(Server.Port())};
};

}  // namespace DialogTest
