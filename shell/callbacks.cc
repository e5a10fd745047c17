// The fifteen callbacks through which the host reports events.
//
// Nothing may escape into the host: an exception thrown on the host's
// thread would end the user's mail client.

#include <new>

#include "shell/exports.h"
#include "shell/plugin_module.h"

namespace corvane {
PluginModule pluginModule;
}  // namespace corvane

using corvane::pluginModule;

namespace {

void DestroyController() {
  delete pluginModule.controller;
  pluginModule.controller = nullptr;
}

}  // namespace

extern "C" {

int CORVANE_STDCALL BKC_OnStart() {
  // A second start without an exit replaces the controller rather than
  // leaking it, and ends it as an exit would: the late copies it marked
  // since its last write must not be awaited again by the next one.
  if (pluginModule.controller != nullptr) {
    try {
      pluginModule.controller->OnExit();
    } catch (...) {
      // Out of memory: the late copies are lost.
    }
  }
  DestroyController();
  pluginModule.controller = new (std::nothrow) corvane::CrosspostReader();
  return 0;
}

int CORVANE_STDCALL BKC_OnExit() {
  if (pluginModule.controller != nullptr) {
    try {
      pluginModule.controller->OnExit();
    } catch (...) {
      // Out of memory: the late copies are lost, as before they were kept.
    }
  }
  DestroyController();
  return 0;
}

int CORVANE_STDCALL BKC_OnMenuInit(intptr_t, intptr_t,
                                                  intptr_t) {
  return 0;
}

int CORVANE_STDCALL BKC_OnOpenFolder(intptr_t) { return 0; }

int CORVANE_STDCALL BKC_OnOpenMail(const char* mailId) {
  if (pluginModule.controller == nullptr || mailId == nullptr) return 0;
  try {
    pluginModule.controller->OnOpenMail(mailId);
  } catch (...) {
    // Out of memory: the article is simply not propagated.
  }
  return 0;
}

int CORVANE_STDCALL BKC_OnEveryMinute() {
  if (pluginModule.controller == nullptr) return 0;
  try {
    pluginModule.controller->OnEveryMinute();
  } catch (...) {
    // Out of memory: the late copies are looked for again next minute.
  }
  return 0;
}

int CORVANE_STDCALL BKC_OnOpenCompose(intptr_t, intptr_t) {
  return 0;
}

int CORVANE_STDCALL BKC_OnOutgoing(intptr_t, intptr_t) {
  return 0;
}

int CORVANE_STDCALL BKC_OnKeyDispatch(intptr_t, intptr_t,
                                                     intptr_t) {
  return 0;
}

int CORVANE_STDCALL BKC_OnRetrieve(intptr_t, intptr_t) {
  return 0;
}

int CORVANE_STDCALL BKC_OnSend(intptr_t) { return 0; }

int CORVANE_STDCALL BKC_OnFinishRetrieve(intptr_t) {
  if (pluginModule.controller == nullptr) return 0;
  try {
    pluginModule.controller->OnFinishRetrieve();
  } catch (...) {
    // Out of memory: the late copies are looked for again next minute.
  }
  return 0;
}

int CORVANE_STDCALL BKC_OnPlugInSetup(intptr_t) { return 0; }

int CORVANE_STDCALL BKC_OnPlugInInfo(
    corvane::PluginInfo* record) {
  if (record == nullptr) return 0;
  try {
    corvane::FillPluginInfo(record, pluginModule.instance);
  } catch (...) {
    // Out of memory while reading the version: the texts written so far
    // stay, and versionText keeps what the host put there.
  }
  return 0;
}

int CORVANE_STDCALL BKC_OnDragDrop(intptr_t, intptr_t,
                                                  intptr_t, intptr_t) {
  return 0;
}

}  // extern "C"
