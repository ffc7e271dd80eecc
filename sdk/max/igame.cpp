#include "sdk/max/igame.h"

namespace {

// One scene at a time, installed and removed by the host on its own thread.
IGameScene* installed_scene = nullptr;

}  // namespace

IGameScene* GetIGameInterface() { return installed_scene; }

void SetIGameInterface(IGameScene* scene) { installed_scene = scene; }
