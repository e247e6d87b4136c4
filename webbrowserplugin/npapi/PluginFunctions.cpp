// The plug-in functions the browser calls through the table NP_GetEntryPoints
// fills. Each finds its instance in the NPP's pdata.
#include "PluginFunctions.h"

#include <new>

#include "NPKVTPlayerCtrl.h"

namespace {

// A null npp yields null, so the entry points that cannot report an error simply do nothing.
NPKVTPlayerCtrl* InstanceOf(NPP npp) {
  return npp ? static_cast<NPKVTPlayerCtrl*>(npp->pdata) : nullptr;
}

NPError NPP_New(NPMIMEType, NPP npp, uint16_t, int16_t, char*[], char*[], NPSavedData*) {
  if (!npp) return NPERR_INVALID_INSTANCE_ERROR;
  // With nothrow new, a failed allocation becomes NPERR_OUT_OF_MEMORY_ERROR instead of an
  // exception crossing into the browser.
  NPKVTPlayerCtrl* instance = new (std::nothrow) NPKVTPlayerCtrl(npp);
  if (!instance) return NPERR_OUT_OF_MEMORY_ERROR;
  // pdata is the only link from the browser's NPP to this instance; every other entry point reads
  // it back through InstanceOf.
  npp->pdata = instance;
  return NPERR_NO_ERROR;
}

NPError NPP_Destroy(NPP npp, NPSavedData**) {
  if (!npp) return NPERR_INVALID_INSTANCE_ERROR;
  NPKVTPlayerCtrl* instance = InstanceOf(npp);
  if (instance) {
    // Forgotten first: a page called back from an event that shutting down
    // raises (the game's end) finds no instance to reach or destroy again.
    npp->pdata = nullptr;
    // shut runs before delete, while pdata is already cleared.
    instance->shut();
    delete instance;
  }
  return NPERR_NO_ERROR;
}

NPError NPP_SetWindow(NPP npp, NPWindow* window) {
  if (!npp) return NPERR_INVALID_INSTANCE_ERROR;
  NPKVTPlayerCtrl* instance = InstanceOf(npp);
  // A null window, or an instance that is already gone or was never created, is a generic error.
  if (!window || !instance) return NPERR_GENERIC_ERROR;
  // init runs only once, on the first call that carries a native window; calls made earlier with a
  // null window handle go straight to SetWindow.
  if (!instance->isInitialized() && window->window) {
    // A listener of "OnInit" may destroy the instance; the browser's record
    // of it may be gone with it.
    HostToken::Hold hold(instance->Token());
    if (!instance->init(window)) {
      // On failure the instance is deleted and pdata is cleared, so later calls find no instance.
      delete instance;
      npp->pdata = nullptr;
      return NPERR_MODULE_LOAD_FAILED_ERROR;
    }
    // When a listener has destroyed the instance, it is not touched again and success is reported.
    if (!hold.Alive()) return NPERR_NO_ERROR;
  }
  return instance->SetWindow(window);
}

NPError NPP_NewStream(NPP npp, NPMIMEType type, NPStream* stream, NPBool seekable,
                      uint16_t* streamType) {
  if (!npp) return NPERR_INVALID_INSTANCE_ERROR;
  NPKVTPlayerCtrl* instance = InstanceOf(npp);
  if (!instance) return NPERR_GENERIC_ERROR;
  return instance->NewStream(type, stream, seekable, streamType);
}

NPError NPP_DestroyStream(NPP npp, NPStream* stream, NPReason reason) {
  if (!npp) return NPERR_INVALID_INSTANCE_ERROR;
  NPKVTPlayerCtrl* instance = InstanceOf(npp);
  if (!instance) return NPERR_GENERIC_ERROR;
  return instance->DestroyStream(stream, reason);
}

void NPP_StreamAsFile(NPP npp, NPStream* stream, const char* fileName) {
  if (NPKVTPlayerCtrl* instance = InstanceOf(npp)) instance->StreamAsFile(stream, fileName);
}

int32_t NPP_WriteReady(NPP npp, NPStream* stream) {
  NPKVTPlayerCtrl* instance = InstanceOf(npp);
  // Without an instance, a nonzero ready count is returned so the browser keeps delivering data,
  // which NPP_Write below discards.
  return instance ? instance->WriteReady(stream) : 0x0FFFFFFF;
}

int32_t NPP_Write(NPP npp, NPStream* stream, int32_t offset, int32_t length, void* buffer) {
  NPKVTPlayerCtrl* instance = InstanceOf(npp);
  // Returning length reports every byte as consumed, so the data is dropped without the stream
  // failing.
  return instance ? instance->Write(stream, offset, length, buffer) : length;
}

void NPP_Print(NPP npp, NPPrint* print) {
  if (NPKVTPlayerCtrl* instance = InstanceOf(npp)) instance->Print(print);
}

int16_t NPP_HandleEvent(NPP npp, void* event) {
  NPKVTPlayerCtrl* instance = InstanceOf(npp);
  // With no instance, 0 tells the browser the event was not handled.
  return instance ? static_cast<int16_t>(instance->HandleEvent(event)) : 0;
}

void NPP_URLNotify(NPP npp, const char* url, NPReason reason, void* notifyData) {
  if (NPKVTPlayerCtrl* instance = InstanceOf(npp)) instance->URLNotify(url, reason, notifyData);
}

NPError NPP_GetValue(NPP npp, NPPVariable variable, void* value) {
  if (!npp) return NPERR_INVALID_INSTANCE_ERROR;
  NPKVTPlayerCtrl* instance = InstanceOf(npp);
  if (!instance) return NPERR_GENERIC_ERROR;
  return instance->GetValue(variable, value);
}

NPError NPP_SetValue(NPP npp, NPNVariable variable, void* value) {
  if (!npp) return NPERR_INVALID_INSTANCE_ERROR;
  NPKVTPlayerCtrl* instance = InstanceOf(npp);
  if (!instance) return NPERR_GENERIC_ERROR;
  return instance->SetValue(variable, value);
}

}  // namespace

void FillPluginFunctions(NPPluginFuncs* funcs) {
  funcs->version = 27;
  // Each slot points at a function from the anonymous namespace, so these functions are reachable
  // only through this table.
  funcs->newp = NPP_New;
  funcs->destroy = NPP_Destroy;
  funcs->setwindow = NPP_SetWindow;
  funcs->newstream = NPP_NewStream;
  funcs->destroystream = NPP_DestroyStream;
  funcs->asfile = NPP_StreamAsFile;
  funcs->writeready = NPP_WriteReady;
  funcs->write = NPP_Write;
  funcs->print = NPP_Print;
  funcs->event = NPP_HandleEvent;
  funcs->urlnotify = NPP_URLNotify;
  funcs->getvalue = NPP_GetValue;
  funcs->setvalue = NPP_SetValue;
}

